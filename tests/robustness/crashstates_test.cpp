// Crash states: every change a save, a save with its history entry, a restore and the next
// save's settling of leftovers make is recorded; for every prefix of them every state a crash
// may leave (ext4 data=ordered, NTFS) is recovered as the program does it and checked.
#include "configfiles.h"
#include "crashstates.h"
#include "history.h"
#include "historyrestore.h"
#include "mfilefault.h"
#include "savescene.h"
#include "settingsbatch.h"
#include "testfiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The edits of the save that follows a crash: different from every version the scenarios write,
// so that it changes every file and settles what the crash left.
const Typing kTypingC = {
    {ControlId::StartTime, "094500"},         {ControlId::L1Password, "第三口令"},
    {ControlId::L2ServerPort, "10.6.6.6"},    {ControlId::L2PushPort, "9300"},
    {ControlId::NodeAddress, "0000000000EF"}, {ControlId::GatewaySocket, "8893"},
};

const char kHistoryFolder[] = "bin/rovexset.history";

bool confirmForm(const std::string& programFile, const Typing& typing) {
    const testfiles::CurrentDir back; // the form moves into its program directory
    MemorySurface surface;
    surface.programFile = programFile;
    SettingsForm form(surface);
    prepareForm(form, surface, typing);
    form.onOK();
    return !surface.messages.empty() && surface.messages.back() == kSavedMessage;
}

// --- what the scenarios do -------------------------------------------------------------------

// The settings files private in three ways: the group reads rovex.ini, the owner alone the
// driver settings file, everyone the gateway file.
void giveModes(const SaveScene& scene) {
    const std::pair<const char*, mode_t> modes[] = {
        {"bin/rovex.ini", 0640}, {"bin/drv/szl2.ini", 0600}, {"syscfg/cfg/l2.ini", 0644}};
    for (const auto& [file, mode] : modes) {
        if (fs::exists(scene.path(file)))
            ::chmod(scene.path(file).c_str(), mode);
    }
}

void noSetup(const SaveScene&) {}

void savedOnce(const SaveScene& scene) {
    if (!confirmForm(scene.programFile(), kTypingA))
        throw std::runtime_error("the scene's first save failed");
}

// The driver settings file, read by the group when the entry kept it, is removed since: the
// restore makes it again as private as its entry (the gateway file is the owner's alone) and
// then gives it back its mode.
void savedOnceThenDriverRemoved(const SaveScene& scene) {
    ::chmod(scene.path("bin/drv/szl2.ini").c_str(), 0640);
    ::chmod(scene.path("syscfg/cfg/l2.ini").c_str(), 0600);
    savedOnce(scene);
    fs::remove(scene.path("bin/drv/szl2.ini"));
}

// A save of kTypingA in a child that ends without a word at the rename onto a path holding
// what: what a kill or a crash there leaves, its temporary file named after a dead process.
const char* g_killAt = "";
void killedAt(const SaveScene& scene) {
    const pid_t child = ::fork();
    if (child == 0) {
        MFileSetFaultHook([](MFileOp op, const char* path) {
            if (op == MFileOp::Rename && path && std::strstr(path, g_killAt))
                ::_exit(0);
            return 0;
        });
        confirmForm(scene.programFile(), kTypingA);
        ::_exit(3);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the save was not stopped at ") + g_killAt);
}
void killedBeforeItsFirstRename(const SaveScene& scene) {
    g_killAt = "szl2.ini"; // the first file the save replaces
    killedAt(scene);
}
void killedBetweenFiles(const SaveScene& scene) {
    g_killAt = "cfg/l2.ini"; // after the driver settings file and rovex.ini
    killedAt(scene);
}
void killedBeforeItsEntryWasDone(const SaveScene& scene) {
    g_killAt = ".entry";
    killedAt(scene);
}

bool formSaveA(const SaveScene& scene) {
    return confirmForm(scene.programFile(), kTypingA);
}
bool formSaveB(const SaveScene& scene) {
    return confirmForm(scene.programFile(), kTypingB);
}

bool batchSave(const SaveScene& scene, bool keepHistory) {
    const testfiles::CurrentDir inBin(scene.path("bin"));
    const std::pair<const char*, const char*> values[] = {
        {"service.port", "8100"}, {"network.socket", "8892"}, {"level2.sz.upstreamPort", "9300"}};
    std::vector<BatchEdit> edits;
    for (const auto& [name, text] : values) {
        for (const SettingRow& row : kSettings) {
            for (int market = 0; market < marketCount(row.group); ++market) {
                if (settingName(row, market) == name)
                    edits.push_back({&row, market, text, 0});
            }
        }
    }
    if (edits.size() != 3)
        return false;
    BatchPolicy policy;
    policy.keepHistory = keepHistory;
    return runBatch(edits, policy).save.stop == SaveStop::None;
}
bool batchSaveWithHistory(const SaveScene& scene) {
    return batchSave(scene, true);
}
bool batchSaveWithoutHistory(const SaveScene& scene) {
    return batchSave(scene, false);
}

SavePolicy restorePolicy() {
    SavePolicy policy;
    policy.overwrite = [](const std::vector<std::string>&) { return true; };
    policy.history.keep = true;
    return policy;
}

bool restoreFirstEntry(const SaveScene& scene) {
    const testfiles::CurrentDir inBin(scene.path("bin"));
    const RestoreResult result = restoreHistoryEntry(1, restorePolicy());
    return result.outcome == RestoreOutcome::Saved && result.save.stop == SaveStop::None;
}

struct Scenario {
    const char* name;
    SceneKind scene;
    void (*setup)(const SaveScene&);     // unrecorded, after the modes are given
    bool (*operation)(const SaveScene&); // recorded; true when it reports success
};

const Scenario kScenarios[] = {
    {"FormSave", SceneKind::Existing, noSetup, formSaveA},
    {"FormFirstSave", SceneKind::Fresh, noSetup, formSaveA},
    {"BatchSave", SceneKind::Existing, noSetup, batchSaveWithHistory},
    {"BatchSaveWithoutHistory", SceneKind::Existing, noSetup, batchSaveWithoutHistory},
    {"Restore", SceneKind::Existing, savedOnce, restoreFirstEntry},
    {"RestoreMakingARemovedFile", SceneKind::Existing, savedOnceThenDriverRemoved,
     restoreFirstEntry},
    {"SettlingASaveKilledBeforeItWrote", SceneKind::Existing, killedBeforeItsFirstRename,
     formSaveB},
    {"SettlingASaveKilledBetweenFiles", SceneKind::Existing, killedBetweenFiles, formSaveB},
    {"SettlingASaveKilledBeforeItsEntryWasDone", SceneKind::Existing, killedBeforeItsEntryWasDone,
     formSaveB},
};

// --- recovery and its invariants -------------------------------------------------------------

const DiskNode* nodeIn(const DiskState& state, const std::string& path) {
    const auto it = state.find(path);
    return it == state.end() || it->second.directory ? nullptr : &it->second;
}

// The scene path of a file as the history names it (relative to the program directory).
std::string scenePathOf(const std::string& historyPath) {
    std::string native = historyPath;
    std::replace(native.begin(), native.end(), '\\', '/');
    return (fs::path("bin") / native).lexically_normal().generic_string();
}

bool isTemporary(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0;
}

// Whether the state shows, for every file of entry, its bytes before (before) or after.
bool entryFilesHold(const HistoryEntry& entry, const DiskState& state, bool before) {
    for (const HistoryFile& file : entry.files) {
        const DiskNode* now = nodeIn(state, scenePathOf(file.path));
        if (before) {
            if (file.before == HistoryBefore::Missing ? now != nullptr
                                                      : file.before != HistoryBefore::Present ||
                                                            !now || now->bytes != file.beforeBytes)
                return false;
            continue;
        }
        if (file.afterPresent ? !now || now->bytes != file.afterBytes : now != nullptr)
            return false;
    }
    return true;
}

struct Explorer {
    explicit Explorer(const Recording& recorded) : recording(recorded) {}
    const Recording& recording;
    testfiles::ScratchDir scratch{"rovex-crash", testfiles::Place::Memory};
    std::size_t made = 0;
    std::vector<std::string> violations;

    // The files the operation changes.
    std::vector<std::string> changed() const {
        std::vector<std::string> files;
        for (const char* f : kWrittenFiles) {
            const DiskNode* old = nodeIn(recording.before, f);
            const DiskNode* fresh = nodeIn(recording.after, f);
            if ((old == nullptr) != (fresh == nullptr) || (old && old->bytes != fresh->bytes))
                files.push_back(f);
        }
        return files;
    }

    std::string materialize(const DiskState& state) {
        const std::string dir = scratch.Path().string() + "/s" + std::to_string(++made);
        writeDisk(dir, state);
        return dir;
    }

    // The others' and group bits a file of the state may have: those of the version it holds,
    // of the file a temporary file is for, and for the history what every settings file grants.
    uint32_t openness(const std::string& path) const {
        uint32_t allowed = 0;
        for (const DiskState* side : {&recording.before, &recording.after}) {
            if (const DiskNode* node = nodeIn(*side, path))
                allowed |= node->mode & 077;
        }
        for (const char* f : kWrittenFiles) {
            const std::string prefix = std::string(f) + ".";
            if (isTemporary(path) && path.compare(0, prefix.size(), prefix) == 0) {
                for (const DiskState* side : {&recording.before, &recording.after}) {
                    if (const DiskNode* node = nodeIn(*side, f))
                        allowed |= node->mode & 077;
                }
            }
        }
        if (path.compare(0, sizeof kHistoryFolder, std::string(kHistoryFolder) + "/") == 0) {
            uint32_t shared = 077;
            for (const char* f : kWrittenFiles) {
                if (const DiskNode* node = nodeIn(recording.before, f))
                    shared &= node->mode;
            }
            allowed |= shared;
        }
        return allowed;
    }

    void violation(const std::string& where, const std::string& what) {
        if (violations.size() < 12)
            violations.push_back(where + ": " + what);
        else if (violations.size() == 12)
            violations.push_back("...");
    }

    // Checks the state a crash after prefix changes left, then recovers it as the program does:
    // the form opens the files, the history is listed, a restore of the entry that undoes what
    // shows, and the next save.
    void recover(const DiskState& state, const std::string& where) {
        std::vector<std::string> shows; // files that hold their new version
        for (const char* f : kWrittenFiles) {
            const DiskNode* now = nodeIn(state, f);
            const DiskNode* old = nodeIn(recording.before, f);
            const DiskNode* fresh = nodeIn(recording.after, f);
            const auto same = [now](const DiskNode* version) {
                return version ? now && now->bytes == version->bytes : now == nullptr;
            };
            if (!same(old) && !same(fresh)) {
                violation(where,
                          std::string(f) + (now ? " holds " + std::to_string(now->bytes.size()) +
                                                      " bytes of neither version"
                                                : " is missing"));
                continue;
            }
            if (!same(old))
                shows.push_back(f);
            const auto samePermissions = [now](const DiskNode* version) {
                return version && now->mode == version->mode && now->owner == version->owner &&
                       now->group == version->group;
            };
            // A file the operation makes is given its mode once it is in place: until then it
            // may be more private than it is to be, never more open.
            const bool privateForNow = now && !old && fresh && (now->mode & ~fresh->mode) == 0;
            if (now && !samePermissions(same(old) ? old : fresh) && !privateForNow) {
                char text[96];
                std::snprintf(text, sizeof text, " has mode %04o, owner %u:%u", now->mode,
                              now->owner, now->group);
                violation(where, f + std::string(text));
            }
        }
        for (const auto& [path, node] : state) {
            if (!node.directory && (node.mode & 077 & ~openness(path)) != 0) {
                char mode[16];
                std::snprintf(mode, sizeof mode, "%04o", node.mode);
                violation(where, path + " is open to others (mode " + mode + ")");
            }
        }

        const std::string dir = materialize(state);
        HistoryList list;
        {
            const testfiles::CurrentDir inBin(dir + "/bin");
            list = listHistory();
        }
        for (const HistorySkipped& skipped : list.skipped)
            violation(where, "the history skips " + skipped.name);
        if (!shows.empty()) {
            const HistoryEntry* undo = nullptr;
            for (const HistoryEntry& entry : list.entries) {
                bool undoes = true;
                for (const std::string& f : changed()) {
                    const auto file = std::find_if(
                        entry.files.begin(), entry.files.end(),
                        [&f](const HistoryFile& h) { return scenePathOf(h.path) == f; });
                    const DiskNode* old = nodeIn(recording.before, f);
                    undoes = undoes && file != entry.files.end() &&
                             (old ? file->before == HistoryBefore::Present &&
                                        file->beforeBytes == old->bytes
                                  : file->before == HistoryBefore::Missing);
                }
                if (undoes && !undo)
                    undo = &entry;
            }
            if (recording.after.count(std::string(kHistoryFolder)) == 0 && undo == nullptr) {
                // A save that keeps no history (told not to) has nothing to undo it with.
            } else if (undo == nullptr) {
                violation(where, shows.front() + " is new, and no entry undoes it");
            } else {
                checkRestore(state, undo->id, where);
            }
        }
        checkNextSave(dir, state, where);
        fs::remove_all(dir);
    }

    void checkRestore(const DiskState& state, uint32_t id, const std::string& where) {
        const std::string dir = materialize(state);
        {
            const testfiles::CurrentDir inBin(dir + "/bin");
            const RestoreResult result = restoreHistoryEntry(id, restorePolicy());
            if (result.outcome != RestoreOutcome::Saved || result.save.stop != SaveStop::None)
                violation(where, "the restore of entry " + std::to_string(id) + " failed");
        }
        const DiskState restored = readDisk(dir);
        for (const char* f : kWrittenFiles) {
            const DiskNode* now = nodeIn(restored, f);
            const DiskNode* old = nodeIn(recording.before, f);
            if (old ? !now || now->bytes != old->bytes : now != nullptr)
                violation(where, "restoring entry " + std::to_string(id) + " leaves " + f +
                                     " other than before");
        }
        fs::remove_all(dir);
    }

    void checkNextSave(const std::string& dir, const DiskState& crashed, const std::string& where) {
        {
            // The form opens the files through its loading pass: every file it reads is whole,
            // so it has nothing to say about them.
            const testfiles::CurrentDir back;
            MemorySurface surface;
            surface.programFile = dir + "/bin/ROVEXSet.exe";
            SettingsForm form(surface);
            form.onInitDialog();
            if (!surface.messages.empty())
                violation(where, "opening the form says " + surface.messages.front());
            surface.pick(form, ControlId::L2Market, 1);
            typeInto(surface, kTypingC);
            form.onOK();
            if (surface.messages.empty() || surface.messages.back() != kSavedMessage)
                violation(where, "the next save failed");
        }
        const DiskState after = readDisk(dir);
        for (const auto& [path, node] : after) {
            if (isTemporary(path))
                violation(where, path + " outlives the next save");
        }
        HistoryList list;
        {
            const testfiles::CurrentDir inBin(dir + "/bin");
            list = listHistory();
        }
        for (const HistorySkipped& skipped : list.skipped)
            violation(where, "after the next save the history skips " + skipped.name);
        std::size_t pending = 0;
        for (const HistoryEntry& entry : list.entries) {
            if (entry.state != HistoryState::Pending)
                continue;
            ++pending;
            // Only an entry whose save the crash left part done stays pending: it is the record
            // of what a restore puts back.
            if (entryFilesHold(entry, crashed, true) || entryFilesHold(entry, crashed, false))
                violation(where, "entry " + std::to_string(entry.id) +
                                     " is still pending after the next save");
        }
        std::size_t pendingFiles = 0;
        for (const auto& [path, node] : after) {
            pendingFiles += path.size() > 8 && path.compare(path.size() - 8, 8, ".pending") == 0;
        }
        if (pendingFiles != pending)
            violation(where, "a pending file that is no entry outlives the next save");
    }
};

// What exploring a recording found.
struct Explored {
    std::size_t prefixes = 0;
    std::size_t states = 0;   // states the model allows, over every prefix
    std::size_t distinct = 0; // recovered and checked
    std::size_t cutShort = 0; // prefixes whose states the bounds cut short
    std::vector<std::string> violations;
};

ExploreBounds boundsFromEnvironment() {
    ExploreBounds bounds;
    // scripts/crash-explore.sh sets it to 0: every byte.
    if (const char* cuts = std::getenv("ROVEX_CRASH_CUTS"))
        bounds.cuts = static_cast<std::size_t>(std::strtoul(cuts, nullptr, 10));
    return bounds;
}

Explored explore(const Recording& recording, CrashModel model, const ExploreBounds& bounds) {
    Explorer explorer(recording);
    Explored found;
    std::set<StateKey> seen;
    const std::size_t n = recording.changes.size();
    for (std::size_t prefix = 0; prefix <= n; ++prefix) {
        ++found.prefixes;
        std::ostringstream where;
        where << modelName(model) << ", crash after " << prefix << " of " << n;
        if (prefix > 0) {
            const Change& last = recording.changes[prefix - 1];
            where << " (" << changeName(last.kind) << " " << last.path << ")";
        }
        found.cutShort +=
            !crashStates(recording, prefix, model, bounds, [&](const DiskState& state) {
                ++found.states;
                // Once the operation has reported success, a crash keeps what it wrote.
                if (prefix == n && recording.succeeded) {
                    for (const char* f : kWrittenFiles) {
                        const DiskNode* now = nodeIn(state, f);
                        const DiskNode* fresh = nodeIn(recording.after, f);
                        if (fresh ? !now || now->bytes != fresh->bytes : now != nullptr)
                            explorer.violation(
                                where.str(), std::string(f) + " lost what the finished save wrote");
                        else if (fresh && (now->mode != fresh->mode || now->owner != fresh->owner ||
                                           now->group != fresh->group))
                            explorer.violation(where.str(),
                                               std::string(f) + " lost the mode the save gave it");
                    }
                }
                if (!seen.insert(stateKey(state)).second)
                    return;
                ++found.distinct;
                explorer.recover(state, where.str());
            });
    }
    found.violations = explorer.violations;
    return found;
}

Recording recordScenario(const SaveScene& scene, const Scenario& scenario) {
    scene.reset();
    giveModes(scene);
    scenario.setup(scene);
    std::string failure;
    Recording recording = recordOperation(
        scene.path(""), [&scene, &scenario]() { return scenario.operation(scene); }, failure);
    EXPECT_EQ(failure, "");
    return recording;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

class CrashStates : public testing::TestWithParam<Scenario> {};

TEST_P(CrashStates, EveryStateRecoversToAConsistentResult) {
    const Scenario& scenario = GetParam();
    SaveScene scene(scenario.scene);
    const Recording recording = recordScenario(scene, scenario);
    ASSERT_TRUE(recording.succeeded) << "the operation itself failed";
    ASSERT_FALSE(recording.changes.empty());
    if (std::getenv("ROVEX_CRASH_TRACE")) {
        for (const Change& c : recording.changes)
            std::printf("  %-15s %3d %s%s%s %zu bytes %04o\n", changeName(c.kind), c.inode,
                        c.from.c_str(), c.from.empty() ? "" : " -> ", c.path.c_str(),
                        c.bytes.size(), c.mode);
    }
    for (CrashModel model : {CrashModel::Ext4Ordered, CrashModel::Ntfs}) {
        const auto start = std::chrono::steady_clock::now();
        const Explored found = explore(recording, model, boundsFromEnvironment());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s, %s: %zu changes recorded, %zu crash states (%zu distinct) recovered and "
                    "checked in %.1f s\n",
                    scenario.name, modelName(model), recording.changes.size(), found.states,
                    found.distinct, seconds);
        EXPECT_EQ(found.cutShort, 0u) << "the bounds cut the states of some prefixes short";
        RecordProperty(std::string(modelName(model)) + "States", static_cast<int>(found.distinct));
        EXPECT_TRUE(found.violations.empty()) << listed(found.violations);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashStates, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& scenario) {
                             return scenario.param.name;
                         });

// --- the states of the faults found, kept -----------------------------------------------------

const Scenario& scenarioNamed(const char* name) {
    for (const Scenario& scenario : kScenarios) {
        if (std::strcmp(scenario.name, name) == 0)
            return scenario;
    }
    throw std::runtime_error(std::string("no scenario ") + name);
}

bool holdsNew(const Recording& recording, const DiskState& state, const char* file) {
    const DiskNode* now = nodeIn(state, file);
    const DiskNode* fresh = nodeIn(recording.after, file);
    const DiskNode* old = nodeIn(recording.before, file);
    return now && fresh && now->bytes == fresh->bytes && (!old || old->bytes != fresh->bytes);
}

struct KeptState {
    const char* name;
    const char* scenario;
    CrashModel model;
    // Whether a crash after prefix of the recording's changes left the faulty state.
    bool (*shows)(const Recording& recording, std::size_t prefix, const DiskState& state);
};

// Each state showed a fault the explorer found; none may come back.
const KeptState kKeptStates[] = {
    // The history folder was made and the entry flushed in it, but the folder itself was not
    // flushed in the program directory: a crash kept the driver settings file's rename and lost
    // the folder with the entry that undoes it.
    {"NewFileWithoutTheHistoryFolder", "FormSave", CrashModel::Ext4Ordered,
     [](const Recording& recording, std::size_t, const DiskState& state) {
         return holdsNew(recording, state, "bin/drv/szl2.ini") && state.count(kHistoryFolder) == 0;
     }},
    // The temporary file was given the file's mode after its flush: a crash kept the rename
    // and lost the mode, leaving rovex.ini closed to the group that reads it.
    {"NewFileClosedToItsGroup", "FormSave", CrashModel::Ext4Ordered,
     [](const Recording& recording, std::size_t, const DiskState& state) {
         const DiskNode* now = nodeIn(state, "bin/rovex.ini");
         return holdsNew(recording, state, "bin/rovex.ini") && now->mode != 0640;
     }},
    // The gateway file's new folders were never flushed in their parents: a crash after the
    // first save had reported success lost l2.ini.
    {"FinishedFirstSaveWithoutTheGatewayFile", "FormFirstSave", CrashModel::Ext4Ordered,
     [](const Recording& recording, std::size_t prefix, const DiskState& state) {
         return prefix == recording.changes.size() && nodeIn(state, "syscfg/cfg/l2.ini") == nullptr;
     }},
    // The mode a restore gives back to a file it makes again was set by path and never
    // flushed: a crash after the finished restore left the driver settings file closed to the
    // group it had been given back to.
    {"FinishedRestoreWithTheFileItMadeStillPrivate", "RestoreMakingARemovedFile",
     CrashModel::Ext4Ordered,
     [](const Recording& recording, std::size_t prefix, const DiskState& state) {
         const DiskNode* now = nodeIn(state, "bin/drv/szl2.ini");
         return prefix == recording.changes.size() && now && now->mode != 0640;
     }},
};

class CrashFaultsFound : public testing::TestWithParam<KeptState> {};

TEST_P(CrashFaultsFound, StayImpossible) {
    const KeptState& kept = GetParam();
    const Scenario& scenario = scenarioNamed(kept.scenario);
    SaveScene scene(scenario.scene);
    const Recording recording = recordScenario(scene, scenario);
    ASSERT_TRUE(recording.succeeded);
    std::size_t states = 0;
    std::size_t showing = 0;
    for (std::size_t prefix = 0; prefix <= recording.changes.size(); ++prefix) {
        crashStates(recording, prefix, kept.model, boundsFromEnvironment(),
                    [&](const DiskState& state) {
                        ++states;
                        showing += kept.shows(recording, prefix, state);
                    });
    }
    EXPECT_GT(states, recording.changes.size());
    EXPECT_EQ(showing, 0u) << kept.name << ": " << showing << " of " << states << " states";
}

INSTANTIATE_TEST_SUITE_P(States, CrashFaultsFound, testing::ValuesIn(kKeptStates),
                         [](const testing::TestParamInfo<KeptState>& kept) {
                             return kept.param.name;
                         });

// --- the explorer catches deliberate mistakes --------------------------------------------------

bool isSettingsFile(const std::string& path) {
    return std::any_of(std::begin(kWrittenFiles), std::end(kWrittenFiles),
                       [&path](const char* f) { return path == f; });
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The temporary file renamed before its flush: each flush of a file renamed onto a settings
// file comes right after the rename instead.
void renameBeforeFlush(std::vector<Change>& changes) {
    std::vector<Change> moved;
    std::vector<Change> held; // flushes of files not yet renamed
    for (const Change& c : changes) {
        if (c.kind == ChangeKind::Flush) {
            held.push_back(c);
            continue;
        }
        moved.push_back(c);
        const bool settings = c.kind == ChangeKind::Rename && isSettingsFile(c.path);
        for (auto it = held.begin(); it != held.end();) {
            // A flush stays where it was unless its file is renamed onto a settings file.
            const bool renamedLater =
                std::any_of(changes.begin(), changes.end(), [&it](const Change& later) {
                    return later.kind == ChangeKind::Rename && later.inode == it->inode &&
                           isSettingsFile(later.path);
                });
            if (!renamedLater || (settings && it->inode == c.inode)) {
                moved.insert(renamedLater ? moved.end() : moved.end() - 1, *it);
                it = held.erase(it);
                continue;
            }
            ++it;
        }
    }
    moved.insert(moved.end(), held.begin(), held.end());
    changes.swap(moved);
}

// The directory not flushed after the rename of a settings file.
void noDirectoryFlush(std::vector<Change>& changes) {
    for (std::size_t r = 0; r < changes.size(); ++r) {
        if (changes[r].kind != ChangeKind::Rename || !isSettingsFile(changes[r].path))
            continue;
        const std::string folder = fs::path(changes[r].path).parent_path().generic_string();
        for (std::size_t d = r + 1; d < changes.size(); ++d) {
            if (changes[d].kind == ChangeKind::FlushDirectory && changes[d].path == folder) {
                changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(d));
                break;
            }
        }
    }
}

int pendingEntryInode(const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        if (c.kind == ChangeKind::Create && endsWith(c.path, ".pending"))
            return c.inode;
    }
    return -1;
}

// The history entry's flush dropped.
void noEntryFlush(std::vector<Change>& changes) {
    const int entry = pendingEntryInode(changes);
    changes.erase(std::remove_if(changes.begin(), changes.end(),
                                 [entry](const Change& c) {
                                     return c.kind == ChangeKind::Flush && c.inode == entry;
                                 }),
                  changes.end());
}

// The entry renamed to .entry right after its bytes were written, before their flush.
void entryDoneBeforeItsFlush(std::vector<Change>& changes) {
    const int entry = pendingEntryInode(changes);
    const auto isDone = [entry](const Change& c) {
        return c.kind == ChangeKind::Rename && c.inode == entry && endsWith(c.path, ".entry");
    };
    const auto done = std::find_if(changes.begin(), changes.end(), isDone);
    if (done == changes.end())
        return;
    const Change rename = *done;
    changes.erase(done);
    const auto flush = std::find_if(changes.begin(), changes.end(), [entry](const Change& c) {
        return c.kind == ChangeKind::Flush && c.inode == entry;
    });
    changes.insert(flush, rename);
}

// Temporary files created readable by everyone.
void temporaryOpenToOthers(std::vector<Change>& changes) {
    for (Change& c : changes) {
        if (c.kind == ChangeKind::Create && isTemporary(c.path))
            c.mode |= 0044;
    }
}

struct Mistake {
    const char* name;
    void (*make)(std::vector<Change>& changes);
    bool onNtfs; // whether the mistake changes anything on Windows (no directory is flushed there)
};

const Mistake kMistakes[] = {
    {"TemporaryFileRenamedBeforeItsFlush", renameBeforeFlush, true},
    {"DirectoryNotFlushedAfterTheRename", noDirectoryFlush, false},
    {"HistoryEntryNotFlushed", noEntryFlush, true},
    {"EntryRenamedDoneBeforeItsBytesAreFlushed", entryDoneBeforeItsFlush, true},
    {"TemporaryFileCreatedOpenToOthers", temporaryOpenToOthers, true},
};

class CrashExplorer : public testing::TestWithParam<Mistake> {};

// The form's save with each mistake put into its recording: the explorer reports it.
TEST_P(CrashExplorer, ReportsADeliberateMistake) {
    const Mistake& mistake = GetParam();
    SaveScene scene(SceneKind::Existing);
    Recording recording = recordScenario(scene, scenarioNamed("FormSave"));
    ASSERT_TRUE(recording.succeeded);
    const std::vector<Change> sound = recording.changes;
    mistake.make(recording.changes);
    ASSERT_NE(recording.changes.size() == sound.size() &&
                  std::equal(sound.begin(), sound.end(), recording.changes.begin(),
                             [](const Change& a, const Change& b) {
                                 return a.kind == b.kind && a.inode == b.inode &&
                                        a.path == b.path && a.mode == b.mode;
                             }),
              true)
        << "the mistake changed nothing";
    for (CrashModel model : {CrashModel::Ext4Ordered, CrashModel::Ntfs}) {
        if (model == CrashModel::Ntfs && !mistake.onNtfs)
            continue;
        ExploreBounds coarse; // a mistake shows in a few cuts as in many
        coarse.cuts = 4;
        const Explored found = explore(recording, model, coarse);
        EXPECT_FALSE(found.violations.empty())
            << mistake.name << " goes unseen on " << modelName(model);
        if (!found.violations.empty())
            std::printf("%s, %s: %s\n", mistake.name, modelName(model),
                        found.violations.front().c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, CrashExplorer, testing::ValuesIn(kMistakes),
                         [](const testing::TestParamInfo<Mistake>& mistake) {
                             return mistake.param.name;
                         });

} // namespace
