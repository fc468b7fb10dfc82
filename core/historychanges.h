// What a save changes, for a reader: the settings it changes and a diff of its files' text.
#pragma once

#include "history.h"
#include "saveplan.h"

#include <string>
#include <vector>

// The planned files a save changes (PlannedFile::changes), rovex.ini first and the gateway file
// last, with their bytes before and after.
std::vector<HistoryFile> historyFiles(const std::vector<PlannedFile>& plan);

// The settings of the settings table whose stored values differ between the files' bytes before
// and after, file by file in table order, each group row once per market whose section holds
// it. Named as rovexctl names them ("level1.sz.serverPort"), a row without a name by its section
// and key; selectors by their entry's text; passwords as "********" (empty stays empty), and
// every text that a password key of the files holds (as the INI document parses their bytes,
// before or after) masked wherever it appears in a name or value.
std::vector<HistoryChange> historyChanges(const std::vector<HistoryFile>& files);

// The entry's changes as readers see them: every text that a password key of its files holds
// masked in each name and value, as historyChanges masks them (an entry may hold its changes
// unmasked: written by hand, or by an older version).
std::vector<HistoryChange> shownChanges(const HistoryEntry& entry);

// A setting named as historyChanges names it ("openClose.sh.startTime"), in the form's words: the
// label of its control, after its group box's caption and the market's entry for a setting of a
// market ("开收盘设定 上交所 开盘时间"), after its group box's caption alone where another control
// has the same label ("数据流代理 用户名"). Empty for a name that is no setting of the form.
std::string formSettingName(const std::string& name);

// The unified diff (three lines of context, LF line ends, GBK) of each file's text from before
// to after, headed by its path ("/dev/null" for a side without a file; control characters
// escaped as in the lines). Lines as the file holds them without the CR of a CR LF line end;
// control characters as \t or \xHH; "********" in place of each value the INI document parses
// for a password key (every line of a repeated key), of the value of a line that looks like a
// password key's, of every value on a line of a file that cannot be parsed, and of every text
// that a password key of the files holds, wherever it appears.
std::string historyDiff(const std::vector<HistoryFile>& files);

// Each file's lines before and after as historyDiff shows them (passwords masked, control
// characters escaped, no CR of a CR LF line end; GBK): for a reader shown whole files.
struct ShownFile {
    std::vector<std::string> before;
    std::vector<std::string> after;
};
std::vector<ShownFile> shownFiles(const std::vector<HistoryFile>& files);

// A password's value as readers see it.
extern const char* const kMaskedValue; // "********"
