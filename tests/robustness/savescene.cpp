// A transcoder directory on disk and the operator's steps that save all three written files.
#include "savescene.h"
#include "savelock.h"
#include "testfiles.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

// The history folder (configfiles.h, whose file names the scene's own contents shadow here).
extern const char* const kHistoryDir;

const char* const kWrittenFiles[3] = {"bin/rovex.ini", "bin/drv/szl2.ini", "syscfg/cfg/l2.ini"};
const char* const kNetdrvFile = "bin/netdrv.ini";

namespace {

// The transcoder's main settings: comments, blank lines, GBK texts and keys the form never shows.
const char kRovexIni[] = "; 转码机设定\r\n"
                         "[PATH]\r\n"
                         "DATA=D:\\data\\行情\r\n"
                         "\r\n"
                         "[SETTING]\r\n"
                         "EnableWriteHisWave=1\r\n"
                         "USE_IPX=0\r\n"
                         "HKMODE=1\r\n"
                         "ENABLE_TBZR=0\r\n"
                         "ENABLEHK=1\r\n"
                         "hkdelay=15\r\n"
                         "RecordsOnce=200\r\n"
                         "BACKUPDAYS=30\r\n"
                         "EnableShort=1\r\n"
                         "Keep1MinDays=10\r\n"
                         "5MinData=20\r\n"
                         "MsgPopUp=1\r\n"
                         "MsgLimit=1500\r\n"
                         "KeepInfoDays=7\r\n"
                         "EnableMKTDT=1\r\n"
                         "Unknown=保留\r\n"
                         "\r\n"
                         "[MARKET0]\r\n"
                         "STARTTIME=091500\r\n"
                         "ENDTIME=150000\r\n"
                         "ENABLE_DAY=1\r\n"
                         "ENABLE_MIN=1\r\n"
                         "[SHDRV]\r\n"
                         "Enable=1\r\n"
                         "SERVERIP=10.1.1.1\r\n"
                         "SERVERPORT=7000\r\n"
                         "PUSHPORT=7001\r\n"
                         "USER=上海用户\r\n"
                         "PSW=secret\r\n"
                         "[Proxy]\r\n"
                         "Enable=0\r\n"
                         "IP=\r\n"
                         "Port=\r\n"
                         "User=\r\n"
                         "Psw=\r\n"
                         "[SHL2]\r\n"
                         "Enable=0\r\n"
                         "SERVERIP=10.4.4.4\r\n"
                         "[SZL2]\r\n"
                         "Enable=1\r\n"
                         "Dll=./drv/szl2.dll\r\n"
                         "[SERVICE]\r\n"
                         "TCPSPX=0\r\n"
                         "PORT=8000\r\n"
                         "DataUnitCount=4\r\n"
                         "ComUnitCount=8\r\n"
                         "MaxConnect=200\r\n"
                         "[MKTDTCONFIG]\r\n"
                         "MKTDTScanRecord=200\r\n"
                         "MKTDTScanInterval=500\r\n";

const char kNetdrvIni[] = "[Path]\r\nmktdt=D:\\mktdt\r\n";

const char kDriverIni[] = "[SRV]\r\n"
                          "ServerListCount=1\r\n"
                          "CLOSETIME=1515\r\n"
                          "; 上级源\r\n"
                          "[Communication]\r\n"
                          "ServerIP_0=10.2.2.2\r\n"
                          "ServerPort_0=9000\r\n"
                          "LoginName_0=深圳\r\n"
                          "LoginPWD_0=pw\r\n";

const char kGatewayIni[] = "[Gateway]\r\n"
                           "NetworkNumber=00000000\r\n"
                           "NodeAddress=000000000001\r\n"
                           "Socket=8888\r\n"
                           "[Other]\r\n"
                           "Kept=no\r\n";

} // namespace

// Startup time, market times, the Level-1 password, the upstream address and port of the
// Shenzhen driver and the gateway's node address: one edit or more per written file.
const Typing kTypingA = {
    {ControlId::StartTime, "093000"},         {ControlId::L1Password, "新口令"},
    {ControlId::L2ServerPort, "10.3.3.3"},    {ControlId::L2PushPort, "9100"},
    {ControlId::NodeAddress, "0000000000AB"}, {ControlId::GatewaySocket, "8890"},
};
const Typing kTypingB = {
    {ControlId::StartTime, "092500"},         {ControlId::L1Password, "另一个口令"},
    {ControlId::L2ServerPort, "10.5.5.5"},    {ControlId::L2PushPort, "9200"},
    {ControlId::NodeAddress, "0000000000CD"}, {ControlId::GatewaySocket, "8891"},
};

SaveScene::SaveScene(SceneKind kind)
    : m_scratch("rovex-robust", testfiles::Place::Memory), m_root(m_scratch.Path().string()) {
    m_initial["bin/rovex.ini"] = kRovexIni;
    m_initial[kNetdrvFile] = kNetdrvIni;
    if (kind != SceneKind::Fresh) {
        m_initial["bin/drv/szl2.ini"] = kDriverIni;
        m_initial["syscfg/cfg/l2.ini"] = kGatewayIni;
    }
    reset();
    if (kind != SceneKind::Saved)
        return;
    MemorySurface surface;
    surface.programFile = programFile();
    SettingsForm form(surface);
    prepareForm(form, surface, kTypingA);
    form.onOK();
    if (surface.messages.empty() || surface.messages.back() != kSavedMessage)
        throw std::runtime_error("the scene's first save failed");
    m_initial = snapshot();
}

void SaveScene::reset() const {
    m_scratch.Empty();
    // The driver library's folder exists in both scenes; only its settings file may be missing.
    fs::create_directories(m_root + "/bin/drv");
    for (const auto& [relative, bytes] : m_initial)
        testfiles::WriteBytesMakingDirs(path(relative), bytes);
}

FileSet SaveScene::snapshot() const {
    // The save lock's file holds only the last writer's process id; the history folder holds our
    // own records of the saves, not the transcoder's files.
    return testfiles::Snapshot(m_root, {kSaveLockFile, kHistoryDir}).bytes;
}

void typeInto(MemorySurface& surface, const Typing& typing) {
    for (const TypedText& t : typing)
        surface.type(t.id, t.text);
}

void prepareForm(SettingsForm& form, MemorySurface& surface, const Typing& typing) {
    form.onInitDialog();
    surface.pick(form, ControlId::L2Market,
                 1); // Level-2 source "深交所": the driver settings file is written
    typeInto(surface, typing);
}

std::optional<std::string> fileIn(const FileSet& files, const std::string& relative) {
    auto it = files.find(relative);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}
