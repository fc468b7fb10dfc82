// The saving pass: the settings table's rows file by file, in table order, with the seeds.
#include "settingssave.h"

#include "configfiles.h"
#include "filestamps.h"
#include "mgbk.h"
#include "minifile.h"
#include "settingstable.h"

#include <cstddef>
#include <string>

const char* const kMktdtPathWarning = "选择MKTDT行情时请在netdrv.ini中配置MKTDT行情文件路径!";

namespace {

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

const char* const kMktdtSection = "MKTDTCONFIG";
const char* const kMktdtKeys[] = {"MKTDTScanRecord", "MKTDTScanInterval"};
constexpr int32_t kMktdtSeed = 500;
constexpr int32_t kMktdtUnset = -1;

// The section the row is written to, or null when it is not written for the markets fields show.
const char* rowSection(const SettingRow& row, const SettingsFields& fields) {
    if (!rowShown(row, fields))
        return nullptr;
    return row.group == MarketGroup::None
               ? row.section
               : marketSection(row.group, shownMarket(row.group, fields));
}

bool saveMktdt(MIniFile& rovex, const SettingsFields& fields, const SaveWarning& warn);

// Writes the rows of file that apply (section: the file's own one for rows without a section);
// false when a write into the document failed.
bool writeRows(MIniFile& doc, SettingFile file, const char* fileSection,
               const SettingsFields& fields, const SaveWarning& warn) {
    bool complete = true;
    for (const SettingRow& row : kSettings) {
        if (row.file != file)
            continue;
        const char* section = fileSection ? fileSection : rowSection(row, fields);
        if (!section)
            continue;
        std::string value;
        if (!savedValue(row, fields, value))
            continue;
        if (doc.WriteString(section, row.key, value.c_str()) < 0)
            complete = false;
        if (row.role == SettingRole::MktdtSwitch && fields.*row.number != 0)
            complete = saveMktdt(doc, fields, warn) && complete;
    }
    return complete;
}

// Writes documents while the guard allows it; once it refused, nothing more is written.
class GuardedWriter {
  public:
    GuardedWriter(const SaveGuard& guard, std::vector<SaveFileFailure>* failures)
        : m_guard(guard), m_failures(failures) {}

    // Notes a file that could not be written.
    void fail(const std::string& path, MRESULT code) {
        if (m_failures)
            m_failures->push_back({path, code});
    }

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
        const std::string path = doc.GetPath();
        const MRESULT closed = doc.Close();
        if (closed == MINI_ERR_CHANGED) {
            m_refused = true;
            return true;
        }
        if (closed < 0)
            fail(path, closed);
        return closed >= 0;
    }
    bool refused() const { return m_refused; }

  private:
    const SaveGuard& m_guard;
    std::vector<SaveFileFailure>* m_failures;
    bool m_refused = false;
};

// Seeds a missing driver settings file and writes its Communication keys. true when the file
// holds them. A new file is written once, seeds and keys together, so that a failure leaves no
// file rather than one with the seeds alone (the bytes are those of two saves in a row).
bool saveDriverSettings(const SettingsFields& fields, GuardedWriter& writer) {
    const std::string path = driverSettingsPath(fields.*driverPathRow().text);
    // A driver path stored by hand may name another settings file: never write the driver's
    // keys into it.
    if (path.empty() || isTranscoderSettingsFile(path)) {
        writer.fail(fields.*driverPathRow().text, 0);
        return false;
    }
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
    } else if (const MRESULT opened = openHeld(doc, path); opened < 0) {
        writer.fail(path, opened);
        return false;
    }
    if (!writeRows(doc, SettingFile::Driver, kCommunicationSection, fields, SaveWarning()))
        complete = false;
    if (!writer.close(doc))
        return false;
    if (!complete && !writer.refused())
        writer.fail(path, 0);
    return complete || writer.refused();
}

// The MKTDT switch is set: its seeds, and the warning when netdrv.ini names no MKTDT path.
bool saveMktdt(MIniFile& rovex, const SettingsFields&, const SaveWarning& warn) {
    bool complete = true;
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
    if (!MFile::Exists(kRovexIni)) {
        doc.New(kRovexIni);
    } else if (const MRESULT opened = openHeld(doc, kRovexIni); opened < 0) {
        writer.fail(kRovexIni, opened);
        return kSaveRovexFailed;
    }
    int status = 0;
    const bool complete = writeRows(doc, SettingFile::Rovex, nullptr, fields, warn);
    // The driver settings file is written before rovex.ini, while the layout with the driver is
    // shown; an empty driver path names no driver: nothing to bring up to date.
    const SettingRow& driverPath = driverPathRow();
    if (rowShown(driverPath, fields) && !(fields.*driverPath.text).empty() &&
        !saveDriverSettings(fields, writer))
        status |= kSaveDriverFailed;
    if (!writer.close(doc)) {
        status |= kSaveRovexFailed;
    } else if (!complete && !writer.refused()) {
        writer.fail(kRovexIni, 0);
        status |= kSaveRovexFailed;
    }
    return status;
}

int saveGateway(const SettingsFields& fields, GuardedWriter& writer) {
    // Written anew every time, so the file holds the three keys and nothing else. The new text
    // replaces the old file in one step instead of deleting it first: a save that fails leaves
    // the old file whole, never none, an empty one or the old one with new keys in it.
    // A trial run on a stage writes nothing to the disk, directories included.
    if (!writer.refused() && !MIniFileStage() && !MFile::Exists(kGatewayIni))
        MFile::MakeDirectoryPath(kGatewayDir);
    MIniFile doc;
    doc.New(kGatewayIni);
    const bool complete =
        writeRows(doc, SettingFile::Gateway, kGatewaySection, fields, SaveWarning());
    if (!writer.close(doc))
        return kSaveGatewayFailed;
    if (!complete && !writer.refused()) {
        writer.fail(kGatewayIni, 0);
        return kSaveGatewayFailed;
    }
    return 0;
}

} // namespace

bool savedValue(const SettingRow& row, const SettingsFields& fields, std::string& value) {
    // A row tied to a selector is written only while the selector has an entry chosen.
    const int32_t index = row.choices ? fields.*row.number : 0;
    if (row.choices && (index < 0 || index >= row.choiceCount))
        return false;
    switch (row.kind) {
    case SettingKind::Text:
        // Written as a C string: the bytes up to the first NUL.
        value = (fields.*row.text).c_str();
        return true;
    case SettingKind::Flag:
        value = fields.*row.number != 0 ? "1" : "0";
        return true;
    case SettingKind::Integer:
        value = std::to_string(fields.*row.number);
        return true;
    case SettingKind::Choice:
        value = std::to_string(row.choices[index].code);
        return true;
    case SettingKind::Constant:
        return false;
    }
    return false;
}

bool savedPlace(const SettingRow& row, const SettingsFields& fields, std::string& path,
                const char*& section) {
    switch (row.file) {
    case SettingFile::None:
        return false;
    case SettingFile::Rovex:
        path = kRovexIni;
        section = rowSection(row, fields);
        return section != nullptr;
    case SettingFile::Driver: {
        // Written only while the driver's layout is shown with a driver path (saveRovex), into
        // a file of its own (saveDriverSettings).
        const SettingRow& driverPath = driverPathRow();
        if (!rowShown(driverPath, fields) || (fields.*driverPath.text).empty())
            return false;
        path = driverSettingsPath(fields.*driverPath.text);
        section = kCommunicationSection;
        return !path.empty() && !isTranscoderSettingsFile(path);
    }
    case SettingFile::Gateway:
        path = kGatewayIni;
        section = kGatewaySection;
        return true;
    }
    return false;
}

int saveSettingsFiles(const SettingsFields& fields, const SaveWarning& warn, const SaveGuard& guard,
                      std::vector<SaveFileFailure>* failures) {
    GuardedWriter writer(guard, failures);
    const int status = saveRovex(fields, warn, writer) | saveGateway(fields, writer);
    return writer.refused() ? status | kSaveChangedMeanwhile : status;
}

std::vector<std::string> savedFilePaths(const SettingsFields& fields) {
    std::vector<std::string> paths;
    const SettingRow& driverPath = driverPathRow();
    if (rowShown(driverPath, fields) && !(fields.*driverPath.text).empty()) {
        const std::string driverFile = driverSettingsPath(fields.*driverPath.text);
        if (!driverFile.empty())
            paths.push_back(driverFile);
    }
    paths.push_back(kRovexIni);
    paths.push_back(kGatewayIni);
    return paths;
}

namespace {

// The folder part of a path, without its last separator; empty for a bare name. GBK: a trail byte
// 0x5C is no separator.
std::string folderOf(const std::string& path) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (MGbkCharLength(path.data(), i, path.size()) == 2) {
            ++i;
            continue;
        }
        if (path[i] == '/' || path[i] == '\\')
            end = i;
    }
    return path.substr(0, end);
}

int contentFailureBit(const std::string& path) {
    if (path == kRovexIni)
        return kSaveRovexFailed;
    return path == kGatewayIni ? kSaveGatewayFailed : kSaveDriverFailed;
}

} // namespace

int saveFileContents(const std::vector<FileContent>& contents, const SaveGuard& guard,
                     std::vector<SaveFileFailure>* failures) {
    int status = 0;
    const auto fail = [&](const std::string& path, MRESULT code) {
        status |= contentFailureBit(path);
        if (failures)
            failures->push_back({path, code});
    };
    for (const FileContent& content : contents) {
        if (content.present) {
            // The file was there once, so was its folder: a restore puts both back.
            const std::string folder = folderOf(content.path);
            if (!folder.empty() && !MFile::Exists(folder.c_str()))
                MFile::MakeDirectoryPath(folder.c_str());
            MIniFile doc;
            doc.New(content.path.c_str());
            if (guard)
                doc.SetSaveCheck([&guard](const char* path) { return guard(path); });
            const bool created = !MFile::Exists(content.path.c_str());
            const MRESULT saved = doc.SaveBytes(content.bytes, content.like.c_str());
            if (saved == MINI_ERR_CHANGED)
                return status | kSaveChangedMeanwhile;
            if (saved < 0)
                fail(content.path, saved);
            // Made as private as like first; a failure here leaves it so, which is safe.
            else if (created && !content.permissions.empty())
                MFile::ApplyPermissions(content.path.c_str(), content.permissions,
                                        content.like.c_str());
            continue;
        }
        if (!MFile::Exists(content.path.c_str()))
            continue;
        if (guard && !guard(content.path))
            return status | kSaveChangedMeanwhile;
        MRESULT removed = MFile::Delete(content.path.c_str());
        if (removed >= 0)
            removed = MFile::FlushDirectoryOf(content.path.c_str());
        if (removed < 0)
            fail(content.path, removed);
    }
    return status;
}
