// The loading pass as two tables: rovex.ini's rows and the gateway file's rows, in reading order.
#include "settingsload.h"

#include "configfiles.h"
#include "configrows.h"
#include "filestamps.h"
#include "minifile.h"

namespace {

using F = SettingsFields;

// Only the first market of each group is read here; the market selectors read the others.
const ReadRow kRovexRows[] = {
    textRow("PATH", "DATA", &F::dataPath),
    constantTextRow(&F::marketCount, "3"),
    constantNumberRow(&F::marketIndex, 0),
    textRow("MARKET0", "STARTTIME", &F::startTime),
    textRow("MARKET0", "ENDTIME", &F::endTime),
    flagRow("MARKET0", "ENABLE_DAY", &F::enableDay),
    flagRow("MARKET0", "ENABLE_MIN", &F::enableMin),
    flagRow("SETTING", "EnableWriteHisWave", &F::enableWriteHisWave),
    indexRow("SETTING", "USE_IPX", &F::sendMode),
    indexRow("SETTING", "HKMODE", &F::hkMode),
    flagRow("SETTING", "ENABLE_TBZR", &F::enableTbzr),
    flagRow("SETTING", "ENABLEHK", &F::enableHk),
    textRow("SETTING", "hkdelay", &F::hkDelay),
    textRow("SETTING", "RecordsOnce", &F::recordsOnce),
    textRow("SETTING", "BACKUPDAYS", &F::backupDays),
    flagRow("SETTING", "EnableShort", &F::enableShort),
    textRow("SETTING", "Keep1MinDays", &F::keep1MinDays),
    textRow("SETTING", "5MinData", &F::fiveMinData),
    constantNumberRow(&F::l1Market, 0),
    flagRow("SHDRV", "Enable", &F::l1Enable),
    textRow("SHDRV", "SERVERIP", &F::l1ServerIp),
    textRow("SHDRV", "SERVERPORT", &F::l1ServerPort),
    textRow("SHDRV", "PUSHPORT", &F::l1PushPort),
    textRow("SHDRV", "USER", &F::l1User),
    textRow("SHDRV", "PSW", &F::l1Password),
    proxyIndexRow("Proxy", "Enable", &F::proxyMode),
    textRow("Proxy", "IP", &F::proxyIp),
    textRow("Proxy", "Port", &F::proxyPort),
    textRow("Proxy", "User", &F::proxyUser),
    textRow("Proxy", "Psw", &F::proxyPassword),
    constantNumberRow(&F::l2Market, 0),
    flagRow("SHL2", "Enable", &F::l2Enable),
    textRow("SHL2", "SERVERIP", &F::l2ServerIp),
    textRow("SHL2", "SERVERPORT", &F::l2ServerPort),
    textRow("SHL2", "PUSHPORT", &F::l2PushPort),
    textRow("SHL2", "USER", &F::l2User),
    textRow("SHL2", "PSW", &F::l2Password),
    indexRow("SERVICE", "TCPSPX", &F::protocol),
    textRow("SERVICE", "PORT", &F::servicePort),
    textRow("SERVICE", "DataUnitCount", &F::dataUnitCount),
    textRow("SERVICE", "ComUnitCount", &F::comUnitCount),
    textRow("SERVICE", "MaxConnect", &F::maxConnect),
    flagRow("SETTING", "MsgPopUp", &F::msgPopUp),
    integerRow("SETTING", "MsgLimit", &F::msgLimit, 1500),
    integerRow("SETTING", "KeepInfoDays", &F::keepInfoDays, 0),
    flagRow("SETTING", "EnableMKTDT", &F::enableMktdt),
};

const ReadRow kGatewayRows[] = {
    textRow(nullptr, "NodeAddress", &F::nodeAddress),
    textRow(nullptr, "NetworkNumber", &F::networkNumber),
    textRow(nullptr, "Socket", &F::gatewaySocket),
};

} // namespace

LoadReport loadSettingsFiles(SettingsFields& fields, ReadStamps* reads) {
    LoadReport report;
    MIniFile doc;
    if (openRecorded(doc, kRovexIni, reads) >= 0) {
        report.rovexOpened = true;
        readRows(doc, kRovexRows, nullptr, fields);
        doc.Close();
    }
    if (openRecorded(doc, kGatewayIni, reads) >= 0) {
        report.gatewayOpened = true;
        readRows(doc, kGatewayRows, kGatewaySection, fields);
        doc.Close();
    }
    return report;
}
