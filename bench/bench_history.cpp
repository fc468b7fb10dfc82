// The cost of the history of saves: the form's save of the sample directory with its history
// entry against the same save without, and rovexctl history over 50 entries against rovexctl show
// on the same directory (whole processes).
#include "benchsupport.h"
#include "settingssession.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A copy of the sample directory, removed at the end.
struct SampleCopy {
    explicit SampleCopy(const std::string& name)
        : root(benchParent() / ("rovex-history-bench-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(ROVEX_EXAMPLES_DIR "/transcoder", root, fs::copy_options::recursive);
    }
    ~SampleCopy() { fs::remove_all(root); }
    fs::path bin() const { return root / "bin"; }
    fs::path root;
};

// The form's save (the editing core's guarded save) of a service port changed at every
// iteration, with or without its history entry; the history holds up to its 50 entries, so the
// steady state includes the bounds.
void saveOnce(benchmark::State& state, bool history) {
    const SampleCopy sample(history ? "with" : "without");
    const fs::path start = fs::current_path();
    fs::current_path(sample.bin());
    SettingsSession session;
    session.keepHistory = history;
    session.load();
    SaveQuestions questions;
    long i = 0;
    for (auto _ : state) {
        session.fields.servicePort = std::to_string(7000 + i++ % 2);
        if (session.save(questions).stop != SaveStop::None) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    fs::current_path(start);
}

void BM_SaveWithoutHistory(benchmark::State& state) {
    saveOnce(state, false);
}
BENCHMARK(BM_SaveWithoutHistory)->Unit(benchmark::kMicrosecond)->Apply(withMinimum);

void BM_SaveWithHistory(benchmark::State& state) {
    saveOnce(state, true);
}
BENCHMARK(BM_SaveWithHistory)->Unit(benchmark::kMicrosecond)->Apply(withMinimum);

// rovexctl show and history on one copy that holds 50 entries.
struct Fifty {
    Fifty() : sample("fifty") {
        const std::string dir = sample.bin().string();
        for (int i = 0; i < 50; ++i)
            runProgram({ROVEXCTL_PATH, "--dir", dir, "set",
                        "service.port=" + std::to_string(7000 + i % 2),
                        "level1.sz.user=u" + std::to_string(i)});
    }
    SampleCopy sample;
};

const Fifty& fifty() {
    static const Fifty copy;
    return copy;
}

void BM_CtlShow(benchmark::State& state) {
    const std::string dir = fifty().sample.bin().string();
    for (auto _ : state) {
        if (runProgram({ROVEXCTL_PATH, "--dir", dir, "show"}) != 0) {
            state.SkipWithError("show failed");
            break;
        }
    }
}
BENCHMARK(BM_CtlShow)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(withMinimum);

void BM_CtlHistory50(benchmark::State& state) {
    const std::string dir = fifty().sample.bin().string();
    for (auto _ : state) {
        if (runProgram({ROVEXCTL_PATH, "--dir", dir, "history"}) != 0) {
            state.SkipWithError("history failed");
            break;
        }
    }
}
BENCHMARK(BM_CtlHistory50)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(withMinimum);

void BM_CtlHistory50Json(benchmark::State& state) {
    const std::string dir = fifty().sample.bin().string();
    for (auto _ : state) {
        if (runProgram({ROVEXCTL_PATH, "--dir", dir, "--json", "history"}) != 0) {
            state.SkipWithError("history failed");
            break;
        }
    }
}
BENCHMARK(BM_CtlHistory50Json)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(withMinimum);

} // namespace

BENCHMARK_MAIN();
