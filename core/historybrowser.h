// The form's history window, platform-neutral: the saves kept as rows, one save's diff, and the
// restore with its questions. Each front end draws it in a modal window of its own.
#pragma once

#include "history.h"
#include "historysurface.h"
#include "settingssession.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry as the list shows it: GBK texts.
struct HistoryRow {
    uint32_t id = 0;
    std::string time;    // local time, "2024-05-01 12:34:56"
    std::string source;  // "设定程序", "rovexctl", "恢复"
    std::string user;    // "user@host"
    std::string files;   // the file names, ", " between
    std::string summary; // the settings changed in the form's words, "label: old → new", "；"
                         // between
};

// The window's captions and labels (GBK).
extern const char* const kHistoryCaption;      // "历史版本"
extern const char* const kHistoryRestoreLabel; // "恢复到此次保存之前(&R)"
extern const char* const kHistoryCloseLabel;   // "关闭(&C)"
extern const char* const kHistoryDiffLabel;    // "此次保存所做的修改(&D)："
extern const char* const kHistoryEmpty;        // "尚无历史记录。"
// The list's column headers, in the order of HistoryRow's texts.
extern const char* const kHistoryColumns[5]; // 时间, 来源, 用户, 文件, 修改内容

// The presenter of the history window: which row is selected, the rows, the diff, when restore
// can be pressed, and the restore with its questions. A front end draws what it says on its
// HistorySurface and reports the operator's selection and the restore button to it.
class HistoryBrowser {
  public:
    // Over the session of the form; restored runs after a restore wrote files, before the result
    // is shown (the form then loads and shows the restored values). unsaved tells whether the
    // form holds changes a restore would drop (absent: none).
    HistoryBrowser(SettingsSession& session, std::function<void()> restored,
                   std::function<bool()> unsaved = nullptr);

    // The window stands: reads the history of the program directory (the current directory),
    // names the files of the history folder that are no entry (damaged, foreign, unreadable) in
    // one message box, and draws the rows with the newest selected, its diff and restore enabled;
    // with no rows, kHistoryEmpty in the diff pane and restore disabled.
    void open(HistorySurface& window);
    // The operator selected row (-1: none): its diff, and restore enabled while one is selected.
    void select(int row);
    // The restore button: restore(the selected row), then the rows drawn anew, the newest
    // selected. true when files were written.
    bool restoreSelected();

    // The entries, newest first.
    const std::vector<HistoryRow>& rows() const { return m_rows; }
    // What the entry of row changed, as a unified diff of the files' text (GBK, LF line ends);
    // empty for a row that names no entry.
    std::string diff(int row) const;
    // "恢复到此次保存之前" for row: a Yes/No confirmation (No the default; it says that the form's
    // unsaved changes are dropped when there are some), then the restore with
    // the form's questions (another program's change since that save, a history entry that cannot
    // be kept), then its result in a message box, and the list read again. true when files were
    // written.
    bool restore(int row, HistorySurface& window);

  private:
    // The entries and their rows read anew; the files the list skipped.
    std::vector<HistorySkipped> read();
    // The rows on the window, the newest selected.
    void draw();

    SettingsSession& m_session;
    std::function<void()> m_restored;
    std::function<bool()> m_unsaved;
    std::vector<HistoryEntry> m_entries;
    std::vector<HistoryRow> m_rows;
    HistorySurface* m_window = nullptr;
    int m_selected = -1;
};
