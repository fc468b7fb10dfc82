// libFuzzer target of the INI document: any bytes load, read, take a few writes, save and reload
// exactly as the text rules say, and a save that fails part-way leaves the file whole.
#include "inimodel.h"
#include "mfilefault.h"
#include "minifile.h"
#include "testfiles.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each input is written to one file and given both to MIniFile and to the model, and a
// disagreement between the two aborts the process. A Chooser seeded from the same bytes picks the
// names, the writes and the save step that fails, so an input repeats its own choices. A run loads
// and reads, writes to both sides, may try a failing save, then closes, reopens and reads again.
// The scratch directory and path are set up in LLVMFuzzerInitialize and shared by the runs, which
// overwrite the same document.
testfiles::ScratchDir* g_scratch = nullptr; // removed at exit
std::string g_dir;
std::string g_path;

[[noreturn]] void fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "inifile_fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

// The detail text is an ordinary argument, built before the call even when ok holds, so its
// expression must be valid on the passing path too.
void check(bool ok, const char* what, const std::string& detail = std::string()) {
    if (!ok)
        fail(what, detail);
}

std::string readFile(const std::string& path) {
    std::optional<std::string> bytes = testfiles::ReadBytesIfAny(path);
    check(bytes.has_value(), "the document's file is gone");
    return *bytes;
}

// Names in the scratch directory: only the document's file may be there after a save.
std::vector<std::string> directoryEntries() {
    return g_scratch->List();
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out + "\"";
}

// Where two texts first differ, with a little context.
std::string firstDifference(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    // i never exceeds the shorter length, so from is a valid start for substr in both texts. With
    // i at 100 the excerpts begin at byte 76, with i at 10 at byte 0.
    const size_t from = i > 24 ? i - 24 : 0;
    return "at byte " + std::to_string(i) + " of " + std::to_string(got.size()) + "/" +
           std::to_string(want.size()) + ": got " + quoted(got.substr(from, 64)) + ", want " +
           quoted(want.substr(from, 64));
}

// Deterministic choices drawn from the input itself, so every input is a plain INI file.
class Chooser {
  public:
    explicit Chooser(const std::string& input) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : input)
            h = (h ^ c) * 1099511628211ull;
        m_state = h;
    }
    // Each call moves the state on, so adding, dropping or reordering a draw changes the later
    // choices made for the same input.
    uint64_t next() {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }

  private:
    uint64_t m_state;
};

const char* const kSectionWords[] = {"",        "SETTING", "setting",       "PATH", "Gateway",
                                     "MARKET0", "SRV",     "Communication", "新节", "a b"};
// In the model a ';' inside a key name and a ']' outside a header are ordinary characters and '#'
// starts no comment, so the last three must survive as keys.
const char* const kKeyWords[] = {"DATA", "Dll", "Enable", "NodeAddress", "MsgLimit",
                                 "k",    "键",  "#k",     "a;b",         "x]y"};

bool removable(unsigned char c, const char* banned) {
    return c == '\0' || std::strchr(banned, c) != nullptr;
}

// Within the documented limits: at most 255 bytes (cut between GBK characters, as the document
// cuts), no leading or trailing blanks, none of banned.
std::string tidy(const std::string& raw, const char* banned) {
    std::string s;
    for (unsigned char c : raw) {
        if (!removable(c, banned))
            s += static_cast<char>(c);
    }
    // The order matters: dropping a banned character can uncover leading blanks, and the cut can
    // leave a blank at the end, so trailing blanks go last. With ']' banned, "] ab " becomes " ab
    // " and then "ab".
    size_t b = 0;
    while (b < s.size() && inimodel::isBlank(static_cast<unsigned char>(s[b])))
        ++b;
    s.erase(0, b);
    return inimodel::stripTrailing(inimodel::first255(s));
}

// The start lies inside the input and substr clips at its end. Lengths run from 1 to 300, so some
// slices exceed 255 bytes and make tidy cut them.
std::string sliceOf(const std::string& input, Chooser& choose) {
    if (input.empty())
        return std::string();
    const size_t at = choose.below(input.size());
    return input.substr(at, 1 + choose.below(300));
}

bool valueWithinLimits(const std::string& v) {
    return tidy(v, ";\t\r\n") == v;
}
bool sectionWithinLimits(const std::string& s) {
    return tidy(s, "]\r\n") == s;
}
// A saved line that begins with '[' or ';' would parse as a header or a comment. With an empty key
// the line would begin with '=', which the parser takes as the first character of a name.
bool keyWithinLimits(const std::string& k) {
    return !k.empty() && tidy(k, "=\r\n") == k && k[0] != '[' && k[0] != ';';
}

struct Name {
    std::string section;
    std::string key;
};

// An existing section and key of the model, a known word, or a name cut from the input.
Name chooseName(const inimodel::Document& model, const std::string& input, Chooser& choose) {
    Name n;
    const auto& sections = model.sections;
    switch (choose.below(3)) {
    case 0: {
        const inimodel::Section& s = sections[choose.below(sections.size())];
        n.section = tidy(s.name, "]\r\n");
        n.key = s.keys.empty() ? std::string("k") : s.keys[choose.below(s.keys.size())].name;
        n.key = tidy(n.key, "=\r\n");
        break;
    }
    case 1:
        n.section = kSectionWords[choose.below(sizeof kSectionWords / sizeof *kSectionWords)];
        n.key = kKeyWords[choose.below(sizeof kKeyWords / sizeof *kKeyWords)];
        break;
    default:
        n.section = tidy(sliceOf(input, choose), "]\r\n");
        n.key = tidy(sliceOf(input, choose), "=\r\n");
        break;
    }
    // Repairs a name that cannot be a key: an empty one becomes k, and ";x" becomes "k;x". A
    // 255-byte name starting with ';' grows to 256 and breaks the length limit, so the second test
    // falls back to plain k.
    if (!keyWithinLimits(n.key))
        n.key = "k" + n.key;
    if (!keyWithinLimits(n.key))
        n.key = "k";
    return n;
}

int32_t strtolRule(const std::string& text) {
    // strtoll stops at the first character that is no digit and saturates by itself, so the clamps
    // hold for a number of any length: 12ab gives 12, abc gives 0 and 99999999999 gives
    // 2147483647.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

const char kAbsent[] = "\x7f<absent>";

// Reads agree with the model: ReadString and ReadInteger of existing and missing names.
void compareReads(MIniFile& doc, const inimodel::Document& model, const std::string& input,
                  Chooser& choose, const char* when) {
    for (int i = 0; i < 4; ++i) {
        const Name n = chooseName(model, input, choose);
        const std::string* want = model.find(n.section, n.key);
        const MString got = doc.ReadString(n.section.c_str(), n.key.c_str(), kAbsent);
        const std::string expect = want ? *want : std::string(kAbsent);
        check(expect == got.c_str(), when,
              "ReadString " + quoted(n.section) + "/" + quoted(n.key) + " gave " +
                  quoted(got.c_str()) + ", want " + quoted(expect));
        const int32_t number = doc.ReadInteger(n.section.c_str(), n.key.c_str(), -7);
        // The default is due only when the key is absent: a stored value without digits must read
        // as 0, not -7.
        const int32_t wantNumber = want ? strtolRule(*want) : -7;
        check(number == wantNumber, when,
              "ReadInteger " + quoted(n.section) + "/" + quoted(n.key) + " gave " +
                  std::to_string(number) + ", want " + std::to_string(wantNumber));
    }
}

// Fault of one backend step during a save: which call (counted from the save's start) fails.
int g_faultAt = -1;
int g_calls = 0;
bool g_directoryFlushFailed = false;
// Counting goes on after the fault, so just one call fails: with g_faultAt at 2 the third call
// gets ENOSPC and the later ones go through.
int faultHook(MFileOp op, const char*) {
    if (g_calls++ != g_faultAt)
        return 0;
    g_directoryFlushFailed = op == MFileOp::FlushDirectory;
    return ENOSPC;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_scratch = new testfiles::ScratchDir("rovex-fuzz", testfiles::Place::Memory);
    g_dir = g_scratch->Path().string();
    g_path = g_dir + "/doc.ini";
    std::atexit([] { delete g_scratch; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    testfiles::WriteBytes(g_path, input);
    inimodel::Document model;
    model.parse(input);
    Chooser choose(input);

    MIniFile doc;
    check(doc.Open(g_path.c_str()) == 1, "Open failed");
    compareReads(doc, model, input, choose, "after loading");

    struct Written {
        Name name;
        std::string value;
    };
    std::vector<Written> written;
    const size_t writes = 1 + choose.below(4);
    for (size_t i = 0; i < writes; ++i) {
        // Braces evaluate left to right, so the draws for the name come before those for the
        // value. The model already holds the earlier writes, so a later one can hit a key that
        // they created.
        Written w{chooseName(model, input, choose), tidy(sliceOf(input, choose), ";\t\r\n")};
        if (choose.below(4) == 0)
            w.value = std::to_string(static_cast<int32_t>(choose.next()));
        check(doc.WriteString(w.name.section.c_str(), w.name.key.c_str(), w.value.c_str()) == 1,
              "WriteString failed");
        model.write(w.name.section, w.name.key, w.value);
        written.push_back(w);
    }

    // Now and then a save fails at one backend step: the file holds the old or the new text.
    const bool faulty = choose.below(4) == 0;
    if (faulty) {
        g_calls = 0;
        g_directoryFlushFailed = false;
        // If the save makes fewer calls than this number, the hook never fires and the save runs
        // undisturbed.
        g_faultAt = static_cast<int>(choose.below(16));
        MFileSetFaultHook(faultHook);
        const MRESULT saved = doc.Save();
        MFileSetFaultHook(nullptr);
        const std::string now = readFile(g_path);
        if (saved == 1)
            check(now == model.render(), "a save reported as done left other text",
                  firstDifference(now, model.render()));
        // Once renamed, the new file cannot be taken back: a failed directory flush after it
        // is reported with the new text in place.
        const std::string& kept = g_directoryFlushFailed ? model.render() : input;
        if (saved != 1)
            check(now == kept, "a failed save changed the file", firstDifference(now, kept));
        check(directoryEntries().size() == 1, "a failed save left a temporary file");
    }

    // The hook is off by now. After a failed save the document must still hold its writes, because
    // this second attempt has to put them on disk.
    check(doc.Close() == 1, "Close did not save");
    const std::string out = readFile(g_path);
    check(directoryEntries().size() == 1, "the save left a temporary file");
    check(out == model.render(), "the saved text differs from the text rules",
          firstDifference(out, model.render()));

    MIniFile again;
    check(again.Open(g_path.c_str()) == 1, "reopening the saved file failed");
    for (const Written& w : written) {
        if (!sectionWithinLimits(w.name.section) || !keyWithinLimits(w.name.key) ||
            !valueWithinLimits(w.value))
            continue;
        // The model's final value is expected, not w.value, since a later write may have replaced
        // it: after A/k = 1 and a/K = 2 both entries must read 2.
        const std::string* last = model.find(w.name.section, w.name.key);
        const MString got = again.ReadString(w.name.section.c_str(), w.name.key.c_str(), kAbsent);
        check(last != nullptr && *last == got.c_str(), "a written value did not read back",
              quoted(w.name.section) + "/" + quoted(w.name.key) + " = " + quoted(got.c_str()) +
                  ", want " + quoted(last ? *last : std::string(kAbsent)));
    }
    // Parsed afresh from the saved bytes, so the reopened document is judged by what the file
    // holds and not by the state the writes left in model.
    inimodel::Document reloaded;
    reloaded.parse(out);
    compareReads(again, reloaded, input, choose, "after reopening");
    return 0;
}
