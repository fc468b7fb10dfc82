// The editing core: loading, market views, edits and the guarded save over the settings table.
#include "settingssession.h"

#include "configfiles.h"
#include "saveplan.h"
#include "settingssave.h"

#include <algorithm>
#include <utility>

namespace {

// How often a save starts over when a file moves between its trial and its first write (a
// question may stay open a long time); after that the guard refuses the write.
constexpr int kPlanAttempts = 3;

bool isGroupRow(MarketGroup group, const SettingRow& row) {
    return row.group == group && row.role != SettingRole::MarketIndex;
}

void copyGroup(MarketGroup group, const SettingsFields& from, SettingsFields& to) {
    for (const SettingRow& row : kSettings) {
        if (!isGroupRow(group, row))
            continue;
        if (row.text)
            to.*row.text = from.*row.text;
        else
            to.*row.number = from.*row.number;
    }
}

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
    m_read = reads.files;
    m_stored = fields;
    return report;
}

MarketView SettingsSession::readMarketView(MarketGroup group, int market) const {
    MarketView view;
    view.fields = fields;
    view.read = readMarket(group, market, view.fields, &view.reads);
    return view;
}

void SettingsSession::showMarket(MarketGroup group, int market, const MarketView& view) {
    copyGroup(group, view.fields, fields);
    copyGroup(group, view.fields, m_stored);
    for (const auto& file : view.reads.files) {
        if (file.first == kRovexIni)
            m_read.emplace(file);
        else
            m_read[file.first] = file.second;
    }
    if (const SettingRow* remembered = marketRow(group))
        fields.*remembered->number = market;
}

MarketRead SettingsSession::switchMarket(MarketGroup group, int market, ReadStamps* also) {
    const MarketView view = readMarketView(group, market);
    recordAlso(also, view.reads);
    if (view.read == MarketRead::Read)
        showMarket(group, market, view);
    return view.read;
}

void SettingsSession::setDriverPath(const std::string& path, ReadStamps* also) {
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
    if (field == value)
        return TextRefusal::None;
    const TextRefusal refusal = textRefusal(value);
    if (refusal != TextRefusal::None)
        return refusal;
    if (row.role == SettingRole::DriverPath) {
        setDriverPath(value, also);
        return TextRefusal::None;
    }
    field = value;
    return TextRefusal::None;
}

int SettingsSession::save(const SaveQuestions& questions) {
    // Another program's change to a file is overwritten only when the caller says so. Files
    // whose bytes the save leaves as they are need no question. The versions agreed to be
    // overwritten join those read.
    FileStamps accepted = m_read;
    m_passRan = false;
    // Our own writers wait for the lock; it is held from the last trial to the last write,
    // never while a question or a warning is open.
    SaveLock lock;
    bool locked = false; // the lock is held, or none can be taken here
    bool warned = false;
    std::vector<PlannedFile> plan;
    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> warnings;
        plan = planSave(fields, &warnings);
        const std::vector<std::string> changed = changedSinceRead(plan, accepted);
        if (locked && changed.empty())
            break;
        if (locked && attempt > kPlanAttempts)
            return kSaveChangedMeanwhile;
        if (!changed.empty()) {
            lock.release();
            locked = false;
            if (!questions.overwrite || !questions.overwrite(changed))
                return kSaveDeclined;
            for (const PlannedFile& planned : plan) {
                if (std::find(changed.begin(), changed.end(), planned.path) != changed.end())
                    accepted[planned.path] = planned.disk;
            }
        }
        // The warnings come while every file is still unwritten.
        if (!warned) {
            for (const std::string& warning : warnings) {
                if (questions.warn)
                    questions.warn(warning);
            }
            warned = true;
        }
        if (lock.take(lockWaitMs) == SaveLockState::Busy) {
            m_lockHolder = lock.holder();
            return kSaveBusy;
        }
        locked = true;
    }
    // The guard looks at every file again right before each one is replaced: a program that
    // takes no lock and writes meanwhile stops the save there.
    m_passRan = true;
    const int status = saveSettingsFiles(
        fields, SaveWarning(), [&plan](const std::string&) { return stillAsPlanned(plan); });
    restampAfterSave(plan, m_read);
    if (status == 0)
        m_stored = fields;
    return status;
}
