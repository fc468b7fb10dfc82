// Refusals of texts an INI value cannot hold, and the save-time table of certainly wrong values.
#include "fieldchecks.h"

#include "configfiles.h"
#include "controltable.h"
#include "mgbk.h"
#include "settingstable.h"

#include <cstddef>
#include <cstdint>

namespace {

// Decides which texts a setting may hold, at two levels. textRefusal and settingRefusal judge
// whether a text can be stored at all and give one reason, which textRefusalMessage words for the
// operator. checkFields instead takes a complete SettingsFields, tests its values against their
// rows' rules and returns the problems found, which fieldProblemsQuestion joins into a question
// the operator may answer with yes. parseInteger stands apart, with its own stricter reading of
// numbers. Nothing here changes a setting or keeps state between calls.
constexpr uint32_t kLargestPort = 65535;
constexpr uint32_t kLargestCount = INT32_MAX; // the transcoder reads 32-bit integers
constexpr std::size_t kShortestTime = 3;      // HMM
constexpr std::size_t kLongestTime = 6;       // HHMMSS

const char* ruleText(SettingRule rule) {
    switch (rule) {
    case SettingRule::None:
        return "";
    case SettingRule::Port:
        return "应为1到65535之间的整数";
    case SettingRule::Count:
        return "应为不小于0的整数";
    case SettingRule::Time:
        return "应为3到6位数字";
    }
    return "";
}

// The text between the blanks before and after it.
std::string withoutOuterBlanks(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // A text of blanks alone moves begin up to end; the second loop then does not run and the
    // result is empty.
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The digits of value without the blanks around it; false when anything else is there.
bool digitsOf(const std::string& value, std::string& digits) {
    // digits is overwritten even when the answer is false, so callers use it only after true.
    digits = withoutOuterBlanks(value);
    if (digits.empty())
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The number of digits, or a value above limit when it exceeds limit.
uint64_t numberOf(const std::string& digits, uint64_t limit) {
    uint64_t number = 0;
    for (char c : digits) {
        number = number * 10 + static_cast<uint64_t>(c - '0');
        // Stopping here keeps the product far from 64-bit overflow however long the text is. With
        // limit 65535, "70000000000" stops at 70000 and returns 65536, which fails the caller's
        // comparison.
        if (number > limit)
            return limit + 1;
    }
    return number;
}

bool passes(SettingRule rule, const std::string& value) {
    if (rule == SettingRule::None)
        return true;
    std::string digits;
    if (!digitsOf(value, digits))
        return false;
    switch (rule) {
    case SettingRule::None:
        return true;
    case SettingRule::Port: {
        // Leading zeros do not matter: "0080" gives 80 and passes, while "0" gives 0 and fails the
        // lower bound.
        const uint64_t port = numberOf(digits, kLargestPort);
        return port >= 1 && port <= kLargestPort;
    }
    case SettingRule::Count:
        return numberOf(digits, kLargestCount) <= kLargestCount;
    case SettingRule::Time:
        // The length is tested, not the number, so leading zeros count: "930" has three digits and
        // "093000" six.
        return digits.size() >= kShortestTime && digits.size() <= kLongestTime;
    }
    return false;
}

// An empty value counts as blank because the loop never runs; checkFields relies on this to let
// unset values through.
bool isBlankText(const std::string& value) {
    for (char c : value) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

// The label beside control id as the form shows it for fields' Level-2 layout.
std::string labelOf(ControlId id, const SettingsFields& fields) {
    const ControlDef* control = findControl(id);
    if (!control)
        return std::string();
    // Market 1 is the Shenzhen layout. A label without a row in kLevel2Labels keeps the text from
    // kControls in both layouts.
    if (fields.l2Market == 1) {
        for (const Level2LabelDef& label : kLevel2Labels) {
            if (label.id == control->labelId)
                return label.shenzhen;
        }
    }
    return control->text;
}

std::string groupOf(ControlId id) {
    const ControlDef* control = findControl(id);
    // kNoGroup is -1 and must be turned away before the group serves as an index into kGroupBoxes.
    if (!control || control->group == kNoGroup)
        return std::string();
    return kGroupBoxes[control->group].caption;
}

} // namespace

TextRefusal textRefusal(const std::string& gbk) {
    // Validity comes first because the searches below look at bytes and rely on well-formed
    // characters.
    if (!MGbkIsValid(gbk.data(), gbk.size()))
        return TextRefusal::NotGbk;
    if (gbk.size() > kTextByteLimit)
        return TextRefusal::TooLong;
    // A plain byte search is enough: ";" is 0x3B, below the lowest trail byte 0x40, so it cannot
    // be half of a double-byte character.
    if (gbk.find(';') != std::string::npos)
        return TextRefusal::Semicolon;
    // 0x7F and the bytes below 0x20 are never GBK trail bytes: each one is a character.
    for (char c : gbk) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20,
        // refusing Chinese text; hence the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return TextRefusal::Control;
    }
    return TextRefusal::None;
}

TextRefusal settingRefusal(const SettingRow* row, const std::string& gbk) {
    const TextRefusal refusal = textRefusal(gbk);
    // The driver's settings path is worked out only from a text that has passed the general
    // checks.
    if (refusal != TextRefusal::None || !row || row->role != SettingRole::DriverPath)
        return refusal;
    const std::string file = driverSettingsPath(gbk);
    // An empty path means there is no settings file to collide with, so the text is accepted.
    return !file.empty() && isTranscoderSettingsFile(file) ? TextRefusal::SettingsFile
                                                           : TextRefusal::None;
}

const char* textRefusalMessage(TextRefusal refusal) {
    switch (refusal) {
    case TextRefusal::None:
        return "";
    case TextRefusal::NotGbk:
        return "输入的文字含有无法保存的字符，请修改。";
    case TextRefusal::TooLong:
        return "输入的文字超过255个字节（一个汉字占2个字节），设定文件无法完整保存，请修改。";
    case TextRefusal::Semicolon:
        return "输入的文字不能含有分号“;”（设定文件把分号之后的内容当作注释），请修改。";
    case TextRefusal::Control:
        return "输入的文字不能含有换行符、制表符或其他控制字符，请修改。";
    case TextRefusal::SettingsFile:
        return "驱动程序的设置文件将是转码机的 rovex.ini、l2.ini 或 netdrv.ini，会被驱动设置覆盖，"
               "请修改驱动程序路径。";
    }
    return "";
}

std::vector<FieldProblem> checkFields(const SettingsFields& fields) {
    std::vector<FieldProblem> problems;
    // In tab order, so the first problem is the first the operator meets.
    for (const ControlDef& control : kControls) {
        // fields is passed along because the setting behind a control depends on the layout; a
        // control without one is skipped.
        const SettingRow* row = settingOfControl(control.id, fields);
        if (!row || row->rule == SettingRule::None)
            continue;
        // row->text is a pointer to a member of SettingsFields, so one loop reads whichever field
        // the row names.
        const std::string& value = fields.*row->text;
        // The blank test has to come first: passes refuses a value without digits, which would
        // report unset fields.
        if (isBlankText(value) || passes(row->rule, value))
            continue;
        problems.push_back({control.id, groupOf(control.id) + " - " + labelOf(control.id, fields) +
                                            "“" + value + "”：" + ruleText(row->rule)});
    }
    return problems;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool parseInteger(const std::string& whole, int32_t& value) {
    // The cut comes before the trimming, so leading blanks use up some of the 31 characters. "1",
    // 30 blanks and "x" reads as 1, since the "x" is the 32nd.
    const std::string text = withoutOuterBlanks(whole.substr(0, 31));
    const std::size_t end = text.size();
    std::size_t i = 0;
    const bool negative = i < end && text[i] == '-';
    if (i < end && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Nothing is left after the optional sign: the text was empty, blank or a lone sign.
    if (i == end)
        return false;
    int64_t magnitude = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // The bound is 2147483648, one above INT32_MAX, because that magnitude is valid with a
        // minus. Leaving here also keeps magnitude from overflowing on long input.
        if (magnitude > int64_t{INT32_MAX} + 1)
            return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    // "2147483648" is refused here while "-2147483648" passes. For zero, "0" and "000" pass but
    // "-0" and "+0" do not, as they start with a sign.
    if (result > INT32_MAX || (result == 0 && text[0] != '0'))
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

std::string fieldProblemsQuestion(const std::vector<FieldProblem>& problems) {
    std::string text = "以下设定的值不正确：\n";
    // The heading already ends its line, so the newline before the first message leaves an empty
    // line between them.
    for (const FieldProblem& problem : problems)
        text += "\n" + problem.message;
    text += "\n\n仍要保存吗？";
    return text;
}
