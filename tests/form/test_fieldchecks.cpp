// Texts an INI value cannot hold, and the table of values that are certainly wrong.
#include "fieldchecks.h"
#include "testprint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Exercises two separate gates: textRefusal judges one string by its bytes and returns a single
// reason, while checkFields judges a whole SettingsFields and returns a list of problems, each
// with a control id and a finished message. The tables put accepted values next to refused ones,
// so a limit that shifts by one fails on a row. Each test builds its own inputs, so their order
// does not matter. The Chinese literals must compile to code page 936: 253 letters plus one such
// character make 255 bytes only at two bytes each.
struct RefusalCase {
    std::string text;
    TextRefusal refusal;
};

TEST(TextRefusal, RefusesWhatAnIniValueCannotHoldAsTyped) {
    // Length counts bytes, not characters: 253 + 2 = 255 passes and 254 + 2 = 256 is TooLong. The
    // row with an embedded NUL gives its length, 3, because a plain literal would end at the NUL
    // and test just "a", which is accepted.
    const RefusalCase cases[] = {
        {"", TextRefusal::None},
        {"10.15.108.20", TextRefusal::None},
        {"上海行情", TextRefusal::None},
        {"\x80", TextRefusal::None},             // the euro sign of code page 936
        {"\x81\x40\xFE\xFE", TextRefusal::None}, // the extremes of lead and trail bytes
        {"\xA2\xAB\xA6\xD9\xFE\x50\xAA\xA1", TextRefusal::None}, // user-defined codes are GBK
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
        {"pw\r\n[SRV]\r\nServerListCount=9", TextRefusal::Control},
        {"a\nb=1", TextRefusal::Control},
        {"a\rb", TextRefusal::Control},
        {"a\tb=1", TextRefusal::Control},
        {std::string("a\0b", 3), TextRefusal::Control},
        // Other control characters would reach terminals as they stand.
        {"x\x1b[2Jy", TextRefusal::Control},
        {"a\x7f", TextRefusal::Control},
        {"\x01", TextRefusal::Control},
        {"a\x1fz", TextRefusal::Control},
        {"\x81\x7e", TextRefusal::None}, // the last trail byte below 0x7F
        {" ~", TextRefusal::None},       // 0x20 and 0x7E are printable
        // The first reason in the enum's order wins.
        {std::string(300, 'x') + ";", TextRefusal::TooLong},
        {"\xFF;", TextRefusal::NotGbk},
        {"a;\tb", TextRefusal::Semicolon},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows every failing row.
    for (const RefusalCase& c : cases)
        EXPECT_EQ(textRefusal(c.text), c.refusal) << c.text;
}

// insert() reports false for a text already in the set, so two reasons sharing one wording fail
// here. None must give an empty string and not null, as EXPECT_STREQ tells the two apart.
TEST(TextRefusal, EachReasonHasItsOwnMessage) {
    EXPECT_STREQ(textRefusalMessage(TextRefusal::None), "");
    EXPECT_STREQ(textRefusalMessage(TextRefusal::NotGbk), "输入的文字含有无法保存的字符，请修改。");
    std::set<std::string> seen;
    // Nothing here enumerates the type: a reason added to the enum has to be added to this list by
    // hand.
    for (TextRefusal r : {TextRefusal::NotGbk, TextRefusal::TooLong, TextRefusal::Semicolon,
                          TextRefusal::Control}) {
        const std::string message = textRefusalMessage(r);
        EXPECT_FALSE(message.empty());
        EXPECT_TRUE(seen.insert(message).second) << message;
    }
    // The length message must state the limit itself, and the semicolon message must show the
    // character it objects to.
    EXPECT_NE(std::string(textRefusalMessage(TextRefusal::TooLong)).find("255"), std::string::npos);
    EXPECT_NE(std::string(textRefusalMessage(TextRefusal::Semicolon)).find(";"), std::string::npos);
}

using F = SettingsFields;

// One field set to one value. TextField works as a pointer to a member of SettingsFields, so a
// single loop can fill whichever field the row names.
struct CheckCase {
    TextField field;
    std::string value;
    ControlId problemId; // None: no problem
};

TEST(CheckFields, EachRuleAcceptsItsValuesAndNamesTheControlOfTheRest) {
    // The edges sit side by side: 65535 passes and 65536 fails; 2147483647, the largest signed
    // 32-bit number, passes and 2147483648 fails. The long run of nines exceeds 64 bits and must
    // be reported, not wrapped into range. An empty or blank value is no problem.
    const CheckCase cases[] = {
        // Ports, 1-65535.
        {&F::servicePort, "7709", ControlId::None},
        {&F::servicePort, "1", ControlId::None},
        {&F::servicePort, "65535", ControlId::None},
        {&F::servicePort, " 8080 ", ControlId::None}, // blanks go when the file is read
        {&F::servicePort, "", ControlId::None},
        {&F::servicePort, "  ", ControlId::None},
        {&F::servicePort, "0", ControlId::ServicePort},
        {&F::servicePort, "65536", ControlId::ServicePort},
        {&F::servicePort, "99999999999999999999999", ControlId::ServicePort},
        {&F::servicePort, "ab12", ControlId::ServicePort},
        {&F::servicePort, "-1", ControlId::ServicePort},
        {&F::servicePort, "+80", ControlId::ServicePort},
        {&F::servicePort, "80 80", ControlId::ServicePort},
        {&F::l1ServerPort, "x", ControlId::L1ServerPort},
        {&F::l1PushPort, "0", ControlId::L1PushPort},
        {&F::proxyPort, "1080a", ControlId::ProxyPort},
        {&F::l2ServerPort, "port", ControlId::L2ServerPort},
        {&F::l2PushPort, "70000", ControlId::L2PushPort},
        // Counts and days, non-negative.
        {&F::hkDelay, "0", ControlId::None},
        {&F::hkDelay, "2147483647", ControlId::None},
        {&F::hkDelay, "2147483648", ControlId::HkDelay},
        {&F::hkDelay, "-5", ControlId::HkDelay},
        {&F::recordsOnce, "2k", ControlId::RecordsOnce},
        {&F::backupDays, "三十", ControlId::BackupDays},
        {&F::dataUnitCount, "1.5", ControlId::DataUnitCount},
        {&F::comUnitCount, "x", ControlId::ComUnitCount},
        {&F::maxConnect, "x", ControlId::MaxConnect},
        {&F::keep1MinDays, "x", ControlId::Keep1MinDays},
        {&F::fiveMinData, "x", ControlId::FiveMinData},
        // Open and close times, 3 to 6 digits.
        {&F::startTime, "915", ControlId::None},
        {&F::startTime, "091500", ControlId::None},
        {&F::startTime, "91", ControlId::StartTime},
        {&F::startTime, "0915000", ControlId::StartTime},
        {&F::startTime, "9点15", ControlId::StartTime},
        {&F::startTime, "09:15", ControlId::StartTime},
        {&F::endTime, "1500x", ControlId::EndTime},
        // Fields no rule covers take anything.
        {&F::l1ServerIp, "not an address", ControlId::None},
        {&F::gatewaySocket, "ffff", ControlId::None},
        {&F::l2ServerIp, "x", ControlId::None},
    };
    for (const CheckCase& c : cases) {
        // A fresh object for each row leaves one field filled, so a reported problem can come from
        // that value alone. The defaults must therefore raise none themselves.
        SettingsFields fields;
        // Needed by the l2ServerPort row: with market 1 that field holds an address and the port
        // rule does not apply to it.
        fields.l2Market = 0;
        fields.*c.field = c.value;
        const std::vector<FieldProblem> problems = checkFields(fields);
        if (c.problemId == ControlId::None) {
            // The streamed text is evaluated only when the expectation fails, that is when the
            // list has an entry, so front() is not called on an empty vector.
            EXPECT_TRUE(problems.empty()) << c.value << " " << problems.front().message;
            continue;
        }
        // ASSERT leaves the test before problems[0] could be read from an empty list; the rows
        // after a failing one then do not run.
        ASSERT_EQ(problems.size(), 1u) << c.value;
        EXPECT_EQ(problems[0].id, c.problemId) << c.value;
        // The message must quote the value; the full wording is pinned by the next two tests.
        EXPECT_NE(problems[0].message.find(c.value), std::string::npos) << problems[0].message;
    }
}

// servicePort is filled first but reported last, so the order comes from checkFields and not from
// the order in which the fields were set.
TEST(CheckFields, ListsEveryProblemInTabOrderWithGroupAndLabel) {
    SettingsFields fields;
    fields.l2Market = 0;
    fields.servicePort = "ab12";
    fields.startTime = "9点15";
    fields.l2ServerPort = "x";
    const std::vector<FieldProblem> problems = checkFields(fields);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].id, ControlId::StartTime);
    // The parts are the group, the label, the value in full-width quotes and the rule it breaks.
    EXPECT_EQ(problems[0].message, "开收盘设定 - 开盘时间“9点15”：应为3到6位数字");
    EXPECT_EQ(problems[1].id, ControlId::L2ServerPort);
    EXPECT_EQ(problems[1].message, "L2数据源 - 请求端口“x”：应为1到65535之间的整数");
    EXPECT_EQ(problems[2].id, ControlId::ServicePort);
    EXPECT_EQ(problems[2].message, "服务设定 - 服务端口“ab12”：应为1到65535之间的整数");

    // The question must hold every message in full and end in a choice, so a doubtful value can
    // still be saved.
    const std::string question = fieldProblemsQuestion(problems);
    for (const FieldProblem& problem : problems)
        EXPECT_NE(question.find(problem.message), std::string::npos);
    EXPECT_NE(question.find("仍要保存吗？"), std::string::npos);
}

// Market 1 gives the same two members another meaning: l2ServerPort holds the upstream address and
// l2PushPort its port, under another label. One problem instead of two shows that the dotted
// address was not judged as a port.
TEST(CheckFields, ShenzhenDriverLayoutMakesTheRequestPortAnAddress) {
    SettingsFields fields;
    fields.l2Market = 1;
    fields.l2ServerPort = "10.15.110.5"; // 上级源地址
    fields.l2PushPort = "port";          // 上级源端口
    const std::vector<FieldProblem> problems = checkFields(fields);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].id, ControlId::L2PushPort);
    EXPECT_EQ(problems[0].message, "L2数据源 - 上级源端口“port”：应为1到65535之间的整数");
}

} // namespace
