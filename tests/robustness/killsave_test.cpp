// Kill test: a child process saves and is killed with SIGKILL at random moments; every written
// file must then parse and hold one save's complete bytes (or be missing when the killed save
// was to create it), and the next save completes them all.
#include "configfiles.h"
#include "history.h"
#include "historybrowser.h"
#include "historyrestore.h"
#include "minifile.h"
#include "savescene.h"
#include "testfiles.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Confirms the form once with typing on the scene as it stands; returns the files afterwards.
FileSet saveWith(const SaveScene& scene, const Typing& typing) {
    MemorySurface surface;
    surface.programFile = scene.programFile();
    SettingsForm form(surface);
    prepareForm(form, surface, typing);
    form.onOK();
    EXPECT_EQ(surface.messages.empty() ? "" : surface.messages.back(), kSavedMessage);
    return scene.snapshot();
}

// Whether the child also restores through the history window.
enum class Restores { Never, EveryThird };

// The child: opens the form, reports through ready, then saves B, A, B, ... until killed. With
// Restores::EveryThird, every third time it restores the entry before the newest through the
// form's history window instead.
[[noreturn]] void saveForever(const SaveScene& scene, int ready,
                              Restores restores = Restores::Never) {
    MemorySurface surface;
    surface.programFile = scene.programFile();
    SettingsForm form(surface);
    prepareForm(form, surface, kTypingB);
    const char byte = 1;
    if (write(ready, &byte, 1) != 1)
        _exit(2);
    for (long i = 0; i < 1000000; ++i) {
        if (restores == Restores::EveryThird && i % 3 == 2) {
            // Yes to the restore, Yes to overwriting what was saved since.
            surface.yesNoAnswers = {true, true};
            surface.onHistory = [&surface](HistoryBrowser& browser) {
                browser.restore(browser.rows().size() > 1 ? 1 : 0, surface);
            };
            form.onSysCommand(kHistoryCommandId);
            continue;
        }
        typeInto(surface, i % 2 == 0 ? kTypingB : kTypingA);
        form.onOK();
    }
    _exit(0);
}

// Forks a child that runs body(ready), which writes one byte to ready once it is about to save
// and never returns; lets it run delayUs after that and kills it. False, with the failure
// recorded, when the child could not start or ended on its own.
template <typename Body> bool killWhileRunning(Body body, long delayUs) {
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe";
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no child";
        return false;
    }
    if (child == 0) {
        close(ready[0]);
        body(ready[1]);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (started)
        usleep(static_cast<useconds_t>(delayUs));
    ::kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "the child was not reaped";
        return false;
    }
    if (!started) {
        ADD_FAILURE() << "the child did not start";
        return false;
    }
    if (!WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child ended on its own";
        return false;
    }
    return true;
}

// The temporary files that killed saves left hold passwords: none is open to group or others
// (the files they replace are not).
int expectPrivateTemporaries(const SaveScene& scene, int kill) {
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scene.path(""))) {
        if (entry.path().extension() != ".tmp")
            continue;
        ++found;
        struct stat st;
        if (::stat(entry.path().c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 077, 0u)
                << "kill " << kill << ": " << entry.path() << " mode " << std::oct << st.st_mode;
        }
    }
    return found;
}

TEST(KillDuringSave, EveryFileParsesAndHoldsOneSavesBytes) {
    SaveScene scene(SceneKind::Existing);
    const FileSet afterB = saveWith(scene, kTypingB);
    const auto start = std::chrono::steady_clock::now();
    const FileSet afterA = saveWith(scene, kTypingA);
    const auto saveTime = std::chrono::steady_clock::now() - start;
    for (const char* f : kWrittenFiles)
        ASSERT_NE(fileIn(afterA, f), fileIn(afterB, f)) << f << " does not change between saves";
    // Files with passwords, open to their owner alone: so is every temporary file of a save.
    for (const char* f : kWrittenFiles)
        ASSERT_EQ(::chmod(scene.path(f).c_str(), 0600), 0);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Up to about three saves' time, so that kills land in every phase of a save.
    const long spanUs = std::max<long>(
        200, 3 * std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count());
    std::uniform_int_distribution<long> delayUs(0, spanUs);

    int failures = 0;
    int mixedStates = 0; // kills that left some files at A and others at B: mid-save kills
    int privateLeftovers = 0;
    for (int kill = 0; kill < 200 && failures < 10; ++kill) {
        ASSERT_TRUE(
            killWhileRunning([&](int ready) { saveForever(scene, ready); }, delayUs(random)));

        const FileSet now = scene.snapshot();
        int atA = 0;
        int atB = 0;
        for (const char* f : kWrittenFiles) {
            const auto bytes = fileIn(now, f);
            atA += bytes == fileIn(afterA, f);
            atB += bytes == fileIn(afterB, f);
            if (bytes != fileIn(afterA, f) && bytes != fileIn(afterB, f)) {
                ++failures;
                ADD_FAILURE() << "kill " << kill << " after " << spanUs << " us span: " << f
                              << (bytes ? " holds " + std::to_string(bytes->size()) +
                                              " bytes of neither save"
                                        : " is missing");
                continue;
            }
            MIniFile doc;
            EXPECT_EQ(doc.Open(scene.path(f).c_str()), 1) << f << " does not load";
        }
        mixedStates += atA > 0 && atB > 0;
        privateLeftovers += expectPrivateTemporaries(scene, kill);
    }
    // Evidence that the kills hit saves in progress, not only the gaps between them; and the
    // temporary files that killed saves left (junk beside the files, never in them).
    int leftovers = 0;
    for (const auto& [relative, bytes] : scene.snapshot())
        leftovers += afterA.count(relative) == 0;
    RecordProperty("MidSaveKills", mixedStates);
    RecordProperty("PrivateTemporaryFilesSeen", privateLeftovers);
    RecordProperty("TemporaryFilesLeft", leftovers);
    std::printf("kills between files of one save: %d of 200; temporary files left: %d; temporary "
                "files seen after kills, none open to others: %d\n",
                mixedStates, leftovers, privateLeftovers);

    // Every killed child has ended: the next save removes what their saves left, and the
    // directory holds the scene's files again, nothing else.
    const FileSet afterNextSave = saveWith(scene, kTypingA);
    for (const auto& [relative, bytes] : afterNextSave)
        EXPECT_EQ(afterA.count(relative), 1u) << relative << " is left after the next save";
    EXPECT_EQ(afterNextSave, afterA);
}

// The child of the first save: opens the form, reports through ready, saves once, then waits
// to be killed.
[[noreturn]] void saveOnce(const SaveScene& scene, int ready) {
    MemorySurface surface;
    surface.programFile = scene.programFile();
    SettingsForm form(surface);
    prepareForm(form, surface, kTypingA);
    const char byte = 1;
    if (write(ready, &byte, 1) != 1)
        _exit(2);
    form.onOK();
    for (;;)
        pause();
}

// The first save in a new directory creates the driver settings file, ..\syscfg\cfg and l2.ini:
// killed anywhere in it, each file is missing or holds the new bytes whole, never a part, and
// the next save completes them all.
TEST(KillDuringSave, FirstSaveCreatesWholeFilesOrNone) {
    SaveScene scene(SceneKind::Fresh);
    // The confirmation alone is timed: the kills land after the form is open.
    MemorySurface surface;
    surface.programFile = scene.programFile();
    SettingsForm form(surface);
    prepareForm(form, surface, kTypingA);
    const auto start = std::chrono::steady_clock::now();
    form.onOK();
    const auto saveTime = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(surface.messages.empty() ? "" : surface.messages.back(), kSavedMessage);
    const FileSet fresh = scene.snapshot();
    for (const char* f : kWrittenFiles)
        ASSERT_NE(fileIn(fresh, f), fileIn(scene.initial(), f)) << f << " is not written";

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Up to about one and a half saves' time: the first save and the quiet time after it.
    const long spanUs = std::max<long>(
        200, 3 * std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() / 2);
    std::uniform_int_distribution<long> delayUs(0, spanUs);

    int failures = 0;
    int partial = 0; // kills that left some files new and others still missing or old
    int untouched = 0;
    for (int kill = 0; kill < 100 && failures < 10; ++kill) {
        scene.reset();
        ASSERT_TRUE(killWhileRunning([&](int ready) { saveOnce(scene, ready); }, delayUs(random)));

        const FileSet now = scene.snapshot();
        int written = 0;
        for (const char* f : kWrittenFiles) {
            const auto bytes = fileIn(now, f);
            const auto old = fileIn(scene.initial(), f);
            written += bytes == fileIn(fresh, f);
            if (bytes != old && bytes != fileIn(fresh, f)) {
                ++failures;
                ADD_FAILURE() << "kill " << kill << ": " << f << " holds "
                              << (bytes ? std::to_string(bytes->size()) : std::string("no"))
                              << " bytes of neither version";
                continue;
            }
            if (bytes) {
                MIniFile doc;
                EXPECT_EQ(doc.Open(scene.path(f).c_str()), 1) << f << " does not load";
            }
        }
        partial += written > 0 && written < 3;
        untouched += written == 0;
        EXPECT_EQ(fileIn(now, kNetdrvFile), fileIn(scene.initial(), kNetdrvFile));

        const FileSet next = saveWith(scene, kTypingA);
        for (const char* f : kWrittenFiles)
            EXPECT_EQ(fileIn(next, f), fileIn(fresh, f))
                << "kill " << kill << ": " << f << " after the next save";
    }
    RecordProperty("PartialFirstSaves", partial);
    RecordProperty("FirstSavesNotBegun", untouched);
    std::printf("kills in the first save: %d of 100 left it partly done, %d before it wrote\n",
                partial, untouched);
}

// Kills land in saves and restores alike: afterwards every file holds one version a save or a
// restore writes, every entry of the history is whole (none damaged), and restoring any entry
// gives back exactly the bytes that entry holds.
TEST(KillDuringSave, HistoryEntriesAreWholeAndRestoreTheirOwnBytes) {
    SaveScene scene(SceneKind::Existing);
    const FileSet initial = scene.initial();
    const FileSet afterB = saveWith(scene, kTypingB);
    const auto start = std::chrono::steady_clock::now();
    const FileSet afterA = saveWith(scene, kTypingA);
    const auto saveTime = std::chrono::steady_clock::now() - start;

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const long spanUs = std::max<long>(
        200, 4 * std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count());
    std::uniform_int_distribution<long> delayUs(0, spanUs);

    int failures = 0;
    int pending = 0;
    int restored = 0;
    for (int kill = 0; kill < 100 && failures < 10; ++kill) {
        ASSERT_TRUE(killWhileRunning(
            [&](int ready) { saveForever(scene, ready, Restores::EveryThird); }, delayUs(random)));
        const FileSet now = scene.snapshot();
        for (const char* f : kWrittenFiles) {
            const auto bytes = fileIn(now, f);
            if (bytes != fileIn(initial, f) && bytes != fileIn(afterA, f) &&
                bytes != fileIn(afterB, f)) {
                ++failures;
                ADD_FAILURE() << "kill " << kill << ": " << f << " holds no version written";
            }
        }
        const testfiles::CurrentDir inBin(scene.path("bin"));
        const HistoryList list = listHistory();
        for (const HistorySkipped& skipped : list.skipped) {
            ++failures;
            ADD_FAILURE() << "kill " << kill << ": " << skipped.name << " is no whole entry";
        }
        if (list.entries.empty())
            continue;
        for (const HistoryEntry& entry : list.entries)
            pending += entry.state == HistoryState::Pending;
        // Any entry, restored (over whatever came since), gives back its own bytes.
        const HistoryEntry& chosen = list.entries[static_cast<std::size_t>(
            std::uniform_int_distribution<std::size_t>(0, list.entries.size() - 1)(random))];
        SavePolicy policy;
        policy.overwrite = [](const std::vector<std::string>&) { return true; };
        policy.history.keep = true;
        const RestoreResult result = restoreHistoryEntry(chosen.id, policy);
        ASSERT_EQ(result.outcome, RestoreOutcome::Saved) << "kill " << kill;
        ASSERT_EQ(result.save.stop, SaveStop::None) << "kill " << kill;
        for (const FileReport& file : result.save.files)
            ASSERT_EQ(file.fate, FileFate::Written) << file.path << ", kill " << kill;
        ++restored;
        for (const HistoryFile& file : chosen.files) {
            const auto bytes = testfiles::ReadBytesIfAny(
                file.path == kGatewayIni ? "../syscfg/cfg/l2.ini" : file.path);
            if (file.before == HistoryBefore::Missing)
                EXPECT_FALSE(bytes) << "kill " << kill << ": " << file.path;
            else
                EXPECT_EQ(bytes, file.beforeBytes) << "kill " << kill << ": " << file.path;
        }
    }
    RecordProperty("PendingEntriesSeen", pending);
    std::printf("history under kills: %d restores checked, %d entries seen pending\n", restored,
                pending);
}

} // namespace
