// rovexctl's command line: the options, the commands, and the directories in turn.
#include "ctlcommands.h"

#include "ctlchange.h"
#include "ctlcommon.h"
#include "ctlhistory.h"
#include "ctlsettings.h"
#include "ctlshow.h"
#include "ctlsystem.h"
#include "ctlvalues.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <vector>

#ifndef ROVEX_VERSION
#define ROVEX_VERSION "unknown"
#endif

namespace {

const char* const kExitCodes =
    "Exit codes:\n"
    "  0  done, or nothing to change (\"unchanged\")\n"
    "  1  a file could not be written, or changed on disk meanwhile; or the output\n"
    "     could not be written\n"
    "  2  usage error, refused input, or a directory that cannot be read\n"
    "  3  check found problems\n"
    "See rovexctl(1) for the setting names and examples.";

} // namespace

int runRovexctl(std::vector<std::string> args) {
    Options options;
    CLI::App app{"Shows, checks and changes the settings of ROVEX Level-2 transcoders, with the "
                 "result the settings editor (rovexset) gives.",
                 "rovexctl"};
    app.set_version_flag("--version", ROVEX_VERSION);
    app.add_option("--dir", options.dirs,
                   "transcoder program directory (repeatable; default: this program's own)")
        ->type_name("DIR")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--json", options.json, "JSON output (UTF-8)");
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(kExitCodes);

    CLI::App* show = app.add_subcommand("show", "print every setting of every market");
    CLI::App* get = app.add_subcommand("get", "print values, one a line");
    get->add_option("NAME", options.names, "setting names, as show lists them")->required();
    CLI::App* set = app.add_subcommand("set", "change settings as the form would");
    set->add_option("NAME=VALUE", options.assignments, "settings and their new values")->required();
    CLI::App* apply = app.add_subcommand("apply", "change settings from a show --json document");
    apply->add_option("FILE", options.applyFile, "the document, or - for standard input")
        ->required();
    for (CLI::App* command : {set, apply}) {
        command->add_flag("--dry-run", options.dryRun,
                          "print what would change as a unified diff; write nothing");
        command->add_flag("--force", options.force,
                          "save even when the form's field checks find problems");
        command
            ->add_option("--lock-wait", options.lockWait,
                         "seconds to wait for another writer of this directory (default 10)")
            ->type_name("SECONDS")
            ->check(CLI::Range(0.0, 3600.0));
    }
    CLI::App* check = app.add_subcommand("check", "list values the form's checks refuse");
    const HistoryCommands history = addHistoryCommands(app, options);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty())
        reversed.pop_back(); // the program's name
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        writeOut(app.help());
        return kExitDone;
    } catch (const CLI::CallForVersion&) {
        writeOut(std::string(ROVEX_VERSION) + "\n");
        return kExitDone;
    } catch (const CLI::ParseError& error) {
        complain(std::string(error.what()) + " (rovexctl --help tells more)");
        return kExitUsage;
    }

    if (options.dirs.empty()) {
        const std::string own = programDirectory();
        if (own.empty()) {
            complain("the program's own directory is unknown; name one with --dir");
            return kExitUsage;
        }
        options.dirs.push_back(own);
    }

    std::vector<Edit> edits;
    std::vector<const SettingDef*> names;
    if (get->parsed()) {
        for (const std::string& name : options.names) {
            const SettingDef* def = findSetting(name);
            if (!def) {
                complain(name + ": no such setting (rovexctl show lists them)");
                return kExitUsage;
            }
            names.push_back(def);
        }
    }
    if ((set->parsed() || apply->parsed()) && !readEdits(options, apply->parsed(), edits))
        return kExitUsage;

    // Each directory is made current in turn; relative names are taken from where the program
    // started.
    const std::string startDir = currentDirectory();
    int code = kExitDone;
    for (const std::string& dir : options.dirs) {
        if (!startDir.empty())
            changeDirectory(startDir);
        int result = kExitDone;
        if (show->parsed())
            result = showDirectory(dir, options);
        else if (get->parsed())
            result = getDirectory(dir, names, options);
        else if (check->parsed())
            result = checkDirectory(dir, options);
        else if (history.parsed())
            result = runHistoryCommand(history, dir, options);
        else
            result = changeSettings(dir, edits, options);
        code = std::max(code, result);
    }
    return code;
}
