// libFuzzer target of the whole settings form: any rovex.ini, gateway file and driver settings
// file go through the loading pass, every market switch, operator edits and the saving pass;
// what the pass did not write stays, comments and blank lines stay, and the files read back
// give the written values. An independent INI model is the oracle.
#include "configfiles.h"
#include "fieldchecks.h"
#include "history.h"
#include "historybrowser.h"
#include "inimodel.h"
#include "memorysurface.h"
#include "mgbk.h"
#include "minifile.h"
#include "savelock.h"
#include "settingsform.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The input: rovex.ini, l2.ini and the driver settings file, then the operator's script, split
// by this separator. A missing part is a missing file.
const char kSeparator[] = "\x1e\x1e";

const char* const kMktdtWarning = "选择MKTDT行情时请在netdrv.ini中配置MKTDT行情文件路径!";

// Files below the scratch root, laid out like a transcoder's directory.
const char* const kRovex = "bin/rovex.ini";
const char* const kNetdrv = "bin/netdrv.ini";
const char* const kGateway = "syscfg/cfg/l2.ini";
const char* const kDriver = "bin/drv/l2drv.ini";

std::string g_root;
// The directory the fuzzer started in: the form makes the program directory current, and the
// fuzzer names its inputs and corpus relative to this one.
std::string g_startDir;
// FORM_FUZZ_TRACE set: each step of the script is printed, to follow a failing input.
bool g_trace = false;

using FileSet = std::map<std::string, std::string>;
using TextField = std::string SettingsFields::*;
using NumberField = int32_t SettingsFields::*;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "form_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check(bool ok, const std::string& what) {
    if (!ok)
        fail(what);
}

std::string printable(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s.substr(0, 80)) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out + (s.size() > 80 ? "...\"" : "\"");
}

// The bytes of a file below the root, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& relative) {
    const int fd = open((g_root + "/" + relative).c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

void writeBytes(const std::string& relative, const std::string& bytes) {
    const int fd = open((g_root + "/" + relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "cannot create " + relative);
    check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "cannot write " + relative);
    close(fd);
}

// Every regular file in the folders a save can write to (the driver settings file goes below
// the program directory only through existing folders, and the run makes no others).
FileSet snapshot() {
    FileSet files;
    for (const char* folder : {"", "bin/", "bin/drv/", "syscfg/", "syscfg/cfg/"}) {
        DIR* dir = opendir((g_root + "/" + folder).c_str());
        if (!dir)
            continue;
        while (dirent* entry = readdir(dir)) {
            const std::string relative = folder + std::string(entry->d_name);
            struct stat st;
            // The save lock's file holds only the last writer's process id.
            if (stat((g_root + "/" + relative).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                std::string(entry->d_name) == kSaveLockFile)
                continue;
            if (auto bytes = readFile(relative))
                files[relative] = *bytes;
        }
        closedir(dir);
    }
    return files;
}

std::optional<std::string> fileIn(const FileSet& files, const std::string& relative) {
    auto it = files.find(relative);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}

// The operator's script: bytes read one at a time, zeros once it is used up.
class Script {
  public:
    explicit Script(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool more() const { return m_at < m_bytes.size(); }
    unsigned byte() {
        return m_at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_at++]) : 0u;
    }
    std::string take(size_t n) {
        n = std::min(n, m_bytes.size() - m_at);
        std::string s = m_bytes.substr(m_at, n);
        m_at += n;
        return s;
    }

  private:
    std::string m_bytes;
    size_t m_at = 0;
};

// ---- The oracle: what the files say, by the independent model ------------------------------

int32_t strtolRule(const std::string& text) {
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// What a value written as value reads back as (blanks around it and what follows a TAB or ";"
// are not part of it).
std::string readable(const std::string& value) {
    inimodel::Document doc;
    doc.parse("[s]\r\nk = " + value + "\r\n");
    const std::string* v = doc.find("s", "k");
    return v ? *v : std::string();
}

enum class Kind { Text, Flag, Index, ProxyIndex, Integer };

// One key shown in one field; section null for the group rows (the market names it).
struct Row {
    const char* section;
    const char* key;
    Kind kind;
    TextField text;
    NumberField number;
    int32_t def;
};

using F = SettingsFields;
constexpr Row textRow(const char* section, const char* key, TextField field) {
    return {section, key, Kind::Text, field, nullptr, 0};
}
constexpr Row numberRow(const char* section, const char* key, Kind kind, NumberField field,
                        int32_t def = 0) {
    return {section, key, kind, nullptr, field, def};
}

const Row kOpenCloseRows[] = {
    textRow(nullptr, "STARTTIME", &F::startTime),
    textRow(nullptr, "ENDTIME", &F::endTime),
    numberRow(nullptr, "ENABLE_DAY", Kind::Flag, &F::enableDay),
    numberRow(nullptr, "ENABLE_MIN", Kind::Flag, &F::enableMin),
};
const Row kLevel1Rows[] = {
    numberRow(nullptr, "Enable", Kind::Flag, &F::l1Enable),
    textRow(nullptr, "SERVERIP", &F::l1ServerIp),
    textRow(nullptr, "SERVERPORT", &F::l1ServerPort),
    textRow(nullptr, "PUSHPORT", &F::l1PushPort),
    textRow(nullptr, "USER", &F::l1User),
    textRow(nullptr, "PSW", &F::l1Password),
};
const Row kShanghaiL2Rows[] = {
    numberRow(nullptr, "Enable", Kind::Flag, &F::l2Enable),
    textRow(nullptr, "SERVERIP", &F::l2ServerIp),
    textRow(nullptr, "SERVERPORT", &F::l2ServerPort),
    textRow(nullptr, "PUSHPORT", &F::l2PushPort),
    textRow(nullptr, "USER", &F::l2User),
    textRow(nullptr, "PSW", &F::l2Password),
};
const Row kShenzhenL2Rows[] = {
    numberRow(nullptr, "Enable", Kind::Flag, &F::l2Enable),
    textRow(nullptr, "DLL", &F::l2ServerIp),
};
const Row kCommunicationRows[] = {
    textRow("Communication", "ServerIP_0", &F::l2ServerPort),
    textRow("Communication", "ServerPort_0", &F::l2PushPort),
    textRow("Communication", "LoginName_0", &F::l2User),
    textRow("Communication", "LoginPWD_0", &F::l2Password),
};
// What the loading pass reads besides the first market of each group.
const Row kStartRows[] = {
    textRow("PATH", "DATA", &F::dataPath),
    numberRow("SETTING", "EnableWriteHisWave", Kind::Flag, &F::enableWriteHisWave),
    numberRow("SETTING", "USE_IPX", Kind::Index, &F::sendMode),
    numberRow("SETTING", "HKMODE", Kind::Index, &F::hkMode),
    numberRow("SETTING", "ENABLE_TBZR", Kind::Flag, &F::enableTbzr),
    numberRow("SETTING", "ENABLEHK", Kind::Flag, &F::enableHk),
    textRow("SETTING", "hkdelay", &F::hkDelay),
    textRow("SETTING", "RecordsOnce", &F::recordsOnce),
    textRow("SETTING", "BACKUPDAYS", &F::backupDays),
    numberRow("SETTING", "EnableShort", Kind::Flag, &F::enableShort),
    textRow("SETTING", "Keep1MinDays", &F::keep1MinDays),
    textRow("SETTING", "5MinData", &F::fiveMinData),
    numberRow("Proxy", "Enable", Kind::ProxyIndex, &F::proxyMode),
    textRow("Proxy", "IP", &F::proxyIp),
    textRow("Proxy", "Port", &F::proxyPort),
    textRow("Proxy", "User", &F::proxyUser),
    textRow("Proxy", "Psw", &F::proxyPassword),
    numberRow("SERVICE", "TCPSPX", Kind::Index, &F::protocol),
    textRow("SERVICE", "PORT", &F::servicePort),
    textRow("SERVICE", "DataUnitCount", &F::dataUnitCount),
    textRow("SERVICE", "ComUnitCount", &F::comUnitCount),
    textRow("SERVICE", "MaxConnect", &F::maxConnect),
    numberRow("SETTING", "MsgPopUp", Kind::Flag, &F::msgPopUp),
    numberRow("SETTING", "MsgLimit", Kind::Integer, &F::msgLimit, 1500),
    numberRow("SETTING", "KeepInfoDays", Kind::Integer, &F::keepInfoDays),
    numberRow("SETTING", "EnableMKTDT", Kind::Flag, &F::enableMktdt),
};
const Row kGatewayRows[] = {
    textRow("Gateway", "NodeAddress", &F::nodeAddress),
    textRow("Gateway", "NetworkNumber", &F::networkNumber),
    textRow("Gateway", "Socket", &F::gatewaySocket),
};

template <size_t N>
void checkRows(const SettingsFields& fields, const inimodel::Document* doc, const Row (&rows)[N],
               const char* section, const std::string& when) {
    for (const Row& row : rows) {
        const std::string sec = row.section ? row.section : section;
        const std::string* v = doc ? doc->find(sec, row.key) : nullptr;
        const std::string where = when + ": " + sec + "/" + row.key;
        if (row.kind == Kind::Text) {
            const std::string want = v ? *v : std::string();
            check(fields.*row.text == want,
                  where + " shows " + printable(fields.*row.text) + ", want " + printable(want));
            continue;
        }
        int32_t want = v ? strtolRule(*v) : row.def;
        if (row.kind == Kind::Flag)
            want = want != 0 ? 1 : 0;
        if (row.kind == Kind::ProxyIndex && want == 3)
            want = 2;
        check(fields.*row.number == want, where + " shows " + std::to_string(fields.*row.number) +
                                              ", want " + std::to_string(want));
    }
}

std::optional<inimodel::Document> parsed(const std::optional<std::string>& bytes) {
    if (!bytes)
        return std::nullopt;
    inimodel::Document doc;
    doc.parse(*bytes);
    return doc;
}

std::optional<inimodel::Document> modelOf(const FileSet& files, const std::string& relative) {
    return parsed(fileIn(files, relative));
}

std::optional<inimodel::Document> modelOf(const std::string& relative) {
    return parsed(readFile(relative));
}

// rovex.ini as the market switches read it; it changes only when the form saves.
std::optional<inimodel::Document> g_rovexModel;
bool g_rovexModelValid = false;

const std::optional<inimodel::Document>& rovexModel() {
    if (!g_rovexModelValid)
        g_rovexModel = modelOf(kRovex);
    g_rovexModelValid = true;
    return g_rovexModel;
}

// The name the file layer gives a GBK path on this system: "\\" separates (but as the second
// byte of a GBK character), and a name with GBK characters is UTF-8.
std::string nativeName(std::string path) {
    bool ascii = true;
    for (size_t i = 0; i < path.size(); ++i) {
        if (static_cast<unsigned char>(path[i]) >= 0x80)
            ascii = false;
        if (MGbkCharLength(path.data(), i, path.size()) == 2) {
            ++i;
            continue;
        }
        if (path[i] == '\\')
            path[i] = '/';
    }
    std::string utf8;
    if (ascii || !MGbkToUtf8(path.data(), path.size(), utf8))
        return path;
    return utf8;
}

// The GBK name the file layer takes for a name as the disk gives it: nativeName undone, the bytes
// themselves when nativeName passed them on unchanged.
std::string gbkName(const std::string& diskName) {
    std::string gbk;
    if (MGbkFromUtf8(diskName.data(), diskName.size(), gbk) && nativeName(gbk) == diskName)
        return gbk;
    return diskName;
}

// The driver settings file of a driver path, below the root, as the disk names it; empty when
// it names no file.
std::string driverFileOf(const std::string& driverPath) {
    const std::string path = driverSettingsPath(driverPath);
    if (path.empty())
        return path;
    return "bin/" + nativeName(path);
}

// Whether the driver settings file of driverPath is one the run may read and write: inside the
// program directory, below it only through plain names, and none of the other files.
bool safeDriverPath(const std::string& driverPath) {
    std::string path = driverSettingsPath(driverPath);
    if (path.empty())
        return true;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path[0] == '/' || path.find('\0') != std::string::npos)
        return false;
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        const std::string part = path.substr(from, to - from);
        if (part.empty() || part == "." || part == "..")
            return false;
        from = to + 1;
    }
    return path != "rovex.ini" && path != "netdrv.ini";
}

bool isRegularFile(const std::string& relative) {
    struct stat st;
    return stat((g_root + "/" + relative).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole field set right after the loading pass.
void checkLoaded(const SettingsFields& fields, const FileSet& files, const std::string& when) {
    const auto rovex = modelOf(files, kRovex);
    if (rovex) {
        checkRows(fields, &*rovex, kStartRows, nullptr, when);
        checkRows(fields, &*rovex, kOpenCloseRows, "MARKET0", when);
        checkRows(fields, &*rovex, kLevel1Rows, "SHDRV", when);
        checkRows(fields, &*rovex, kShanghaiL2Rows, "SHL2", when);
        check(fields.marketCount == "3" && fields.marketIndex == 0 && fields.l1Market == 0 &&
                  fields.l2Market == 0,
              when + ": the market groups do not start on their first market");
    }
    const auto gateway = modelOf(files, kGateway);
    checkRows(fields, gateway ? &*gateway : nullptr, kGatewayRows, nullptr, when);
}

// A group's fields after a switch to market: the stored values of that market.
void checkMarket(const SettingsFields& fields, ControlId selector, int market,
                 const std::string& when) {
    const auto& rovex = rovexModel();
    // Without rovex.ini a switch reads nothing, and the group stays on its first market, where
    // the loading pass put it.
    if (!rovex.has_value())
        return;
    const char* const openClose[] = {"MARKET0", "MARKET1", "MARKET2"};
    const char* const level1[] = {"SHDRV", "SZDRV"};
    if (selector == ControlId::Market)
        return checkRows(fields, &*rovex, kOpenCloseRows, openClose[market], when);
    if (selector == ControlId::L1Market)
        return checkRows(fields, &*rovex, kLevel1Rows, level1[market], when);
    if (market == 0)
        return checkRows(fields, &*rovex, kShanghaiL2Rows, "SHL2", when);
    checkRows(fields, &*rovex, kShenzhenL2Rows, "SZL2", when);
    const std::string driver = driverFileOf(fields.l2ServerIp);
    const bool readable = !driver.empty() && isRegularFile(driver);
    const auto doc = readable ? modelOf(driver) : std::nullopt;
    checkRows(fields, doc ? &*doc : nullptr, kCommunicationRows, nullptr, when);
}

// ---- What a save writes ---------------------------------------------------------------------

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

struct Expected {
    inimodel::Document doc;
    std::vector<Write> writes;
    void put(const std::string& section, const std::string& key, const std::string& value) {
        doc.write(section, key, value);
        writes.push_back({section, key, value});
    }
};

std::string flagText(int32_t flag) {
    return flag != 0 ? "1" : "0";
}

// rovex.ini after the pass, from the fields it saved: each row in the pass's order.
void rovexWrites(const SettingsFields& f, Expected& e) {
    e.put("PATH", "DATA", f.dataPath);
    e.put("SETTING", "EnableWriteHisWave", flagText(f.enableWriteHisWave));
    if (f.marketIndex >= 0 && f.marketIndex <= 2) {
        const std::string market = "MARKET" + std::to_string(f.marketIndex);
        e.put(market, "ENABLE_DAY", flagText(f.enableDay));
        e.put(market, "ENABLE_MIN", flagText(f.enableMin));
        e.put(market, "STARTTIME", f.startTime);
        e.put(market, "ENDTIME", f.endTime);
    }
    e.put("SETTING", "ENABLE_TBZR", flagText(f.enableTbzr));
    e.put("SETTING", "ENABLEHK", flagText(f.enableHk));
    e.put("SETTING", "EnableShort", flagText(f.enableShort));
    if (f.sendMode == 0 || f.sendMode == 1)
        e.put("SETTING", "USE_IPX", std::to_string(f.sendMode));
    if (f.hkMode == 0 || f.hkMode == 1)
        e.put("SETTING", "HKMODE", std::to_string(f.hkMode));
    e.put("SETTING", "hkdelay", f.hkDelay);
    e.put("SETTING", "RecordsOnce", f.recordsOnce);
    e.put("SETTING", "BACKUPDAYS", f.backupDays);
    e.put("SETTING", "Keep1MinDays", f.keep1MinDays);
    e.put("SETTING", "5MinData", f.fiveMinData);
    if (f.l1Market == 0 || f.l1Market == 1) {
        const std::string s = f.l1Market == 0 ? "SHDRV" : "SZDRV";
        e.put(s, "Enable", flagText(f.l1Enable));
        e.put(s, "SERVERIP", f.l1ServerIp);
        e.put(s, "SERVERPORT", f.l1ServerPort);
        e.put(s, "PUSHPORT", f.l1PushPort);
        e.put(s, "USER", f.l1User);
        e.put(s, "PSW", f.l1Password);
    }
    if (f.proxyMode >= 0 && f.proxyMode <= 2) {
        e.put("Proxy", "Enable", f.proxyMode == 2 ? "3" : std::to_string(f.proxyMode));
        e.put("Proxy", "IP", f.proxyIp);
        e.put("Proxy", "Port", f.proxyPort);
        e.put("Proxy", "User", f.proxyUser);
        e.put("Proxy", "Psw", f.proxyPassword);
    }
    if (f.l2Market == 0) {
        e.put("SHL2", "Enable", flagText(f.l2Enable));
        e.put("SHL2", "SERVERIP", f.l2ServerIp);
        e.put("SHL2", "SERVERPORT", f.l2ServerPort);
        e.put("SHL2", "PUSHPORT", f.l2PushPort);
        e.put("SHL2", "USER", f.l2User);
        e.put("SHL2", "PSW", f.l2Password);
    }
    if (f.l2Market == 1) {
        e.put("SZL2", "Enable", flagText(f.l2Enable));
        e.put("SZL2", "Dll", f.l2ServerIp);
    }
    if (f.protocol == 0 || f.protocol == 1)
        e.put("SERVICE", "TCPSPX", std::to_string(f.protocol));
    e.put("SERVICE", "PORT", f.servicePort);
    e.put("SERVICE", "DataUnitCount", f.dataUnitCount);
    e.put("SERVICE", "ComUnitCount", f.comUnitCount);
    e.put("SERVICE", "MaxConnect", f.maxConnect);
    e.put("SETTING", "MsgPopUp", flagText(f.msgPopUp));
    e.put("SETTING", "MsgLimit", std::to_string(f.msgLimit));
    e.put("SETTING", "KeepInfoDays", std::to_string(f.keepInfoDays));
    e.put("SETTING", "EnableMKTDT", flagText(f.enableMktdt));
    if (!f.enableMktdt)
        return;
    // The scan settings are seeded only where missing or -1.
    for (const char* key : {"MKTDTScanRecord", "MKTDTScanInterval"}) {
        const std::string* v = e.doc.find("MKTDTCONFIG", key);
        if (!v || strtolRule(*v) == -1)
            e.put("MKTDTCONFIG", key, "500");
    }
}

void driverWrites(const SettingsFields& f, bool fresh, Expected& e) {
    if (fresh) {
        const char* const seeds[][2] = {
            {"ServerListCount", "1"},          {"PushDataTimeOut(sec)", "30"},
            {"DELAYTIME(sec)", "0"},           {"DELAYFILECLEANTIME(HHMM)", "900"},
            {"CLOSETIMEINTERVAL(sec)", "600"}, {"CLOSECOUNTS", "5"},
            {"DELAYFILEDIR", ".//"},           {"CLOSETIME", "1515"},
        };
        for (const auto& seed : seeds)
            e.put("SRV", seed[0], seed[1]);
    }
    for (const Row& row : kCommunicationRows)
        e.put(row.section, row.key, f.*row.text);
}

// ---- Checks of one written file -------------------------------------------------------------

// Comment lines (";" first after blanks) and blank lines, without their line ends, counted.
std::map<std::string, int> keptLines(const std::string& text) {
    std::map<std::string, int> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';')
            ++lines[line];
    }
    return lines;
}

// Lines of before that after lacks (as many times as they are missing).
std::map<std::string, int> missingLines(const std::string& before, const std::string& after) {
    std::map<std::string, int> missing;
    const auto kept = keptLines(after);
    for (const auto& [line, count] : keptLines(before)) {
        auto it = kept.find(line);
        const int have = it == kept.end() ? 0 : it->second;
        if (have < count)
            missing[line] = count - have;
    }
    return missing;
}

std::string sectionNames(const inimodel::Document& doc) {
    std::string names;
    for (const inimodel::Section& s : doc.sections)
        names += " " + printable(s.name);
    return names;
}

bool hasUnnamedKey(const inimodel::Document& doc) {
    for (const inimodel::Section& s : doc.sections) {
        for (const inimodel::Key& k : s.keys) {
            if (k.name.empty())
                return true;
        }
    }
    return false;
}

// A trail after the save: the same bytes, or with the line end that starts a following line.
bool sameTrail(const std::string& got, const std::string& want) {
    if (got == want)
        return true;
    if (got.size() <= want.size() || got.compare(0, want.size(), want) != 0)
        return false;
    const std::string added = got.substr(want.size());
    return added == "\r\n" || (added == "\n" && !want.empty() && want.back() == '\r');
}

// Every way the raw text of a long value could continue after its first 255 bytes.
std::vector<std::string> rawValues(const std::string& text, const std::string& prefix) {
    std::vector<std::string> raws;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        // A value starts after "=" and the blanks that follow it.
        size_t start = at;
        while (start > 0 && text[start - 1] == ' ')
            --start;
        if (start == 0 || text[start - 1] != '=')
            continue;
        size_t end = at;
        while (end < text.size() && std::string("\t\r\n;").find(text[end]) == std::string::npos &&
               text[end] != '\0')
            ++end;
        std::string raw = text.substr(at, end - at);
        raws.push_back(inimodel::stripTrailing(raw));
    }
    return raws;
}

bool written(const std::vector<Write>& writes, const std::string& section, const std::string& key) {
    for (const Write& w : writes) {
        if (inimodel::sameName(inimodel::first255(w.section), section) &&
            inimodel::sameName(inimodel::first255(w.key), key))
            return true;
    }
    return false;
}

// The file after a save against the expected document: the same sections and keys in the same
// places, every value as written or as before, every trailing text (comments, blank lines,
// unparsable lines) kept; comment and blank lines all there; long untouched values whole.
void checkWrittenFile(const std::string& name, const std::string& before, const Expected& e,
                      const std::string& after) {
    const std::string where = name + " after the save";
    inimodel::Document got;
    got.parse(after);
    const inimodel::Document& want = e.doc;

    // A key line whose name starts with NUL has the empty name, which no key line can spell.
    if (!hasUnnamedKey(want)) {
        check(got.sections.size() == want.sections.size(),
              where + ": " + std::to_string(got.sections.size()) + " sections, want " +
                  std::to_string(want.sections.size()) + " (" + sectionNames(got) + " /" +
                  sectionNames(want) + " )");
        for (size_t s = 0; s < want.sections.size(); ++s) {
            const inimodel::Section& ws = want.sections[s];
            const inimodel::Section& gs = got.sections[s];
            const std::string at = where + ": section " + printable(ws.name);
            check(gs.name == ws.name, at + " is spelled " + printable(gs.name));
            check(sameTrail(gs.trail, ws.trail), at + ": text after the header " +
                                                     printable(gs.trail) + ", want " +
                                                     printable(ws.trail));
            check(gs.keys.size() == ws.keys.size(), at + ": " + std::to_string(gs.keys.size()) +
                                                        " keys, want " +
                                                        std::to_string(ws.keys.size()));
            for (size_t k = 0; k < ws.keys.size(); ++k) {
                const inimodel::Key& wk = ws.keys[k];
                const inimodel::Key& gk = gs.keys[k];
                const std::string key = at + " key " + printable(wk.name);
                check(gk.name == wk.name, key + " is spelled " + printable(gk.name));
                check(gk.value == readable(wk.value), key + " = " + printable(gk.value) +
                                                          ", want " +
                                                          printable(readable(wk.value)));
                check(sameTrail(gk.trail, wk.trail), key + ": text after it " +
                                                         printable(gk.trail) + ", want " +
                                                         printable(wk.trail));
            }
        }
        // The product's own reader agrees on every written value.
        // MIniFile takes GBK names; name is the disk's (UTF-8 for a name with GBK characters).
        MIniFile doc;
        check(doc.Open((g_root + "/" + gbkName(name)).c_str()) == 1, where + ": does not load");
        for (const Write& w : e.writes) {
            const std::string* last = want.find(w.section, w.key);
            const std::string expect = last ? readable(*last) : std::string();
            const MString value = doc.ReadString(w.section.c_str(), w.key.c_str(), "\x7f");
            check(expect == value.c_str(), where + ": " + w.section + "/" + w.key + " reads " +
                                               printable(value.c_str()) + ", want " +
                                               printable(expect));
        }
        doc.Close();
    }

    // Comment and blank lines: none lost, those of repeated sections and keys included.
    for (const auto& lost : missingLines(before, after))
        check(false, where + ": lost the line " + printable(lost.first));

    // A value longer than 255 bytes that no write touched is written back whole.
    inimodel::Document old;
    old.parse(before);
    for (const inimodel::Section& s : old.sections) {
        for (const inimodel::Key& k : s.keys) {
            if (k.value.size() < 255 || written(e.writes, s.name, k.name))
                continue;
            bool whole = false;
            for (const std::string& raw : rawValues(before, k.value))
                whole = whole || after.find(raw) != std::string::npos;
            check(whole, where + ": the long value of " + printable(s.name) + "/" +
                             printable(k.name) + " was cut");
        }
    }
}

// ---- The run -------------------------------------------------------------------------------

using C = ControlId;
const ControlId kEdits[] = {
    C::StartTime,     C::EndTime,       C::HkDelay,     C::RecordsOnce,   C::BackupDays,
    C::L1ServerIp,    C::L1ServerPort,  C::L1PushPort,  C::L1User,        C::L1Password,
    C::ProxyIp,       C::ProxyPort,     C::ProxyUser,   C::ProxyPassword, C::L2ServerIp,
    C::L2ServerPort,  C::L2PushPort,    C::L2User,      C::L2Password,    C::ServicePort,
    C::DataUnitCount, C::ComUnitCount,  C::MaxConnect,  C::Keep1MinDays,  C::NetworkNumber,
    C::NodeAddress,   C::GatewaySocket, C::FiveMinData, C::MsgLimit,      C::KeepInfoDays,
};
const ControlId kCheckBoxes[] = {
    C::EnableDay, C::EnableMin,   C::EnableHk, C::EnableTbzr, C::EnableWriteHisWave,
    C::L1Enable,  C::EnableShort, C::L2Enable, C::MsgPopUp,   C::EnableMktdt};
const ControlId kModeSelectors[] = {C::SendMode, C::HkMode, C::ProxyMode, C::Protocol};
const ControlId kMarketSelectors[] = {C::Market, C::L1Market, C::L2Market};
const char* const kWords[] = {
    "",
    "0",
    "1",
    "-1",
    "65535",
    "65536",
    "093000",
    "abc",
    "新值",
    "  padded  ",
    "a;b",
    "a\tb=1",
    "x\r\ny=2",
    "\xff\xff",
    "-2147483648",
    "./drv/l2drv.dll",
    "./drv/other.dll",
    "drv\\l2drv.dll",
    "./新驱动.dll",
    "./x.so",
    "ab",
    "2147483648",
};
const char* const kDriverPicks[] = {"bin/drv/l2drv.dll", "bin/drv/other.dll", "bin/x.dll",
                                    "bin/drv/新驱动.dll"};

std::string typedText(Script& script) {
    const unsigned mode = script.byte();
    if (mode < 0x80)
        return kWords[mode % (sizeof kWords / sizeof *kWords)];
    if (mode == 0xFF)
        return std::string(250 + script.byte() % 12, 'L');
    return script.take(mode - 0x80);
}

struct Run {
    MemorySurface surface;
    std::unique_ptr<SettingsForm> form;
    bool netdrv = false;
};

// Switches selector to market as the operator does, answering a question with yes; checks the
// group's fields when the switch was made.
void pickMarket(Run& run, ControlId selector, int market, bool yes, const std::string& when) {
    SettingsForm& form = *run.form;
    // A Shenzhen driver path from the file is read only where the run may read.
    if (selector == ControlId::L2Market && market == 1) {
        const auto& rovex = rovexModel();
        const std::string* dll = rovex ? rovex->find("SZL2", "DLL") : nullptr;
        if (dll && !safeDriverPath(*dll))
            return;
    }
    const size_t questions = run.surface.questions.size();
    run.surface.yesNoAnswers.assign(1, yes);
    run.surface.pick(form, selector, market);
    run.surface.yesNoAnswers.clear();
    const bool asked = run.surface.questions.size() > questions;
    const int32_t remembered = selector == ControlId::Market     ? form.fields.marketIndex
                               : selector == ControlId::L1Market ? form.fields.l1Market
                                                                 : form.fields.l2Market;
    if (market < 0 || remembered != market || (asked && !yes))
        return;
    checkMarket(form.fields, selector, market, when);
}

// The confirm command with its checks; returns whether the pass ran.
bool confirm(Run& run, const std::string& when) {
    SettingsForm& form = *run.form;
    MemorySurface& surface = run.surface;
    // The driver settings file the save would write stays inside the program directory.
    const std::string pending = surface.isModified(ControlId::L2ServerIp)
                                    ? surface.text(ControlId::L2ServerIp)
                                    : form.fields.l2ServerIp;
    if (!safeDriverPath(pending))
        surface.type(ControlId::L2ServerIp, "./drv/l2drv.dll");

    const FileSet before = snapshot();
    g_rovexModelValid = false;
    const size_t shown = surface.messages.size();
    const size_t asked = surface.questions.size();
    surface.yesNoAnswers.assign(4, true);
    form.onOK();
    surface.yesNoAnswers.clear();
    // Nobody else writes the files: the only question is the one about wrong values.
    const std::vector<std::string> questions(surface.questions.begin() + static_cast<long>(asked),
                                             surface.questions.end());

    const std::vector<std::string> messages(surface.messages.begin() + static_cast<long>(shown),
                                            surface.messages.end());
    const FileSet after = snapshot();
    // A failed save names below its first line the files written and those not.
    const bool ran = !messages.empty() && (messages.back() == kSavedMessage ||
                                           messages.back().rfind(kNotSavedMessage, 0) == 0);
    if (!ran) {
        // Only a refused control stops the confirmation (every question is answered Yes).
        check(questions.empty(), when + ": a question before a confirmation that saved nothing");
        check(after == before, when + ": a confirmation that saved nothing changed files");
        return false;
    }
    const std::vector<FieldProblem> problems = checkFields(form.fields);
    if (!questions.empty() || !problems.empty())
        check(questions.size() == 1 && !problems.empty() &&
                  questions[0] == fieldProblemsQuestion(problems),
              when + ": " + std::to_string(questions.size()) + " questions for " +
                  std::to_string(problems.size()) + " wrong values");

    const SettingsFields& f = form.fields;
    if (g_trace)
        std::fprintf(stderr, "confirm: l2Market %d driver path %s, said %s\n", f.l2Market,
                     printable(f.l2ServerIp).c_str(), printable(messages.back()).c_str());
    if (g_trace) {
        for (const auto& [relative, bytes] : after) {
            auto old = fileIn(before, relative);
            if (old != bytes)
                std::fprintf(stderr, "  changed %s:\n--- before\n%s\n--- after\n%s\n",
                             relative.c_str(), old.value_or("<none>").c_str(), bytes.c_str());
        }
    }
    FileSet expectedFiles = before;
    bool expectSaved = true;
    bool outcomeKnown = true;

    Expected rovex;
    const std::string rovexBefore = fileIn(before, kRovex).value_or("");
    rovex.doc.parse(rovexBefore);
    rovexWrites(f, rovex);

    // The Shenzhen driver's settings file, when the pass has one to write.
    std::string driver;
    Expected drv;
    std::string driverBefore;
    if (f.l2Market == 1 && !f.l2ServerIp.empty()) {
        driver = driverFileOf(f.l2ServerIp);
        const auto old = driver.empty() ? std::nullopt : fileIn(before, driver);
        const fs::path parent = fs::path(g_root + "/" + driver).parent_path();
        size_t longest = 0;
        for (const auto& part : fs::path(driver))
            longest = std::max(longest, part.native().size());
        if (driver.empty() || !fs::is_directory(parent)) {
            expectSaved = false;
            driver.clear();
        } else if (longest > 200) {
            outcomeKnown = false; // the system's name limit decides
        }
        if (!driver.empty()) {
            driverBefore = old.value_or("");
            drv.doc.parse(driverBefore);
            driverWrites(f, !old, drv);
        }
    }

    Expected gateway;
    for (const char* key : {"NetworkNumber", "NodeAddress", "Socket"}) {
        const TextField field = std::string(key) == "NetworkNumber" ? &F::networkNumber
                                : std::string(key) == "NodeAddress" ? &F::nodeAddress
                                                                    : &F::gatewaySocket;
        gateway.put("Gateway", key, f.*field);
    }

    const bool warned =
        std::find(messages.begin(), messages.end(), kMktdtWarning) != messages.end();
    const auto netdrv = modelOf(before, kNetdrv);
    const std::string* mktdt = netdrv ? netdrv->find("Path", "mktdt") : nullptr;
    const bool warn = f.enableMktdt && netdrv && (!mktdt || mktdt->empty());
    check(warned == warn, when + (warn ? ": no MKTDT path warning" : ": an MKTDT warning"));

    const bool saved = messages.back() == kSavedMessage;
    if (outcomeKnown)
        check(saved == expectSaved,
              when + ": the form said " + (saved ? "saved" : "not saved") + " " +
                  (driver.empty() ? "" : "(driver file " + printable(driver) + ")"));

    // rovex.ini and l2.ini are always written; the driver settings file when its save worked.
    const auto rovexAfter = fileIn(after, kRovex);
    check(rovexAfter.has_value(), when + ": rovex.ini is gone");
    checkWrittenFile(kRovex, rovexBefore, rovex, *rovexAfter);
    expectedFiles[kRovex] = *rovexAfter;

    const std::string gatewayText = gateway.doc.render();
    check(fileIn(after, kGateway) == gatewayText,
          when + ": l2.ini holds " + printable(fileIn(after, kGateway).value_or("<none>")) +
              ", want " + printable(gatewayText));
    expectedFiles[kGateway] = gatewayText;

    if (!driver.empty()) {
        const auto driverAfter = fileIn(after, driver);
        if (saved || outcomeKnown) {
            check(driverAfter.has_value(),
                  when + ": the driver settings file " + printable(driver) + " was not written");
            checkWrittenFile(driver, driverBefore, drv, *driverAfter);
        }
        if (driverAfter)
            expectedFiles[driver] = *driverAfter;
    }

    // Nothing else changed, and no temporary file is left.
    for (const auto& [relative, bytes] : after)
        check(expectedFiles.count(relative) == 1, when + ": left " + printable(relative));
    for (const auto& [relative, bytes] : expectedFiles)
        check(after.count(relative) == 1 && after.at(relative) == bytes,
              when + ": " + printable(relative) + " changed or vanished");
    return true;
}

void startForm(Run& run) {
    run.form.reset();
    const std::string programFile = g_root + "/bin/ROVEXSet.exe";
    run.surface = MemorySurface();
    run.surface.programFile = programFile;
    run.form = std::make_unique<SettingsForm>(run.surface);
    run.form->onInitDialog();
}

// Empties the run's folders, keeping bin/drv (the driver library's folder always exists); the
// history of the saves goes too.
void resetRoot() {
    for (const auto& [relative, bytes] : snapshot())
        unlink((g_root + "/" + relative).c_str());
    std::error_code ignored;
    fs::remove_all(g_root + "/bin/" + kHistoryDir, ignored);
    rmdir((g_root + "/syscfg/cfg").c_str());
    rmdir((g_root + "/syscfg").c_str());
    mkdir((g_root + "/bin").c_str(), 0755);
    mkdir((g_root + "/bin/drv").c_str(), 0755);
}

// Restores an entry of the history through the form's history window, Yes to every question:
// the history holds whole entries only, and the files then hold exactly that entry's bytes
// before its save (no file where there was none).
void restoreSome(Run& run, unsigned arg, const std::string& when) {
    check(chdir((g_root + "/bin").c_str()) == 0, "cannot enter the program directory");
    const HistoryList list = listHistory();
    check(list.skipped.empty(), when + ": a file of the history is no whole entry");
    if (list.entries.empty())
        return;
    const std::size_t row = arg % list.entries.size();
    const HistoryEntry entry = list.entries[row];
    bool wrote = false;
    run.surface.yesNoAnswers.assign(4, true);
    run.surface.onHistory = [&](HistoryBrowser& browser) {
        wrote = browser.restore(static_cast<int>(row), run.surface);
    };
    run.form->onSysCommand(kHistoryCommandId);
    run.surface.onHistory = nullptr;
    run.surface.yesNoAnswers.clear();
    g_rovexModelValid = false;
    for (const HistoryFile& file : entry.files) {
        std::string relative = "bin/" + file.path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        relative = fs::path(relative).lexically_normal().generic_string();
        const auto bytes = readFile(relative);
        if (file.before == HistoryBefore::Missing)
            check(!bytes, when + ": restored, " + relative + " is there");
        else
            check(bytes == file.beforeBytes,
                  when + ": restored, " + relative + " holds other bytes than the entry's");
    }
    if (g_trace)
        std::fprintf(stderr, "restore of entry %u: %s\n", static_cast<unsigned>(entry.id),
                     wrote ? "written" : "nothing to write");
}

std::vector<std::string> splitInput(const std::string& input) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() < 3) {
        const size_t at = input.find(kSeparator, from);
        if (at == std::string::npos)
            break;
        parts.push_back(input.substr(from, at - from));
        from = at + sizeof kSeparator - 1;
    }
    parts.push_back(input.substr(from));
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/rovex-formfuzz-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    g_root = pattern;
    g_trace = std::getenv("FORM_FUZZ_TRACE") != nullptr;
    g_startDir = fs::current_path().string();
    std::atexit([] {
        std::error_code ignored;
        fs::current_path("/", ignored);
        fs::remove_all(g_root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts = splitInput(input);
    // With fewer than four parts the last one is the script and the files after it are missing.
    Script script(parts.back());
    parts.pop_back();

    resetRoot();
    g_rovexModelValid = false;
    const unsigned layout = script.byte();
    const char* const files[] = {kRovex, kGateway, kDriver};
    if ((layout & 0x40) == 0 || parts.size() > 1) {
        mkdir((g_root + "/syscfg").c_str(), 0755);
        mkdir((g_root + "/syscfg/cfg").c_str(), 0755);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if ((layout >> i & 1) == 0)
            writeBytes(files[i], parts[i]);
    }
    switch (layout >> 3 & 3) {
    case 0:
        break;
    case 1:
        writeBytes(kNetdrv, "[Path]\r\nmktdt=D:\\mktdt\\mktdt00.txt\r\n");
        break;
    case 2:
        writeBytes(kNetdrv, "[Path]\r\nmktdt=\r\n");
        break;
    default:
        writeBytes(kNetdrv, "; 网络驱动\r\n[Other]\r\n");
        break;
    }

    Run run;
    startForm(run);
    checkLoaded(run.form->fields, snapshot(), "loading");

    // Every market of every group once, before anything is typed.
    const std::pair<ControlId, int> sweep[] = {{C::Market, 1},   {C::Market, 2},   {C::Market, 0},
                                               {C::L1Market, 1}, {C::L1Market, 0}, {C::L2Market, 1},
                                               {C::L2Market, 0}};
    for (const auto& [selector, market] : sweep)
        pickMarket(run, selector, market, true,
                   "switching " + std::to_string(idNumber(selector)) + " to " +
                       std::to_string(market));

    // The operator's steps.
    int confirmations = 0;
    for (int step = 0; step < 40 && script.more(); ++step) {
        const unsigned op = script.byte();
        const unsigned arg = script.byte();
        const std::string when = "step " + std::to_string(step);
        if (g_trace)
            std::fprintf(stderr, "step %d: op %u arg %u\n", step, op % 8, arg);
        switch (op % 8) {
        case 0:
        case 1:
            run.surface.type(kEdits[arg % (sizeof kEdits / sizeof *kEdits)], typedText(script));
            break;
        case 2:
            run.surface.click(*run.form,
                              kCheckBoxes[arg % (sizeof kCheckBoxes / sizeof *kCheckBoxes)]);
            break;
        case 3:
            run.surface.pick(*run.form, kModeSelectors[arg % 4], static_cast<int>(arg / 4 % 5) - 1);
            break;
        case 4:
            pickMarket(run, kMarketSelectors[arg % 3], static_cast<int>(arg / 3 % 4) - 1,
                       (arg & 0x80) != 0, when + " (market)");
            break;
        case 5: {
            run.surface.fileAnswer = arg % 5 == 4 ? PickResult::Cancelled : PickResult::Chosen;
            run.surface.filePath = g_root + "/" + kDriverPicks[arg % 4];
            run.surface.click(*run.form, ControlId::SelectDriver);
            break;
        }
        case 6:
            run.surface.folderAnswer = arg % 2 ? PickResult::Chosen : PickResult::Unrepresentable;
            run.surface.folderPath = typedText(script);
            run.surface.click(*run.form, ControlId::BrowseDataPath);
            break;
        default:
            // A few saves in a row; each one costs a full round of file checks. After one, an
            // odd argument restores an entry of the history instead.
            if (confirmations > 0 && (arg & 1) != 0) {
                restoreSome(run, arg >> 1, when + " (restore)");
                break;
            }
            if (++confirmations <= 3)
                confirm(run, when + " (confirm)");
            break;
        }
    }
    const bool saved = confirm(run, "the final confirmation");

    // What was saved is what a new start of the program shows.
    if (saved) {
        startForm(run);
        checkLoaded(run.form->fields, snapshot(), "loading the saved files");
    }
    run.form.reset();
    check(chdir(g_startDir.c_str()) == 0, "cannot return to " + g_startDir);
    return 0;
}
