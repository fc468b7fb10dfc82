// What the whole-process benchmarks share: where their files go, running a program, the minimum.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

// ROVEX_BENCH_DIR, else /dev/shm, else the temporary directory: on tmpfs by default, so the
// figures are the programs' own, not the disk's.
std::filesystem::path benchParent();

// Runs a program found on PATH (or by its path) with its output to out, its errors to nowhere;
// its exit code, -1 when it did not run or did not exit.
int runProgram(const std::vector<std::string>& args, const std::string& out = "/dev/null");

// Besides the mean and the median of the repetitions, their minimum: on a shared machine other
// load only ever adds to a time.
void withMinimum(benchmark::internal::Benchmark* b);
