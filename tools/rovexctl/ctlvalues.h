// rovexctl's values: a setting's value from the command line or a document, and as shown.
#pragma once

#include "ctlcommon.h"
#include "settingsfields.h"

#include <string>
#include <vector>

// The value of def in fields as show --json gives it: a text (UTF-8, or {"hex": ...} for bytes
// that are no GBK text), a boolean, a selector's name (null for no entry), a number.
Json jsonValue(const SettingDef& def, const SettingsFields& fields);
// A document as rovexctl prints it.
std::string jsonText(const Json& doc);
// The value of def in fields as the table and get show it.
std::string plainValue(const SettingDef& def, const SettingsFields& fields);
// The edits of set (its assignments) or of apply (its document): one list for every directory,
// or, for an array of documents, one list per directory in the order of --dir (as many as there
// are directories). false, with the reason said, when one is refused.
bool readEdits(const Options& options, bool apply, std::vector<std::vector<Edit>>& lists);
