// Market selectors, mode selectors, the notice check box and the two pickers.
#include "formfixture.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* const kSaved = "保存设定成功!";
const char* const kNotSaved = "保存设定失败!";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string kMarkets =
    crlf({"[MARKET0]", "STARTTIME=09:15", "ENDTIME=15:00", "ENABLE_DAY=1", "[MARKET1]",
          "STARTTIME=09:20", "ENDTIME=15:10", "ENABLE_MIN=1", "[SHDRV]", "SERVERIP=10.0.0.1",
          "[SZDRV]", "Enable=1", "SERVERIP=10.0.0.9", "PSW=sz", "[SERVICE]", "PORT=8000"});

TEST_F(FormTest, MarketSwitchShowsStoredValuesAndDropsEdits) {
    write("rovex.ini", kMarkets);
    start();
    surface.type(idStartTime, "10:00");
    surface.type(idServicePort, "9000");
    surface.pick(*form, idMarket, 1);
    EXPECT_EQ(surface.text(idStartTime), "09:20");
    EXPECT_EQ(surface.text(idEndTime), "15:10");
    EXPECT_EQ(surface.control(idEnableDay).check, 0);
    EXPECT_EQ(surface.control(idEnableMin).check, 1);
    EXPECT_EQ(surface.text(idServicePort), "8000"); // typed text elsewhere is replaced too
    EXPECT_EQ(form->fields.marketIndex, 1);

    surface.pick(*form, idMarket, 0);
    EXPECT_EQ(surface.text(idStartTime), "09:15");
    EXPECT_EQ(surface.control(idEnableDay).check, 1);

    // A market the file does not hold: empty values, and a save writes only that section.
    surface.pick(*form, idMarket, 2);
    EXPECT_EQ(surface.text(idStartTime), "");
    EXPECT_EQ(surface.control(idEnableDay).check, 0);
    surface.type(idStartTime, "09:00");
    confirm();
    const std::string saved = read("rovex.ini");
    EXPECT_TRUE(contains(saved, crlf({"[MARKET0]", "STARTTIME = 09:15", "ENDTIME = 15:00",
                                      "ENABLE_DAY = 1", "[MARKET1]"})));
    EXPECT_TRUE(contains(saved, crlf({"[MARKET2]", "ENABLE_DAY = 0", "ENABLE_MIN = 0",
                                      "STARTTIME = 09:00", "ENDTIME = "})));
}

TEST_F(FormTest, Level1SwitchSavesOnlyTheShownMarket) {
    write("rovex.ini", kMarkets);
    start();
    surface.type(idL1ServerIp, "1.2.3.4"); // dropped by the switch
    surface.pick(*form, idL1Market, 1);
    EXPECT_EQ(surface.text(idL1ServerIp), "10.0.0.9");
    EXPECT_EQ(surface.text(idL1Password), "sz");
    EXPECT_EQ(surface.control(idL1Enable).check, 1);
    surface.type(idL1ServerIp, "10.0.0.8");
    confirm();
    const std::string saved = read("rovex.ini");
    EXPECT_TRUE(contains(saved, "[SHDRV]\r\nSERVERIP = 10.0.0.1\r\n[SZDRV]"));
    EXPECT_TRUE(contains(saved, "SERVERIP = 10.0.0.8\r\n"));
}

TEST_F(FormTest, MarketSwitchWithoutRovexIniKeepsTheRememberedMarket) {
    write("rovex.ini", kMarkets);
    start();
    fs::remove(at("rovex.ini"));

    surface.pick(*form, idMarket, 1);
    EXPECT_EQ(surface.messages, std::vector<std::string>{"打开rovex.ini文件错误"});
    // The selector shows the market whose values the fields hold, the one a save writes.
    EXPECT_EQ(surface.control(idMarket).selection, 0);
    EXPECT_EQ(form->fields.marketIndex, 0);
    EXPECT_EQ(surface.text(idStartTime), "09:15");

    surface.messages.clear();
    surface.pick(*form, idL1Market, 1);
    surface.pick(*form, idL2Market, 1);
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_EQ(surface.control(idL1Market).selection, 0);
    EXPECT_EQ(surface.control(idL2Market).selection, 0);
    EXPECT_FALSE(surface.control(idSelectDriver).visible);
    EXPECT_EQ(surface.text(idLabel1056), "数据源地址");

    confirm();
    EXPECT_TRUE(contains(read("rovex.ini"), "[MARKET0]\r\nENABLE_DAY = 1\r\n"));
}

TEST_F(FormTest, MarketSwitchWithoutRovexIniAtStartStaysWithoutEntry) {
    start();
    surface.pick(*form, idMarket, 1);
    surface.pick(*form, idL1Market, 1);
    EXPECT_EQ(surface.messages, std::vector<std::string>{"打开rovex.ini文件错误"});
    EXPECT_EQ(surface.control(idMarket).selection, -1);
    EXPECT_EQ(surface.control(idL1Market).selection, -1);
}

const std::string kShenzhenL2 =
    crlf({"[SHL2]", "Enable=0", "SERVERIP=10.0.0.2", "SERVERPORT=7101", "PUSHPORT=7102", "USER=sh",
          "PSW=shpw", "[SZL2]", "Enable=1", "DLL=./drv/l2drv.dll"});
const std::string kDriverIni =
    crlf({"[SRV]", "ServerListCount=2", "[Communication]", "ServerIP_0=172.16.0.1",
          "ServerPort_0=6000", "LoginName_0=drv", "LoginPWD_0=drvpw", "Extra=kept"});

TEST_F(FormTest, Level2ShenzhenShowsTheDriverAndItsUpstream) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, idL2Market, 1);
    EXPECT_TRUE(surface.control(idSelectDriver).visible);
    EXPECT_EQ(surface.text(idLabel1056), "驱动路径");
    EXPECT_EQ(surface.text(idLabel1057), "上级源地址");
    EXPECT_EQ(surface.text(idLabel1058), "上级源端口");
    EXPECT_EQ(surface.control(idL2Enable).check, 1);
    const std::pair<int, const char*> shown[] = {
        {idL2ServerIp, "./drv/l2drv.dll"},
        {idL2ServerPort, "172.16.0.1"},
        {idL2PushPort, "6000"},
        {idL2User, "drv"},
        {idL2Password, "drvpw"},
    };
    for (const auto& s : shown)
        EXPECT_EQ(surface.text(s.first), s.second) << s.first;

    surface.pick(*form, idL2Market, 0);
    EXPECT_FALSE(surface.control(idSelectDriver).visible);
    EXPECT_EQ(surface.text(idLabel1056), "数据源地址");
    EXPECT_EQ(surface.text(idLabel1057), "请求端口");
    EXPECT_EQ(surface.text(idLabel1058), "推送端口");
    EXPECT_EQ(surface.text(idL2ServerIp), "10.0.0.2");
    EXPECT_EQ(surface.text(idL2Password), "shpw");
    EXPECT_EQ(surface.control(idL2Enable).check, 0);
}

TEST_F(FormTest, Level2ShenzhenWithoutDriverPathEmptiesTheUpstream) {
    write("rovex.ini", crlf({"[SHL2]", "SERVERPORT=7101", "USER=sh", "[SZL2]", "Enable=1"}));
    start();
    surface.pick(*form, idL2Market, 1);
    EXPECT_TRUE(surface.control(idSelectDriver).visible);
    for (int id : {idL2ServerIp, idL2ServerPort, idL2PushPort, idL2User, idL2Password})
        EXPECT_EQ(surface.text(id), "") << id;
    // No driver, nothing to bring up to date: the save succeeds and creates no driver file.
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSaved});
    EXPECT_TRUE(contains(read("rovex.ini"), "[SZL2]\r\nEnable = 1\r\nDll = \r\n"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(prog)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(FormTest, NewDriverSettingsFileGetsSeedsThenCommunication) {
    write("rovex.ini", kShenzhenL2);
    fs::create_directories(at("drv"));
    start();
    surface.pick(*form, idL2Market, 1);
    EXPECT_EQ(surface.text(idL2ServerPort), "");
    surface.type(idL2ServerPort, "10.1.1.1");
    surface.type(idL2PushPort, "9000");
    surface.type(idL2User, "用户");
    surface.type(idL2Password, "pw;x");
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSaved});
    EXPECT_EQ(
        read("drv/l2drv.ini"),
        crlf({"[SRV]", "ServerListCount = 1", "PushDataTimeOut(sec) = 30", "DELAYTIME(sec) = 0",
              "DELAYFILECLEANTIME(HHMM) = 900", "CLOSETIMEINTERVAL(sec) = 600", "CLOSECOUNTS = 5",
              "DELAYFILEDIR = .//", "CLOSETIME = 1515", "[Communication]", "ServerIP_0 = 10.1.1.1",
              "ServerPort_0 = 9000", "LoginName_0 = 用户", "LoginPWD_0 = pw;x"}));
    // The stored spelling DLL stays; SHL2 is not written while Shenzhen is shown.
    const std::string saved = read("rovex.ini");
    EXPECT_TRUE(contains(saved, "[SZL2]\r\nEnable = 1\r\nDLL = ./drv/l2drv.dll\r\n"));
    EXPECT_TRUE(contains(saved, "[SHL2]\r\nEnable = 0\r\nSERVERIP = 10.0.0.2\r\n"));
}

TEST_F(FormTest, ExistingDriverSettingsFileKeepsItsOtherKeys) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, idL2Market, 1);
    surface.type(idL2ServerPort, "172.16.0.2");
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSaved});
    EXPECT_EQ(
        read("drv/l2drv.ini"),
        crlf({"[SRV]", "ServerListCount = 2", "[Communication]", "ServerIP_0 = 172.16.0.2",
              "ServerPort_0 = 6000", "LoginName_0 = drv", "LoginPWD_0 = drvpw", "Extra = kept"}));
}

TEST_F(FormTest, DriverSettingsFileThatCannotBeWrittenIsReported) {
    const std::string tooLong = "./" + std::string(300, 'd') + ".dll";
    // A folder that does not exist, another drive's "." and a path too long to name its file.
    for (const std::string& driverPath :
         {std::string("./nodir/l2drv.dll"), std::string("."), tooLong}) {
        write("rovex.ini", kShenzhenL2);
        fs::remove_all(at("../syscfg"));
        restart();
        surface.pick(*form, idL2Market, 1);
        surface.type(idL2ServerIp, driverPath);
        surface.type(idL2ServerPort, "10.1.1.1");
        confirm();
        EXPECT_EQ(surface.messages, std::vector<std::string>{kNotSaved}) << driverPath;
        // The other files are still written.
        EXPECT_TRUE(contains(read("rovex.ini"), "DLL = " + driverPath.substr(0, 100)));
        EXPECT_TRUE(contains(read("../syscfg/cfg/l2.ini"), "[Gateway]"));
        EXPECT_FALSE(exists("nodir"));
    }
}

TEST_F(FormTest, ModeSelectorStoresItsIndexAndShowsTheFields) {
    write("rovex.ini", crlf({"[Proxy]", "IP=1.1.1.1"}));
    start();
    surface.type(idProxyIp, "9.9.9.9");
    surface.pick(*form, idSendMode, 1);
    EXPECT_EQ(form->fields.sendMode, 1);
    EXPECT_EQ(surface.control(idSendMode).selection, 1);
    EXPECT_EQ(surface.text(idProxyIp), "1.1.1.1");
    surface.pick(*form, idHkMode, 1);
    surface.pick(*form, idProtocol, 1);
    EXPECT_EQ(form->fields.hkMode, 1);
    EXPECT_EQ(form->fields.protocol, 1);
}

TEST_F(FormTest, EveryProxyModeEnablesTheCredentialsOnly) {
    write("rovex.ini", "");
    start();
    for (int mode : {0, 1, 2}) {
        for (int id : {idProxyIp, idProxyPort, idProxyUser, idProxyPassword})
            surface.control(id).enabled = false;
        surface.pick(*form, idProxyMode, mode);
        EXPECT_EQ(form->fields.proxyMode, mode);
        EXPECT_TRUE(surface.control(idProxyUser).enabled);
        EXPECT_TRUE(surface.control(idProxyPassword).enabled);
        EXPECT_FALSE(surface.control(idProxyIp).enabled);
        EXPECT_FALSE(surface.control(idProxyPort).enabled);
    }
}

TEST_F(FormTest, NoticeCheckBoxEnablesTheLimitAndKeepsTypedTexts) {
    write("rovex.ini", crlf({"[SETTING]", "MsgPopUp=1", "MsgLimit=900"}));
    start();
    EXPECT_TRUE(surface.control(idMsgLimit).enabled);
    surface.type(idServicePort, "8000");
    surface.type(idMsgLimit, " 800 ");
    surface.click(*form, idMsgPopUp);
    EXPECT_FALSE(surface.control(idMsgLimit).enabled);
    EXPECT_EQ(surface.text(idMsgLimit), "800");
    EXPECT_EQ(surface.text(idServicePort), "8000");
    surface.click(*form, idMsgPopUp);
    EXPECT_TRUE(surface.control(idMsgLimit).enabled);

    // Letters in the box: refused, the tick still decides, the earlier number comes back.
    surface.type(idMsgLimit, "many");
    surface.click(*form, idMsgPopUp);
    EXPECT_EQ(surface.messages, std::vector<std::string>{"请键入一个整数。"});
    EXPECT_FALSE(surface.control(idMsgLimit).enabled);
    EXPECT_EQ(surface.text(idMsgLimit), "800");
}

TEST_F(FormTest, FolderPickerSetsTheDataPathOnly) {
    start();
    surface.type(idServicePort, "8000");
    surface.duringDialog = [&] { fs::current_path(elsewhere); };
    surface.folderAnswer = false;
    surface.click(*form, idBrowse);
    EXPECT_EQ(surface.folderTitle, "请选择一个文件夹：");
    EXPECT_EQ(surface.text(idDataPath), "");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));

    for (const char* folder : {"D:\\data", "D:\\"}) {
        surface.folderAnswer = true;
        surface.folderPath = folder;
        surface.click(*form, idBrowse);
        EXPECT_EQ(form->fields.dataPath, folder);
        EXPECT_EQ(surface.text(idDataPath), folder);
        EXPECT_EQ(surface.text(idServicePort), "8000");
        EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));
    }
}

TEST_F(FormTest, DriverPickerStoresARelativePathAndReadsItsSettings) {
    write("rovex.ini", kShenzhenL2);
    write("drv/l2drv.ini", kDriverIni);
    start();
    surface.pick(*form, idL2Market, 1);
    surface.type(idServicePort, "8000");
    surface.type(idL2ServerIp, "typed");
    // The dialog moves the current directory; the driver file must still be found.
    surface.duringDialog = [&] { fs::current_path(elsewhere); };

    surface.fileAnswer = false;
    surface.click(*form, idSelectDriver);
    EXPECT_EQ(surface.text(idL2ServerIp), "typed");
    ASSERT_EQ(surface.fileFilters.size(), 2u);
    EXPECT_EQ(surface.fileFilters[0].label, "DLL File (*.dll)");
    EXPECT_EQ(surface.fileFilters[0].pattern, "*.dll");
    EXPECT_EQ(surface.fileFilters[1].label, "All Files (*.*)");
    EXPECT_EQ(surface.fileFilters[1].pattern, "*.*");
    EXPECT_EQ(surface.fileInitialDir, form->programDir);

    surface.fileAnswer = true;
    surface.filePath = (prog / "drv" / "l2drv.dll").string();
    surface.click(*form, idSelectDriver);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), prog));
    EXPECT_EQ(surface.text(idL2ServerIp), "./drv/l2drv.dll");
    EXPECT_EQ(surface.text(idL2ServerPort), "172.16.0.1");
    EXPECT_EQ(surface.text(idL2Password), "drvpw");
    EXPECT_EQ(surface.text(idServicePort), "8000");

    // A driver without a settings file: the upstream fields are emptied, the path is kept.
    surface.filePath = (prog / "l2other.dll").string();
    surface.click(*form, idSelectDriver);
    EXPECT_EQ(surface.text(idL2ServerIp), "./l2other.dll");
    for (int id : {idL2ServerPort, idL2PushPort, idL2User, idL2Password})
        EXPECT_EQ(surface.text(id), "") << id;

    surface.filePath = (root / "l2drv.dll").string();
    surface.click(*form, idSelectDriver);
    EXPECT_EQ(surface.text(idL2ServerIp), "../l2drv.dll");

    // The picked driver reaches the files with the next save.
    surface.filePath = (prog / "drv" / "l2drv.dll").string();
    surface.click(*form, idSelectDriver);
    surface.type(idL2User, "new");
    confirm();
    EXPECT_TRUE(contains(read("rovex.ini"), "DLL = ./drv/l2drv.dll\r\n"));
    EXPECT_TRUE(contains(read("drv/l2drv.ini"), "LoginName_0 = new\r\n"));
}

} // namespace
