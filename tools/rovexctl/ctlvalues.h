// rovexctl's values: a setting's value from the command line or a document, and as shown.
#pragma once

#include "ctlcommon.h"
#include "settingsfields.h"

#include <optional>
#include <string>
#include <vector>

// The value of def in fields: GBK bytes for a text; 0 or 1 for a flag; a selector's entry index,
// -1 for none; an integer.
Edit valueOf(const SettingDef& def, const SettingsFields& fields);
// Whether two values of one setting are the same.
bool sameValue(const Edit& a, const Edit& b);
// A value as show --json gives it (below) and as the table and get show it.
Json jsonOf(const Edit& value);
std::string plainOf(const Edit& value);

// The value of def in fields as show --json gives it: a text (UTF-8, or {"hex": ...} for bytes
// that are no GBK text), a boolean, a selector's name (null for no entry), a number.
Json jsonValue(const SettingDef& def, const SettingsFields& fields);
// A document as rovexctl prints it.
std::string jsonText(const Json& doc);
// The value of def in fields as the table and get show it.
std::string plainValue(const SettingDef& def, const SettingsFields& fields);
// The values a document of the shape of show --json gives, whole or in part, as apply reads it,
// except that a selector given as null stands for no entry; by the setting's place in
// settingDefs(), empty for a setting it does not name. false, with the reason said, when it
// cannot be read or is refused.
bool readReference(const std::string& file, std::vector<std::optional<Edit>>& values);

// The edits of set (its assignments) or of apply (its document): one list for every directory,
// or, for an array of documents, one list per directory in the order of --dir (as many as there
// are directories). false, with the reason said, when one is refused.
bool readEdits(const Options& options, bool apply, std::vector<std::vector<Edit>>& lists);
