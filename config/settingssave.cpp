// The saving pass: rovex.ini's rows as a table in writing order, then the files around them.
#include "settingssave.h"

#include "configfiles.h"
#include "configrows.h"
#include "minifile.h"

#include <cstddef>

const char* const kMktdtPathWarning = "选择MKTDT行情时请在netdrv.ini中配置MKTDT行情文件路径!";

namespace {

using F = SettingsFields;

enum class WriteKind {
    Text,        // WriteString of the text
    Flag,        // WriteString "1" or "0"
    Code,        // WriteString of the entry's code; skipped when the selector has no entry
    FlagInteger, // WriteInteger 1 or 0
    Integer,     // WriteInteger
};

// Which market a row belongs to: its section is that market's, and the row is written only
// while the group shows a market (Level-2 rows only for their own market).
// None: a row of no market, written every time.
enum class SaveGroup { None, OpenClose, Level1, ShanghaiL2, ShenzhenL2 };

struct CodeSet {
    const char* const* codes; // code of each entry, index 0 first
    int count;
};

struct SaveRow {
    SaveGroup group;
    const char* section; // null for group rows
    const char* key;
    WriteKind kind;
    TextField text;
    NumberField number;
    CodeSet codes; // when set, written only while number names one of its entries
};

const char* const kBinaryCodes[] = {"0", "1"};
// "USB代理", the third entry, is stored as 3.
const char* const kProxyCodes[] = {"0", "1", "3"};
constexpr CodeSet kBinary = {kBinaryCodes, 2};
constexpr CodeSet kProxy = {kProxyCodes, 3};

constexpr SaveRow text(SaveGroup group, const char* section, const char* key, TextField field) {
    return {group, section, key, WriteKind::Text, field, nullptr, {nullptr, 0}};
}
constexpr SaveRow flag(SaveGroup group, const char* section, const char* key, NumberField field) {
    return {group, section, key, WriteKind::Flag, nullptr, field, {nullptr, 0}};
}
constexpr SaveRow code(const char* section, const char* key, NumberField field, CodeSet codes) {
    return {SaveGroup::None, section, key, WriteKind::Code, nullptr, field, codes};
}
// A proxy text, written only while the proxy mode has an entry chosen.
constexpr SaveRow proxyText(const char* key, TextField field) {
    return {SaveGroup::None, "Proxy", key, WriteKind::Text, field, &F::proxyMode, kProxy};
}
constexpr SaveRow integer(const char* section, const char* key, NumberField field, WriteKind kind) {
    return {SaveGroup::None, section, key, kind, nullptr, field, {nullptr, 0}};
}

// General settings, the open/close market, the Level-1 stream, the proxy and the Level-2 source,
// up to the point where the driver settings file is brought up to date.
const SaveRow kRowsBeforeDriver[] = {
    text(SaveGroup::None, "PATH", "DATA", &F::dataPath),
    flag(SaveGroup::None, "SETTING", "EnableWriteHisWave", &F::enableWriteHisWave),
    flag(SaveGroup::OpenClose, nullptr, "ENABLE_DAY", &F::enableDay),
    flag(SaveGroup::OpenClose, nullptr, "ENABLE_MIN", &F::enableMin),
    text(SaveGroup::OpenClose, nullptr, "STARTTIME", &F::startTime),
    text(SaveGroup::OpenClose, nullptr, "ENDTIME", &F::endTime),
    flag(SaveGroup::None, "SETTING", "ENABLE_TBZR", &F::enableTbzr),
    flag(SaveGroup::None, "SETTING", "ENABLEHK", &F::enableHk),
    flag(SaveGroup::None, "SETTING", "EnableShort", &F::enableShort),
    code("SETTING", "USE_IPX", &F::sendMode, kBinary),
    code("SETTING", "HKMODE", &F::hkMode, kBinary),
    text(SaveGroup::None, "SETTING", "hkdelay", &F::hkDelay),
    text(SaveGroup::None, "SETTING", "RecordsOnce", &F::recordsOnce),
    text(SaveGroup::None, "SETTING", "BACKUPDAYS", &F::backupDays),
    text(SaveGroup::None, "SETTING", "Keep1MinDays", &F::keep1MinDays),
    text(SaveGroup::None, "SETTING", "5MinData", &F::fiveMinData),
    flag(SaveGroup::Level1, nullptr, "Enable", &F::l1Enable),
    text(SaveGroup::Level1, nullptr, "SERVERIP", &F::l1ServerIp),
    text(SaveGroup::Level1, nullptr, "SERVERPORT", &F::l1ServerPort),
    text(SaveGroup::Level1, nullptr, "PUSHPORT", &F::l1PushPort),
    text(SaveGroup::Level1, nullptr, "USER", &F::l1User),
    text(SaveGroup::Level1, nullptr, "PSW", &F::l1Password),
    // The proxy's address and credentials go with its mode, in every mode.
    code("Proxy", "Enable", &F::proxyMode, kProxy),
    proxyText("IP", &F::proxyIp),
    proxyText("Port", &F::proxyPort),
    proxyText("User", &F::proxyUser),
    proxyText("Psw", &F::proxyPassword),
    flag(SaveGroup::ShanghaiL2, nullptr, "Enable", &F::l2Enable),
    text(SaveGroup::ShanghaiL2, nullptr, "SERVERIP", &F::l2ServerIp),
    text(SaveGroup::ShanghaiL2, nullptr, "SERVERPORT", &F::l2ServerPort),
    text(SaveGroup::ShanghaiL2, nullptr, "PUSHPORT", &F::l2PushPort),
    text(SaveGroup::ShanghaiL2, nullptr, "USER", &F::l2User),
    text(SaveGroup::ShanghaiL2, nullptr, "PSW", &F::l2Password),
    flag(SaveGroup::ShenzhenL2, nullptr, "Enable", &F::l2Enable),
    // Written "Dll" and read "DLL" on purpose: names match ignoring case, so both are the same
    // key; a file that spells it "DLL" keeps its spelling, one without the key gets "Dll", as the
    // transcoder's own files spell it. Do not "fix" either spelling.
    text(SaveGroup::ShenzhenL2, nullptr, "Dll", &F::l2ServerIp),
};

// Service and notices, after the driver settings file.
const SaveRow kRowsAfterDriver[] = {
    code("SERVICE", "TCPSPX", &F::protocol, kBinary),
    text(SaveGroup::None, "SERVICE", "PORT", &F::servicePort),
    text(SaveGroup::None, "SERVICE", "DataUnitCount", &F::dataUnitCount),
    text(SaveGroup::None, "SERVICE", "ComUnitCount", &F::comUnitCount),
    text(SaveGroup::None, "SERVICE", "MaxConnect", &F::maxConnect),
    integer("SETTING", "MsgPopUp", &F::msgPopUp, WriteKind::FlagInteger),
    integer("SETTING", "MsgLimit", &F::msgLimit, WriteKind::Integer),
    integer("SETTING", "KeepInfoDays", &F::keepInfoDays, WriteKind::Integer),
};

struct Seed {
    const char* key;
    int32_t number;
    const char* text; // written with WriteString when set
};

// Section SRV of a driver settings file that the pass creates.
const Seed kDriverSeeds[] = {
    {"ServerListCount", 1, nullptr},
    {"PushDataTimeOut(sec)", 30, nullptr},
    {"DELAYTIME(sec)", 0, nullptr},
    {"DELAYFILECLEANTIME(HHMM)", 900, nullptr},
    {"CLOSETIMEINTERVAL(sec)", 600, nullptr},
    {"CLOSECOUNTS", 5, nullptr},
    {"DELAYFILEDIR", 0, ".//"},
    {"CLOSETIME", 1515, nullptr},
};

struct GatewayKey {
    const char* key;
    TextField field;
};

// Section Gateway of l2.ini, in writing order.
const GatewayKey kGatewayKeys[] = {
    {"NetworkNumber", &F::networkNumber},
    {"NodeAddress", &F::nodeAddress},
    {"Socket", &F::gatewaySocket},
};

const char* const kMktdtSection = "MKTDTCONFIG";
const char* const kMktdtKeys[] = {"MKTDTScanRecord", "MKTDTScanInterval"};
constexpr int32_t kMktdtSeed = 500;
constexpr int32_t kMktdtUnset = -1;

// The section of a row, or null when the row is not written for the markets the form shows.
const char* rowSection(const SaveRow& row, const SettingsFields& fields) {
    switch (row.group) {
    case SaveGroup::None:
        return row.section;
    case SaveGroup::OpenClose:
        return marketSection(MarketGroup::OpenClose, fields.marketIndex);
    case SaveGroup::Level1:
        return marketSection(MarketGroup::Level1, fields.l1Market);
    case SaveGroup::ShanghaiL2:
        return fields.l2Market == 0 ? marketSection(MarketGroup::Level2, 0) : nullptr;
    case SaveGroup::ShenzhenL2:
        return fields.l2Market == 1 ? marketSection(MarketGroup::Level2, 1) : nullptr;
    }
    return nullptr;
}

// Writes the rows that apply; false when a write into the document failed.
template <std::size_t N>
bool writeRows(MIniFile& doc, const SaveRow (&rows)[N], const SettingsFields& fields) {
    bool complete = true;
    for (const SaveRow& row : rows) {
        const char* section = rowSection(row, fields);
        if (!section)
            continue;
        // A row tied to a selector is written only while the selector has an entry chosen.
        const int32_t index = row.codes.codes ? fields.*row.number : 0;
        if (row.codes.codes && (index < 0 || index >= row.codes.count))
            continue;
        MRESULT result = 1;
        switch (row.kind) {
        case WriteKind::Text:
            result = doc.WriteString(section, row.key, (fields.*row.text).c_str());
            break;
        case WriteKind::Flag:
            result = doc.WriteString(section, row.key, fields.*row.number != 0 ? "1" : "0");
            break;
        case WriteKind::Code:
            result = doc.WriteString(section, row.key, row.codes.codes[index]);
            break;
        case WriteKind::FlagInteger:
            result = doc.WriteInteger(section, row.key, fields.*row.number != 0 ? 1 : 0);
            break;
        case WriteKind::Integer:
            result = doc.WriteInteger(section, row.key, fields.*row.number);
            break;
        }
        if (result < 0)
            complete = false;
    }
    return complete;
}

// Writes documents while the guard allows it; once it refused, nothing more is written.
class GuardedWriter {
  public:
    explicit GuardedWriter(const SaveGuard& guard) : m_guard(guard) {}

    // Close of doc, the guard asked right before the file is replaced (once the new bytes are
    // flushed): true when the file holds the document. A refused document is dropped unwritten,
    // and true as well: the refusal is reported on its own.
    bool close(MIniFile& doc) {
        if (m_refused) {
            doc.New("");
            return true;
        }
        if (m_guard)
            doc.SetSaveCheck([this](const char* path) { return m_guard(path); });
        const MRESULT closed = doc.Close();
        if (closed == MINI_ERR_CHANGED) {
            m_refused = true;
            return true;
        }
        return closed >= 0;
    }
    bool refused() const { return m_refused; }

  private:
    const SaveGuard& m_guard;
    bool m_refused = false;
};

// Seeds a missing driver settings file and writes its Communication keys. true when the file
// holds them. A new file is written once, seeds and keys together, so that a failure leaves no
// file rather than one with the seeds alone (the bytes are those of two saves in a row).
bool saveDriverSettings(const SettingsFields& fields, GuardedWriter& writer) {
    const std::string path = driverSettingsPath(fields.l2ServerIp);
    if (path.empty())
        return false;
    MIniFile doc;
    bool complete = true;
    if (!MFile::Exists(path.c_str())) {
        doc.New(path.c_str());
        for (const Seed& seed : kDriverSeeds) {
            const MRESULT seeded = seed.text ? doc.WriteString("SRV", seed.key, seed.text)
                                             : doc.WriteInteger("SRV", seed.key, seed.number);
            if (seeded < 0)
                complete = false;
        }
    } else if (doc.Open(path.c_str()) < 0) {
        return false;
    }
    for (const ReadRow& row : kCommunicationRows) {
        if (doc.WriteString(kCommunicationSection, row.key, (fields.*row.text).c_str()) < 0)
            complete = false;
    }
    return writer.close(doc) && (complete || writer.refused());
}

bool saveMktdt(MIniFile& rovex, const SettingsFields& fields, const SaveWarning& warn) {
    if (!fields.enableMktdt)
        return rovex.WriteInteger("SETTING", "EnableMKTDT", 0) >= 0;
    bool complete = rovex.WriteInteger("SETTING", "EnableMKTDT", 1) >= 0;
    // Seed only keys that are missing or hold -1; any other value is the operator's.
    for (const char* key : kMktdtKeys) {
        if (rovex.ReadInteger(kMktdtSection, key, kMktdtUnset) != kMktdtUnset)
            continue;
        if (rovex.WriteInteger(kMktdtSection, key, kMktdtSeed) < 0)
            complete = false;
    }
    MIniFile netdrv;
    if (netdrv.Open(kNetdrvIni) >= 0) {
        if (netdrv.ReadString("Path", "mktdt", "").GetLength() == 0 && warn)
            warn(kMktdtPathWarning);
        netdrv.Close();
    }
    return complete;
}

int saveRovex(const SettingsFields& fields, const SaveWarning& warn, GuardedWriter& writer) {
    // A missing file is a new document, written like any other: no empty file is left when
    // the save fails or is refused, and a trial run creates nothing.
    MIniFile doc;
    if (!MFile::Exists(kRovexIni))
        doc.New(kRovexIni);
    else if (doc.Open(kRovexIni) < 0)
        return kSaveRovexFailed;
    int status = 0;
    bool complete = writeRows(doc, kRowsBeforeDriver, fields);
    // An empty driver path names no driver: nothing to bring up to date.
    if (fields.l2Market == 1 && !fields.l2ServerIp.empty() && !saveDriverSettings(fields, writer))
        status |= kSaveDriverFailed;
    complete = writeRows(doc, kRowsAfterDriver, fields) && complete;
    complete = saveMktdt(doc, fields, warn) && complete;
    if (!writer.close(doc) || (!complete && !writer.refused()))
        status |= kSaveRovexFailed;
    return status;
}

int saveGateway(const SettingsFields& fields, GuardedWriter& writer) {
    // Written anew every time, so the file holds the three keys and nothing else. The new text
    // replaces the old file in one step instead of deleting it first: a save that fails leaves
    // the old file whole, never none, an empty one or the old one with new keys in it.
    if (!writer.refused() && !MFile::Exists(kGatewayIni))
        MFile::MakeDirectoryPath(kGatewayDir);
    MIniFile doc;
    doc.New(kGatewayIni);
    bool complete = true;
    for (const GatewayKey& key : kGatewayKeys) {
        if (doc.WriteString(kGatewaySection, key.key, (fields.*key.field).c_str()) < 0)
            complete = false;
    }
    if (!writer.close(doc) || (!complete && !writer.refused()))
        return kSaveGatewayFailed;
    return 0;
}

} // namespace

int saveSettingsFiles(const SettingsFields& fields, const SaveWarning& warn,
                      const SaveGuard& guard) {
    GuardedWriter writer(guard);
    const int status = saveRovex(fields, warn, writer) | saveGateway(fields, writer);
    return writer.refused() ? status | kSaveChangedMeanwhile : status;
}
