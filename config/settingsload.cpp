// The loading pass: the settings table's rows of rovex.ini's first markets and of the gateway file.
#include "settingsload.h"

#include "configfiles.h"
#include "filestamps.h"
#include "mgbk.h"
#include "minifile.h"
#include "settingstable.h"

#include <string>

LoadReport loadSettingsFiles(SettingsFields& fields, ReadStamps* reads) {
    LoadReport report;
    MIniFile doc;
    // The market selectors stand on their first market whatever becomes of rovex.ini: a group
    // on no market would save none of its rows, and what is typed there would be lost.
    for (const SettingRow& row : kSettings) {
        if (row.role == SettingRole::MarketIndex)
            readSetting(doc, row, nullptr, fields);
    }
    std::string bytes;
    report.rovexMissing = !MFile::Exists(kRovexIni) && !MIniFileStage();
    report.rovexResult = openRecorded(doc, kRovexIni, reads, &bytes);
    if (report.rovexResult >= 0) {
        report.rovexOpened = true;
        report.rovexUtf8 = MGbkLooksLikeUtf8(bytes.data(), bytes.size());
        // Only the first market of each group is read here; the market selectors read the
        // others. The constants are set along with rovex.ini.
        for (const SettingRow& row : kSettings) {
            if (row.kind == SettingKind::Constant) {
                readSetting(doc, row, nullptr, fields);
                continue;
            }
            if (row.file != SettingFile::Rovex || !rowOfMarket(row, 0))
                continue;
            readSetting(doc, row, row.section ? row.section : marketSection(row.group, 0), fields);
        }
        doc.Close();
    }
    if (openRecorded(doc, kGatewayIni, reads) >= 0) {
        report.gatewayOpened = true;
        for (const SettingRow& row : kSettings) {
            if (row.file == SettingFile::Gateway)
                readSetting(doc, row, kGatewaySection, fields);
        }
        doc.Close();
    }
    return report;
}
