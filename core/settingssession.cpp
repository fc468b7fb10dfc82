// The editing core: loading, market views, edits and the guarded save over the settings table.
#include "settingssession.h"

#include "configfiles.h"
#include "guardedsave.h"
#include "settingssave.h"

#include <algorithm>
#include <utility>

namespace {

// The market index row is left out, so copying a group never changes which market it remembers.
// showMarket sets that row itself.
bool isGroupRow(MarketGroup group, const SettingRow& row) {
    return row.group == group && row.role != SettingRole::MarketIndex;
}

void copyGroup(MarketGroup group, const SettingsFields& from, SettingsFields& to) {
    for (const SettingRow& row : kSettings) {
        if (!isGroupRow(group, row))
            continue;
        // A row points at either a text member or a number member, and a null text pointer means
        // the number is copied.
        if (row.text)
            to.*row.text = from.*row.text;
        else
            to.*row.number = from.*row.number;
    }
}

// The callers pass on their optional also pointer unchecked, so null is handled here and means
// nobody collects the versions.
void recordAlso(ReadStamps* also, const ReadStamps& reads) {
    if (!also)
        return;
    for (const auto& file : reads.files)
        also->record(file.first, file.second);
}

} // namespace

LoadReport SettingsSession::load(ReadStamps* also) {
    ReadStamps reads;
    const LoadReport report = loadSettingsFiles(fields, &reads);
    recordAlso(also, reads);
    // The versions are replaced as a whole, so those from markets or drivers shown before this
    // load are gone.
    m_read = reads.files;
    m_stored = fields;
    return report;
}

MarketView SettingsSession::readMarketView(MarketGroup group, int market) const {
    MarketView view;
    // The view starts from a copy of the session's fields, so a read that fails leaves the session
    // as it was.
    view.fields = fields;
    view.read = readMarket(group, market, view.fields, &view.reads);
    return view;
}

void SettingsSession::showMarket(MarketGroup group, int market, const MarketView& view) {
    copyGroup(group, view.fields, fields);
    copyGroup(group, view.fields, m_stored);
    for (const auto& file : view.reads.files) {
        // emplace does nothing when rovex.ini already has a version. Were the newer one taken, a
        // save would miss a change made by another program between the two reads.
        if (file.first == kRovexIni)
            m_read.emplace(file);
        else
            m_read[file.first] = file.second;
    }
    // This goes to the fields alone. m_stored keeps its old market index, because copyGroup skips
    // that row.
    if (const SettingRow* remembered = marketRow(group))
        fields.*remembered->number = market;
}

MarketRead SettingsSession::switchMarket(MarketGroup group, int market, ReadStamps* also) {
    const MarketView view = readMarketView(group, market);
    // The versions read are recorded even when the market could not be read and nothing is shown.
    recordAlso(also, view.reads);
    if (view.read == MarketRead::Read)
        showMarket(group, market, view);
    return view.read;
}

void SettingsSession::setDriverPath(const std::string& path, ReadStamps* also) {
    // m_stored is left alone here, so the new path and the values read with it stand as unsaved
    // edits.
    fields.*driverPathRow().text = path;
    ReadStamps reads;
    readDriverCommunication(path, fields, &reads);
    recordAlso(also, reads);
    for (const auto& read : reads.files)
        m_read[read.first] = read.second;
}

TextRefusal SettingsSession::setText(const SettingRow& row, const std::string& value,
                                     ReadStamps* also) {
    std::string& field = fields.*row.text;
    // Equal bytes return before the refusal check, so a stored value that the check would refuse
    // can be given back unchanged.
    if (field == value)
        return TextRefusal::None;
    const TextRefusal refusal = settingRefusal(&row, value);
    if (refusal != TextRefusal::None)
        return refusal;
    if (row.role == SettingRole::DriverPath) {
        setDriverPath(value, also);
        return TextRefusal::None;
    }
    field = value;
    return TextRefusal::None;
}

namespace {

SavePolicy policyOf(const SaveQuestions& questions, int32_t lockWaitMs, bool keepHistory) {
    // Another program's change to a file is overwritten only when the caller says so. Files
    // whose bytes the save leaves as they are need no question.
    SavePolicy policy;
    policy.overwrite = questions.overwrite;
    if (!policy.overwrite)
        policy.overwrite = [](const std::vector<std::string>&) { return false; };
    policy.warn = questions.warn;
    policy.lockWaitMs = lockWaitMs;
    policy.history.keep = keepHistory;
    policy.history.source = HistorySource::Form;
    policy.history.withoutHistory = questions.withoutHistory;
    policy.withoutLock = questions.withoutLock;
    return policy;
}

} // namespace

SaveOutcome SettingsSession::save(const SaveQuestions& questions) {
    const SaveOutcome outcome = guardedSave(
        [this](SaveRound& round) {
            round.passes.push_back(fields);
            round.read = m_read;
            return true;
        },
        policyOf(questions, lockWaitMs, keepHistory));
    // After WriteFailed or ChangedMeanwhile some files may already be replaced, so those two go on
    // to the restamp. The other stops leave m_read as it is.
    if (outcome.stop != SaveStop::None && outcome.stop != SaveStop::WriteFailed &&
        outcome.stop != SaveStop::ChangedMeanwhile)
        return outcome;
    restampAfterSave(outcome.plan, m_read);
    // After a partial write m_stored stays behind, so the fields still differ from it and can be
    // saved again.
    if (outcome.stop == SaveStop::None)
        m_stored = fields;
    return outcome;
}

RestoreResult SettingsSession::restore(uint32_t id, const SaveQuestions& questions) {
    return restoreHistoryEntry(id, policyOf(questions, lockWaitMs, keepHistory));
}
