// rovexctl's commands: show, get, set, apply and check over transcoder program directories.
#pragma once

#include "ctlcommon.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

// Exit codes. Failures (1, 2) come before findings (3, 4), whatever the directory.
enum : int {
    kExitDone = 0,        // done, or nothing to change
    kExitWriteFailed = 1, // a file could not be written (or changed on disk meanwhile); also
                          // output that could not be written (the entry checks it last)
    kExitUsage = 2,       // usage error, refused input, or a directory that cannot be read
    kExitProblems = 3,    // check found problems
    kExitDifferences = 4, // diff found settings that differ from the reference
};

// The exit code of two outcomes: the larger failure if either failed, else the larger finding.
// A finding reported in output that was lost is no finding: with kExitWriteFailed for the
// output it gives kExitWriteFailed.
int worseExit(int a, int b);

// Runs the program: args are its UTF-8 arguments, the program's name first. Writes to the
// standard streams and returns the exit code.
int runRovexctl(std::vector<std::string> args);

// The options of a command that writes (set, apply, restore): --dry-run, --force with its own
// help, --lock-wait, --no-history and --no-lock.
void addWriteOptions(CLI::App& command, Options& options, const std::string& forceHelp);
