// Texts an INI value cannot hold, and the table of values that are certainly wrong.
#include "fieldchecks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct RefusalCase {
    std::string text;
    TextRefusal refusal;
};

TEST(TextRefusal, RefusesWhatAnIniValueCannotHoldAsTyped) {
    const RefusalCase cases[] = {
        {"", TextRefusal::None},
        {"10.15.108.20", TextRefusal::None},
        {"上海行情", TextRefusal::None},
        {"\x80", TextRefusal::None},             // the euro sign of code page 936
        {"\x81\x40\xFE\xFE", TextRefusal::None}, // the extremes of lead and trail bytes
        {"a\\b", TextRefusal::None},
        {std::string(255, 'x'), TextRefusal::None},
        {std::string(253, 'x') + "中", TextRefusal::None}, // 255 bytes with a double-byte end
        {std::string(256, 'x'), TextRefusal::TooLong},
        {std::string(254, 'x') + "中", TextRefusal::TooLong},
        {"\xD6 ", TextRefusal::NotGbk}, // a lead byte before a blank
        {"pw;x", TextRefusal::Semicolon},
        {";", TextRefusal::Semicolon},
        {"l2\x81\x7Fuser", TextRefusal::NotGbk}, // 0x7F is never a trail byte
        {"\xFF", TextRefusal::NotGbk},
        {"ab\x81", TextRefusal::NotGbk}, // a lead byte at the end
        {"\x81\x30", TextRefusal::NotGbk},
        // A value ends at these bytes; what follows would be read as lines of their own.
        {"pw\r\n[SRV]\r\nServerListCount=9", TextRefusal::LineBreak},
        {"a\nb=1", TextRefusal::LineBreak},
        {"a\rb", TextRefusal::LineBreak},
        {"a\tb=1", TextRefusal::LineBreak},
        {std::string("a\0b", 3), TextRefusal::LineBreak},
        // The first reason in the enum's order wins.
        {std::string(300, 'x') + ";", TextRefusal::TooLong},
        {"\xFF;", TextRefusal::NotGbk},
        {"a;\tb", TextRefusal::Semicolon},
    };
    for (const RefusalCase& c : cases)
        EXPECT_EQ(textRefusal(c.text), c.refusal) << c.text;
}

TEST(TextRefusal, EachReasonHasItsOwnMessage) {
    EXPECT_STREQ(textRefusalMessage(TextRefusal::None), "");
    EXPECT_STREQ(textRefusalMessage(TextRefusal::NotGbk), "输入的文字含有无法保存的字符，请修改。");
    std::set<std::string> seen;
    for (TextRefusal r : {TextRefusal::NotGbk, TextRefusal::TooLong, TextRefusal::Semicolon,
                          TextRefusal::LineBreak}) {
        const std::string message = textRefusalMessage(r);
        EXPECT_FALSE(message.empty());
        EXPECT_TRUE(seen.insert(message).second) << message;
    }
    EXPECT_NE(std::string(textRefusalMessage(TextRefusal::TooLong)).find("255"), std::string::npos);
    EXPECT_NE(std::string(textRefusalMessage(TextRefusal::Semicolon)).find(";"), std::string::npos);
}

using TextField = std::string SettingsFields::*;
using F = SettingsFields;

struct CheckCase {
    TextField field;
    std::string value;
    int problemId; // 0: no problem
};

TEST(CheckFields, EachRuleAcceptsItsValuesAndNamesTheControlOfTheRest) {
    const CheckCase cases[] = {
        // Ports, 1-65535.
        {&F::servicePort, "7709", 0},
        {&F::servicePort, "1", 0},
        {&F::servicePort, "65535", 0},
        {&F::servicePort, " 8080 ", 0}, // blanks go when the file is read
        {&F::servicePort, "", 0},
        {&F::servicePort, "  ", 0},
        {&F::servicePort, "0", 1033},
        {&F::servicePort, "65536", 1033},
        {&F::servicePort, "99999999999999999999999", 1033},
        {&F::servicePort, "ab12", 1033},
        {&F::servicePort, "-1", 1033},
        {&F::servicePort, "+80", 1033},
        {&F::servicePort, "80 80", 1033},
        {&F::l1ServerPort, "x", 1016},
        {&F::l1PushPort, "0", 1017},
        {&F::proxyPort, "1080a", 1022},
        {&F::l2ServerPort, "port", 1028},
        {&F::l2PushPort, "70000", 1029},
        // Counts and days, non-negative.
        {&F::hkDelay, "0", 0},
        {&F::hkDelay, "2147483647", 0},
        {&F::hkDelay, "2147483648", 1009},
        {&F::hkDelay, "-5", 1009},
        {&F::recordsOnce, "2k", 1010},
        {&F::backupDays, "三十", 1011},
        {&F::dataUnitCount, "1.5", 1034},
        {&F::comUnitCount, "x", 1035},
        {&F::maxConnect, "x", 1036},
        {&F::keep1MinDays, "x", 1049},
        {&F::fiveMinData, "x", 1062},
        // Open and close times, 3 to 6 digits.
        {&F::startTime, "915", 0},
        {&F::startTime, "091500", 0},
        {&F::startTime, "91", 1002},
        {&F::startTime, "0915000", 1002},
        {&F::startTime, "9点15", 1002},
        {&F::startTime, "09:15", 1002},
        {&F::endTime, "1500x", 1003},
        // Fields no rule covers take anything.
        {&F::l1ServerIp, "not an address", 0},
        {&F::gatewaySocket, "ffff", 0},
        {&F::l2ServerIp, "x", 0},
    };
    for (const CheckCase& c : cases) {
        SettingsFields fields;
        fields.l2Market = 0;
        fields.*c.field = c.value;
        const std::vector<FieldProblem> problems = checkFields(fields);
        if (c.problemId == 0) {
            EXPECT_TRUE(problems.empty()) << c.value << " " << problems.front().message;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.value;
        EXPECT_EQ(problems[0].id, c.problemId) << c.value;
        EXPECT_NE(problems[0].message.find(c.value), std::string::npos) << problems[0].message;
    }
}

TEST(CheckFields, ListsEveryProblemInTabOrderWithGroupAndLabel) {
    SettingsFields fields;
    fields.l2Market = 0;
    fields.servicePort = "ab12";
    fields.startTime = "9点15";
    fields.l2ServerPort = "x";
    const std::vector<FieldProblem> problems = checkFields(fields);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].id, 1002);
    EXPECT_EQ(problems[0].message, "开收盘设定 - 开盘时间“9点15”：应为3到6位数字");
    EXPECT_EQ(problems[1].id, 1028);
    EXPECT_EQ(problems[1].message, "L2数据源 - 请求端口“x”：应为1到65535之间的整数");
    EXPECT_EQ(problems[2].id, 1033);
    EXPECT_EQ(problems[2].message, "服务设定 - 服务端口“ab12”：应为1到65535之间的整数");

    const std::string question = fieldProblemsQuestion(problems);
    for (const FieldProblem& problem : problems)
        EXPECT_NE(question.find(problem.message), std::string::npos);
    EXPECT_NE(question.find("仍要保存吗？"), std::string::npos);
}

TEST(CheckFields, ShenzhenDriverLayoutMakesTheRequestPortAnAddress) {
    SettingsFields fields;
    fields.l2Market = 1;
    fields.l2ServerPort = "10.15.110.5"; // 上级源地址
    fields.l2PushPort = "port";          // 上级源端口
    const std::vector<FieldProblem> problems = checkFields(fields);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].id, 1029);
    EXPECT_EQ(problems[0].message, "L2数据源 - 上级源端口“port”：应为1到65535之间的整数");
}

} // namespace
