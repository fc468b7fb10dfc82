// The id of every control of the settings form: the one name each id has everywhere.
#pragma once

// The id of every control of form resource 102 and of the labels that carry one: the one name
// each id has everywhere. The values are the resource ids of the form.
enum class ControlId : int {
    None = -1, // a label without an id of its own (IDC_STATIC)
    Ok = 1,    // "设定", the confirm command
    Cancel = 2,
    EnableDay = 1000,
    EnableMin = 1001,
    StartTime = 1002,
    EndTime = 1003,
    Market = 1004,
    EnableHk = 1005,
    EnableTbzr = 1006,
    SendMode = 1007,
    HkMode = 1008,
    HkDelay = 1009,
    RecordsOnce = 1010,
    BackupDays = 1011,
    EnableWriteHisWave = 1012,
    L1Market = 1013,
    L1ServerIp = 1014,
    L1Enable = 1015,
    L1ServerPort = 1016,
    L1PushPort = 1017,
    L1User = 1018,
    L1Password = 1019,
    ProxyMode = 1020,
    ProxyIp = 1021,
    ProxyPort = 1022,
    ProxyUser = 1023,
    ProxyPassword = 1024,
    L2ServerIp = 1027,
    L2ServerPort = 1028,
    L2PushPort = 1029,
    L2User = 1030,
    L2Password = 1031,
    ServicePort = 1033,
    DataUnitCount = 1034,
    ComUnitCount = 1035,
    MaxConnect = 1036,
    DataPath = 1038,
    BrowseDataPath = 1039,
    Protocol = 1040,
    MarketCount = 1041,
    EnableShort = 1048,
    Keep1MinDays = 1049,
    NetworkNumber = 1050,
    NodeAddress = 1051,
    GatewaySocket = 1052,
    L2Market = 1054,
    L2Enable = 1055,
    // Labels of the Level-2 group's edits; the group's market switch rewrites the first three.
    L2ServerIpLabel = 1056,
    L2ServerPortLabel = 1057,
    L2PushPortLabel = 1058,
    L2UserLabel = 1059,
    L2PasswordLabel = 1060,
    SelectDriver = 1061,
    FiveMinData = 1062,
    MsgPopUp = 1063,
    MsgLimit = 1064,
    KeepInfoDays = 1065,
    EnableMktdt = 1066,
};

// The resource id as the platforms' window functions take it.
constexpr int idNumber(ControlId id) {
    return static_cast<int>(id);
}
