// rovexctl as a fleet tool runs it: one edit with rovexctl set against crudini --set on the
// same file, show --json and diff against a reference document over 1,000 transcoder
// directories in one process against reading the same files with cat (the floor), and apply
// reading a large document. Each iteration is one whole process run.
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFleet = 1000;

struct Scene {
    fs::path root;
    fs::path ctlCopy;     // ASCII-only sample for rovexctl set
    fs::path crudiniCopy; // the same bytes for crudini --set
    fs::path floorCopy;   // the same bytes for the floor of a durable edit
    std::vector<std::string> fleetDirs;
    std::vector<std::string> fleetFiles; // what show reads in each directory
    fs::path reference;                  // show --json of the sample, for diff

    Scene() {
        // On tmpfs (as the other benchmarks), so the figures are the tools' own, not the
        // disk's: rovexctl's save flushes each file it writes, crudini's does not.
        const fs::path parent = benchParent();
        root = parent / ("rovexctl-bench-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "fleet");
        const fs::path sample = ROVEX_EXAMPLES_DIR "/transcoder";
        // crudini decodes the file in the locale's encoding and stops on GBK bytes under UTF-8:
        // both tools get a copy without them.
        for (const char* name : {"ctl", "crudini", "floor"}) {
            fs::copy(sample, root / name, fs::copy_options::recursive);
            const fs::path ini = root / name / "bin" / "rovex.ini";
            std::ifstream in(ini, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            std::string ascii;
            for (char c : bytes) {
                if (static_cast<unsigned char>(c) < 0x80)
                    ascii += c;
            }
            std::ofstream(ini, std::ios::binary | std::ios::trunc) << ascii;
        }
        ctlCopy = root / "ctl" / "bin";
        crudiniCopy = root / "crudini" / "bin" / "rovex.ini";
        floorCopy = root / "floor" / "bin";
        for (int i = 0; i < kFleet; ++i) {
            const fs::path dir = root / "fleet" / ("t" + std::to_string(i));
            fs::copy(sample, dir, fs::copy_options::recursive);
            fleetDirs.push_back((dir / "bin").string());
            for (const char* file : {"bin/rovex.ini", "syscfg/cfg/l2.ini", "bin/drv/l2drv.ini"})
                fleetFiles.push_back((dir / file).string());
            // One in ten drifted: another service port.
            if (i % 10 == 0)
                runProgram({ROVEXCTL_PATH, "--dir", fleetDirs.back(), "set", "service.port=7710"});
        }
        reference = root / "reference.json";
        runProgram({ROVEXCTL_PATH, "--dir", (sample / "bin").string(), "show", "--json"},
                   reference.string());
    }
    ~Scene() { fs::remove_all(root); }
};

Scene& scene() {
    static Scene s;
    return s;
}

// Whole processes, wall time. Besides the mean and the median of the repetitions, their
// minimum: on a shared machine other load only ever adds to a process's time.
void wholeProcess(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    withMinimum(b);
}

// Each edit changes a byte: the port goes back and forth.
void BM_RovexctlSet(benchmark::State& state) {
    Scene& s = scene();
    int i = 0;
    for (auto _ : state) {
        const std::string port = (i++ % 2) ? "7709" : "7710";
        if (runProgram(
                {ROVEXCTL_PATH, "--dir", s.ctlCopy.string(), "set", "service.port=" + port}) != 0)
            state.SkipWithError("rovexctl set failed");
    }
}
BENCHMARK(BM_RovexctlSet)->Apply(wholeProcess);

// The same command when the file already holds the value: everything but the write (the
// crash-safe save flushes the new file to the disk before it replaces the old one).
// The floor of the same edit: one value replaced in rovex.ini by a small static C program, written
// durably (a private temporary file, flushed, renamed, the folder flushed).
void BM_DurableEditFloor(benchmark::State& state) {
    Scene& s = scene();
    int i = 0;
    for (auto _ : state) {
        const std::string port = (i++ % 2) ? "7717" : "7716";
        if (runProgram({DURABLE_EDIT_PATH, (s.floorCopy / "rovex.ini").string(), "SERVICE", "PORT",
                        port}) != 0)
            state.SkipWithError("durable_edit failed");
    }
}
BENCHMARK(BM_DurableEditFloor)->Apply(wholeProcess);

void BM_RovexctlSetUnchanged(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        if (runProgram({ROVEXCTL_PATH, "--dir", s.ctlCopy.string(), "set", "data.hkDelay=15"}) != 0)
            state.SkipWithError("rovexctl set failed");
    }
}
BENCHMARK(BM_RovexctlSetUnchanged)->Apply(wholeProcess);

void BM_CrudiniSet(benchmark::State& state) {
    Scene& s = scene();
    int i = 0;
    for (auto _ : state) {
        const std::string port = (i++ % 2) ? "7709" : "7710";
        if (runProgram({"crudini", "--set", s.crudiniCopy.string(), "SERVICE", "PORT", port}) != 0)
            state.SkipWithError("crudini --set failed");
    }
}
BENCHMARK(BM_CrudiniSet)->Apply(wholeProcess);

void BM_RovexctlShowJson1000(benchmark::State& state) {
    Scene& s = scene();
    std::vector<std::string> args = {ROVEXCTL_PATH};
    for (const std::string& dir : s.fleetDirs) {
        args.push_back("--dir");
        args.push_back(dir);
    }
    args.push_back("show");
    args.push_back("--json");
    for (auto _ : state) {
        if (runProgram(args) != 0)
            state.SkipWithError("rovexctl show failed");
    }
}
BENCHMARK(BM_RovexctlShowJson1000)->Apply(wholeProcess);

// Every setting of every directory against the whole document of the sample; 100 of them
// differ (exit 4).
void BM_RovexctlDiff1000(benchmark::State& state) {
    Scene& s = scene();
    std::vector<std::string> args = {ROVEXCTL_PATH};
    for (const std::string& dir : s.fleetDirs) {
        args.push_back("--dir");
        args.push_back(dir);
    }
    args.insert(args.end(), {"--json", "diff", "--against", s.reference.string()});
    for (auto _ : state) {
        if (runProgram(args) != 4)
            state.SkipWithError("rovexctl diff did not find the differences");
    }
}
BENCHMARK(BM_RovexctlDiff1000)->Apply(wholeProcess);

void BM_Cat1000(benchmark::State& state) {
    Scene& s = scene();
    std::vector<std::string> args = {"cat"};
    args.insert(args.end(), s.fleetFiles.begin(), s.fleetFiles.end());
    for (auto _ : state) {
        if (runProgram(args) != 0)
            state.SkipWithError("cat failed");
    }
}
BENCHMARK(BM_Cat1000)->Apply(wholeProcess);

// Reading an apply document of state.range(0) members, none of them a setting: the run ends
// with the first one named (exit 2), so the time is the reading of the document.
void BM_RovexctlApplyManyMembers(benchmark::State& state) {
    Scene& s = scene();
    const fs::path document = s.root / ("many-" + std::to_string(state.range(0)) + ".json");
    {
        std::ofstream out(document, std::ios::binary | std::ios::trunc);
        out << '{';
        for (int64_t i = 0; i < state.range(0); ++i)
            out << (i ? ", " : "") << "\"m" << i << "\": 1";
        out << '}';
    }
    for (auto _ : state) {
        if (runProgram({ROVEXCTL_PATH, "--dir", s.ctlCopy.string(), "apply", document.string()}) !=
            2)
            state.SkipWithError("rovexctl apply did not refuse the document");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RovexctlApplyManyMembers)
    ->RangeMultiplier(4)
    ->Range(6250, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
