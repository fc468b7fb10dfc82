// The loading pass as the operator sees it: what the form shows after start-up.
#include "formfixture.h"

#include <filesystem>

namespace {

const std::string kGateway =
    crlf({"[Gateway]", "NodeAddress=00A0C9", "NetworkNumber=0001", "Socket=8888"});

TEST_F(FormTest, FreshDirectoryShowsInitialValuesAndTheGateway) {
    write("../syscfg/cfg/l2.ini", kGateway);
    start();
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_EQ(surface.text(idNodeAddress), "00A0C9");
    EXPECT_EQ(surface.text(idNetworkNumber), "0001");
    EXPECT_EQ(surface.text(idGatewaySocket), "8888");
    EXPECT_EQ(surface.text(idMarketCount), "");
    for (int id : {idMarket, idL1Market, idL2Market, idSendMode, idHkMode, idProxyMode, idProtocol})
        EXPECT_EQ(surface.control(id).selection, -1) << id;
    EXPECT_EQ(surface.control(idEnableMktdt).check, 1);
    for (int id : {idEnableDay, idEnableMin, idEnableHk, idEnableWriteHisWave, idL1Enable,
                   idL2Enable, idMsgPopUp})
        EXPECT_EQ(surface.control(id).check, 0) << id;
    EXPECT_EQ(surface.text(idMsgLimit), "1500");
    EXPECT_EQ(surface.text(idKeepInfoDays), "0");
    EXPECT_TRUE(surface.control(idMsgLimit).enabled);
    EXPECT_FALSE(surface.control(idSelectDriver).visible);
}

TEST_F(FormTest, EmptyRovexIniCountsAsOpened) {
    write("rovex.ini", "");
    start();
    EXPECT_EQ(surface.text(idMarketCount), "3");
    for (int id : {idMarket, idL1Market, idL2Market, idSendMode, idHkMode, idProxyMode, idProtocol})
        EXPECT_EQ(surface.control(id).selection, 0) << id;
    EXPECT_EQ(surface.text(idMsgLimit), "1500");
    EXPECT_FALSE(surface.control(idMsgLimit).enabled);
    EXPECT_EQ(surface.control(idEnableMktdt).check, 0);
    EXPECT_EQ(surface.text(idNodeAddress), "");
}

TEST_F(FormTest, UnreadableFilesAreSkippedSilently) {
    // Directories where the files should be: they exist but cannot be opened as files.
    std::filesystem::create_directories(at("rovex.ini"));
    std::filesystem::create_directories(at("../syscfg/cfg/l2.ini"));
    start();
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_EQ(surface.text(idMarketCount), "");
    EXPECT_EQ(surface.control(idMarket).selection, -1);
    EXPECT_EQ(surface.control(idEnableMktdt).check, 1);
    EXPECT_TRUE(surface.control(idMsgLimit).enabled);
    EXPECT_EQ(surface.text(idNodeAddress), "");
}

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
    const std::pair<int, const char*> texts[] = {
        {idDataPath, "D:\\data"},
        {idMarketCount, "3"},
        {idStartTime, "091500"},
        {idEndTime, "150000"},
        {idHkDelay, "15"},
        {1010, "200"},
        {1011, "30"},
        {1049, "10"},
        {1062, "20"},
        {idL1ServerIp, "10.0.0.1"},
        {1016, "7001"},
        {1017, "7002"},
        {1018, "张三"},
        {idL1Password, "pa"},
        {idProxyIp, "192.168.1.1"},
        {idProxyPort, "1080"},
        {idProxyUser, "px"},
        {idProxyPassword, "secret"},
        {idL2ServerIp, "10.0.0.2"},
        {idL2ServerPort, "7101"},
        {idL2PushPort, "7102"},
        {idL2User, "l2"},
        {idL2Password, "l2pw"},
        {idServicePort, "8000"},
        {1034, "4"},
        {1035, "8"},
        {1036, "500"},
        {idMsgLimit, "900"},
        {idKeepInfoDays, "7"},
        {idNodeAddress, "00A0C9"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(surface.text(t.first), t.second) << t.first;
    for (int id : {idEnableDay, idEnableMin, idEnableWriteHisWave, idEnableHk, 1006, 1048,
                   idL1Enable, idL2Enable, idMsgPopUp, idEnableMktdt})
        EXPECT_EQ(surface.control(id).check, 1) << id;
    const std::pair<int, int> selections[] = {
        {idMarket, 0}, {idL1Market, 0},  {idL2Market, 0}, {idSendMode, 1},
        {idHkMode, 1}, {idProxyMode, 1}, {idProtocol, 1},
    };
    for (const auto& s : selections)
        EXPECT_EQ(surface.control(s.first).selection, s.second) << s.first;
    EXPECT_TRUE(surface.control(idMsgLimit).enabled);
    // The Shanghai layout, whatever SZL2 holds.
    EXPECT_FALSE(surface.control(idSelectDriver).visible);
    EXPECT_EQ(surface.text(idLabel1056), "数据源地址");
}

struct SelectionCase {
    const char* stored; // null: key missing
    int selection;
};

TEST_F(FormTest, ProxyModeStoredValueSelectsItsEntry) {
    const SelectionCase cases[] = {{"0", 0},  {"1", 1},   {"2", 2},   {"3", 2},    {"4", -1},
                                   {"7", -1}, {"-1", -1}, {"abc", 0}, {nullptr, 0}};
    for (const SelectionCase& c : cases) {
        write("rovex.ini", c.stored ? crlf({"[Proxy]", std::string("Enable=") + c.stored}) : "");
        restart();
        EXPECT_EQ(surface.control(idProxyMode).selection, c.selection)
            << (c.stored ? c.stored : "missing");
    }
}

TEST_F(FormTest, ModeCodesWithoutEntryShowNoSelection) {
    write("rovex.ini", crlf({"[SETTING]", "USE_IPX=5", "HKMODE=-1", "[SERVICE]", "TCPSPX=2"}));
    start();
    for (int id : {idSendMode, idHkMode, idProtocol})
        EXPECT_EQ(surface.control(id).selection, -1) << id;
}

struct FlagCase {
    const char* stored;
    int check;
};

TEST_F(FormTest, FlagIsSetByAnyNonZeroNumber) {
    const FlagCase cases[] = {{"1", 1}, {"2", 1},   {"-1", 1}, {"12x", 1},
                              {"0", 0}, {"abc", 0}, {"", 0}};
    for (const FlagCase& c : cases) {
        write("rovex.ini", crlf({"[MARKET0]", std::string("ENABLE_DAY=") + c.stored}));
        restart();
        EXPECT_EQ(surface.control(idEnableDay).check, c.check) << c.stored;
        EXPECT_EQ(form->fields.enableDay, c.check);
    }
}

TEST_F(FormTest, MsgLimitEmptyReadsZeroMissingReads1500) {
    write("rovex.ini", crlf({"[SETTING]", "MsgLimit=", "MsgPopUp=3"}));
    start();
    EXPECT_EQ(surface.text(idMsgLimit), "0");
    EXPECT_EQ(surface.control(idMsgPopUp).check, 1);
    EXPECT_TRUE(surface.control(idMsgLimit).enabled);

    write("rovex.ini", crlf({"[SETTING]", "MsgPopUp=0"}));
    restart();
    EXPECT_EQ(surface.text(idMsgLimit), "1500");
    EXPECT_FALSE(surface.control(idMsgLimit).enabled);
}

TEST_F(FormTest, LoadingWritesNothing) {
    const std::string rovex = crlf({"[SETTING]", "MsgLimit = 12 ; twelve", "", "; note"});
    write("rovex.ini", rovex);
    write("../syscfg/cfg/l2.ini", kGateway);
    start();
    EXPECT_EQ(read("rovex.ini"), rovex);
    EXPECT_EQ(read("../syscfg/cfg/l2.ini"), kGateway);
    EXPECT_EQ(surface.text(idMsgLimit), "12");
}

} // namespace
