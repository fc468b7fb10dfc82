// rovexctl's history, history show and restore: the core's history of saves on the command line.
#pragma once

#include "ctlcommon.h"
#include "history.h"

#include <string>

namespace CLI {
class App;
}

// The history commands as registered on the command line.
struct HistoryCommands {
    CLI::App* history = nullptr; // history [show ID]
    CLI::App* show = nullptr;
    CLI::App* restore = nullptr; // restore ID [--dry-run] [--force]
    bool parsed() const;
};

// Adds history, history show and restore to app, and --no-history to set and apply (which app
// must hold already). The values go to options.
HistoryCommands addHistoryCommands(CLI::App& app, Options& options);

// Runs the parsed history command for one directory; the exit code.
int runHistoryCommand(const HistoryCommands& commands, const std::string& dir,
                      const Options& options, Json& doc);
