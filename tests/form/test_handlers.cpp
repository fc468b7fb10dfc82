// Market selectors, mode selectors, the notice check box and the two pickers.
#include "configfiles.h"
#include "fieldchecks.h"
#include "formfixture.h"
#include "formscenarios.h"

#include "savelock.h"
#include <utility>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Matches anywhere in the text, not at line starts. A caller that cares about position therefore
// puts section headers and line breaks into the part, which also shows that the lines stand next
// to each other.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each market lacks a key the other has: MARKET0 has no ENABLE_MIN and MARKET1 no ENABLE_DAY, so a
// box left over from the market shown before gives itself away. The keys are written without
// spaces around "=", while a save writes "KEY = value", so a saved line is easy to tell from an
// untouched one.
const std::string kMarkets =
    crlf({"[MARKET0]", "STARTTIME=091500", "ENDTIME=150000", "ENABLE_DAY=1", "[MARKET1]",
          "STARTTIME=092000", "ENDTIME=151000", "ENABLE_MIN=1", "[SHDRV]", "SERVERIP=10.0.0.1",
          "[SZDRV]", "Enable=1", "SERVERIP=10.0.0.9", "PSW=sz", "[SERVICE]", "PORT=8000"});

// The two sections differ in shape. SHL2 holds its address, ports and login itself; SZL2 holds
// only the switch and the driver path, and its other boxes are filled from the settings file
// beside that driver, kDriverIni in these tests.
const std::string kShenzhenL2 =
    crlf({"[SHL2]", "Enable=0", "SERVERIP=10.0.0.2", "SERVERPORT=7101", "PUSHPORT=7102", "USER=sh",
          "PSW=shpw", "[SZL2]", "Enable=1", "DLL=./drv/l2drv.dll"});
// ServerListCount is 2 where a newly made file gets 1, and Extra is a key with no box on the form.
// A save that started the file afresh or dropped unknown keys would change one of them.
const std::string kDriverIni =
    crlf({"[SRV]", "ServerListCount=2", "[Communication]", "ServerIP_0=172.16.0.1",
          "ServerPort_0=6000", "LoginName_0=drv", "LoginPWD_0=drvpw", "Extra=kept"});

// Three switches: to a market with other values, back again, and to one the file has no section
// for. Only the last is followed by typing and a save, so the saved text shows which sections that
// save touches.
TEST_F(FormTest, MarketSwitchShowsStoredValuesOfItsGroupOnly) {
    write("rovex.ini", kMarkets);
    start();
    surface.pick(*form, ControlId::Market, 1);
    EXPECT_TRUE(surface.questions.empty()); // nothing changed in the group: no question
    EXPECT_EQ(surface.text(ControlId::StartTime), "092000");
    EXPECT_EQ(surface.text(ControlId::EndTime), "151000");
    // MARKET1 has no ENABLE_DAY. The tick that MARKET0 put there must go, because a missing key
    // shows as unchecked.
    EXPECT_EQ(surface.control(ControlId::EnableDay).check, 0);
    EXPECT_EQ(surface.control(ControlId::EnableMin).check, 1);
    EXPECT_EQ(form->fields.marketIndex, 1);

    surface.pick(*form, ControlId::Market, 0);
    EXPECT_EQ(surface.text(ControlId::StartTime), "091500");
    EXPECT_EQ(surface.control(ControlId::EnableDay).check, 1);

    // A market the file does not hold: empty values, and a save writes only that section.
    surface.pick(*form, ControlId::Market, 2);
    // An absent section must empty the boxes. If they kept MARKET0's times, the save below would
    // copy them into MARKET2.
    EXPECT_EQ(surface.text(ControlId::StartTime), "");
    EXPECT_EQ(surface.control(ControlId::EnableDay).check, 0);
    surface.type(ControlId::StartTime, "090000");
    confirm();
    const std::string saved = read("rovex.ini");
    // The expected text runs on to the next header, so it also proves that no "ENABLE_MIN = 0"
    // line was added to MARKET0. The save restyles the lines of that section but adds no keys to
    // it.
    EXPECT_TRUE(contains(saved, crlf({"[MARKET0]", "STARTTIME = 091500", "ENDTIME = 150000",
                                      "ENABLE_DAY = 1", "[MARKET1]"})));
    // A new section gets all four keys of the group, even those nobody typed: the check boxes as 0
    // and the end time as an empty value.
    EXPECT_TRUE(contains(saved, crlf({"[MARKET2]", "ENABLE_DAY = 0", "ENABLE_MIN = 0",
                                      "STARTTIME = 090000", "ENDTIME = "})));
}

// The form over the in-memory surface as an operator works it.
class MemoryOperator : public FormOperator {
  public:
    // Keeps references to the surface and the form, so both must outlive this object, and it can
    // only be built once start() has made the form.
    MemoryOperator(MemorySurface& surface, SettingsForm& form, fs::path rovexIni)
        : m_surface(surface), m_form(form), m_rovexIni(std::move(rovexIni)) {}

    void type(ControlId id, const std::string& text) override { m_surface.type(id, text); }
    void tick(ControlId id) override { m_surface.click(m_form, id); }
    // Returns the questions of this one pick, so the list is emptied first. The same answer is
    // queued three times in case the pick asks more than once, and what is left is removed
    // afterwards. Otherwise a later question would be answered by a stale yes instead of falling
    // back to No.
    std::vector<std::string> pick(ControlId id, int index, bool yes) override {
        m_surface.questions.clear();
        m_surface.yesNoAnswers = {yes, yes, yes};
        m_surface.pick(m_form, id, index);
        m_surface.yesNoAnswers.clear();
        return m_surface.questions;
    }
    // Presses OK through the form's own event routing and gives back only the messages of this
    // save, since earlier ones are cleared first.
    std::vector<std::string> confirm() override {
        m_surface.messages.clear();
        m_form.dispatch(FormEvent::Clicked, ControlId::Ok);
        return m_surface.messages;
    }
    std::string text(ControlId id) override { return m_surface.text(id); }
    bool checked(ControlId id) override { return m_surface.control(id).check != 0; }
    int selection(ControlId id) override { return m_surface.control(id).selection; }
    // Reads the disk at each call, so a scenario can compare the bytes before and after a step.
    std::string rovexIni() override { return testfiles::ReadBytes(m_rovexIni); }

  private:
    MemorySurface& m_surface;
    SettingsForm& m_form;
    // A copy of its own, since callers pass a temporary path.
    fs::path m_rovexIni;
};

// Every file below from put below to, over what is there (fs::copy refuses a folder that exists
// on some platforms).
void copyTree(const fs::path& from, const fs::path& to) {
    // Does nothing when the folder is already there, which lets a tree be laid over an existing
    // one such as the program directory.
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        // directory_iterator lists one level only, so folders are walked by calling this function
        // again. Files replace those of the same name; files only the target has are left alone.
        if (entry.is_directory())
            copyTree(entry.path(), target);
        else
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
}

// FormTest already brings in the gtest Test base, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MarketSwitch : public FormTest, public ::testing::WithParamInterface<MarketSwitchCase> {};

// The steps and checks are in runMarketSwitch, which sees the form only through FormOperator. This
// body just prepares the files and supplies the in-memory operator, so a change to the scenarios
// belongs there and not here.
TEST_P(MarketSwitch, KeepsTypingElsewhereAndAsksBeforeDroppingItsGroup) {
    const fs::path sample = ROVEX_EXAMPLES_DIR;
    // The sample is copied into the test's own directories because the scenario may save. It must
    // be in place before start(), which reads the settings. syscfg goes beside the program
    // directory, where the program looks for it as "..\syscfg".
    copyTree(sample / "bin", prog);
    copyTree(sample / "syscfg", root / "syscfg");
    start();
    MemoryOperator atForm(surface, *form, at("rovex.ini"));
    runMarketSwitch(GetParam(), atForm);
}

// The case's name becomes part of the test's name, so gtest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Memory, MarketSwitch, ::testing::ValuesIn(marketSwitchCases()),
                         [](const auto& named) { return std::string(named.param.name); });

// Whether a group is unsaved must be judged against what was loaded or saved last, not by
// comparing boxes with fields: here the boxes and fields agree, and the change is still at risk.
// The question counts add up over the whole test because the list is never cleared.
TEST_F(FormTest, MarketSwitchAsksForChangesTakenOrPickedBeforeAndNotAfterASave) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    // Typed, then taken into the fields by a mode selector: still unsaved.
    surface.type(ControlId::L1ServerIp, "10.9.9.9");
    // Picking a mode runs an exchange, which moves the typed address into the fields.
    surface.pick(*form, ControlId::SendMode, 1);
    // No answer is queued, so the question counts as No: the market stays and the typed address
    // with it.
    surface.pick(*form, ControlId::L1Market, 1);
    EXPECT_EQ(surface.questions.size(), 1u);
    EXPECT_EQ(surface.text(ControlId::L1ServerIp), "10.9.9.9");

    // A driver chosen by the picker: unsaved as well.
    surface.pick(*form, ControlId::L2Market, 1);
    EXPECT_EQ(surface.questions.size(), 1u); // the Level-2 group was unchanged
    surface.fileAnswer = PickResult::Chosen;
    surface.filePath = (prog / "l2other.dll").string();
    // The picker refuses a path where no file stands, so an empty file takes the driver's place.
    testfiles::WriteBytesMakingDirs(surface.filePath, "");
    surface.click(*form, ControlId::SelectDriver);
    surface.pick(*form, ControlId::L2Market, 0);
    EXPECT_EQ(surface.questions.size(), 2u);
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), "./l2other.dll");

    // Saved: nothing is dropped any more, no question.
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    // Once saved, the first selector moves on without asking. The count stays at 2 through both
    // picks.
    surface.pick(*form, ControlId::L1Market, 1);
    surface.pick(*form, ControlId::L2Market, 0);
    EXPECT_EQ(surface.questions.size(), 2u);
    EXPECT_EQ(surface.control(ControlId::L2Market).selection, 0);
    EXPECT_TRUE(contains(read("rovex.ini"), "SERVERIP = 10.9.9.9\r\n"));
}

// The fields hold the values of one market and a save writes them under that market's section. If
// the selector moved on while the new values could not be read, the next save would store the old
// market's values under the new one.
TEST_F(FormTest, MarketSwitchWithoutRovexIniKeepsTheRememberedMarket) {
    write("rovex.ini", kMarkets);
    start();
    // Removed only after start(), so the form already holds MARKET0's values.
    fs::remove(at("rovex.ini"));

    surface.pick(*form, ControlId::Market, 1);
    EXPECT_EQ(surface.messages, std::vector<std::string>{"打开rovex.ini文件错误"});
    // The selector shows the market whose values the fields hold, the one a save writes.
    EXPECT_EQ(surface.control(ControlId::Market).selection, 0);
    EXPECT_EQ(form->fields.marketIndex, 0);
    EXPECT_EQ(surface.text(ControlId::StartTime), "091500");

    surface.messages.clear();
    surface.pick(*form, ControlId::L1Market, 1);
    surface.pick(*form, ControlId::L2Market, 1);
    // The first pick has reported the missing file. Further picks fall back silently and do not
    // repeat the message.
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_EQ(surface.control(ControlId::L1Market).selection, 0);
    EXPECT_EQ(surface.control(ControlId::L2Market).selection, 0);
    // The Level-2 pick was undone as a whole: the driver button stays hidden and the label keeps
    // the first market's wording.
    EXPECT_FALSE(surface.control(ControlId::SelectDriver).visible);
    EXPECT_EQ(surface.text(ControlId::L2ServerIpLabel), "数据源地址");

    // Another program removed the file the form was read from: the save asks before it
    // writes the form's values as a new file.
    surface.yesNoAnswers = {true};
    // The yes has to be queued before this call, because the question is asked during the save.
    confirm();
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_TRUE(contains(surface.questions[0], "rovex.ini"));
    // The file no longer exists, so the tick can only come from the fields that were kept through
    // the failed picks.
    EXPECT_TRUE(contains(read("rovex.ini"), "[MARKET0]\r\nENABLE_DAY = 1\r\n"));
}

// With no file from the start, two picks on different selectors give one message between them, and
// both selectors return to their first entry.
TEST_F(FormTest, MarketSwitchWithoutRovexIniAtStartStaysOnTheFirstMarket) {
    start();
    surface.pick(*form, ControlId::Market, 1);
    surface.pick(*form, ControlId::L1Market, 1);
    EXPECT_EQ(surface.messages, std::vector<std::string>{"打开rovex.ini文件错误"});
    EXPECT_EQ(surface.control(ControlId::Market).selection, 0);
    EXPECT_EQ(surface.control(ControlId::L1Market).selection, 0);
    EXPECT_EQ(form->fields.marketIndex, 0);
    EXPECT_EQ(form->fields.l1Market, 0);
}

// The same boxes mean different things per market. For the second one the address box holds the
// driver path, the request port box the upstream address and the push port box the upstream port,
// so labels and values must change together.
TEST_F(FormTest, Level2ShenzhenShowsTheDriverAndItsUpstream) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    EXPECT_TRUE(surface.control(ControlId::SelectDriver).visible);
    EXPECT_EQ(surface.text(ControlId::L2ServerIpLabel), "驱动路径");
    EXPECT_EQ(surface.text(ControlId::L2ServerPortLabel), "上级源地址");
    EXPECT_EQ(surface.text(ControlId::L2PushPortLabel), "上级源端口");
    EXPECT_EQ(surface.control(ControlId::L2Enable).check, 1);
    // The path comes from SZL2 in rovex.ini. The other four come from [Communication] in the
    // driver's settings file, which is why the box named for a port expects an address.
    const std::pair<ControlId, const char*> shown[] = {
        {ControlId::L2ServerIp, "./drv/l2drv.dll"},
        {ControlId::L2ServerPort, "172.16.0.1"},
        {ControlId::L2PushPort, "6000"},
        {ControlId::L2User, "drv"},
        {ControlId::L2Password, "drvpw"},
    };
    for (const auto& s : shown)
        EXPECT_EQ(surface.text(s.first), s.second) << s.first;

    // The way back must undo everything: button, labels and values. A box missed here would show
    // driver data that the next save would write into SHL2.
    surface.pick(*form, ControlId::L2Market, 0);
    EXPECT_FALSE(surface.control(ControlId::SelectDriver).visible);
    EXPECT_EQ(surface.text(ControlId::L2ServerIpLabel), "数据源地址");
    EXPECT_EQ(surface.text(ControlId::L2ServerPortLabel), "请求端口");
    EXPECT_EQ(surface.text(ControlId::L2PushPortLabel), "推送端口");
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), "10.0.0.2");
    EXPECT_EQ(surface.text(ControlId::L2Password), "shpw");
    EXPECT_EQ(surface.control(ControlId::L2Enable).check, 0);
}

TEST_F(FormTest, Level2ShenzhenWithoutDriverPathEmptiesTheUpstream) {
    // SHL2 has a port and a user, so boxes that were not emptied by the switch would still show
    // 7101 and "sh".
    write("rovex.ini", crlf({"[SHL2]", "SERVERPORT=7101", "USER=sh", "[SZL2]", "Enable=1"}));
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    EXPECT_TRUE(surface.control(ControlId::SelectDriver).visible);
    for (ControlId id : {ControlId::L2ServerIp, ControlId::L2ServerPort, ControlId::L2PushPort,
                         ControlId::L2User, ControlId::L2Password})
        EXPECT_EQ(surface.text(id), "") << id;
    // No driver, nothing to bring up to date: the save succeeds and creates no driver file.
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    // The file has no such key yet, so the save adds it in its own spelling, "Dll". A key that is
    // already stored keeps the spelling it has.
    EXPECT_TRUE(contains(read("rovex.ini"), "[SZL2]\r\nEnable = 1\r\nDll = \r\n"));
    // rovex.ini, and the save lock's file and the history folder beside it.
    int files = 0;
    // Counts the entries directly in the program directory, leaving out the two that each save may
    // create there. The gateway file lies under ../syscfg and is not seen here, so a count of 1
    // means that no driver file appeared.
    for (const auto& entry : fs::directory_iterator(prog)) {
        if (entry.path().filename() != kSaveLockFile && entry.path().filename() != kHistoryDir)
            ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(FormTest, NewDriverSettingsFileGetsSeedsThenCommunication) {
    write("rovex.ini", kShenzhenL2);
    // Only the folder is made. The settings file itself must be missing, since the [SRV] defaults
    // are written just when the file is created.
    fs::create_directories(at("drv"));
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    EXPECT_EQ(surface.text(ControlId::L2ServerPort), "");
    surface.type(ControlId::L2ServerPort, "10.1.1.1");
    surface.type(ControlId::L2PushPort, "9000");
    surface.type(ControlId::L2User, "用户");
    surface.type(ControlId::L2Password, "pw,x");
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    // Compares the whole file, so the order counts too: the defaults come first, then the four
    // values from the boxes.
    EXPECT_EQ(
        read("drv/l2drv.ini"),
        crlf({"[SRV]", "ServerListCount = 1", "PushDataTimeOut(sec) = 30", "DELAYTIME(sec) = 0",
              "DELAYFILECLEANTIME(HHMM) = 900", "CLOSETIMEINTERVAL(sec) = 600", "CLOSECOUNTS = 5",
              "DELAYFILEDIR = .//", "CLOSETIME = 1515", "[Communication]", "ServerIP_0 = 10.1.1.1",
              "ServerPort_0 = 9000", "LoginName_0 = 用户", "LoginPWD_0 = pw,x"}));
    // The stored spelling DLL stays; SHL2 is not written while Shenzhen is shown.
    const std::string saved = read("rovex.ini");
    EXPECT_TRUE(contains(saved, "[SZL2]\r\nEnable = 1\r\nDLL = ./drv/l2drv.dll\r\n"));
    EXPECT_TRUE(contains(saved, "[SHL2]\r\nEnable = 0\r\nSERVERIP = 10.0.0.2\r\n"));
}

TEST_F(FormTest, ExistingDriverSettingsFileKeepsItsOtherKeys) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    surface.type(ControlId::L2ServerPort, "172.16.0.2");
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    // The [SRV] section still has its single line with the value 2, so an existing file gets no
    // defaults. Only the edited address has a new value; the remaining lines are merely respaced.
    EXPECT_EQ(
        read("drv/l2drv.ini"),
        crlf({"[SRV]", "ServerListCount = 2", "[Communication]", "ServerIP_0 = 172.16.0.2",
              "ServerPort_0 = 6000", "LoginName_0 = drv", "LoginPWD_0 = drvpw", "Extra = kept"}));
}

TEST_F(FormTest, DriverSettingsFileThatCannotBeWrittenIsReported) {
    // A folder that does not exist, and "." (stored for another drive by earlier versions).
    const std::pair<std::string, std::string> cases[] = {
        {"./nodir/l2drv.dll", "nodir/l2drv.ini：所在文件夹不存在，且无法创建"},
        {".", ".：该位置是文件夹或特殊文件"},
    };
    for (const auto& [driverPath, notWritten] : cases) {
        write("rovex.ini", kShenzhenL2);
        // Clears what the previous round saved, so finding l2.ini below proves that this round
        // wrote it.
        fs::remove_all(at("../syscfg"));
        restart();
        surface.pick(*form, ControlId::L2Market, 1);
        surface.type(ControlId::L2ServerIp, driverPath);
        surface.type(ControlId::L2ServerPort, "10.1.1.1");
        confirm();
        // A failed save is a partial one. The message lists the files already written and then the
        // one that was not, with its reason. For "." no settings file name can be formed, so the
        // path itself is named.
        EXPECT_EQ(surface.messages,
                  std::vector<std::string>{std::string(kNotSavedMessage) +
                                           "\n\n已保存：\n  rovex.ini\n  ..\\syscfg\\cfg\\l2.ini"
                                           "\n未保存：\n  " +
                                           notWritten})
            << driverPath;
        // The other files are still written.
        EXPECT_TRUE(contains(read("rovex.ini"), "DLL = " + driverPath.substr(0, 100)));
        EXPECT_TRUE(contains(read("../syscfg/cfg/l2.ini"), "[Gateway]"));
        // The save made the syscfg folders again but leaves a driver's missing folder missing, so
        // a mistyped path creates nothing.
        EXPECT_FALSE(exists("nodir"));
    }
}

struct ModeCase {
    ControlId selector;
    int index;
    // A pointer to the member of SettingsFields that belongs to the selector, which lets one loop
    // check four different fields.
    NumberField field;
};

// A mode change must take the boxes into the fields before it shows the fields again. If it showed
// them first, everything typed since the last exchange would be lost.
TEST_F(FormTest, ModeSelectorStoresItsIndexAndKeepsEverythingTyped) {
    const ModeCase cases[] = {
        {ControlId::SendMode, 1, &SettingsFields::sendMode},
        {ControlId::HkMode, 1, &SettingsFields::hkMode},
        {ControlId::Protocol, 1, &SettingsFields::protocol},
        {ControlId::ProxyMode, 2, &SettingsFields::proxyMode},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.selector);
        write("rovex.ini", crlf({"[SETTING]", "EnableWriteHisWave=1", "[Proxy]", "IP=1.1.1.1"}));
        restart();
        surface.type(ControlId::ProxyIp, "192.168.1.99");
        surface.type(ControlId::ServicePort, "7710");
        // Set on the control directly, without a click, so no event tells the form. The stored
        // value is 1, and a handler that reloaded or redrew from old fields would bring the tick
        // back.
        surface.control(ControlId::EnableWriteHisWave).check = 0;
        surface.pick(*form, c.selector, c.index);
        EXPECT_EQ(form->fields.*c.field, c.index);
        EXPECT_EQ(surface.control(c.selector).selection, c.index);
        EXPECT_EQ(surface.text(ControlId::ProxyIp), "192.168.1.99");
        EXPECT_EQ(surface.text(ControlId::ServicePort), "7710");
        EXPECT_EQ(surface.control(ControlId::EnableWriteHisWave).check, 0);
        EXPECT_TRUE(surface.messages.empty());
    }
}

// Unlike the full exchange, which stops at the first refused box, a mode change goes through all
// of them: bad boxes get their earlier value back and good ones are taken.
TEST_F(FormTest, ModeSelectorNamesARefusedBoxAndKeepsTheRest) {
    write("rovex.ini", crlf({"[SETTING]", "MsgLimit=900", "KeepInfoDays=7"}));
    start();
    surface.type(ControlId::L1ServerIp, "a;b");     // refused first: named, earlier value back
    surface.type(ControlId::MsgLimit, "12a");       // refused too, earlier value back
    surface.type(ControlId::KeepInfoDays, "8");     // after both in exchange order: still taken
    surface.type(ControlId::NetworkNumber, "0001"); // taken
    surface.pick(*form, ControlId::Protocol, 1);
    // Two boxes are refused but only the first in exchange order is reported, and it also gets the
    // focus.
    EXPECT_EQ(surface.messages,
              std::vector<std::string>{textRefusalMessage(TextRefusal::Semicolon)});
    EXPECT_EQ(surface.focused, ControlId::L1ServerIp);
    // Empty because the file holds no such address; the earlier value is whatever the field had.
    EXPECT_EQ(surface.text(ControlId::L1ServerIp), "");
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "900");
    EXPECT_EQ(surface.text(ControlId::KeepInfoDays), "8");
    EXPECT_EQ(surface.text(ControlId::NetworkNumber), "0001");
    EXPECT_EQ(form->fields.protocol, 1);
}

TEST_F(FormTest, EveryProxyModeEnablesTheCredentialsOnly) {
    write("rovex.ini", "");
    start();
    for (int mode : {0, 1, 2}) {
        // All four boxes are switched off before each mode, so whatever is enabled afterwards was
        // enabled by the handler. The address and port stay off because it does not touch them.
        for (ControlId id : {ControlId::ProxyIp, ControlId::ProxyPort, ControlId::ProxyUser,
                             ControlId::ProxyPassword})
            surface.control(id).enabled = false;
        surface.pick(*form, ControlId::ProxyMode, mode);
        EXPECT_EQ(form->fields.proxyMode, mode);
        EXPECT_TRUE(surface.control(ControlId::ProxyUser).enabled);
        EXPECT_TRUE(surface.control(ControlId::ProxyPassword).enabled);
        EXPECT_FALSE(surface.control(ControlId::ProxyIp).enabled);
        EXPECT_FALSE(surface.control(ControlId::ProxyPort).enabled);
    }
}

TEST_F(FormTest, NoticeCheckBoxEnablesTheLimitAndKeepsTypedTexts) {
    write("rovex.ini", crlf({"[SETTING]", "MsgPopUp=1", "MsgLimit=900"}));
    start();
    EXPECT_TRUE(surface.control(ControlId::MsgLimit).enabled);
    surface.type(ControlId::ServicePort, "8000");
    surface.type(ControlId::MsgLimit, " 800 ");
    surface.click(*form, ControlId::MsgPopUp);
    EXPECT_FALSE(surface.control(ControlId::MsgLimit).enabled);
    // The spaces are gone because the text went through the number field and was shown again from
    // it.
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "800");
    EXPECT_EQ(surface.text(ControlId::ServicePort), "8000");
    surface.click(*form, ControlId::MsgPopUp);
    EXPECT_TRUE(surface.control(ControlId::MsgLimit).enabled);

    // Letters in the box: refused, the tick still decides, the earlier number comes back.
    surface.type(ControlId::MsgLimit, "many");
    // The box was ticked again just before, so this click clears it and switches the limit off.
    // The number that returns is 800, the last one taken, not the 900 in the file.
    surface.click(*form, ControlId::MsgPopUp);
    EXPECT_EQ(surface.messages, std::vector<std::string>{"请键入一个整数。"});
    EXPECT_FALSE(surface.control(ControlId::MsgLimit).enabled);
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "800");
}

TEST_F(FormTest, FolderPickerSetsTheDataPathOnly) {
    start();
    surface.type(ControlId::ServicePort, "8000");
    // Real dialogs may change the current directory, and the form opens its files by relative
    // names. It must therefore return to the program directory after a cancelled dialog as well as
    // after a choice.
    surface.duringDialog = [&] { fs::current_path(elsewhere); };
    surface.folderAnswer = PickResult::Cancelled;
    surface.click(*form, ControlId::BrowseDataPath);
    EXPECT_EQ(surface.folderTitle, "请选择一个文件夹：");
    EXPECT_EQ(surface.text(ControlId::DataPath), "");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));

    // The second case is a drive root, whose closing backslash must be kept: "D:" alone would mean
    // the current directory on that drive.
    for (const char* folder : {"D:\\data", "D:\\"}) {
        surface.folderAnswer = PickResult::Chosen;
        surface.folderPath = folder;
        surface.click(*form, ControlId::BrowseDataPath);
        EXPECT_EQ(form->fields.dataPath, folder);
        EXPECT_EQ(surface.text(ControlId::DataPath), folder);
        EXPECT_EQ(surface.text(ControlId::ServicePort), "8000");
        EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));
    }
}

TEST_F(FormTest, DriverPickerStoresARelativePathAndReadsItsSettings) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    surface.type(ControlId::ServicePort, "8000");
    // Replaces the path shown with a text that no file holds, so the cancelled dialog below is
    // seen to leave even unsaved typing in place.
    surface.type(ControlId::L2ServerIp, "typed");
    // The dialog moves the current directory; the driver file must still be found.
    surface.duringDialog = [&] { fs::current_path(elsewhere); };

    surface.fileAnswer = PickResult::Cancelled;
    surface.click(*form, ControlId::SelectDriver);
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), "typed");
    ASSERT_EQ(surface.fileFilters.size(), 2u);
    EXPECT_EQ(surface.fileFilters[0].label, "DLL File (*.dll)");
    EXPECT_EQ(surface.fileFilters[0].pattern, "*.dll");
    EXPECT_EQ(surface.fileFilters[1].label, "All Files (*.*)");
    EXPECT_EQ(surface.fileFilters[1].pattern, "*.*");
    EXPECT_EQ(surface.fileInitialDir, form->programDir);

    surface.fileAnswer = PickResult::Chosen;
    surface.filePath = (prog / "drv" / "l2drv.dll").string();
    testfiles::WriteBytesMakingDirs(surface.filePath, "");
    surface.click(*form, ControlId::SelectDriver);
    // The directory has to be restored before the driver's settings are read, since
    // "./drv/l2drv.dll" is resolved from it. The upstream values checked next would otherwise be
    // empty.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), "./drv/l2drv.dll");
    EXPECT_EQ(surface.text(ControlId::L2ServerPort), "172.16.0.1");
    EXPECT_EQ(surface.text(ControlId::L2Password), "drvpw");
    EXPECT_EQ(surface.text(ControlId::ServicePort), "8000");

    // A driver without a settings file: the upstream fields are emptied, the path is kept.
    surface.filePath = (prog / "l2other.dll").string();
    testfiles::WriteBytesMakingDirs(surface.filePath, "");
    surface.click(*form, ControlId::SelectDriver);
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), "./l2other.dll");
    // Values of the previous driver must not stay, or a save would write them into the new
    // driver's settings file.
    for (ControlId id :
         {ControlId::L2ServerPort, ControlId::L2PushPort, ControlId::L2User, ControlId::L2Password})
        EXPECT_EQ(surface.text(id), "") << id;

    surface.filePath = (root / "l2drv.dll").string();
    testfiles::WriteBytesMakingDirs(surface.filePath, "");
    surface.click(*form, ControlId::SelectDriver);
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), "../l2drv.dll");

    // The picked driver reaches the files with the next save.
    surface.filePath = (prog / "drv" / "l2drv.dll").string();
    testfiles::WriteBytesMakingDirs(surface.filePath, "");
    surface.click(*form, ControlId::SelectDriver);
    surface.type(ControlId::L2User, "new");
    confirm();
    EXPECT_TRUE(contains(read("rovex.ini"), "DLL = ./drv/l2drv.dll\r\n"));
    EXPECT_TRUE(contains(read("drv/l2drv.ini"), "LoginName_0 = new\r\n"));
}

} // namespace

namespace {

struct PickCase {
    PickResult result;
    std::string path;
    const char* message; // null: taken
};

TEST_F(FormTest, FolderPickerTakesOnlyAPathTheFileCanHold) {
    // The length limit counts bytes: "D:\" and 253 letters make 256, one more than fits.
    const PickCase cases[] = {
        {PickResult::Cancelled, "D:\\x", nullptr},
        {PickResult::Unrepresentable, "", "所选路径含有无法保存的字符，未采用。"},
        {PickResult::Chosen, "D:\\" + std::string(253, 'd'),
         "所选路径超过255个字节，设定文件无法完整保存，未采用。"},
        {PickResult::Chosen, "D:\\a;b", "所选路径含有分号“;”，设定文件无法保存，未采用。"},
        // A folder name may hold a line break on POSIX systems.
        {PickResult::Chosen, "/data/a\n[SETTING]",
         "所选路径含有换行符、制表符或其他控制字符，设定文件无法保存，未采用。"},
        {PickResult::Chosen, "/data/a\x1b[2J",
         "所选路径含有换行符、制表符或其他控制字符，设定文件无法保存，未采用。"},
        {PickResult::Chosen, "D:\\数据", nullptr},
    };
    write("rovex.ini", crlf({"[PATH]", "DATA=D:\\old"}));
    start();
    for (const PickCase& c : cases) {
        surface.messages.clear();
        surface.folderAnswer = c.result;
        surface.folderPath = c.path;
        surface.click(*form, ControlId::BrowseDataPath);
        // A null message alone does not mean that the path was taken. The cancelled case has none
        // either, and its path must not arrive.
        const bool taken = c.result == PickResult::Chosen && !c.message;
        EXPECT_EQ(surface.messages.empty(), !c.message) << c.path;
        if (c.message) {
            EXPECT_EQ(surface.messages, std::vector<std::string>{c.message}) << c.path;
        }
        EXPECT_EQ(surface.text(ControlId::DataPath), taken ? c.path : "D:\\old") << c.path;
        EXPECT_EQ(form->fields.dataPath, taken ? c.path : "D:\\old") << c.path;
        // Puts the stored path back, so that a case added after this one again starts from
        // "D:\old".
        if (taken) {
            surface.folderAnswer = PickResult::Chosen;
            surface.folderPath = "D:\\old";
            surface.click(*form, ControlId::BrowseDataPath);
        }
    }
}

TEST_F(FormTest, DriverPickerRefusesWhatCannotBeStoredAndKeepsTheDriver) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    // None of these files is created, yet the messages speak of the text and not of a missing
    // file. The check of what can be stored therefore comes before the check that the file exists.
    const PickCase cases[] = {
        {PickResult::Unrepresentable, "", "所选路径含有无法保存的字符，未采用。"},
        {PickResult::Chosen, (prog / (std::string(260, 'd') + ".dll")).string(),
         "所选路径超过255个字节，设定文件无法完整保存，未采用。"},
        {PickResult::Chosen, (prog / "a;b.dll").string(),
         "所选路径含有分号“;”，设定文件无法保存，未采用。"},
        {PickResult::Chosen, (prog / "a\tb.dll").string(),
         "所选路径含有换行符、制表符或其他控制字符，设定文件无法保存，未采用。"},
    };
    for (const PickCase& c : cases) {
        surface.messages.clear();
        surface.fileAnswer = c.result;
        surface.filePath = c.path;
        surface.click(*form, ControlId::SelectDriver);
        // Each case here needs a message, because a std::string cannot be built from a null
        // pointer.
        EXPECT_EQ(surface.messages, std::vector<std::string>{c.message}) << c.path;
        EXPECT_EQ(surface.text(ControlId::L2ServerIp), "./drv/l2drv.dll");
        EXPECT_EQ(surface.text(ControlId::L2ServerPort), "172.16.0.1");
    }
}

// Whatever a dialog gives, a driver that is not there, or a folder, is not taken: the driver
// path and its upstream values stay.
TEST_F(FormTest, DriverPickerTakesOnlyAnExistingFile) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, ControlId::L2Market, 1);
    // The second path does exist, as the folder that holds l2drv.ini, so a test for mere existence
    // would let it through.
    for (const fs::path& chosen : {prog / "nosuch.dll", prog / "drv"}) {
        SCOPED_TRACE(chosen.string());
        surface.messages.clear();
        surface.fileAnswer = PickResult::Chosen;
        surface.filePath = chosen.string();
        surface.click(*form, ControlId::SelectDriver);
        EXPECT_EQ(surface.messages, std::vector<std::string>{"所选文件不存在，未采用。"});
        EXPECT_EQ(surface.text(ControlId::L2ServerIp), "./drv/l2drv.dll");
        EXPECT_EQ(surface.text(ControlId::L2ServerPort), "172.16.0.1");
    }
    confirm();
    // The refused driver leaves no trace in the save either: no settings file is made beside it.
    EXPECT_FALSE(exists("nosuch.ini"));
}

// The folder browser starts at the folder the data path names, as typed, when it is there;
// otherwise at the root (no start given).
TEST_F(FormTest, FolderBrowserStartsAtTheDataPath) {
    fs::create_directories(root / "data");
    write("rovex.ini", crlf({"[PATH]", "DATA=" + (root / "data").string()}));
    start();
    surface.click(*form, ControlId::BrowseDataPath);
    EXPECT_EQ(surface.folderStart, (root / "data").string());
    surface.type(ControlId::DataPath, (root / "nowhere").string());
    surface.click(*form, ControlId::BrowseDataPath);
    EXPECT_EQ(surface.folderStart, "");
    surface.type(ControlId::DataPath, "../data");
    surface.click(*form, ControlId::BrowseDataPath);
    EXPECT_EQ(surface.folderStart, "../data"); // relative to the program directory
    // An existing path that is a file, so the check has to ask for a folder and not only whether
    // something is there.
    surface.type(ControlId::DataPath, (prog / "rovex.ini").string());
    surface.click(*form, ControlId::BrowseDataPath);
    EXPECT_EQ(surface.folderStart, ""); // a file is no folder
}

struct DriverPlaceCase {
    std::string chosen;       // the file the dialog gives, relative to the sample root
    std::string driverPath;   // shown and stored; "<abs>" for the chosen path itself
    std::string settingsFile; // relative to the program directory
};

TEST_F(FormTest, DriverSettingsFileLiesBesideTheDriverWhereverItIs) {
    // The last two cases show both ways to the settings file's name: "x.so" has its extension
    // replaced, and "l2y" has none, so ".ini" is added.
    const DriverPlaceCase cases[] = {
        {"prog/drv/l2drv.dll", "./drv/l2drv.dll", "drv/l2drv.ini"},
        {"l2x.dll", "../l2x.dll", "../l2x.ini"},
        {"prog/drv/x.so", "./drv/x.so", "drv/x.ini"},
        {"other/l2y", "../other/l2y", "../other/l2y.ini"},
    };
    for (const DriverPlaceCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        write("rovex.ini", kShenzhenL2);
        fs::remove_all(root / "other");
        fs::create_directories(root / "other");
        // Removes what an earlier round may have saved; a file that is not there is no error. The
        // address written next differs from those in the other fixtures, so seeing it proves which
        // file was read.
        fs::remove(at(c.settingsFile));
        write(c.settingsFile, crlf({"[Communication]", "ServerIP_0=10.7.7.7"}));
        restart();
        surface.pick(*form, ControlId::L2Market, 1);
        surface.fileAnswer = PickResult::Chosen;
        surface.filePath = (root / c.chosen).string();
        testfiles::WriteBytesMakingDirs(surface.filePath, "");
        surface.click(*form, ControlId::SelectDriver);
        EXPECT_EQ(surface.text(ControlId::L2ServerIp), c.driverPath);
        EXPECT_EQ(surface.text(ControlId::L2ServerPort), "10.7.7.7"); // read from beside the driver
        surface.type(ControlId::L2User, "op");
        confirm();
        EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
        EXPECT_TRUE(contains(read("rovex.ini"), "DLL = " + c.driverPath + "\r\n"));
        EXPECT_TRUE(contains(read(c.settingsFile), "LoginName_0 = op\r\n"));
        // Switching back and forth reads the same file again.
        surface.pick(*form, ControlId::L2Market, 0);
        surface.pick(*form, ControlId::L2Market, 1);
        EXPECT_EQ(surface.text(ControlId::L2User), "op");
    }
}

TEST_F(FormTest, DriverWithoutRelativePathIsStoredAbsolute) {
    write("rovex.ini", kShenzhenL2);
    // The program stands on another drive than the driver: no relative path exists.
    surface.programFile = "Q:\\prog\\rovexset.exe";
    start();
    // Only programFile still points to Q:. From this directory "../other/l2z.dll" would be
    // possible, so the absolute path expected below shows that the picker reckons from the program
    // file and not from this field.
    form->programDir = (prog / "").string(); // files still resolve in the test directory
    surface.setCurrentDirectory(form->programDir);
    // start() ran with the Q: directory, so the settings are read again, after the current
    // directory is set because the file names are relative to it.
    form->loadSettings();
    surface.pick(*form, ControlId::L2Market, 1);
    surface.fileAnswer = PickResult::Chosen;
    const std::string driver = (root / "other" / "l2z.dll").string();
    fs::create_directories(root / "other");
    testfiles::WriteBytes(root / "other" / "l2z.ini", "[Communication]\r\nServerIP_0=10.8.8.8\r\n");
    surface.filePath = driver;
    testfiles::WriteBytesMakingDirs(surface.filePath, "");
    surface.click(*form, ControlId::SelectDriver);
    EXPECT_EQ(surface.text(ControlId::L2ServerIp), driver);
    EXPECT_EQ(surface.text(ControlId::L2ServerPort), "10.8.8.8");
    surface.type(ControlId::L2User, "abs");
    confirm();
    EXPECT_TRUE(surface.questions.empty());
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read("rovex.ini"), "DLL = " + driver + "\r\n"));
    // An absolute driver path leads to an absolute settings path, so the upstream values are saved
    // beside the driver and not in the program directory.
    EXPECT_TRUE(contains(read("../other/l2z.ini"), "LoginName_0 = abs\r\n"));
}

} // namespace
