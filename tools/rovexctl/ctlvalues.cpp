// rovexctl's values: a setting's value from the command line or a document, and as shown.
#include "ctlvalues.h"

#include "ctlcommands.h"
#include "ctljson.h"
#include "ctlmask.h"
#include "ctlsettings.h"
#include "ctlsystem.h"
#include "ctltext.h"
#include "fieldchecks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Changes ASCII letters and nothing else, whatever the locale. The bytes of a Chinese character in
// UTF-8 are 0x80 or above, so they come through intact.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Takes "TRUE" as 1 and "False" as 0; for other words, "yes" among them, it returns false and
// leaves flag untouched.
bool parseFlagText(const std::string& value, int32_t& flag) {
    const std::string word = lower(value);
    if (word == "1" || word == "true") {
        flag = 1;
        return true;
    }
    if (word == "0" || word == "false") {
        flag = 0;
        return true;
    }
    return false;
}

// An entry by its name here, its text in the form, or its stored code.
bool parseChoice(const SettingDef& def, const std::string& value, int32_t& index) {
    // The result is the entry's place in def.choices, not its stored code. If the entry at place 2
    // has code 9, "9" gives 2, while "09" does not match that code because the comparison is by
    // text. The first entry that matches wins.
    for (int i = 0; i < def.choiceCount; ++i) {
        const Choice& choice = def.choices[i];
        // The typed value is lowered but the token is not, so a token has to be in lower case in
        // the table to be found. The label must match exactly.
        if (lower(value) == choice.token || value == def.choiceLabels[i] ||
            value == std::to_string(choice.code)) {
            index = i;
            return true;
        }
    }
    return false;
}

// Builds the tail of the "expects one of" messages: for each entry the token, then label and code
// in brackets, as in "token (label, 3), token (label, 4)".
std::string choiceList(const SettingDef& def) {
    std::string list;
    for (int i = 0; i < def.choiceCount; ++i) {
        const Choice& choice = def.choices[i];
        list += (i ? ", " : "") + std::string(choice.token) + " (" + def.choiceLabels[i] + ", " +
                std::to_string(choice.code) + ")";
    }
    return list;
}

std::string notGbkMessage() {
    return utf8Of(textRefusalMessage(TextRefusal::NotGbk));
}

// The value of NAME=VALUE; an error text naming what is wrong, empty when it is taken.
std::string parseTextValue(const SettingDef& def, const std::string& value, Edit& edit) {
    // Keeps a pointer, not a copy: the definition has to outlive the edit. The number is reset so
    // that a text edit carries a defined 0.
    edit.def = &def;
    edit.number = 0;
    switch (def.kind) {
    case ValueKind::Text:
        // From here on a text is GBK bytes, the form in which SettingsFields holds it and
        // sameValue compares it.
        if (!utf8ToGbk(value, edit.text))
            return notGbkMessage();
        return std::string();
    case ValueKind::Flag:
        if (!parseFlagText(value, edit.number))
            return "expects 1 or 0 (true or false)";
        return std::string();
    case ValueKind::Selector:
        if (!parseChoice(def, value, edit.number))
            return "expects one of " + choiceList(def);
        return std::string();
    case ValueKind::Integer:
        if (!parseInteger(value, edit.number))
            return "请键入一个整数。 (expects an integer)";
        return std::string();
    }
    return std::string();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool fromHex(const std::string& hex, std::string& bytes) {
    // An odd count is refused first, which lets the loop read hex[i + 1] without a check. An empty
    // string is accepted and gives no bytes.
    if (hex.size() % 2)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "d6" gives 13 * 16 + 6 = 214. When a later pair is bad, bytes keeps the part decoded so
        // far, so it counts only if the result is true.
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // Made unsigned before the shift: where char is signed, a byte such as 0xD6 would
        // otherwise be a negative index into digits.
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// A value of an applied document. skip: null for a selector, which leaves it as it is.
std::string parseJsonValue(const SettingDef& def, const Json& value, Edit& edit, bool& skip) {
    edit.def = &def;
    edit.number = 0;
    skip = false;
    switch (def.kind) {
    case ValueKind::Text:
        // Goes through the same conversion as NAME=VALUE, so a string GBK cannot hold is refused
        // with the same message.
        if (value.is_string())
            return parseTextValue(def, value.get<std::string>(), edit);
        // The counterpart of jsonOf's hex form: the object must have this one member, and its
        // bytes are stored without a GBK check, since they are written this way when they are not
        // valid GBK.
        if (value.is_object() && value.size() == 1 && value.contains("hex") &&
            value["hex"].is_string() && fromHex(value["hex"].get<std::string>(), edit.text))
            return std::string();
        return "expects a string (or {\"hex\": \"...\"} for bytes that are no GBK text)";
    case ValueKind::Flag:
        if (value.is_boolean()) {
            edit.number = value.get<bool>() ? 1 : 0;
            return std::string();
        }
        // The numbers must be JSON integers: 1 is taken, 1.0 and "1" are not.
        if (value.is_number_integer() && (value.get<int64_t>() == 0 || value.get<int64_t>() == 1)) {
            edit.number = static_cast<int32_t>(value.get<int64_t>());
            return std::string();
        }
        return "expects true or false (or 1 or 0)";
    case ValueKind::Selector:
        // jsonOf writes null for a selector with no matching entry. Skipping it means that
        // applying show's own output does not disturb such a setting.
        if (value.is_null()) {
            skip = true;
            return std::string();
        }
        if (value.is_string() && parseChoice(def, value.get<std::string>(), edit.number))
            return std::string();
        // dump turns the number into its decimal digits, so parseChoice compares it with the
        // stored codes. A document's number is thus a code, not a place in the list.
        if (value.is_number_integer() && parseChoice(def, value.dump(), edit.number))
            return std::string();
        return "expects one of " + choiceList(def);
    case ValueKind::Integer:
        if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
            value.get<int64_t>() <= INT32_MAX) {
            edit.number = static_cast<int32_t>(value.get<int64_t>());
            return std::string();
        }
        return "expects an integer";
    }
    return std::string();
}

} // namespace

Edit valueOf(const SettingDef& def, const SettingsFields& fields) {
    Edit value{&def, std::string(), 0};
    switch (def.kind) {
    case ValueKind::Text:
        // def.text and def.number are pointers to members: the definition says which field of
        // SettingsFields holds its value.
        value.text = fields.*def.text;
        return value;
    case ValueKind::Flag:
        // Any nonzero stored flag becomes 1, so sameValue sees no difference between a stored 1
        // and a stored 5.
        value.number = fields.*def.number != 0 ? 1 : 0;
        return value;
    case ValueKind::Selector: {
        const int32_t index = fields.*def.number;
        // Every index outside the table becomes -1: with 4 entries, 7 and -3 both do. Two
        // selectors without an entry therefore compare as equal, and one number stands for "none".
        value.number = index < 0 || index >= def.choiceCount ? -1 : index;
        return value;
    }
    case ValueKind::Integer:
        value.number = fields.*def.number;
        return value;
    }
    return value;
}

// Both edits must belong to the same setting and have def set; the kind is taken from a alone.
bool sameValue(const Edit& a, const Edit& b) {
    return a.def->kind == ValueKind::Text ? a.text == b.text : a.number == b.number;
}

// Texts as UTF-8, or {"hex": ...} when they are no GBK text.
Json jsonOf(const Edit& value) {
    const SettingDef& def = *value.def;
    switch (def.kind) {
    case ValueKind::Text: {
        std::string utf8;
        // A password that is the mask itself in hex, which apply sets, not leaves.
        if (gbkToUtf8(value.text, utf8) && !isMask(def, Json(utf8)))
            return Json(utf8);
        return Json{{"hex", toHex(value.text)}};
    }
    case ValueKind::Flag:
        return Json(value.number != 0);
    case ValueKind::Selector:
        if (value.number < 0 || value.number >= def.choiceCount)
            return Json(nullptr);
        return Json(def.choices[value.number].token);
    case ValueKind::Integer:
        return Json(value.number);
    }
    return Json(nullptr);
}

// A stored text's control characters are shown escaped: the terminal gets none of them.
std::string plainOf(const Edit& value) {
    const SettingDef& def = *value.def;
    switch (def.kind) {
    case ValueKind::Text:
        return gbkForTerminal(value.text);
    case ValueKind::Flag:
        // Prints 1 or 0 where jsonOf gives true or false; the parsers for the command line and for
        // documents take either form.
        return value.number != 0 ? "1" : "0";
    case ValueKind::Selector:
        // No entry prints as an empty text, as plain output has no counterpart to JSON's null.
        if (value.number < 0 || value.number >= def.choiceCount)
            return std::string();
        return def.choices[value.number].token;
    case ValueKind::Integer:
        return std::to_string(value.number);
    }
    return std::string();
}

Json jsonValue(const SettingDef& def, const SettingsFields& fields) {
    return jsonOf(valueOf(def, fields));
}

// A document as rovexctl prints it. The writer escapes the control characters below 0x20 and
// leaves DEL (0x7F) as it stands; in its output that byte can only be inside a string, where
// it gets its escape as well, so no control character reaches a terminal.
std::string jsonText(const Json& doc) {
    // Two-space indent, with non-ASCII left as it is so that Chinese stays readable. The replace
    // handler puts U+FFFD in place of invalid UTF-8, where the default one would throw.
    const std::string raw = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string text;
    for (char c : raw) {
        if (c == '\x7f') {
            text += "\\u007f";
            continue;
        }
        text += c;
    }
    return text + "\n";
}

// The value as get prints it and set takes it; a selector without an entry is empty.
std::string plainValue(const SettingDef& def, const SettingsFields& fields) {
    return plainOf(valueOf(def, fields));
}

namespace {

// The settings of an applied document: members by the names of show --json, nested or
// dotted; "dir" is ignored. where comes before each complaint.
bool collectJson(const Json& node, const std::string& prefix, const std::string& where,
                 std::vector<Edit>& edits, bool nullIsNoEntry = false) {
    for (const auto& member : node.items()) {
        const std::string name = prefix.empty() ? member.key() : prefix + "." + member.key();
        if (prefix.empty() && name == "dir")
            continue;
        if (const SettingDef* def = findSetting(name)) {
            // A masked password stays as it is (and is not compared).
            if (isMask(*def, member.value()))
                continue;
            Edit edit{};
            bool skip = false;
            const std::string error = parseJsonValue(*def, member.value(), edit, skip);
            if (!error.empty()) {
                complain(where + name + ": " + error);
                return false;
            }
            if (skip && nullIsNoEntry) {
                edit.number = -1;
                skip = false;
            }
            if (!skip)
                edits.push_back(edit);
            continue;
        }
        const bool isGroup =
            std::any_of(settingDefs().begin(), settingDefs().end(), [&name](const SettingDef& def) {
                return def.name.rfind(name + ".", 0) == 0;
            });
        if (!isGroup || !member.value().is_object()) {
            complain(where + name + ": no such setting (rovexctl show lists them)");
            return false;
        }
        if (!collectJson(member.value(), name, where, edits, nullIsNoEntry))
            return false;
    }
    return true;
}

// The lists of an apply document: an object for every directory, or an array of objects, one
// per directory (an element show gave for a directory it could not read is refused).
bool readDocumentEdits(const Options& options, std::vector<std::vector<Edit>>& lists) {
    std::string bytes;
    const std::string source = options.applyFile == "-" ? "standard input" : options.applyFile;
    if (!readInput(options.applyFile, bytes)) {
        complain(source + ": cannot be read");
        return false;
    }
    Json doc;
    if (!parseOrderedJson(bytes, doc) || !(doc.is_object() || doc.is_array())) {
        complain(source + ": not a JSON object of the shape of show --json, nor an array of them");
        return false;
    }
    if (doc.is_object()) {
        // A single list stands for all directories; the array form below fills one per directory.
        lists.resize(1);
        return collectJson(doc, std::string(), std::string(), lists[0]);
    }
    // Elements and directories are paired by position, so the counts have to agree: two documents
    // for three --dir options are refused before a setting is read.
    if (doc.size() != options.dirs.size()) {
        complain(source + ": an array of " + std::to_string(doc.size()) + " documents for " +
                 std::to_string(options.dirs.size()) +
                 " directories; give one --dir per element, or one object for them all");
        return false;
    }
    lists.resize(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const std::string where =
            source + " [" + std::to_string(i) + "] (for " + options.dirs[i] + "): ";
        const Json& element = doc[i];
        if (!element.is_object()) {
            complain(where + "not a JSON object of the shape of show --json");
            return false;
        }
        // Tested before collectJson, which would take "errors" for a setting's name.
        if (element.contains("errors")) {
            complain(where + "holds no settings: show could not read its directory");
            return false;
        }
        if (!collectJson(element, std::string(), where, lists[i]))
            return false;
    }
    return true;
}

} // namespace

bool readReference(const std::string& file, std::vector<std::optional<Edit>>& values) {
    std::string bytes;
    const std::string source = file == "-" ? "standard input" : file;
    if (!readInput(file, bytes)) {
        complain(source + ": cannot be read");
        return false;
    }
    Json doc;
    if (!parseOrderedJson(bytes, doc) || !doc.is_object()) {
        complain(source + ": not a JSON object of the shape of show --json");
        return false;
    }
    std::vector<Edit> edits;
    if (!collectJson(doc, std::string(), source + ": ", edits, true))
        return false;
    // Sized and emptied after the document has been accepted, so a refused one leaves the caller's
    // values as they were.
    values.assign(settingDefs().size(), std::nullopt);
    // A setting given twice, say once nested and once dotted, keeps its last value.
    for (const Edit& edit : edits)
        values[settingIndex(*edit.def)] = edit;
    return true;
}

bool readEdits(const Options& options, bool apply, std::vector<std::vector<Edit>>& lists) {
    if (apply)
        return readDocumentEdits(options, lists);
    // set fills one list for all directories, which is empty when there are no assignments.
    lists.resize(1);
    std::vector<Edit>& edits = lists[0];
    for (const std::string& assignment : options.assignments) {
        // The first "=" separates name and value, so a value may contain more of them: "a=b=c"
        // sets a to "b=c", and "a=" passes on an empty value.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            complain("'" + assignment + "': expected NAME=VALUE");
            return false;
        }
        const std::string name = assignment.substr(0, equals);
        const SettingDef* def = findSetting(name);
        if (!def) {
            complain(name + ": no such setting (rovexctl show lists them)");
            return false;
        }
        Edit edit{};
        const std::string error = parseTextValue(*def, assignment.substr(equals + 1), edit);
        if (!error.empty()) {
            complain(name + ": " + error);
            return false;
        }
        // Kept in command-line order; a setting named twice gives two edits here.
        edits.push_back(edit);
    }
    return true;
}
