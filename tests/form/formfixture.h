// A transcoder directory in a temporary folder and a settings form over an in-memory surface.
#pragma once

#include "memorysurface.h"
#include "settingsform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

// Layout: <root>/prog holds the program and rovex.ini, <root>/syscfg/cfg/l2.ini the gateway
// file; the form is started from <root>/elsewhere, as through a shortcut with another working
// directory.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Files relative to the program directory ("../syscfg/cfg/l2.ini" included).
    void write(const std::string& name, const std::string& bytes);
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::filesystem::path at(const std::string& name) const;

    // Constructs the form and runs its initialisation (the loading pass).
    SettingsForm& start();
    // A new surface and form over the same directory, as a new start of the program.
    SettingsForm& restart();
    // Clicks "设定".
    void confirm();

    std::filesystem::path root;
    std::filesystem::path prog;
    std::filesystem::path elsewhere;
    MemorySurface surface;
    std::unique_ptr<SettingsForm> form;

  private:
    std::filesystem::path m_startDir;
};

// Lines joined and ended with CR LF, as INI files on the transcoder's machine are.
std::string crlf(std::initializer_list<std::string> lines);

// Control ids the tests use by name.
constexpr int idEnableDay = 1000;
constexpr int idEnableMin = 1001;
constexpr int idStartTime = 1002;
constexpr int idEndTime = 1003;
constexpr int idMarket = 1004;
constexpr int idEnableHk = 1005;
constexpr int idSendMode = 1007;
constexpr int idHkMode = 1008;
constexpr int idHkDelay = 1009;
constexpr int idEnableWriteHisWave = 1012;
constexpr int idL1Market = 1013;
constexpr int idL1ServerIp = 1014;
constexpr int idL1Enable = 1015;
constexpr int idL1Password = 1019;
constexpr int idProxyMode = 1020;
constexpr int idProxyIp = 1021;
constexpr int idProxyPort = 1022;
constexpr int idProxyUser = 1023;
constexpr int idProxyPassword = 1024;
constexpr int idL2ServerIp = 1027;
constexpr int idL2ServerPort = 1028;
constexpr int idL2PushPort = 1029;
constexpr int idL2User = 1030;
constexpr int idL2Password = 1031;
constexpr int idServicePort = 1033;
constexpr int idDataPath = 1038;
constexpr int idBrowse = 1039;
constexpr int idProtocol = 1040;
constexpr int idMarketCount = 1041;
constexpr int idNetworkNumber = 1050;
constexpr int idNodeAddress = 1051;
constexpr int idGatewaySocket = 1052;
constexpr int idL2Market = 1054;
constexpr int idL2Enable = 1055;
constexpr int idLabel1056 = 1056;
constexpr int idLabel1057 = 1057;
constexpr int idLabel1058 = 1058;
constexpr int idSelectDriver = 1061;
constexpr int idMsgPopUp = 1063;
constexpr int idMsgLimit = 1064;
constexpr int idKeepInfoDays = 1065;
constexpr int idEnableMktdt = 1066;
