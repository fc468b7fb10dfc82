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
// and key; selectors by their entry's text; passwords as "********" (empty stays empty).
std::vector<HistoryChange> historyChanges(const std::vector<HistoryFile>& files);

// The unified diff (three lines of context, LF line ends, GBK) of each file's text from before
// to after, headed by its path ("/dev/null" for a side without a file). Lines as the file holds
// them without the CR of a CR LF line end; control characters as \t or \xHH; the value of a
// password key as "********".
std::string historyDiff(const std::vector<HistoryFile>& files);

// A password's value as readers see it.
extern const char* const kMaskedValue; // "********"
