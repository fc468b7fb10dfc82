// The loading pass as the operator sees it: what the form shows after start-up.
#include "formfixture.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The gateway file shared by these tests, spelled without spaces around the equals sign. A save
// writes "Socket = 8888" instead, so a comparison with these bytes also shows whether something
// wrote the file again.
const std::string kGateway =
    crlf({"[Gateway]", "NodeAddress=00A0C9", "NetworkNumber=0001", "Socket=8888"});

// The gateway file must be in place before start(), which does the loading. rovex.ini is left out
// on purpose: the two files load independently, so the gateway boxes fill while the rest keeps its
// initial values.
TEST_F(FormTest, FreshDirectoryShowsInitialValuesAndTheGateway) {
    write("../syscfg/cfg/l2.ini", kGateway);
    start();
    ASSERT_EQ(startMessages.size(), 1u); // rovex.ini is missing, said once
    EXPECT_NE(startMessages[0].find("没有找到设定文件rovex.ini"), std::string::npos);
    EXPECT_EQ(surface.text(ControlId::NodeAddress), "00A0C9");
    EXPECT_EQ(surface.text(ControlId::NetworkNumber), "0001");
    EXPECT_EQ(surface.text(ControlId::GatewaySocket), "8888");
    // Empty here, but "3" once rovex.ini could be opened, even with nothing in it. This box
    // therefore tells a missing file from an empty one.
    EXPECT_EQ(surface.text(ControlId::MarketCount), "");
    // The market selectors stand on their first market, so typing there is saved; the mode
    // selectors on no entry.
    for (ControlId id : {ControlId::Market, ControlId::L1Market, ControlId::L2Market})
        EXPECT_EQ(surface.control(id).selection, 0) << id;
    // -1 means no entry is selected. It matters at save time: a mode selector in this state writes
    // no key, so a fresh save invents no mode.
    for (ControlId id :
         {ControlId::SendMode, ControlId::HkMode, ControlId::ProxyMode, ControlId::Protocol})
        EXPECT_EQ(surface.control(id).selection, -1) << id;
    // The one check box here that starts set. An opened file without the key turns it off, because
    // a missing flag then reads as 0.
    EXPECT_EQ(surface.control(ControlId::EnableMktdt).check, 1);
    for (ControlId id : {ControlId::EnableDay, ControlId::EnableMin, ControlId::EnableHk,
                         ControlId::EnableWriteHisWave, ControlId::L1Enable, ControlId::L2Enable,
                         ControlId::MsgPopUp})
        EXPECT_EQ(surface.control(id).check, 0) << id;
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "1500");
    EXPECT_EQ(surface.text(ControlId::KeepInfoDays), "0");
    // The box is enabled although MsgPopUp is off. The tie between the two takes effect only after
    // a file was opened; compare the empty-file test, where the same values leave the box
    // disabled.
    EXPECT_TRUE(surface.control(ControlId::MsgLimit).enabled);
    EXPECT_FALSE(surface.control(ControlId::SelectDriver).visible);
}

// An opened file applies the per-key defaults, even when it has no keys at all. The result differs
// from the missing file in the mode selectors, the market count, EnableMktdt and the MsgLimit box.
TEST_F(FormTest, EmptyRovexIniCountsAsOpened) {
    write("rovex.ini", "");
    start();
    EXPECT_EQ(surface.text(ControlId::MarketCount), "3");
    // A missing mode code reads as 0, which selects the first entry, so the mode selectors move
    // from -1 to 0. The market selectors stand on 0 with or without a file.
    for (ControlId id :
         {ControlId::Market, ControlId::L1Market, ControlId::L2Market, ControlId::SendMode,
          ControlId::HkMode, ControlId::ProxyMode, ControlId::Protocol})
        EXPECT_EQ(surface.control(id).selection, 0) << id;
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "1500");
    // MsgPopUp is missing and reads as off, and that disables the limit box, though its text is
    // still the default 1500.
    EXPECT_FALSE(surface.control(ControlId::MsgLimit).enabled);
    EXPECT_EQ(surface.control(ControlId::EnableMktdt).check, 0);
    EXPECT_EQ(surface.text(ControlId::NodeAddress), "");
}

// An unreadable rovex.ini leaves the controls as a missing one does: no market count, no mode
// entry, EnableMktdt set. Only the message differs.
TEST_F(FormTest, UnreadableFilesGiveNoValues) {
    // Directories where the files should be: they exist but cannot be opened as files.
    std::filesystem::create_directories(at("rovex.ini"));
    std::filesystem::create_directories(at("../syscfg/cfg/l2.ini"));
    start();
    ASSERT_EQ(startMessages.size(), 1u); // rovex.ini is unreadable, said once
    EXPECT_NE(startMessages[0].find("无法读取设定文件rovex.ini"), std::string::npos);
    EXPECT_EQ(surface.text(ControlId::MarketCount), "");
    EXPECT_EQ(surface.control(ControlId::Market).selection, 0);
    EXPECT_EQ(surface.control(ControlId::SendMode).selection, -1);
    EXPECT_EQ(surface.control(ControlId::EnableMktdt).check, 1);
    EXPECT_TRUE(surface.control(ControlId::MsgLimit).enabled);
    EXPECT_EQ(surface.text(ControlId::NodeAddress), "");
}

// At start the form says once what is wrong with rovex.ini, naming it in full: missing (the
// first save creates it), unreadable (a save leaves it alone), or apparently UTF-8 (the
// transcoder reads GBK). A readable GBK or empty file brings no message.
TEST_F(FormTest, StartUpSaysWhatIsWrongWithRovexIni) {
    // The optional keeps "missing" apart from "empty", since an empty string is a real file of no
    // bytes. In says, %s takes the full path of rovex.ini.
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // none: missing; "<folder>": a folder stands there
        const char* says;                 // null: no message
    };
    // The u8 literal puts UTF-8 bytes into the file, while the same text in the GBK case is a
    // plain literal and depends on narrow strings being compiled as GBK. In the byte order mark
    // case the rest is ASCII, so the mark alone must bring the message.
    const Case cases[] = {
        {"missing", std::nullopt,
         "在此目录中没有找到设定文件rovex.ini：\n%s\n\n窗体显示的是默认设定。"
         "按“设定”将在此目录中创建设定文件。"},
        {"a folder", std::string("<folder>"),
         "无法读取设定文件rovex.ini（该位置是文件夹或特殊文件）：\n%s\n\n"
         "窗体显示的不是该文件中的设定，按“设定”也不会写入该文件。"},
        {"saved as UTF-8", crlf({"[SHDRV]", u8"USER=深圳行情"}),
         "设定文件rovex.ini似乎是以UTF-8编码保存的（可能被其他编辑器修改过）：\n%s\n\n"
         "转码机按GBK编码读取该文件，其中的中文会成为乱码。未修改的设定将保持文件中原有的字节。"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF[PATH]\r\nDATA=D:\\x\r\n",
         "设定文件rovex.ini似乎是以UTF-8编码保存的（可能被其他编辑器修改过）：\n%s\n\n"
         "转码机按GBK编码读取该文件，其中的中文会成为乱码。未修改的设定将保持文件中原有的字节。"},
        {"GBK", crlf({"[SHDRV]", "USER=深圳行情"}), nullptr},
        {"ASCII only", crlf({"[SERVICE]", "PORT=7709"}), nullptr},
        {"empty", std::string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a file, a folder or nothing, and remove_all copes with
        // each of them.
        std::filesystem::remove_all(at("rovex.ini"));
        // The optional is tested before it is dereferenced. With no bytes neither branch runs and
        // the file stays missing.
        if (c.bytes && *c.bytes == "<folder>")
            std::filesystem::create_directories(at("rovex.ini"));
        else if (c.bytes)
            write("rovex.ini", *c.bytes);
        // Cases without a message follow cases with one, so startMessages has to hold the messages
        // of the latest start only.
        restart();
        if (!c.says) {
            EXPECT_TRUE(startMessages.empty());
            continue;
        }
        // No separator is added, so programDir has to end with one.
        const std::string path = form->programDir + "rovex.ini";
        // snprintf cuts off what does not fit. A very long temporary path would make the
        // comparison fail, not overrun the buffer.
        char expected[1024];
        std::snprintf(expected, sizeof expected, c.says, path.c_str());
        // Comparing the whole list checks the text and that it was said once. Start-up messages
        // are collected apart from surface.messages, which stays empty.
        EXPECT_EQ(startMessages, std::vector<std::string>{expected});
        EXPECT_TRUE(surface.messages.empty());
    }
}

// Stored values differ from the defaults where they can, so a control that was never loaded shows
// up. Flags and mode codes are 1 because a missing key would give 0.
TEST_F(FormTest, EveryStoredValueReachesItsControl) {
    write("rovex.ini", crlf({"[PATH]",
                             "DATA=D:\\data",
                             "[setting]",
                             "EnableWriteHisWave=1",
                             "USE_IPX=1",
                             "HKMODE=1",
                             "ENABLE_TBZR=1",
                             "ENABLEHK=1",
                             "hkdelay=15",
                             "RecordsOnce=200",
                             "BACKUPDAYS=30",
                             "EnableShort=1",
                             "Keep1MinDays=10",
                             "5MinData=20",
                             "MsgPopUp=1",
                             "MsgLimit=900",
                             "KeepInfoDays=7",
                             "EnableMKTDT=1",
                             "[MARKET0]",
                             "STARTTIME=091500",
                             "ENDTIME=150000",
                             "ENABLE_DAY=1",
                             "ENABLE_MIN=1",
                             "[MARKET1]",
                             "STARTTIME=092000",
                             "ENDTIME=151000",
                             "[SHDRV]",
                             "Enable=1",
                             "SERVERIP=10.0.0.1",
                             "SERVERPORT=7001",
                             "PUSHPORT=7002",
                             "USER=张三",
                             "PSW=pa;ss",
                             "[SZDRV]",
                             "SERVERIP=10.9.9.9",
                             "[Proxy]",
                             "Enable=1",
                             "IP=192.168.1.1",
                             "Port=1080",
                             "User=px",
                             "Psw=secret",
                             "[SHL2]",
                             "Enable=1",
                             "SERVERIP=10.0.0.2",
                             "SERVERPORT=7101",
                             "PUSHPORT=7102",
                             "USER=l2",
                             "PSW=l2pw",
                             "[SZL2]",
                             "DLL=./drv/l2drv.dll",
                             "[SERVICE]",
                             "TCPSPX=1",
                             "PORT=8000",
                             "DataUnitCount=4",
                             "ComUnitCount=8",
                             "MaxConnect=500"}));
    write("../syscfg/cfg/l2.ini", kGateway);
    start();
    // A semicolon starts a comment inside a value too, so PSW=pa;ss loads as "pa". MarketCount is
    // "3" although no key in the file gives it.
    const std::pair<ControlId, const char*> texts[] = {
        {ControlId::DataPath, "D:\\data"},   {ControlId::MarketCount, "3"},
        {ControlId::StartTime, "091500"},    {ControlId::EndTime, "150000"},
        {ControlId::HkDelay, "15"},          {ControlId::RecordsOnce, "200"},
        {ControlId::BackupDays, "30"},       {ControlId::Keep1MinDays, "10"},
        {ControlId::FiveMinData, "20"},      {ControlId::L1ServerIp, "10.0.0.1"},
        {ControlId::L1ServerPort, "7001"},   {ControlId::L1PushPort, "7002"},
        {ControlId::L1User, "张三"},         {ControlId::L1Password, "pa"},
        {ControlId::ProxyIp, "192.168.1.1"}, {ControlId::ProxyPort, "1080"},
        {ControlId::ProxyUser, "px"},        {ControlId::ProxyPassword, "secret"},
        {ControlId::L2ServerIp, "10.0.0.2"}, {ControlId::L2ServerPort, "7101"},
        {ControlId::L2PushPort, "7102"},     {ControlId::L2User, "l2"},
        {ControlId::L2Password, "l2pw"},     {ControlId::ServicePort, "8000"},
        {ControlId::DataUnitCount, "4"},     {ControlId::ComUnitCount, "8"},
        {ControlId::MaxConnect, "500"},      {ControlId::MsgLimit, "900"},
        {ControlId::KeepInfoDays, "7"},      {ControlId::NodeAddress, "00A0C9"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(surface.text(t.first), t.second) << t.first;
    for (ControlId id :
         {ControlId::EnableDay, ControlId::EnableMin, ControlId::EnableWriteHisWave,
          ControlId::EnableHk, ControlId::EnableTbzr, ControlId::EnableShort, ControlId::L1Enable,
          ControlId::L2Enable, ControlId::MsgPopUp, ControlId::EnableMktdt})
        EXPECT_EQ(surface.control(id).check, 1) << id;
    // The market selectors stay on 0, and that decides which sections fill their groups:
    // [MARKET0], [SHDRV] and [SHL2].
    const std::pair<ControlId, int> selections[] = {
        {ControlId::Market, 0},   {ControlId::L1Market, 0}, {ControlId::L2Market, 0},
        {ControlId::SendMode, 1}, {ControlId::HkMode, 1},   {ControlId::ProxyMode, 1},
        {ControlId::Protocol, 1},
    };
    for (const auto& s : selections)
        EXPECT_EQ(surface.control(s.first).selection, s.second) << s.first;
    // Enabled because the file has MsgPopUp=1.
    EXPECT_TRUE(surface.control(ControlId::MsgLimit).enabled);
    // The Shanghai layout, whatever SZL2 holds.
    EXPECT_FALSE(surface.control(ControlId::SelectDriver).visible);
    EXPECT_EQ(surface.text(ControlId::L2ServerIpLabel), "数据源地址");
}

struct SelectionCase {
    const char* stored; // null: key missing
    int selection;
};

// Codes and entries are not one to one: 2 and 3 both select entry 2. A number outside 0 to 3
// selects nothing, while text that is no number reads as 0 and selects the first entry.
TEST_F(FormTest, ProxyModeStoredValueSelectsItsEntry) {
    const SelectionCase cases[] = {{"0", 0},  {"1", 1},   {"2", 2},   {"3", 2},    {"4", -1},
                                   {"7", -1}, {"-1", -1}, {"abc", 0}, {nullptr, 0}};
    for (const SelectionCase& c : cases) {
        // The missing-key case writes an empty file and does not remove it, because without a file
        // the selector would stand on -1, not 0.
        write("rovex.ini", c.stored ? crlf({"[Proxy]", std::string("Enable=") + c.stored}) : "");
        restart();
        EXPECT_EQ(surface.control(ControlId::ProxyMode).selection, c.selection)
            << (c.stored ? c.stored : "missing");
    }
}

// An unknown code in an opened file gives -1, unlike a missing key, which gives 0. The code itself
// is not lost: a save writes USE_IPX=5 back as 5.
TEST_F(FormTest, ModeCodesWithoutEntryShowNoSelection) {
    write("rovex.ini", crlf({"[SETTING]", "USE_IPX=5", "HKMODE=-1", "[SERVICE]", "TCPSPX=2"}));
    start();
    for (ControlId id : {ControlId::SendMode, ControlId::HkMode, ControlId::Protocol})
        EXPECT_EQ(surface.control(id).selection, -1) << id;
}

struct FlagCase {
    const char* stored;
    int check;
};

// The value is read as a leading number, so "12x" is 12 and sets the flag, while "abc" and an
// empty value read as 0.
TEST_F(FormTest, FlagIsSetByAnyNonZeroNumber) {
    const FlagCase cases[] = {{"1", 1}, {"2", 1},   {"-1", 1}, {"12x", 1},
                              {"0", 0}, {"abc", 0}, {"", 0}};
    for (const FlagCase& c : cases) {
        write("rovex.ini", crlf({"[MARKET0]", std::string("ENABLE_DAY=") + c.stored}));
        restart();
        EXPECT_EQ(surface.control(ControlId::EnableDay).check, c.check) << c.stored;
        // The field holds 0 or 1, not the stored number: ENABLE_DAY=2 loads as 1, and a later save
        // writes 1.
        EXPECT_EQ(form->fields.enableDay, c.check);
    }
}

// The default of 1500 stands in for a missing key only. A key that is present but empty is read as
// a number and gives 0.
TEST_F(FormTest, MsgLimitEmptyReadsZeroMissingReads1500) {
    // MsgPopUp=3 counts as on, so the box is enabled as well.
    write("rovex.ini", crlf({"[SETTING]", "MsgLimit=", "MsgPopUp=3"}));
    start();
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "0");
    EXPECT_EQ(surface.control(ControlId::MsgPopUp).check, 1);
    EXPECT_TRUE(surface.control(ControlId::MsgLimit).enabled);

    // The key is now gone altogether and MsgPopUp is off: the default returns and the box is
    // disabled.
    write("rovex.ini", crlf({"[SETTING]", "MsgPopUp=0"}));
    restart();
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "1500");
    EXPECT_FALSE(surface.control(ControlId::MsgLimit).enabled);
}

TEST_F(FormTest, LoadingWritesNothing) {
    // The spacing is chosen to show a rewrite: a save drops the blank before a comment, so "12 ;
    // twelve" would come back as "12; twelve".
    const std::string rovex = crlf({"[SETTING]", "MsgLimit = 12 ; twelve", "", "; note"});
    write("rovex.ini", rovex);
    write("../syscfg/cfg/l2.ini", kGateway);
    start();
    EXPECT_EQ(read("rovex.ini"), rovex);
    EXPECT_EQ(read("../syscfg/cfg/l2.ini"), kGateway);
    // Only the value arrives: the blanks around it and the comment after it are cut off.
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "12");
}

} // namespace
