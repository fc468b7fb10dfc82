// rovexctl's command line: the options, the commands, and the directories in turn.
#include "ctlcommands.h"

#include "ctlchange.h"
#include "ctlcommon.h"
#include "ctldrift.h"
#include "ctlhistory.h"
#include "ctlsettings.h"
#include "ctlshow.h"
#include "ctlsystem.h"
#include "ctlvalues.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef ROVEX_VERSION
// Stands in when the build defines no version, so that --version still has something to print.
#define ROVEX_VERSION "unknown"
#endif

namespace {

// Shown as the footer of --help. The numbers are written out by hand, so a change to the exit
// codes in ctlcommands.h or to worseExit has to be repeated here.
const char* const kExitCodes =
    "Exit codes:\n"
    "  0  done, or nothing to change (\"unchanged\")\n"
    "  1  a file could not be written, or changed on disk meanwhile; or the output\n"
    "     could not be written\n"
    "  2  usage error, refused input, or a directory that cannot be read\n"
    "  3  check found problems\n"
    "  4  diff found settings that differ\n"
    "With several directories the larger failure (1, 2) if any, else the finding.\n"
    "See rovexctl(1) for the setting names and examples.";

// A directory that gave no document: what it is in the array of several.
// A failed directory's own document (a save's files) with the messages that said why.
Json withErrors(Json doc, const std::vector<std::string>& messages) {
    // doc is this function's own copy, so the caller's document stays as it was; an "errors"
    // member already there would be replaced.
    doc["errors"] = messages;
    return doc;
}

// Stands for a directory whose command left its document null. The members print in the order they
// are set here, as Json is the ordered kind.
Json failureDocument(const std::string& dir, int code, const std::vector<std::string>& messages) {
    Json doc;
    doc["dir"] = dir;
    doc["exitCode"] = code;
    doc["errors"] = messages;
    return doc;
}

// The one document of a run: a directory's own, or an array of every directory's in the order
// of --dir, each element printed as its directory is done (a fleet's documents are never all
// held at once); the text is that of the whole array printed at the end. A single directory that
// failed prints none, as its messages say why, but for a save that failed part way: its
// document lists every file, written or not.
class DocumentWriter {
  public:
    // The shape depends on how many directories were asked for, not on how many succeeded: one
    // gives a bare document, two or more give an array even if all but one fail.
    explicit DocumentWriter(std::size_t count) : m_several(count > 1) {}

    void add(const Json& doc, bool failed) {
        if (!m_several) {
            if (!failed)
                writeOut(jsonText(doc));
            return;
        }
        // The loop below leaves out the last character of this text, because the line break after
        // an element comes from the next element's ",\n" or from finish. Writing the bound as i +
        // 1 < size also keeps an empty text from wrapping round to a huge count.
        const std::string text = jsonText(doc);
        // With three directories the elements start with "[\n  ", ",\n  " and ",\n  ", and finish
        // adds "\n]\n". The count goes up only here, so the opening bracket is printed once.
        std::string element = m_count++ == 0 ? "[\n  " : ",\n  ";
        // One level deeper: JSON text holds no line break but between its tokens.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            element += text[i];
            if (text[i] == '\n')
                element += "  ";
        }
        writeOut(element);
    }

    // To be called once, after the last add. It closes a bracket that the first add opened, so the
    // run must have added at least one document when there are several directories; its loop adds
    // one for each.
    void finish() {
        if (m_several)
            writeOut("\n]\n");
    }

  private:
    bool m_several;
    std::size_t m_count = 0;
};

// CLI::Range lets NaN through (no comparison with it fails), and NaN seconds would mean no wait.
const CLI::Validator kFiniteSeconds(
    [](std::string& text) {
        // An empty string tells CLI11 that the value is accepted, any other is the error message.
        // strtod reads "nan" and "inf" as numbers, so isfinite has to turn them away.
        const double seconds = std::strtod(text.c_str(), nullptr);
        return std::isfinite(seconds) ? std::string() : "not a number of seconds: " + text;
    },
    "", "finite");

} // namespace

// Failures are compared before sizes because the findings have the larger numbers: 2 and 4 give 2,
// where a plain maximum would let a difference hide an unreadable directory. Within one group the
// maximum decides, so 1 and 2 give 2, 3 and 4 give 4, and 0 and 3 give 3.
int worseExit(int a, int b) {
    const auto failed = [](int code) { return code == kExitWriteFailed || code == kExitUsage; };
    if (failed(a) != failed(b))
        return failed(a) ? a : b;
    return std::max(a, b);
}

// The options write straight into the fields of options, which must therefore outlive the parse.
// Several commands can share the same fields because only one command is accepted in a run.
void addWriteOptions(CLI::App& command, Options& options, const std::string& forceHelp) {
    command.add_flag("--dry-run", options.dryRun,
                     "print what would change as a unified diff; write nothing");
    command.add_flag("--force", options.force, forceHelp);
    // Both checks must pass; 0 and 3600 are themselves allowed. When the option is absent the
    // field keeps its initial value from Options, and the default named in the help text has to be
    // kept equal to it by hand.
    command
        .add_option("--lock-wait", options.lockWait,
                    "seconds to wait for another writer of this directory (default 10)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 3600.0))
        ->check(kFiniteSeconds);
    command.add_flag("--no-history", options.noHistory,
                     "keep no history entry of this change (also when none can be kept)");
    command.add_flag("--no-lock", options.noLock,
                     "save without the lock of this directory when it cannot be taken (another "
                     "writer may then save at the same time)");
}

// Works in stages: parse, settle the directories, resolve the names, edits and reference, and only
// then visit the directories. An unknown name or a refused document thus ends the run with
// kExitUsage before the first directory is changed or printed.
int runRovexctl(std::vector<std::string> args) {
    Options options;
    CLI::App app{"Shows, checks and changes the settings of ROVEX Level-2 transcoders, with the "
                 "result the settings editor (rovexset) gives.",
                 "rovexctl"};
    app.set_version_flag("--version", ROVEX_VERSION);
    // Each --dir takes exactly one value, so the word after it is still read as a command or a
    // name; TakeAll then gathers the values of repeated --dir in their order, which diff and the
    // JSON array rely on.
    app.add_option("--dir", options.dirs,
                   "transcoder program directory (repeatable; default: this program's own)")
        ->type_name("DIR")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--json", options.json, "JSON output (UTF-8)");
    app.require_subcommand(1);
    // Lets --dir and --json also stand after the command's name. Subcommands inherit this when
    // they are created, so it must come before the first add_subcommand.
    app.fallthrough();
    app.footer(kExitCodes);

    CLI::App* show = app.add_subcommand("show", "print every setting of every market");
    const std::string maskHelp = "give every password as ******** in the JSON document and "
                                 "the diff (apply leaves a password given so as it is)";
    show->add_flag("--mask-passwords", options.maskPasswords, maskHelp);
    CLI::App* get = app.add_subcommand("get", "print values, one a line");
    get->add_option("NAME", options.names, "setting names, as show lists them")->required();
    CLI::App* set = app.add_subcommand("set", "change settings as the form would");
    set->add_option("NAME=VALUE", options.assignments, "settings and their new values")->required();
    CLI::App* apply = app.add_subcommand("apply", "change settings from a show --json document");
    apply->add_option("FILE", options.applyFile, "the document, or - for standard input")
        ->required();
    for (CLI::App* command : {set, apply}) {
        addWriteOptions(*command, options, "save even when the form's field checks find problems");
        command->add_flag("--mask-passwords", options.maskPasswords, maskHelp);
    }
    CLI::App* check = app.add_subcommand("check", "list values the form's checks refuse");
    CLI::App* diff = app.add_subcommand(
        "diff", "list the settings that differ from the first --dir's or a document's");
    diff->add_option("--against", options.against,
                     "a show --json document, whole or in part, to compare with instead (- for "
                     "standard input)")
        ->type_name("FILE");
    diff->add_flag("--mask-passwords", options.maskPasswords,
                   "give a password that differs as ******** on both sides in the JSON document");
    const HistoryCommands history = addHistoryCommands(app, options);

    // CLI11 takes a vector of arguments last one first. {"rovexctl", "get", "X"} becomes {"X",
    // "get", "rovexctl"}, and dropping the back leaves {"X", "get"}. The test covers an empty
    // args, where pop_back would be undefined.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty())
        reversed.pop_back(); // the program's name
    // The help and version requests are also ParseErrors in CLI11, so their handlers must stand
    // before the general one; otherwise --help would end as a usage error.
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

    // Relative names are taken from where the program started.
    const std::string startDir = currentDirectory();
    // Holds either one list that serves every directory, or one list for each directory in the
    // order of options.dirs. The loop below picks edits[0] or edits[i] by the size alone, so
    // readEdits must leave one of these two sizes.
    std::vector<std::vector<Edit>> edits;
    std::vector<const SettingDef*> names;
    // Names are looked up once, ahead of the loop, and the pointers are reused for each directory.
    // One unknown name refuses the whole command.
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
    Reference reference;
    // True for a diff without --against: the first directory is then the reference, and the loop
    // reports it as such instead of comparing it with itself.
    const bool referenceDir = diff->parsed() && options.against.empty();
    if (diff->parsed() && !referenceDir && !referenceOfDocument(options.against, reference))
        return kExitUsage;
    // The reference takes up one directory, so at least one more is needed to compare. With
    // --against a single directory is enough.
    if (referenceDir && options.dirs.size() < 2) {
        complain("diff compares with the first of several --dir, or with --against FILE");
        return kExitUsage;
    }
    if (referenceDir && !referenceOfDirectory(options.dirs.front(), reference)) {
        complain(options.dirs.front() + ": the reference cannot be read; nothing compared");
        return kExitUsage;
    }

    // Each directory is made current in turn.
    int code = kExitDone;
    DocumentWriter documents(options.dirs.size());
    for (std::size_t i = 0; i < options.dirs.size(); ++i) {
        const std::string& dir = options.dirs[i];
        // The previous round may have left another directory current. Without going back, --dir a
        // --dir b would look for b inside a.
        if (!startDir.empty())
            changeDirectory(startDir);
        // Must exist before the command runs, and lives for one round only, so each document gets
        // the messages of its own directory and not those of an earlier one.
        const Complaints said;
        // A command that fails without a document leaves this null, which is how the branches
        // below recognise the failure.
        Json doc;
        int result = kExitDone;
        if (show->parsed())
            result = showDirectory(dir, options, doc);
        else if (get->parsed())
            result = getDirectory(dir, names, options, doc);
        else if (check->parsed())
            result = checkDirectory(dir, options, doc);
        else if (referenceDir && i == 0)
            reportReference(reference, options, doc);
        else if (diff->parsed())
            result = diffDirectory(dir, reference, options, doc);
        else if (history.parsed())
            result = runHistoryCommand(history, dir, options, doc);
        else
            result = changeSettings(dir, edits.size() == 1 ? edits[0] : edits[i], options, doc);
        code = worseExit(code, result);
        // The order of these tests matters. A null document has no "exitCode" either, so tested
        // later it would be printed as a plain null. One with "exitCode" comes from a save that
        // failed part way; it is passed as not failed so that it is printed even for a single
        // directory.
        if (options.json && doc.is_null())
            documents.add(failureDocument(dir, result, said.messages()), true);
        else if (options.json && doc.contains("exitCode"))
            documents.add(withErrors(doc, said.messages()), false);
        else if (options.json)
            documents.add(doc, false);
    }
    if (options.json)
        documents.finish();
    return code;
}
