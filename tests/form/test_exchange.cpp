// The form's initialisation, its exchange in both directions, event routing and system commands.
#include "controltable.h"
#include "fieldchecks.h"
#include "formfixture.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST_F(FormTest, InitFillsListsMakesPathEditsReadOnlyAndStartsInProgramDir) {
    start();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));
    for (const SelectorDef& selector : kSelectors) {
        const auto& entries = surface.control(selector.id).entries;
        ASSERT_EQ(static_cast<int>(entries.size()), selector.count) << selector.id;
        for (int i = 0; i < selector.count; ++i)
            EXPECT_EQ(entries[i], selector.entries[i].text);
    }
    EXPECT_EQ(surface.control(ControlId::ProxyMode).entries,
              (std::vector<std::string>{"不用代理", "普通代理", "USB代理"}));
    // The literals are GBK bytes: "上交所".
    EXPECT_EQ(surface.control(ControlId::Market).entries[0], "\xC9\xCF\xBD\xBB\xCB\xF9");
    EXPECT_TRUE(surface.control(ControlId::DataPath).readOnly);
    EXPECT_TRUE(surface.control(ControlId::MarketCount).readOnly);
    EXPECT_FALSE(surface.control(ControlId::StartTime).readOnly);
}

TEST_F(FormTest, EveryExchangeMakesProgramDirCurrent) {
    start();
    for (ExchangeDirection direction :
         {ExchangeDirection::ToControls, ExchangeDirection::ToFields}) {
        fs::current_path(elsewhere);
        EXPECT_TRUE(form->exchange(direction));
        EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));
    }
}

TEST_F(FormTest, ProgramDirIsDriveAndDirectoryOfTheProgramFile) {
    start();
    EXPECT_EQ(form->programDir, (prog / "").string());
}

struct IntegerCase {
    std::string text;
    bool accepted;
    int32_t value;
};

TEST_F(FormTest, IntegerBoxAcceptsOneDecimalNumberAndRefusesTheRest) {
    const IntegerCase cases[] = {
        {"12", true, 12},
        {"  12  ", true, 12},
        {"\t-3\t", true, -3},
        {"-3", true, -3},
        {"+5", true, 5},
        {"0", true, 0},
        {"00", true, 0},
        {" 0 ", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        // Only the first 31 characters count.
        {"12" + std::string(29, ' ') + "x", true, 12},
        {"", false, 0},
        {"   ", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"+0", false, 0},
        {"-0", false, 0},
        {"-", false, 0},
        {"abc", false, 0},
        {"0x10", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
    };
    start();
    for (const IntegerCase& c : cases) {
        form->fields.msgLimit = 4242;
        form->fields.msgPopUp = 0;
        form->fields.keepInfoDays = 77;
        surface.messages.clear();
        surface.focused = ControlId::None;
        surface.control(ControlId::MsgPopUp).check = 1;
        surface.type(ControlId::MsgLimit, c.text);
        surface.type(ControlId::KeepInfoDays, "5");
        const bool complete = form->exchange(ExchangeDirection::ToFields);
        EXPECT_EQ(complete, c.accepted) << '"' << c.text << '"';
        // The check box before it is always taken.
        EXPECT_EQ(form->fields.msgPopUp, 1);
        if (c.accepted) {
            EXPECT_EQ(form->fields.msgLimit, c.value) << c.text;
            EXPECT_EQ(form->fields.keepInfoDays, 5);
            EXPECT_TRUE(surface.messages.empty());
            continue;
        }
        // Refused: the field and every field after it keep their values.
        EXPECT_EQ(form->fields.msgLimit, 4242) << c.text;
        EXPECT_EQ(form->fields.keepInfoDays, 77);
        EXPECT_EQ(surface.messages, std::vector<std::string>{"请键入一个整数。"});
        EXPECT_EQ(surface.focused, ControlId::MsgLimit);
    }
}

TEST_F(FormTest, TextGbkCannotHoldIsRefusedNotStoredAsQuestionMarks) {
    start();
    form->fields.proxyIp = "10.0.0.1";
    form->fields.proxyPort = "8080";
    surface.type(ControlId::ProxyIp, "10.0.0.2");
    surface.control(ControlId::ProxyIp).unencodable = true;
    surface.type(ControlId::ProxyPort, "9090");
    surface.type(ControlId::HkDelay, "15"); // before the proxy in exchange order
    EXPECT_FALSE(form->exchange(ExchangeDirection::ToFields));
    EXPECT_EQ(surface.messages, std::vector<std::string>{"输入的文字含有无法保存的字符，请修改。"});
    EXPECT_EQ(surface.focused, ControlId::ProxyIp);
    EXPECT_EQ(form->fields.hkDelay, "15");
    EXPECT_EQ(form->fields.proxyIp, "10.0.0.1");
    EXPECT_EQ(form->fields.proxyPort, "8080");
}

TEST_F(FormTest, ExchangeToControlsShowsEveryKindOfField) {
    start();
    SettingsFields& f = form->fields;
    f.startTime = "09:30";
    f.enableDay = 1;
    f.enableMin = 7; // not a check state: shown and kept as 0
    f.sendMode = 1;
    f.hkMode = 5; // names no entry
    f.msgLimit = -12;
    form->exchange(ExchangeDirection::ToControls);
    EXPECT_EQ(surface.text(ControlId::StartTime), "09:30");
    EXPECT_EQ(surface.control(ControlId::EnableDay).check, 1);
    EXPECT_EQ(surface.control(ControlId::EnableMin).check, 0);
    EXPECT_EQ(f.enableMin, 0);
    EXPECT_EQ(surface.control(ControlId::SendMode).selection, 1);
    EXPECT_EQ(surface.control(ControlId::HkMode).selection, -1);
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "-12");

    // Back to the fields: the selector without an entry gives -1.
    EXPECT_TRUE(form->exchange(ExchangeDirection::ToFields));
    EXPECT_EQ(f.hkMode, -1);
    EXPECT_EQ(f.msgLimit, -12);
}

TEST_F(FormTest, CancelClosesOtherEventsStay) {
    start();
    EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Cancel), FormResult::Close);
    EXPECT_EQ(form->dispatch(FormEvent::SelectionChanged, ControlId::Cancel), FormResult::Stay);
    EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::EnableDay), FormResult::Stay);
    EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Ok), FormResult::Stay);
    EXPECT_TRUE(surface.messages.size() == 1 && surface.messages[0] == kSavedMessage);
    EXPECT_TRUE(exists("rovex.ini"));
}

// Closing with anything unsaved on the form asks first; No (the default) keeps the form and
// what was typed. Showing another market is no change; a save makes everything saved again.
TEST_F(FormTest, ClosingAsksWhenSomethingIsUnsaved) {
    const char* const question = "设定已修改，尚未保存。是否放弃修改并退出？";
    write("rovex.ini", crlf({"[SERVICE]", "PORT=7709", "[SETTING]", "HKMODE=0"}));
    struct Edit {
        const char* name;
        void (*apply)(MemorySurface& surface, SettingsForm& form);
    };
    const Edit edits[] = {
        {"a port typed",
         [](MemorySurface& s, SettingsForm&) { s.type(ControlId::ServicePort, "9000"); }},
        {"a text typed", [](MemorySurface& s, SettingsForm&) { s.type(ControlId::L1User, "u"); }},
        {"a box checked",
         [](MemorySurface& s, SettingsForm& f) { s.click(f, ControlId::EnableHk); }},
        {"a mode chosen",
         [](MemorySurface& s, SettingsForm& f) { s.pick(f, ControlId::HkMode, 1); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        restart();
        // Only looking: no question.
        surface.pick(*form, ControlId::L1Market, 1);
        EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Cancel), FormResult::Close);
        EXPECT_TRUE(surface.questions.empty());

        edit.apply(surface, *form);
        EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Cancel), FormResult::Stay);
        EXPECT_EQ(surface.questions, std::vector<std::string>{question});
        surface.yesNoAnswers = {true};
        EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Cancel), FormResult::Close);

        // Saved: closing asks nothing.
        confirm();
        EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Cancel), FormResult::Close);
        EXPECT_EQ(surface.questions.size(), 2u);
    }
}

TEST_F(FormTest, SystemCommandsSixteenToThirtyOneOpenAbout) {
    start();
    for (int id = 16; id <= 31; ++id) {
        EXPECT_TRUE(form->onSysCommand(id)) << id;
    }
    EXPECT_EQ(surface.aboutShown, 16);
    for (int id : {0, 15, 32, 47, 0xF060, 0xF020}) {
        EXPECT_FALSE(form->onSysCommand(id)) << id;
    }
    EXPECT_EQ(surface.aboutShown, 16);
}

} // namespace

namespace {

struct TextRefusalCase {
    std::string typed;
    bool unencodable;
    TextRefusal refusal;
};

TEST_F(FormTest, ConfirmRefusesTextsTheFileCannotHoldAsTyped) {
    const TextRefusalCase cases[] = {
        {std::string(256, 'p'), false, TextRefusal::TooLong},
        {std::string(254, 'x') + "密", false, TextRefusal::TooLong}, // 256 bytes
        {"pass;word", false, TextRefusal::Semicolon},
        {"pw\r\n[SRV]\r\nServerListCount=9", false, TextRefusal::Control}, // pasted lines
        {"pw\tPsw=other", false, TextRefusal::Control},
        {"pw\x1b[2J", false, TextRefusal::Control}, // a terminal's escape sequence
        {"hangul", true, TextRefusal::NotGbk},      // the front end found no GBK bytes for it
        {"\xFF\xFE", false, TextRefusal::NotGbk},   // bytes a front end never gives
    };
    for (const TextRefusalCase& c : cases) {
        const std::string before = crlf({"[Proxy]", "Psw=old", "[SERVICE]", "PORT=7709"});
        write("rovex.ini", before);
        restart();
        surface.type(ControlId::ProxyPassword, c.typed);
        surface.control(ControlId::ProxyPassword).unencodable = c.unencodable;
        confirm();
        EXPECT_EQ(surface.messages, std::vector<std::string>{textRefusalMessage(c.refusal)})
            << c.typed;
        EXPECT_EQ(surface.focused, ControlId::ProxyPassword);
        EXPECT_EQ(read("rovex.ini"), before); // nothing written
        EXPECT_EQ(surface.text(ControlId::ProxyPassword), c.typed);
        EXPECT_EQ(form->fields.proxyPassword, "old");
    }
    // 255 bytes, a double-byte character at the end: stored whole.
    const std::string longest = std::string(253, 'x') + "密";
    surface.messages.clear();
    surface.type(ControlId::ProxyPassword, longest);
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_NE(read("rovex.ini").find("Psw = " + longest + "\r\n"), std::string::npos);
}

TEST_F(FormTest, UntouchedEditKeepsItsBytesTouchedOneIsTaken) {
    // A value with a lead byte before DEL, which no GBK character has: a front end cannot show
    // it faithfully, and it must not be refused or altered while the operator leaves it alone.
    write("rovex.ini", crlf({"[SHL2]", "USER=l2\x81\x7Fuser", "PSW=pw"}));
    start();
    surface.control(ControlId::L2User).unencodable = true; // as a front end shows it
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_NE(read("rovex.ini").find("USER = l2\x81\x7Fuser\r\n"), std::string::npos);

    // Typed by the operator: taken, even when it shows the same as before.
    surface.type(ControlId::L2User, "l2user");
    surface.type(ControlId::L2Password, "pw");
    confirm();
    EXPECT_NE(read("rovex.ini").find("USER = l2user\r\nPSW = pw\r\n"), std::string::npos);
}

} // namespace
