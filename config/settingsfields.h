// The settings form's field set: every value the form shows, as the passes and handlers see it.
#pragma once

#include <cstdint>
#include <string>

// Texts are GBK bytes of any length; flags are 0 or 1; selector indexes are zero-based, -1 for
// no entry; integers are shown as decimal text. Initial values are those the form starts with
// before the loading pass.
struct SettingsFields {
    std::string dataPath;
    std::string marketCount;
    int32_t marketIndex = -1;
    std::string startTime;
    std::string endTime;
    int32_t enableDay = 0;
    int32_t enableMin = 0;
    int32_t enableWriteHisWave = 0;
    int32_t enableHk = 0;
    int32_t enableTbzr = 0;
    int32_t enableShort = 0;
    int32_t sendMode = -1;
    int32_t hkMode = -1;
    std::string hkDelay;
    std::string recordsOnce;
    std::string backupDays;
    std::string keep1MinDays;
    std::string fiveMinData;
    int32_t l1Market = -1;
    int32_t l1Enable = 0;
    std::string l1ServerIp;
    std::string l1ServerPort;
    std::string l1PushPort;
    std::string l1User;
    std::string l1Password;
    int32_t proxyMode = -1;
    std::string proxyIp;
    std::string proxyPort;
    std::string proxyUser;
    std::string proxyPassword;
    int32_t l2Market = -1;
    int32_t l2Enable = 0;
    std::string l2ServerIp;
    std::string l2ServerPort;
    std::string l2PushPort;
    std::string l2User;
    std::string l2Password;
    int32_t protocol = -1;
    std::string servicePort;
    std::string dataUnitCount;
    std::string comUnitCount;
    std::string maxConnect;
    std::string nodeAddress;
    std::string networkNumber;
    std::string gatewaySocket;
    int32_t msgPopUp = 0;
    int32_t msgLimit = 1500;
    int32_t keepInfoDays = 0;
    int32_t enableMktdt = 1;
};

// A text field and a number field (flag, selector index or integer) of the set, for tables.
using TextField = std::string SettingsFields::*;
using NumberField = int32_t SettingsFields::*;
