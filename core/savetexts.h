// The texts of a save's outcome in the operator's words: why a file was not written, the list
// of a failed save's files, what the form and the history window say after a save or a restore,
// and the questions of a save. The form and the history window both word their saves with them.
#pragma once

#include "guardedsave.h"
#include "history.h"
#include "historyrestore.h"
#include "savelock.h"

#include <string>
#include <vector>

// What the form says after a save that wrote every file (GBK); tests name it on every front end.
extern const char* const kSavedMessage;
// The first line of what the form says after a save that did not write every file (GBK).
extern const char* const kNotSavedMessage;

// Why a file was not written (file.fate, with file.code for Failed), in the operator's words;
// empty for a written file.
std::string fateText(const FileReport& file);
// Below a failed save's first line: the files written and those not, each with its reason in the
// operator's words; empty when every file was written.
std::string savedFilesText(const std::vector<FileReport>& files);

// The question a save asks when its history entry cannot be kept: Yes saves without it. It names
// the file (with this platform's separators) and why, in the words of a failed save's list.
std::string historyUnwritableQuestion(const HistoryKept& failure);
// Why no save lock could be taken, one line naming the lock file and the reason in words.
std::string lockUnavailableText(const LockFailure& failure);
// The question a save asks when no save lock can be taken: Yes saves without it.
std::string lockUnavailableQuestion(const LockFailure& failure);

// The form's question before a save overwrites files another program wrote since they were
// read: Yes overwrites them.
std::string overwriteQuestion(const std::vector<std::string>& files);
// What the form says after a save ("保存设定成功!", or why not with each file's fate); empty when
// the operator declined and there is nothing to say.
std::string saveOutcomeText(const SaveOutcome& outcome);
// What the history window says after a restore; empty when the operator declined.
std::string restoreOutcomeText(const RestoreResult& result);
