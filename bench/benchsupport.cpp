// What the whole-process benchmarks share.
#include "benchsupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

// Picks the folder for benchmark files, runs a program as a child process and waits for its exit
// code, and adds a minimum to a benchmark's statistics.
extern char** environ;

std::filesystem::path benchParent() {
    const char* base = std::getenv("ROVEX_BENCH_DIR");
    // A variable set to an empty string counts as unset.
    if (base && *base)
        return base;
    return std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
}

int runProgram(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    // The pointers borrow the strings of args, which outlive the call; the cast is only for the
    // parameter type. args must hold at least the program name, which becomes argv[0].
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The low seven bits of -1 are not zero, so WIFEXITED is false and the result is -1 when the
    // spawn fails.
    int status = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void withMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
