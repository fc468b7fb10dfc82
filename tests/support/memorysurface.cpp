// In-memory control surface for driving the settings form in tests.
#include "memorysurface.h"

#include "controltable.h"
#include "historybrowser.h"

#include <filesystem>
#include <system_error>

// Models the settings form's window as a map of plain control structs and plays the operator as
// well. The operator actions change a control's state first; pick and click then dispatch the
// event to the form, while type only stores the text. The surface overrides read and write the
// same map, passing over an id it lacks, where the operator actions throw through at(). Dialogs,
// questions and messages record what they were given, run the test's hook if one is set, and
// answer from scripted fields.
MemorySurface::MemorySurface() {
    for (const ControlDef& def : kControls) {
        Control& c = controls[def.id];
        // An edit or selector starts with empty text; its table text goes to its label below, if
        // it has one.
        if (def.kind != ControlKind::Edit && def.kind != ControlKind::Selector)
            c.text = def.text;
        c.visible = (def.flags & kControlHidden) == 0;
        if (def.labelId != ControlId::None)
            controls[def.labelId].text = def.text;
    }
}

MemorySurface::Control* MemorySurface::find(ControlId id) {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : &it->second;
}

void MemorySurface::type(ControlId id, const std::string& text) {
    controls.at(id).text = text;
    controls.at(id).unencodable = false;
    // Only an edit of the control table can count as modified; typing into a selector or a label
    // leaves the flag false.
    controls.at(id).modified = findControl(id) && findControl(id)->kind == ControlKind::Edit;
}

void MemorySurface::pick(SettingsForm& form, ControlId id, int index) {
    Control& c = controls.at(id);
    // An index outside the entries becomes -1, and the event is dispatched all the same.
    c.selection = index >= 0 && index < static_cast<int>(c.entries.size()) ? index : -1;
    form.dispatch(FormEvent::SelectionChanged, id);
}

void MemorySurface::click(SettingsForm& form, ControlId id) {
    const ControlDef* def = findControl(id);
    // The toggle comes before the dispatch, so the form's handler already reads the new state.
    if (def && def->kind == ControlKind::CheckBox)
        controls.at(id).check = controls.at(id).check ? 0 : 1;
    form.dispatch(FormEvent::Clicked, id);
}

bool MemorySurface::getText(ControlId id, std::string& text) {
    Control* c = find(id);
    text = c ? c->text : std::string();
    // An absent control reads as empty text and success; false is kept for text marked
    // unencodable, which is still handed over.
    return !c || !c->unencodable;
}

void MemorySurface::setText(ControlId id, const std::string& text) {
    if (Control* c = find(id)) {
        c->text = text;
        c->unencodable = false;
        c->modified = false;
    }
}

bool MemorySurface::isModified(ControlId id) {
    Control* c = find(id);
    return c && c->modified;
}

int MemorySurface::getCheck(ControlId id) {
    Control* c = find(id);
    // Any nonzero stored state reads as 1, so setCheck with 2 is read back as 1.
    return c && c->check ? 1 : 0;
}

void MemorySurface::setCheck(ControlId id, int checked) {
    if (Control* c = find(id))
        c->check = checked;
}

void MemorySurface::resetList(ControlId id) {
    if (Control* c = find(id)) {
        c->entries.clear();
        c->selection = -1;
    }
}

void MemorySurface::addListEntry(ControlId id, const std::string& text) {
    if (Control* c = find(id))
        c->entries.push_back(text);
}

int MemorySurface::getSelection(ControlId id) {
    Control* c = find(id);
    return c ? c->selection : -1;
}

void MemorySurface::setSelection(ControlId id, int index) {
    // Entries must be added before one is selected: with three of them 0 to 2 are accepted, and 3
    // gives -1.
    if (Control* c = find(id))
        c->selection = index >= 0 && index < static_cast<int>(c->entries.size()) ? index : -1;
}

void MemorySurface::setReadOnly(ControlId id, bool readOnly) {
    if (Control* c = find(id))
        c->readOnly = readOnly;
}

void MemorySurface::setEnabled(ControlId id, bool enabled) {
    if (Control* c = find(id))
        c->enabled = enabled;
}

void MemorySurface::setVisible(ControlId id, bool visible) {
    if (Control* c = find(id))
        c->visible = visible;
}

void MemorySurface::focusControl(ControlId id) {
    focused = id;
}

void MemorySurface::messageBox(const std::string& text) {
    messages.push_back(text);
    if (onMessage)
        onMessage(text);
}

bool MemorySurface::askYesNo(const std::string& text) {
    questions.push_back(text);
    // The hook runs before the answer is taken, so it can still queue one in yesNoAnswers.
    if (onQuestion)
        onQuestion(text);
    if (yesNoAnswers.empty())
        return false;
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.erase(yesNoAnswers.begin());
    return yes;
}

void MemorySurface::showAbout() {
    ++aboutShown;
}

void MemorySurface::showHistory(HistoryBrowser& browser) {
    ++historyShown;
    browser.open(*this);
    if (onHistory)
        onHistory(browser);
}

void MemorySurface::showRows(const std::vector<HistoryRow>& rows, int selected) {
    historyRows = rows;
    historySelected = selected;
}

void MemorySurface::showDiff(const std::string& text) {
    historyDiff = text;
}

void MemorySurface::enableRestore(bool enabled) {
    historyRestoreEnabled = enabled;
}

PickResult MemorySurface::browseFolder(const std::string& title, const std::string& start,
                                       std::string& path) {
    folderTitle = title;
    folderStart = start;
    // The hook runs before folderAnswer and folderPath are read and may change both; path stays
    // untouched unless the answer is Chosen.
    if (duringDialog)
        duringDialog();
    if (folderAnswer == PickResult::Chosen)
        path = folderPath;
    return folderAnswer;
}

PickResult MemorySurface::openFile(const std::vector<FileFilter>& filters,
                                   const std::string& initialDir, std::string& path) {
    fileFilters = filters;
    fileInitialDir = initialDir;
    if (duringDialog)
        duringDialog();
    if (fileAnswer == PickResult::Chosen)
        path = filePath;
    return fileAnswer;
}

// Changes the real current directory of the test process, which this class does not bring back. A
// failure is returned as false, not thrown.
bool MemorySurface::setCurrentDirectory(const std::string& dir) {
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(dir), error);
    return !error;
}
