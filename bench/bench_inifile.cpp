// Benchmarks of MIniFile against inih and SimpleIni on the same generated INI text.
//
// Names are Operation/Library/Size so that summary.py can line them up:
//   Parse         load a file into memory (inih's raw parser only counts the pairs); also the
//                 bare file calls of a load, the floor for small files
//   ReadAll       read every key once from a loaded document
//   LoadEditSave  load, change 1 % of the values, write the file back; also the bare file
//                 calls of MIniFile's load and crash-safe save
//   PeakMemory    peak resident growth while loading, measured in a fresh child process
#include "inigen.h"
#include "mfile.h"
#include "minifile.h"

#include <INIReader.h>
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Times loading, reading and saving the same generated INI text through several libraries, and
// measures how much memory a load takes. Benchmarks receive an index into kSizes and get that
// size's fixture, which is generated and written to the workspace on first use and then shared.
// Results are compared with the generated entries where values or counts are available, and a
// failure is reported through SkipWithError. For memory the program starts itself again with
// --peak-child, and that child prints its sizes into a pipe the parent reads.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The label ends up in file and benchmark names, while bytes is the size asked of GenerateIni; the
// counters report the size of the text actually produced.
struct SizeSpec {
    const char* label;
    size_t bytes;
};
// Benchmarks and fixtures refer to a size by its position here. The order matters: RegisterAll
// leaves out position 0 for the memory runs, so the smallest size has to stay first.
constexpr std::array<SizeSpec, 3> kSizes = {{
    {"10KB", 10u * 1024u},
    {"1MB", 1024u * 1024u},
    {"10MB", 10u * 1024u * 1024u},
}};
// Fixed, so that separate runs ask the generator for the same text and their figures can be
// compared.
constexpr uint64_t kSeed = 20240601;

// Temporary directory holding the generated files; removed when the program ends.
class Workspace {
  public:
    // ROVEX_BENCH_DIR wins over TMPDIR, and /tmp is the last resort. A variable that is set but
    // empty counts as unset; otherwise the directory would be created directly under the root.
    Workspace() {
        const char* base = std::getenv("ROVEX_BENCH_DIR");
        if (base == nullptr || *base == '\0') {
            base = std::getenv("TMPDIR");
        }
        if (base == nullptr || *base == '\0') {
            base = "/tmp";
        }
        std::string pattern = std::string(base) + "/rovex-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real name only after the call.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_Dir = pattern;
    }
    ~Workspace() {
        // The error_code overload keeps remove_all from throwing file system errors out of a
        // destructor, which would terminate the program.
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }
    // A copy would delete the directory a second time, and possibly while the other object's files
    // were still in use.
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    std::string File(const std::string& name) const { return m_Dir + "/" + name; }

  private:
    std::string m_Dir;
};

// Created on first use rather than at program start, so the --peak-child process, which never asks
// for it, makes no directory. As a function static it is destroyed on normal exit and also when
// GetFixture calls std::exit.
Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so the file is closed even after a short write. Its
    // result counts too, because buffered bytes may reach the file only at that point and fail
    // there.
    return std::fclose(file) == 0 && ok;
}

// One size's text, its file, its pairs as std::string (INIReader's key type) and the 1 % of
// keys that the edit benchmarks change, with their new values.
struct Fixture {
    IniCorpus corpus;
    std::string path;
    size_t valueBytes = 0; // sum of the lengths of every value, to check reads
    // Positions in corpus.entries, parallel to newValues: the entry at edited[i] is given
    // newValues[i].
    std::vector<size_t> edited;
    std::vector<std::string> newValues;
};

// Builds the fixture once per size and keeps it until the program ends, so the returned reference
// stays valid. Callers fetch it before their timed loop, which keeps generating and writing the
// text out of the figures.
const Fixture& GetFixture(size_t sizeIndex) {
    static std::array<std::unique_ptr<Fixture>, kSizes.size()> fixtures;
    std::unique_ptr<Fixture>& slot = fixtures[sizeIndex];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Fixture>();
    Fixture& f = *slot;
    f.corpus = GenerateIni(kSizes[sizeIndex].bytes, kSeed);
    f.path = TheWorkspace().File(std::string("corpus_") + kSizes[sizeIndex].label + ".ini");
    if (!WriteWhole(f.path, f.corpus.text)) {
        std::fprintf(stderr, "cannot write %s\n", f.path.c_str());
        std::exit(1);
    }
    for (size_t i = 0; i < f.corpus.entries.size(); ++i) {
        f.valueBytes += f.corpus.entries[i].value.size();
        // Picks entries 50, 150, 250 and so on, so 1,000 entries give 10 edits. A corpus of 50
        // entries or fewer has no index 50, and entry 0 is taken instead so that there is still
        // something to edit.
        if (i % 100 == 50 || (i == 0 && f.corpus.entries.size() <= 50)) {
            f.edited.push_back(i);
            // Same GBK flavour as the text; never equal to the old value.
            f.newValues.push_back("修改后" + std::to_string(i));
        }
    }
    return f;
}

// Call after the timed loop, when the iteration count is final. The byte rate is based on the size
// of the whole text, also for ReadAll, where only values are fetched, so rates of different
// operations do not mean the same thing.
void SetCommonCounters(benchmark::State& state, const Fixture& f) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.corpus.text.size()));
    state.counters["keys"] = static_cast<double>(f.corpus.entries.size());
    state.counters["file_bytes"] = static_cast<double>(f.corpus.text.size());
}

// ---- Parse ----------------------------------------------------------------------------------

// inih's raw parser does no storing at all: the handler only counts.
int CountPair(void* user, const char* /*section*/, const char* /*name*/, const char* /*value*/) {
    ++*static_cast<size_t*>(user);
    // inih takes a nonzero return as success; returning 0 would make the parse report an error at
    // this pair.
    return 1;
}

// Callers reset their counter at the start of each iteration, so seen is the count of the last
// parse alone and can be compared directly with the number of entries.
void CheckKeyCount(benchmark::State& state, const Fixture& f, size_t seen) {
    if (seen != f.corpus.entries.size()) {
        state.SkipWithError("parser saw a different number of keys than were generated");
    }
}

// The object is created and destroyed inside the loop, so the time includes building the document
// and releasing it again.
void ParseMIniFile(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    for (auto _ : state) {
        MIniFile ini;
        if (ini.Open(f.path.c_str()) < 0) {
            state.SkipWithError("MIniFile::Open failed");
            // SkipWithError only marks the run as failed; a range-for loop over the state has to
            // be left explicitly.
            break;
        }
        benchmark::DoNotOptimize(&ini);
    }
    SetCommonCounters(state, f);
}

// The file calls that MIniFile::Open makes (open, measure, read, close) without the parse: the
// part of a load that no parser can save, which dominates small files.
void ParseFileCallsOnly(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    // Allocated once before the loop, so that the figure holds file calls and no allocation of the
    // buffer.
    std::vector<char> buffer(f.corpus.text.size());
    for (auto _ : state) {
        MFile file;
        // size changes its meaning along the way: first the result of Open, then the end position,
        // which is the file's length, and finally the number of bytes read.
        MRESULT size = file.Open(f.path.c_str(), MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE);
        if (size >= 0)
            size = file.Seek(0, MFILE_END);
        if (size >= 0 && file.Seek(0, MFILE_BEGIN) >= 0)
            size = file.Read(buffer.data(), size);
        file.Close();
        // Catches a short read and a negative error code alike, since the buffer's size is never
        // negative.
        if (size != static_cast<MRESULT>(buffer.size())) {
            state.SkipWithError("MFile could not read the file");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    SetCommonCounters(state, f);
}

void ParseInihFile(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    size_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        // ini_parse returns 0 on success, the line number of the first error, or a negative value
        // when the file cannot be opened, so any nonzero result is a failure.
        if (ini_parse(f.path.c_str(), CountPair, &seen) != 0) {
            state.SkipWithError("ini_parse failed");
            break;
        }
        benchmark::DoNotOptimize(seen);
    }
    CheckKeyCount(state, f, seen);
    SetCommonCounters(state, f);
}

// Parses the text already held in memory, so the gap between this and ParseInihFile is roughly
// what reading through the file costs inih.
void ParseInihString(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    size_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        if (ini_parse_string(f.corpus.text.c_str(), CountPair, &seen) != 0) {
            state.SkipWithError("ini_parse_string failed");
            break;
        }
        benchmark::DoNotOptimize(seen);
    }
    CheckKeyCount(state, f, seen);
    SetCommonCounters(state, f);
}

// INIReader loads in its constructor and keeps the pairs, so unlike the two raw inih runs this one
// also pays for storing them. ParseError is the only way to learn whether the load worked.
void ParseINIReader(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    for (auto _ : state) {
        INIReader reader(f.path);
        if (reader.ParseError() != 0) {
            state.SkipWithError("INIReader failed");
            break;
        }
        benchmark::DoNotOptimize(&reader);
    }
    SetCommonCounters(state, f);
}

void ParseSimpleIni(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    for (auto _ : state) {
        CSimpleIniA ini;
        // SimpleIni's error codes are negative, while its success codes are zero or positive,
        // hence the test for less than zero and not for nonzero.
        if (ini.LoadFile(f.path.c_str()) < 0) {
            state.SkipWithError("CSimpleIniA::LoadFile failed");
            break;
        }
        benchmark::DoNotOptimize(&ini);
    }
    SetCommonCounters(state, f);
}

// ---- ReadAll --------------------------------------------------------------------------------
// Each reader first checks every value once, untimed, so that a fast wrong answer cannot pass.

void ReadAllMIniFile(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    MIniFile ini;
    if (ini.Open(f.path.c_str()) < 0) {
        state.SkipWithError("MIniFile::Open failed");
        return;
    }
    for (const IniCorpus::Entry& e : f.corpus.entries) {
        // A missing key comes back as the \x01 default. With an empty default, a lost key whose
        // value is empty would pass as correct.
        if (e.value != ini.ReadString(e.section.c_str(), e.key.c_str(), "\x01").c_str()) {
            state.SkipWithError("MIniFile read a wrong value");
            return;
        }
    }
    for (auto _ : state) {
        // Adding up the lengths makes the loop depend on each value returned, and DoNotOptimize
        // keeps the sum, so the lookups cannot be dropped by the compiler.
        size_t bytes = 0;
        for (const IniCorpus::Entry& e : f.corpus.entries) {
            bytes += static_cast<size_t>(
                ini.ReadString(e.section.c_str(), e.key.c_str(), "").GetLength());
        }
        benchmark::DoNotOptimize(bytes);
    }
    // One item is one key lookup, so the reported item rate is keys per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.corpus.entries.size()));
    SetCommonCounters(state, f);
}

void ReadAllINIReader(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    INIReader reader(f.path);
    if (reader.ParseError() != 0) {
        state.SkipWithError("INIReader failed");
        return;
    }
    // Get takes std::string arguments. This default and the empty one below are built once, so the
    // timed loop does not construct a string from a literal at each call.
    const std::string missing = "\x01";
    for (const IniCorpus::Entry& e : f.corpus.entries) {
        if (e.value != reader.Get(e.section, e.key, missing)) {
            state.SkipWithError("INIReader read a wrong value");
            return;
        }
    }
    const std::string empty;
    for (auto _ : state) {
        size_t bytes = 0;
        for (const IniCorpus::Entry& e : f.corpus.entries) {
            // Get returns a std::string by value, so the cost of producing that string is part of
            // the time measured here.
            bytes += reader.Get(e.section, e.key, empty).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.corpus.entries.size()));
    SetCommonCounters(state, f);
}

void ReadAllSimpleIni(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    CSimpleIniA ini;
    if (ini.LoadFile(f.path.c_str()) < 0) {
        state.SkipWithError("CSimpleIniA::LoadFile failed");
        return;
    }
    for (const IniCorpus::Entry& e : f.corpus.entries) {
        // A null default tells a missing key from an empty value, and must be tested before the
        // comparison, because comparing a std::string with a null pointer is undefined.
        const char* value = ini.GetValue(e.section.c_str(), e.key.c_str(), nullptr);
        if (value == nullptr || e.value != value) {
            state.SkipWithError("SimpleIni read a wrong value");
            return;
        }
    }
    for (auto _ : state) {
        size_t bytes = 0;
        for (const IniCorpus::Entry& e : f.corpus.entries) {
            // SimpleIni hands back only a pointer, so finding the length is part of the timed
            // work. The default is an empty string here because strlen must not get null.
            bytes += std::strlen(ini.GetValue(e.section.c_str(), e.key.c_str(), ""));
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.corpus.entries.size()));
    SetCommonCounters(state, f);
}

// ---- LoadEditSave ---------------------------------------------------------------------------
// Every iteration starts from the generated file (restored untimed) and ends with the file
// written; the result is read back once afterwards.

void LoadEditSaveMIniFile(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    // Each library edits a file of its own, so the shared corpus file that the Parse and ReadAll
    // benchmarks load is never changed.
    const std::string path =
        TheWorkspace().File(std::string("edit_minifile_") + kSizes[sizeIndex].label + ".ini");
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, the second iteration would start from a file that already holds the new
        // values, and its edits would change nothing.
        if (!WriteWhole(path, f.corpus.text)) {
            state.SkipWithError("cannot restore the file");
            break;
        }
        state.ResumeTiming();
        MIniFile ini;
        if (ini.Open(path.c_str()) < 0) {
            state.SkipWithError("MIniFile::Open failed");
            break;
        }
        for (size_t i = 0; i < f.edited.size(); ++i) {
            const IniCorpus::Entry& e = f.corpus.entries[f.edited[i]];
            ini.WriteString(e.section.c_str(), e.key.c_str(), f.newValues[i].c_str());
        }
        // Close is called explicitly because its result tells whether the edits were written; a
        // destructor could not report that.
        if (ini.Close() < 0) {
            state.SkipWithError("MIniFile::Close failed");
            break;
        }
    }
    // Opens the file with a new object, so the values come from what was saved and not from the
    // memory of the object that made the edits. Only the last iteration's file is examined.
    MIniFile check;
    if (check.Open(path.c_str()) < 0) {
        state.SkipWithError("cannot reopen the saved file");
        return;
    }
    for (size_t i = 0; i < f.edited.size(); ++i) {
        const IniCorpus::Entry& e = f.corpus.entries[f.edited[i]];
        if (f.newValues[i] != check.ReadString(e.section.c_str(), e.key.c_str(), "").c_str()) {
            state.SkipWithError("saved file lacks an edit");
            return;
        }
    }
    state.counters["edits"] = static_cast<double>(f.edited.size());
    SetCommonCounters(state, f);
}

// The file calls of MIniFile's load and crash-safe save (read the file; write a temporary file
// beside it, flush it to the disk, carry the permission bits over, rename it over the file)
// with the loaded bytes written back unchanged: the floor under its load + edit + save.
void LoadEditSaveFileCallsOnly(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    const std::string path =
        TheWorkspace().File(std::string("edit_filecalls_") + kSizes[sizeIndex].label + ".ini");
    // Same directory as the target, so the final rename stays within one file system.
    const std::string temporary = path + ".tmp";
    std::vector<char> buffer(f.corpus.text.size());
    for (auto _ : state) {
        state.PauseTiming();
        if (!WriteWhole(path, f.corpus.text)) {
            state.SkipWithError("cannot restore the file");
            break;
        }
        state.ResumeTiming();
        MFile file;
        MRESULT size = file.Open(path.c_str(), MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE);
        if (size >= 0)
            size = file.Seek(0, MFILE_END);
        if (size >= 0 && file.Seek(0, MFILE_BEGIN) >= 0)
            size = file.Read(buffer.data(), size);
        file.Close();
        // From here on result carries the outcome from step to step. Each step runs only while it
        // is positive, so after a failed create, write, flush or permission copy the temporary
        // file does not replace the original.
        MRESULT result = size == static_cast<MRESULT>(buffer.size()) ? 1 : -1;
        if (result > 0)
            result = file.Create(temporary.c_str());
        if (result > 0)
            result = file.Write(buffer.data(), size);
        // The flush has to come before the rename: otherwise a crash could leave the final name
        // pointing at data that never reached the disk.
        if (result > 0)
            result = file.Flush();
        if (result > 0)
            result = file.CopyPermissionsFrom(path.c_str());
        // Closed before the rename, and also when a step above failed, so the object never carries
        // an open file into Replace.
        file.Close();
        if (result > 0)
            result = MFile::Replace(temporary.c_str(), path.c_str());
        if (result < 0) {
            state.SkipWithError("file calls failed");
            break;
        }
    }
    SetCommonCounters(state, f);
}

void LoadEditSaveSimpleIni(benchmark::State& state, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    const std::string path =
        TheWorkspace().File(std::string("edit_simpleini_") + kSizes[sizeIndex].label + ".ini");
    for (auto _ : state) {
        state.PauseTiming();
        if (!WriteWhole(path, f.corpus.text)) {
            state.SkipWithError("cannot restore the file");
            break;
        }
        state.ResumeTiming();
        CSimpleIniA ini;
        if (ini.LoadFile(path.c_str()) < 0) {
            state.SkipWithError("CSimpleIniA::LoadFile failed");
            break;
        }
        for (size_t i = 0; i < f.edited.size(); ++i) {
            const IniCorpus::Entry& e = f.corpus.entries[f.edited[i]];
            ini.SetValue(e.section.c_str(), e.key.c_str(), f.newValues[i].c_str());
        }
        // SaveFile writes directly to the given path, with no temporary file and no flush to the
        // disk, so this figure covers less work than the MIniFile one.
        if (ini.SaveFile(path.c_str()) < 0) {
            state.SkipWithError("CSimpleIniA::SaveFile failed");
            break;
        }
    }
    CSimpleIniA check;
    if (check.LoadFile(path.c_str()) < 0) {
        state.SkipWithError("cannot reopen the saved file");
        return;
    }
    for (size_t i = 0; i < f.edited.size(); ++i) {
        const IniCorpus::Entry& e = f.corpus.entries[f.edited[i]];
        // The new values are never empty, so the empty default makes a missing key fail the
        // comparison below.
        const char* value = check.GetValue(e.section.c_str(), e.key.c_str(), "");
        if (f.newValues[i] != value) {
            state.SkipWithError("saved file lacks an edit");
            return;
        }
    }
    state.counters["edits"] = static_cast<double>(f.edited.size());
    SetCommonCounters(state, f);
}

// ---- PeakMemory -----------------------------------------------------------------------------
// A fresh child process loads the file, so that no heap left over from other benchmarks hides
// the growth. It reports its resident size before loading and its peak after.

long StatusKiB(const char* field) {
    // Returns the value of one line of the process status in KiB, or -1 when the file cannot be
    // opened or has no such field.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon test demands the whole field name, so a name that merely begins with it does
        // not match. From "VmRSS:    2048 kB", strtol skips the blanks, stops at the unit and
        // gives 2048.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Runs in the child process. Prints the resident size before the load and the peak after it, both
// in KiB, and returns nonzero when the load or a reading fails, or when the library name is not
// one of the three below.
int PeakChild(const std::string& library, const std::string& path) {
    // Start the peak from the current size (Linux >= 4.0); the start-up peak would hide
    // the growth of small loads otherwise.
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    // Taken after the peak is reset and before any library object exists, so it is the baseline
    // for the load alone.
    const long before = StatusKiB("VmRSS");
    bool ok = false;
    long peak = -1;
    if (library == "MIniFile") {
        MIniFile ini;
        ok = ini.Open(path.c_str()) >= 0;
        // Read while ini is still alive, so nothing its destructor does can raise the mark.
        peak = StatusKiB("VmHWM");
    } else if (library == "SimpleIni") {
        CSimpleIniA ini;
        ok = ini.LoadFile(path.c_str()) >= 0;
        peak = StatusKiB("VmHWM");
    } else if (library == "INIReader") {
        INIReader reader(path);
        ok = reader.ParseError() == 0;
        peak = StatusKiB("VmHWM");
    }
    if (!ok || before < 0 || peak < 0) {
        return 1;
    }
    // ChildPeakGrowth scans exactly these two numbers from the child's standard output, so the
    // child must print nothing else before them.
    std::printf("%ld %ld\n", before, peak);
    return 0;
}

std::string SelfPath() {
    std::vector<char> buffer(4096);
    // readlink does not terminate what it writes, so the string below is built from the returned
    // length.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return std::string();
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// Runs the child; the growth of its peak over its start in bytes, or -1.
long long ChildPeakGrowth(const std::string& library, const std::string& path) {
    // Passes the child's standard output through a pipe, waits for the child to end and then
    // parses its two numbers.
    const std::string self = SelfPath();
    int fds[2];
    if (self.empty() || pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, which is where PeakChild prints.
    // The read end is of no use there and is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // posix_spawn wants pointers to non-const char, so the arguments are copied into strings that
    // outlive the call.
    std::string flag = "--peak-child";
    std::string lib = library;
    std::string file = path;
    char* argv[] = {const_cast<char*>(self.c_str()), flag.data(), lib.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end before reading; while it stayed open, read would
    // wait for more data instead of reporting the end after the child exits.
    close(fds[1]);
    char text[128] = {};
    size_t used = 0;
    ssize_t got = 0;
    // A pipe may deliver the text in pieces, so reading goes on until end of file. The last byte
    // of the zeroed buffer is never filled, which keeps the text terminated for sscanf.
    while (spawned == 0 && used < sizeof text - 1 &&
           (got = read(fds[0], text + used, sizeof text - 1 - used)) > 0) {
        used += static_cast<size_t>(got);
    }
    close(fds[0]);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // Collects the child so that it does not remain as a zombie, and supplies the exit status that
    // tells a failed load from a valid measurement.
    waitpid(pid, &status, 0);
    long before = 0;
    long peak = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%ld %ld", &before, &peak) != 2) {
        return -1;
    }
    // The child reports KiB: "2048 10240" gives (10240 - 2048) * 1024 = 8388608 bytes.
    return (static_cast<long long>(peak) - before) * 1024;
}

// The result is in the counters; the time shown is that of starting, running and reading a whole
// child process. If growth is 8 MiB for a text of 1 MiB, peak_per_file_byte is 8.
void PeakMemory(benchmark::State& state, const char* library, size_t sizeIndex) {
    const Fixture& f = GetFixture(sizeIndex);
    long long growth = -1;
    for (auto _ : state) {
        growth = ChildPeakGrowth(library, f.path);
    }
    if (growth < 0) {
        state.SkipWithError("peak measurement failed");
        return;
    }
    state.counters["peak_bytes"] = static_cast<double>(growth);
    state.counters["peak_per_file_byte"] =
        static_cast<double>(growth) / static_cast<double>(f.corpus.text.size());
    SetCommonCounters(state, f);
}

// Fastest of the repetitions: on a shared machine the others mostly measure the neighbours.
double Fastest(const std::vector<double>& values) {
    // min_element returns the end iterator for an empty vector, which must not be dereferenced.
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void RegisterAll() {
    using Fn = void (*)(benchmark::State&, size_t);
    struct Row {
        const char* name;
        Fn fn;
    };
    // Each name gives operation and library, and the loop below appends the size label, as in
    // Parse/MIniFile/10KB. A new benchmark with the same signature needs only a row here.
    const Row rows[] = {
        {"Parse/MIniFile", ParseMIniFile},
        {"Parse/file_calls_only", ParseFileCallsOnly},
        {"Parse/inih_ini_parse", ParseInihFile},
        {"Parse/inih_ini_parse_string", ParseInihString},
        {"Parse/INIReader", ParseINIReader},
        {"Parse/SimpleIni", ParseSimpleIni},
        {"ReadAll/MIniFile", ReadAllMIniFile},
        {"ReadAll/INIReader", ReadAllINIReader},
        {"ReadAll/SimpleIni", ReadAllSimpleIni},
        {"LoadEditSave/MIniFile", LoadEditSaveMIniFile},
        {"LoadEditSave/file_calls_only", LoadEditSaveFileCallsOnly},
        {"LoadEditSave/SimpleIni", LoadEditSaveSimpleIni},
    };
    // Sizes form the outer loop, so the results for one size appear together, with the libraries
    // next to each other.
    for (size_t s = 0; s < kSizes.size(); ++s) {
        for (const Row& row : rows) {
            // The trailing s is handed to the function as its sizeIndex. Real time is used because
            // CPU time would leave out waiting for the disk.
            benchmark::RegisterBenchmark((std::string(row.name) + "/" + kSizes[s].label).c_str(),
                                         row.fn, s)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->ComputeStatistics("min", Fastest);
        }
    }
    // The 10 KB load vanishes in the page granularity and the allocator's start-up; skip it.
    for (const char* library : {"MIniFile", "INIReader", "SimpleIni"}) {
        for (size_t s = 1; s < kSizes.size(); ++s) {
            // One iteration is enough, since PeakMemory keeps only the last growth and each child
            // starts afresh. The fixed repetition count also holds when the command line asks for
            // more.
            benchmark::RegisterBenchmark(
                (std::string("PeakMemory/") + library + "/" + kSizes[s].label).c_str(), PeakMemory,
                library, s)
                ->Iterations(1)
                ->Repetitions(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Tested before anything is registered, so the child neither runs benchmarks nor fills its
    // heap with their registrations before taking its baseline.
    if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0) {
        return PeakChild(argv[2], argv[3]);
    }
    RegisterAll();
    // Initialize removes the flags it knows from argv; whatever remains is reported as
    // unrecognized and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
