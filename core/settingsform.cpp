// The settings form: exchange table, initialisation, event routing, confirmation and handlers.
#include "settingsform.h"

#include "configfiles.h"
#include "controltable.h"
#include "fieldchecks.h"
#include "formpaths.h"
#include "historybrowser.h"
#include "mfile.h"
#include "savetexts.h"
#include "settingsbatch.h"
#include "settingsload.h"
#include "settingssave.h"
#include "settingstable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

const char* const kDropMarketEditsQuestion =
    "当前市场的设定已修改，尚未保存。切换市场将放弃这些修改。\n\n是否切换？";

namespace {

const char* const kNotAnInteger = "请键入一个整数。";
const char* const kRovexUnreadable = "打开rovex.ini文件错误";
const char* const kFolderTitle = "请选择一个文件夹：";
const char* const kChooseModeFirst = "请先选择代理模式：未选择代理模式时，代理设定无法保存。";
const char* const kDropAllEdits = "设定已修改，尚未保存。是否放弃修改并退出？";
const char* const kNoSuchFile = "所选文件不存在，未采用。";
const char* const kRovexMissing = "在此目录中没有找到设定文件rovex.ini：\n%s\n\n"
                                  "窗体显示的是默认设定。按“设定”将在此目录中创建设定文件。";
const char* const kRovexNotRead = "无法读取设定文件rovex.ini（%s）：\n%s\n\n"
                                  "窗体显示的不是该文件中的设定，按“设定”也不会写入该文件。";
const char* const kRovexUtf8 =
    "设定文件rovex.ini似乎是以UTF-8编码保存的（可能被其他编辑器修改过）：\n%s\n\n"
    "转码机按GBK编码读取该文件，其中的中文会成为乱码。未修改的设定将保持文件中原有的字节。";

enum class ExchangeKind { Text, Check, Selector, Integer };

// A flag's values on the way to a check box: unchecked, checked, and the box's third
// (indeterminate) state, which the exchange passes on as it is; any other value becomes 0.
constexpr int32_t kUnchecked = 0;
constexpr int32_t kThirdCheckState = 2;

struct ExchangeEntry {
    TextField text;     // Text
    NumberField number; // Check, Selector, Integer
    ControlId id;
    ExchangeKind kind;
};

// How a control moves its row's value: by the control's kind, an edit of an integer row being
// the integer box.
ExchangeKind exchangeKind(ControlKind control, const SettingRow& row) {
    switch (control) {
    case ControlKind::CheckBox:
        return ExchangeKind::Check;
    case ControlKind::Selector:
        return ExchangeKind::Selector;
    case ControlKind::Edit:
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
        break;
    }
    return row.kind == SettingKind::Integer ? ExchangeKind::Integer : ExchangeKind::Text;
}

// Each exchanged control of the control table, at its place, with its setting's field.
std::vector<ExchangeEntry> exchangeEntries() {
    std::vector<const ControlDef*> controls;
    for (const ControlDef& control : kControls) {
        if (control.exchange != kNotExchanged)
            controls.push_back(&control);
    }
    std::sort(controls.begin(), controls.end(),
              [](const ControlDef* a, const ControlDef* b) { return a->exchange < b->exchange; });
    std::vector<ExchangeEntry> entries;
    for (const ControlDef* control : controls) {
        const SettingRow* row = settingOfControl(control->id);
        if (!row)
            continue;
        const ExchangeKind kind = exchangeKind(control->kind, *row);
        entries.push_back({kind == ExchangeKind::Text ? row->text : nullptr,
                           kind == ExchangeKind::Text ? nullptr : row->number, control->id, kind});
    }
    return entries;
}

// The whole field set in exchange order.
const std::vector<ExchangeEntry>& exchangeTable() {
    static const std::vector<ExchangeEntry> entries = exchangeEntries();
    return entries;
}

// Events with a handler; a null handler is the cancel command.
struct Route {
    FormEvent event;
    ControlId id;
    void (SettingsForm::*handler)();
};

const Route kRoutes[] = {
    {FormEvent::SelectionChanged, ControlId::Market, &SettingsForm::onMarketChanged},
    {FormEvent::SelectionChanged, ControlId::L1Market, &SettingsForm::onL1MarketChanged},
    {FormEvent::SelectionChanged, ControlId::L2Market, &SettingsForm::onL2MarketChanged},
    {FormEvent::SelectionChanged, ControlId::SendMode, &SettingsForm::onSendModeChanged},
    {FormEvent::SelectionChanged, ControlId::HkMode, &SettingsForm::onHkModeChanged},
    {FormEvent::SelectionChanged, ControlId::ProxyMode, &SettingsForm::onProxyModeChanged},
    {FormEvent::SelectionChanged, ControlId::Protocol, &SettingsForm::onProtocolChanged},
    {FormEvent::Clicked, ControlId::MsgPopUp, &SettingsForm::onMsgPopUpClicked},
    {FormEvent::Clicked, ControlId::BrowseDataPath, &SettingsForm::onBrowseDataPath},
    {FormEvent::Clicked, ControlId::SelectDriver, &SettingsForm::onSelectDriver},
    {FormEvent::Clicked, ControlId::Ok, &SettingsForm::onOK},
    {FormEvent::Clicked, ControlId::Cancel, nullptr},
};

// What a picker says of a path it does not take, by the reason.
const char* pickRefusalMessage(TextRefusal refusal) {
    switch (refusal) {
    case TextRefusal::None:
        return "";
    case TextRefusal::NotGbk:
        return "所选路径含有无法保存的字符，未采用。";
    case TextRefusal::TooLong:
        return "所选路径超过255个字节，设定文件无法完整保存，未采用。";
    case TextRefusal::Semicolon:
        return "所选路径含有分号“;”，设定文件无法保存，未采用。";
    case TextRefusal::Control:
        return "所选路径含有换行符、制表符或其他控制字符，设定文件无法保存，未采用。";
    case TextRefusal::SettingsFile:
        return "所选驱动程序的设置文件将是转码机的 rovex.ini、l2.ini 或 netdrv.ini，未采用。";
    }
    return "";
}

// printf with one or two texts, for the messages above.
std::string formatted(const char* format, const std::string& a, const std::string& b = "") {
    const int length = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    if (length <= 0)
        return format;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, a.c_str(), b.c_str());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace

namespace {

std::string codeText(MRESULT code) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Why rovex.ini could not be read at start, in the operator's words.
std::string readFailureText(MRESULT code, const std::string& path) {
    // Windows refuses a folder as access denied: look at what stands there.
    if (MFile::IsDirectory(path.c_str()))
        return "该位置是文件夹或特殊文件";
    switch (MFile::FailureKind(code)) {
    case MFILE_FAILURE_NOT_REGULAR:
        return "该位置是文件夹或特殊文件";
    case MFILE_FAILURE_NO_PERMISSION:
        return "没有读取权限";
    case MFILE_FAILURE_TOO_LARGE:
        return "文件过大";
    }
    return "读取错误，错误代码" + codeText(code);
}

} // namespace

SettingsForm::SettingsForm(ControlSurface& surface)
    : programDir(programDirOf(surface.programFilePath())), m_surface(surface) {}

// The three groups that show one market at a time: the selector and the group whose rows a
// switch fills from the file; the remembered index is the group's MarketIndex row.
struct SettingsForm::MarketSelector {
    ControlId id;
    MarketGroup group;
};

namespace {
const SettingsForm::MarketSelector kOpenCloseSelector = {ControlId::Market, MarketGroup::OpenClose};
const SettingsForm::MarketSelector kLevel1Selector = {ControlId::L1Market, MarketGroup::Level1};
const SettingsForm::MarketSelector kLevel2Selector = {ControlId::L2Market, MarketGroup::Level2};

// Whether row is one of the rows a switch of the group fills (its market index is not).
bool isGroupRow(const SettingsForm::MarketSelector& selector, const SettingRow& row) {
    return row.group == selector.group && row.role != SettingRole::MarketIndex;
}

// The first edited text a save would leave out because the selector it is saved under has no
// entry chosen; null when there is none.
const SettingRow* unsavableEdit(const SettingsFields& fields, const SettingsFields& stored) {
    for (const SettingRow& row : kSettings) {
        std::string value;
        if (!row.text || !row.choices || savedValue(row, fields, value))
            continue;
        if (fields.*row.text != stored.*row.text)
            return &row;
    }
    return nullptr;
}

// The selector a text row is saved under.
ControlId selectorOf(const SettingRow& row) {
    for (const SettingRow& r : kSettings) {
        if (r.kind == SettingKind::Choice && r.number == row.number)
            return r.control;
    }
    return row.control;
}

bool isMember(const SettingsForm::MarketSelector* selector, ControlId id) {
    if (!selector)
        return false;
    for (const SettingRow& row : kSettings) {
        if (isGroupRow(*selector, row) && row.control == id)
            return true;
    }
    return false;
}

} // namespace

bool SettingsForm::exchange(ExchangeDirection direction) {
    if (direction == ExchangeDirection::ToFields)
        return takeControls(true, nullptr);
    // Relative configuration file names resolve against the program directory, whatever a
    // picker or the start-up made current.
    m_surface.setCurrentDirectory(programDir);
    for (const ExchangeEntry& entry : exchangeTable()) {
        switch (entry.kind) {
        case ExchangeKind::Text:
            m_surface.setText(entry.id, fields.*entry.text);
            break;
        case ExchangeKind::Check: {
            int32_t& flag = fields.*entry.number;
            if (flag < kUnchecked || flag > kThirdCheckState)
                flag = kUnchecked;
            m_surface.setCheck(entry.id, flag);
            break;
        }
        case ExchangeKind::Selector:
            m_surface.setSelection(entry.id, fields.*entry.number);
            break;
        case ExchangeKind::Integer:
            m_surface.setText(entry.id, std::to_string(fields.*entry.number));
            break;
        }
    }
    return true;
}

// Names the refusal once per take (the first refused control gets the message and the focus);
// false so the caller can return it.
bool SettingsForm::refuse(ControlId id, const char* message, bool& shown) {
    if (!shown) {
        m_surface.messageBox(message);
        m_surface.focusControl(id);
        shown = true;
    }
    return false;
}

// The exchange to the fields. With stopAtRefusal it ends at the first refused control (the
// confirm command: nothing after it is taken, nothing is written); without, a refused control
// keeps its field's value and every other control is still taken (handlers that show the form
// again afterwards, so nothing typed elsewhere is lost). The controls of except are left out.
bool SettingsForm::takeControls(bool stopAtRefusal, const MarketSelector* except) {
    m_surface.setCurrentDirectory(programDir);
    bool complete = true;
    bool shown = false;
    for (const ExchangeEntry& entry : exchangeTable()) {
        if (isMember(except, entry.id))
            continue;
        switch (entry.kind) {
        case ExchangeKind::Text: {
            // An untouched edit keeps its field's bytes: a value that is no GBK text, or that
            // the front end cannot show faithfully, is written back exactly as it was read.
            if (!m_surface.isModified(entry.id))
                break;
            std::string value;
            const TextRefusal refusal =
                m_surface.getText(entry.id, value)
                    ? settingRefusal(settingOfControl(entry.id, fields), value)
                    : TextRefusal::NotGbk;
            if (refusal != TextRefusal::None) {
                // Never stored cut, as "?" or as a comment: the operator changes the text.
                complete = refuse(entry.id, textRefusalMessage(refusal), shown);
                if (stopAtRefusal)
                    return false;
                break;
            }
            fields.*entry.text = value;
            break;
        }
        case ExchangeKind::Check:
            fields.*entry.number = m_surface.getCheck(entry.id) != 0 ? 1 : 0;
            break;
        case ExchangeKind::Selector:
            fields.*entry.number = m_surface.getSelection(entry.id);
            break;
        case ExchangeKind::Integer: {
            std::string value;
            int32_t number = 0;
            if (!m_surface.getText(entry.id, value) || !parseInteger(value, number)) {
                complete = refuse(entry.id, kNotAnInteger, shown);
                if (stopAtRefusal)
                    return false;
                break;
            }
            fields.*entry.number = number;
            break;
        }
        }
    }
    return complete;
}

bool SettingsForm::onInitDialog() {
    exchange(ExchangeDirection::ToControls);
    for (const SelectorDef& selector : kSelectors) {
        m_surface.resetList(selector.id);
        for (int i = 0; i < selector.count; ++i)
            m_surface.addListEntry(selector.id, selector.entries[i].text);
    }
    for (const ControlDef& control : kControls) {
        if (control.flags & kControlReadOnly)
            m_surface.setReadOnly(control.id, true);
    }
    loadSettings();
    reportStartUp();
    return true;
}

// Once at start: a rovex.ini that is missing, unreadable or apparently UTF-8, named in full.
void SettingsForm::reportStartUp() {
    const std::string path = programDir + kRovexIni;
    if (m_loaded.rovexMissing) {
        m_surface.messageBox(formatted(kRovexMissing, path));
        return;
    }
    if (!m_loaded.rovexOpened) {
        m_surface.messageBox(
            formatted(kRovexNotRead, readFailureText(m_loaded.rovexResult, kRovexIni), path));
        return;
    }
    if (m_loaded.rovexUtf8)
        m_surface.messageBox(formatted(kRovexUtf8, path));
}

bool SettingsForm::confirmClose() {
    return !controlsChanged(nullptr) || m_surface.askYesNo(kDropAllEdits);
}

FormResult SettingsForm::dispatch(FormEvent event, ControlId id) {
    for (const Route& route : kRoutes) {
        if (route.event != event || route.id != id)
            continue;
        if (!route.handler)
            return confirmClose() ? FormResult::Close : FormResult::Stay;
        (this->*route.handler)();
        return FormResult::Stay;
    }
    return FormResult::Stay;
}

bool SettingsForm::onSysCommand(int id) {
    if ((id & ~0xF) == kHistoryCommandId) {
        onHistory();
        return true;
    }
    if ((id & ~0xF) != kAboutCommandId)
        return false;
    m_surface.showAbout();
    return true;
}

void SettingsForm::onOK() {
    // A refused control stops the confirmation: saving now would store the fields of that control
    // and of every control after it with their earlier values, drop what the operator typed there
    // and still report success. The refusal has been shown and the control has the focus; nothing
    // is written, and the operator corrects it and confirms again.
    if (!exchange(ExchangeDirection::ToFields))
        return;
    // A text saved only under a selector's entry (the proxy's) is refused while that selector has
    // none: the save would leave it out and still report success.
    if (const SettingRow* row = unsavableEdit(fields, session.stored())) {
        m_surface.messageBox(kChooseModeFirst);
        m_surface.focusControl(selectorOf(*row));
        return;
    }
    // Values that are certainly wrong are stored only when the operator says so, all at once.
    const std::vector<FieldProblem> problems = checkFields(fields);
    if (!problems.empty() && !m_surface.askYesNo(fieldProblemsQuestion(problems))) {
        m_surface.focusControl(problems.front().id);
        return;
    }
    const std::string said = saveOutcomeText(saveSettings());
    if (!said.empty())
        m_surface.messageBox(said);
}

int SettingsForm::loadSettings() {
    const LoadReport report = session.load();
    m_loaded = report;
    if (report.rovexOpened)
        m_surface.setEnabled(ControlId::MsgLimit, fields.msgPopUp != 0);
    exchange(ExchangeDirection::ToControls);
    return 0;
}

SaveOutcome SettingsForm::saveSettings() {
    SaveQuestions questions;
    questions.overwrite = [this](const std::vector<std::string>& files) {
        return m_surface.askYesNo(overwriteQuestion(files));
    };
    questions.warn = [this](const std::string& text) { m_surface.messageBox(text); };
    questions.withoutHistory = [this](const HistoryKept& failure) {
        return m_surface.askYesNo(historyUnwritableQuestion(failure));
    };
    questions.withoutLock = [this](const LockFailure& failure) {
        return m_surface.askYesNo(lockUnavailableQuestion(failure));
    };
    const SaveOutcome outcome = session.save(questions);
    // The passes ran on the disk: the controls show the fields as saved.
    const bool wrote = outcome.stop == SaveStop::None || outcome.stop == SaveStop::WriteFailed ||
                       (outcome.stop == SaveStop::ChangedMeanwhile && !outcome.plan.empty());
    if (wrote)
        exchange(ExchangeDirection::ToControls);
    return outcome;
}

// Whether the controls (with selector, only its group's) hold something else than the values
// last read or saved: typed since shown, taken by another handler, or set by a picker. The
// market selectors are left out: showing another market changes no setting.
bool SettingsForm::controlsChanged(const MarketSelector* selector) {
    const SettingsFields& stored = session.stored();
    for (const ExchangeEntry& entry : exchangeTable()) {
        const SettingRow* row = settingOfControl(entry.id);
        if (!row || row->role == SettingRole::MarketIndex)
            continue;
        if (selector && !isMember(selector, entry.id))
            continue;
        switch (entry.kind) {
        case ExchangeKind::Text: {
            std::string value = fields.*entry.text;
            if (m_surface.isModified(entry.id) && !m_surface.getText(entry.id, value))
                return true;
            if (value != stored.*entry.text)
                return true;
            break;
        }
        case ExchangeKind::Check:
            if (m_surface.getCheck(entry.id) != (stored.*entry.number != 0 ? 1 : 0))
                return true;
            break;
        case ExchangeKind::Selector:
            if (m_surface.getSelection(entry.id) != stored.*entry.number)
                return true;
            break;
        case ExchangeKind::Integer: {
            std::string value;
            int32_t number = 0;
            if (!m_surface.getText(entry.id, value) || !parseInteger(value, number) ||
                number != stored.*entry.number)
                return true;
            break;
        }
        }
    }
    return false;
}

void SettingsForm::switchMarket(const MarketSelector& selector) {
    const int market = m_surface.getSelection(selector.id);
    const int32_t remembered = shownMarket(selector.group, fields);
    const MarketView view = session.readMarketView(selector.group, market);
    if (view.read != MarketRead::Read) {
        if (view.read == MarketRead::Unreadable && selector.group == MarketGroup::OpenClose)
            m_surface.messageBox(kRovexUnreadable);
        // Show the market whose values the fields still hold, which is the one a save writes;
        // what was typed stays.
        m_surface.setSelection(selector.id, remembered);
        return;
    }
    if (controlsChanged(&selector) && !m_surface.askYesNo(kDropMarketEditsQuestion)) {
        m_surface.setSelection(selector.id, remembered);
        return;
    }
    // Everything typed outside the group stays; the group's own controls show the new market.
    takeControls(false, &selector);
    session.showMarket(selector.group, market, view);
    if (selector.group == MarketGroup::Level2)
        showLevel2Layout(market);
    exchange(ExchangeDirection::ToControls);
}

// The Level-2 group's layout for market: the driver button and the labels of Shenzhen's driver
// rows, or Shanghai's.
void SettingsForm::showLevel2Layout(int market) {
    const bool shenzhen = market == 1;
    m_surface.setVisible(ControlId::SelectDriver, shenzhen);
    for (const Level2LabelDef& label : kLevel2Labels)
        m_surface.setText(label.id, shenzhen ? label.shenzhen : label.shanghai);
}

void SettingsForm::onMarketChanged() {
    switchMarket(kOpenCloseSelector);
}

void SettingsForm::onL1MarketChanged() {
    switchMarket(kLevel1Selector);
}

void SettingsForm::onL2MarketChanged() {
    switchMarket(kLevel2Selector);
}

void SettingsForm::changeMode(ControlId id) {
    takeControls(false, nullptr);
    fields.*settingOfControl(id)->number = m_surface.getSelection(id);
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onSendModeChanged() {
    changeMode(ControlId::SendMode);
}

void SettingsForm::onHkModeChanged() {
    changeMode(ControlId::HkMode);
}

void SettingsForm::onProtocolChanged() {
    changeMode(ControlId::Protocol);
}

void SettingsForm::onProxyModeChanged() {
    // Every proxy mode keeps the credentials editable.
    m_surface.setEnabled(ControlId::ProxyUser, true);
    m_surface.setEnabled(ControlId::ProxyPassword, true);
    changeMode(ControlId::ProxyMode);
}

void SettingsForm::onMsgPopUpClicked() {
    // Take what was typed first, so the closing exchange shows it again; a refused number box
    // gets its earlier value back.
    takeControls(false, nullptr);
    m_surface.setEnabled(ControlId::MsgLimit, fields.msgPopUp != 0);
    exchange(ExchangeDirection::ToControls);
}

// Whether a picker's result is taken; a path that cannot be stored as it is is named.
bool SettingsForm::acceptPick(PickResult result, const std::string& path, const SettingRow* row) {
    switch (result) {
    case PickResult::Cancelled:
        return false;
    case PickResult::Unrepresentable:
        m_surface.messageBox(pickRefusalMessage(TextRefusal::NotGbk));
        return false;
    case PickResult::Chosen:
        break;
    }
    const TextRefusal refusal = settingRefusal(row, path);
    if (refusal == TextRefusal::None)
        return true;
    m_surface.messageBox(pickRefusalMessage(refusal));
    return false;
}

void SettingsForm::onBrowseDataPath() {
    // Start at the folder the data path names, as typed, when it is there.
    std::string start = fields.dataPath;
    if (m_surface.isModified(ControlId::DataPath) && !m_surface.getText(ControlId::DataPath, start))
        start.clear();
    m_surface.setCurrentDirectory(programDir);
    if (start.empty() || !MFile::IsDirectory(start.c_str()))
        start.clear();
    std::string path;
    const PickResult result = m_surface.browseFolder(kFolderTitle, start, path);
    // The handlers open rovex.ini by its bare name before their next exchange.
    m_surface.setCurrentDirectory(programDir);
    if (!acceptPick(result, path))
        return;
    fields.dataPath = path;
    m_surface.setText(ControlId::DataPath, fields.dataPath);
}

void SettingsForm::onSelectDriver() {
    const std::vector<FileFilter> filters = {{"DLL File (*.dll)", "*.dll"},
                                             {"All Files (*.*)", "*.*"}};
    const std::string pickerDir = programDirOf(m_surface.programFilePath());
    std::string file;
    const PickResult result = m_surface.openFile(filters, pickerDir, file);
    // The dialog may have moved the current directory; the driver file is opened relative to it.
    m_surface.setCurrentDirectory(programDir);
    const std::string driverPath =
        result == PickResult::Chosen ? driverPathFor(pickerDir, file) : std::string();
    if (!acceptPick(result, driverPath, &driverPathRow()))
        return;
    // Whatever a dialog lets through, only an existing file names a driver.
    if (!MFile::Exists(file.c_str()) || MFile::IsDirectory(file.c_str())) {
        m_surface.messageBox(kNoSuchFile);
        return;
    }
    const SettingRow& driverRow = driverPathRow();
    session.setDriverPath(driverPath);
    // Only the edits of the driver's layout: whatever was typed elsewhere stays.
    for (const SettingRow& row : kSettings) {
        if (row.group == driverRow.group && rowOfMarket(row, driverRow.market) && row.text)
            m_surface.setText(row.control, fields.*row.text);
    }
}

// The history window, and the form after a restore.
void SettingsForm::onHistory() {
    // The history folder and the files it restores lie in the program directory.
    m_surface.setCurrentDirectory(programDir);
    HistoryBrowser browser(
        session, [this] { showRestored(); }, [this] { return controlsChanged(nullptr); });
    m_surface.showHistory(browser);
    m_surface.setCurrentDirectory(programDir);
}

void SettingsForm::showRestored() {
    // The files hold the restored versions: loaded anew from the form's initial values, as at a
    // start (a file the restore removed gives what a missing file gives), each group showing the
    // market it showed before.
    int shown[kBatchGroupCount];
    for (int g = 0; g < kBatchGroupCount; ++g)
        shown[g] = shownMarket(kBatchGroups[g], fields);
    m_surface.setCurrentDirectory(programDir);
    fields = SettingsFields();
    const LoadReport report = session.load();
    for (int g = 0; g < kBatchGroupCount; ++g) {
        if (shown[g] > 0)
            session.switchMarket(kBatchGroups[g], shown[g]);
    }
    if (report.rovexOpened)
        m_surface.setEnabled(ControlId::MsgLimit, fields.msgPopUp != 0);
    showLevel2Layout(shownMarket(MarketGroup::Level2, fields));
    exchange(ExchangeDirection::ToControls);
}
