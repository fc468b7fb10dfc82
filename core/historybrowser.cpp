// The history window's core: rows, diffs and the restore, worded for the operator.
#include "historybrowser.h"

#include "guardedsave.h"
#include "historychanges.h"
#include "mhost.h"
#include "savetexts.h"
#include "settingssave.h"

#include <cstdio>

// The ampersand in the label texts marks the access key, so each letter must stay unique among the
// controls of one window.
const char* const kHistoryCaption = "历史版本";
const char* const kHistoryRestoreLabel = "恢复到此次保存之前(&R)";
const char* const kHistoryCloseLabel = "关闭(&C)";
const char* const kHistoryDiffLabel = "此次保存所做的修改(&D)：";
const char* const kHistoryEmpty = "尚无历史记录。";
const char* const kHistoryColumns[5] = {"时间", "来源", "用户", "文件", "修改内容"};

namespace {

const char* const kSkippedIntro = "历史记录文件夹中的以下文件不是完整的历史记录，已跳过：\n\n";
const char* const kDamaged = "（已损坏）";
const char* const kForeign = "（不是历史记录）";
const char* const kUnreadable = "（无法读取）";
const char* const kForeignFiles = "（含有转码机设置文件以外的文件，不会被恢复）";
const char* const kPending = "（保存未完成：保存中途被中断，各文件可能是保存前或保存后的内容）";
// Wraps the written files together with kPartRest: for a.ini and b.ini the row reads kPartWritten,
// "a.ini、b.ini", kPartRest.
const char* const kPartWritten = "（保存未完成：已写入 ";
const char* const kPartRest = "，其余文件未写入）";
const char* const kPartNothing = "（保存未完成：未写入任何文件）";
const char* const kLayoutOnly = "（未改动设定，仅文件格式）";
// A printf format: restore() passes an unsigned id, then the joined paths, so the order and types
// of the two conversions must stay.
const char* const kRestoreAsk = "恢复到第 %u 号保存之前的版本？\n\n将恢复的文件：%s";
const char* const kDropsEdits = "\n\n窗口中尚未保存的修改将被放弃。";
const char* const kChangedIntro = "以下文件在此次保存之后已被修改：\n\n";
const char* const kChangedAsk = "\n恢复将覆盖这些修改。是否覆盖？\n\n选“否”则不恢复任何文件。";

// No default label, so a compiler can warn of a new source left without a text; a value outside
// the enum gives an empty string.
std::string sourceText(const HistoryEntry& entry) {
    switch (entry.source) {
    case HistorySource::Form:
        return "设定程序";
    case HistorySource::Rovexctl:
        return "rovexctl";
    case HistorySource::Restore:
        return "恢复";
    }
    return std::string();
}

std::string faultText(HistoryFault fault) {
    switch (fault) {
    case HistoryFault::Damaged:
        return kDamaged;
    case HistoryFault::Foreign:
        return kForeign;
    case HistoryFault::Unreadable:
        return kUnreadable;
    case HistoryFault::ForeignFiles:
        return kForeignFiles;
    }
    return std::string();
}

std::string joinedPaths(const std::vector<HistoryFile>& files) {
    std::string text;
    for (const HistoryFile& file : files)
        text += (text.empty() ? "" : ", ") + file.path;
    return text;
}

// Builds the summary from its end: the changes first, then each note put in front. A pending
// restore of entry 7 thus reads: unfinished note, "恢复第 7 号之前的版本；", changes.
HistoryRow rowOf(const HistoryEntry& entry) {
    HistoryRow row;
    row.id = entry.id;
    row.time = MHostLocalTime(entry.time);
    row.source = sourceText(entry);
    row.user = entry.host.empty() ? entry.user : entry.user + "@" + entry.host;
    row.files = joinedPaths(entry.files);
    std::string summary;
    for (const HistoryChange& change : shownChanges(entry)) {
        // The form's words; a name of no setting (an older version's, one written by hand) as
        // the entry holds it.
        const std::string label = formSettingName(change.name);
        summary += (summary.empty() ? "" : "；") + (label.empty() ? change.name : label) + ": " +
                   change.before + " → " + change.after;
    }
    // Must come before the notes below are added: after them the summary is no longer empty and
    // this text would not appear.
    if (summary.empty())
        summary = kLayoutOnly;
    if (entry.restores != 0) {
        char restored[64];
        std::snprintf(restored, sizeof restored, "恢复第 %u 号之前的版本；",
                      static_cast<unsigned>(entry.restores));
        summary = restored + summary;
    }
    // partial is set when the save itself lived to record what it wrote, so the files can be
    // named. A Pending entry without it leaves open which files hold old or new bytes.
    if (entry.state == HistoryState::Pending && entry.partial) {
        std::string written;
        for (const std::string& path : entry.written)
            written += (written.empty() ? "" : "、") + path;
        summary =
            (written.empty() ? std::string(kPartNothing) : kPartWritten + written + kPartRest) +
            summary;
    } else if (entry.state == HistoryState::Pending) {
        summary = kPending + summary;
    }
    row.summary = summary;
    return row;
}

// Each path ends its own line, so the newline that opens kChangedAsk leaves a blank line after the
// list.
std::string movedList(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files)
        text += file + "\n";
    return text;
}

} // namespace

HistoryBrowser::HistoryBrowser(SettingsSession& session, std::function<void()> restored,
                               std::function<bool()> unsaved)
    : m_session(session), m_restored(std::move(restored)), m_unsaved(std::move(unsaved)) {}

// Refills entries and rows together, so that row i always describes entry i. References into
// m_entries end here, and m_selected may no longer fit: draw() has to follow.
std::vector<HistorySkipped> HistoryBrowser::read() {
    HistoryList list = listHistory();
    m_entries = std::move(list.entries);
    m_rows.clear();
    for (const HistoryEntry& entry : m_entries)
        m_rows.push_back(rowOf(entry));
    return list.skipped;
}

// Keeps a plain pointer to the window, which must outlive its use by draw(), select() and
// restoreSelected().
void HistoryBrowser::open(HistorySurface& window) {
    m_window = &window;
    const std::vector<HistorySkipped> skipped = read();
    if (!skipped.empty()) {
        std::string text = kSkippedIntro;
        for (const HistorySkipped& file : skipped)
            text += file.name + faultText(file.fault) + "\n";
        window.messageBox(text);
    }
    draw();
}

void HistoryBrowser::draw() {
    if (!m_window)
        return;
    if (m_rows.empty()) {
        m_selected = -1;
        m_window->showRows(m_rows, -1);
        m_window->showDiff(kHistoryEmpty);
        m_window->enableRestore(false);
        return;
    }
    // The selection goes back to the first row, as an index from before a new read may mean
    // another entry.
    m_window->showRows(m_rows, 0);
    select(0);
}

void HistoryBrowser::select(int row) {
    // A row outside the list becomes -1: with three rows, select(3) disables the restore and shows
    // an empty diff.
    m_selected = row >= 0 && static_cast<std::size_t>(row) < m_rows.size() ? row : -1;
    if (!m_window)
        return;
    m_window->enableRestore(m_selected >= 0);
    m_window->showDiff(diff(m_selected));
}

// Draws after a declined restore too, which returns the selection to the first row.
bool HistoryBrowser::restoreSelected() {
    if (!m_window || m_selected < 0)
        return false;
    const bool wrote = restore(m_selected, *m_window);
    draw();
    return wrote;
}

std::string HistoryBrowser::diff(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return std::string();
    return historyDiff(m_entries[static_cast<std::size_t>(row)].files);
}

// Asks, restores through the session, tells the form, then reports and reads the history again.
// Returns true only when a file was written.
bool HistoryBrowser::restore(int row, HistorySurface& window) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return false;
    const HistoryEntry& entry = m_entries[static_cast<std::size_t>(row)];
    char ask[2048];
    // A file list too long for the buffer is cut; the question stands before it and is kept.
    std::snprintf(ask, sizeof ask, kRestoreAsk, static_cast<unsigned>(entry.id),
                  joinedPaths(entry.files).c_str());
    // An empty m_unsaved counts as no unsaved edits; calling an empty std::function would throw.
    if (!window.askYesNo(m_unsaved && m_unsaved() ? ask + std::string(kDropsEdits) : ask))
        return false;
    SaveQuestions questions;
    // The three questions hold window by reference and are asked from within the session's
    // restore, after the operator has already agreed to the restore itself.
    questions.overwrite = [&window](const std::vector<std::string>& files) {
        return window.askYesNo(kChangedIntro + movedList(files) + kChangedAsk);
    };
    questions.withoutHistory = [&window](const HistoryKept& failure) {
        return window.askYesNo(historyUnwritableQuestion(failure));
    };
    questions.withoutLock = [&window](const LockFailure& failure) {
        return window.askYesNo(lockUnavailableQuestion(failure));
    };
    const RestoreResult result = m_session.restore(entry.id, questions);
    // A restore that wrote any file changed the files the form shows.
    const bool wrote = result.outcome == RestoreOutcome::Saved && result.save.wrote();
    const std::string message = restoreOutcomeText(result);
    // The form is refreshed before the message box, so it already shows the restored values while
    // the operator reads the result.
    if (wrote && m_restored)
        m_restored();
    if (!message.empty())
        window.messageBox(message);
    // Also after a failure, since the attempt may have added, settled or pruned entries. entry
    // dangles from here on; the skipped files are not reported again.
    read();
    return wrote;
}
