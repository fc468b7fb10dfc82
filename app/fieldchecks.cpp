// Refusals of texts an INI value cannot hold, and the save-time table of certainly wrong values.
#include "fieldchecks.h"

#include "controltable.h"
#include "mgbk.h"

#include <cstddef>
#include <cstdint>

namespace {

enum class Rule {
    Port,  // an integer 1-65535
    Count, // a non-negative integer
    Time,  // 3 to 6 digits
};

// When a row applies.
enum class When {
    Always,
    ShanghaiLevel2, // the Level-2 group in its data-source layout (a request port there only)
};

struct FieldCheck {
    ControlId id;
    TextField field;
    Rule rule;
    When when;
};

using F = SettingsFields;

// In tab order, so the first problem is the first the operator meets.
const FieldCheck kFieldChecks[] = {
    {ControlId::StartTime, &F::startTime, Rule::Time, When::Always},
    {ControlId::EndTime, &F::endTime, Rule::Time, When::Always},
    {ControlId::HkDelay, &F::hkDelay, Rule::Count, When::Always},
    {ControlId::RecordsOnce, &F::recordsOnce, Rule::Count, When::Always},
    {ControlId::BackupDays, &F::backupDays, Rule::Count, When::Always},
    {ControlId::L1ServerPort, &F::l1ServerPort, Rule::Port, When::Always},
    {ControlId::L1PushPort, &F::l1PushPort, Rule::Port, When::Always},
    {ControlId::ProxyPort, &F::proxyPort, Rule::Port, When::Always},
    {ControlId::L2ServerPort, &F::l2ServerPort, Rule::Port, When::ShanghaiLevel2},
    {ControlId::L2PushPort, &F::l2PushPort, Rule::Port, When::Always},
    {ControlId::ServicePort, &F::servicePort, Rule::Port, When::Always},
    {ControlId::DataUnitCount, &F::dataUnitCount, Rule::Count, When::Always},
    {ControlId::ComUnitCount, &F::comUnitCount, Rule::Count, When::Always},
    {ControlId::MaxConnect, &F::maxConnect, Rule::Count, When::Always},
    {ControlId::Keep1MinDays, &F::keep1MinDays, Rule::Count, When::Always},
    {ControlId::FiveMinData, &F::fiveMinData, Rule::Count, When::Always},
};

constexpr uint32_t kLargestPort = 65535;
constexpr uint32_t kLargestCount = INT32_MAX; // the transcoder reads 32-bit integers
constexpr std::size_t kShortestTime = 3;      // HMM
constexpr std::size_t kLongestTime = 6;       // HHMMSS

const char* ruleText(Rule rule) {
    switch (rule) {
    case Rule::Port:
        return "应为1到65535之间的整数";
    case Rule::Count:
        return "应为不小于0的整数";
    case Rule::Time:
        return "应为3到6位数字";
    }
    return "";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The digits of value without the blanks around it; false when anything else is there.
bool digitsOf(const std::string& value, std::string& digits) {
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && isBlank(value[begin]))
        ++begin;
    while (end > begin && isBlank(value[end - 1]))
        --end;
    digits = value.substr(begin, end - begin);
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
        if (number > limit)
            return limit + 1;
    }
    return number;
}

bool passes(Rule rule, const std::string& value) {
    std::string digits;
    if (!digitsOf(value, digits))
        return false;
    switch (rule) {
    case Rule::Port: {
        const uint64_t port = numberOf(digits, kLargestPort);
        return port >= 1 && port <= kLargestPort;
    }
    case Rule::Count:
        return numberOf(digits, kLargestCount) <= kLargestCount;
    case Rule::Time:
        return digits.size() >= kShortestTime && digits.size() <= kLongestTime;
    }
    return false;
}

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
    if (!control || control->group == kNoGroup)
        return std::string();
    return kGroupBoxes[control->group].caption;
}

} // namespace

TextRefusal textRefusal(const std::string& gbk) {
    if (!MGbkIsValid(gbk.data(), gbk.size()))
        return TextRefusal::NotGbk;
    if (gbk.size() > kTextByteLimit)
        return TextRefusal::TooLong;
    if (gbk.find(';') != std::string::npos)
        return TextRefusal::Semicolon;
    // 0x7F and the bytes below 0x20 are never GBK trail bytes: each one is a character.
    for (char c : gbk) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return TextRefusal::Control;
    }
    return TextRefusal::None;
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
    }
    return "";
}

std::vector<FieldProblem> checkFields(const SettingsFields& fields) {
    std::vector<FieldProblem> problems;
    for (const FieldCheck& check : kFieldChecks) {
        if (check.when == When::ShanghaiLevel2 && fields.l2Market == 1)
            continue;
        const std::string& value = fields.*check.field;
        if (isBlankText(value) || passes(check.rule, value))
            continue;
        problems.push_back({check.id, groupOf(check.id) + " - " + labelOf(check.id, fields) + "“" +
                                          value + "”：" + ruleText(check.rule)});
    }
    return problems;
}

std::string fieldProblemsQuestion(const std::vector<FieldProblem>& problems) {
    std::string text = "以下设定的值不正确：\n";
    for (const FieldProblem& problem : problems)
        text += "\n" + problem.message;
    text += "\n\n仍要保存吗？";
    return text;
}
