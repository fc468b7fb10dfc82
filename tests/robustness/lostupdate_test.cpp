// Our own writers saving one directory at the same moment, each a different setting: every
// writer that reports its setting saved finds it in the file afterwards. rovexctl against
// rovexctl, and the settings form against rovexctl, in bounded rounds of parallel processes.
#include "ctlcommands.h"
#include "savescene.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 25;

// One writer of a round: the setting it changes and how its value reads in rovex.ini.
struct Writer {
    const char* name;    // rovexctl's setting name
    const char* section; // the rovex.ini header its key stands under
    const char* key;
    char tag; // first letter of its values
};

const Writer kWriters[] = {
    {"level1.sh.user", "[SHDRV]", "USER", 'a'},
    {"proxy.user", "[Proxy]", "User", 'b'},
    {"level2.sh.user", "[SHL2]", "USER", 'c'},
};

std::string valueOf(const Writer& writer, int round) {
    return writer.tag + std::to_string(round) + "x";
}

// Whether rovex.ini holds the key with that value in its section.
bool holds(const std::string& rovex, const Writer& writer, const std::string& value) {
    const std::size_t section = rovex.find(writer.section);
    if (section == std::string::npos)
        return false;
    const std::size_t next = rovex.find("\r\n[", section + 1);
    const std::size_t line =
        rovex.find(std::string("\r\n") + writer.key + " = " + value + "\r\n", section);
    return line != std::string::npos && (next == std::string::npos || line < next);
}

// rovexctl in a child process, its output dropped; the child's pid.
pid_t startRovexctl(const SaveScene& scene, const Writer& writer, int round) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    const int nullFd = open("/dev/null", O_WRONLY);
    dup2(nullFd, 1);
    dup2(nullFd, 2);
    _exit(runRovexctl({"rovexctl", "--dir", scene.path("bin"), "set",
                       std::string(writer.name) + "=" + valueOf(writer, round)}));
}

int exitCodeOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LostUpdates, RovexctlAgainstRovexctl) {
    SaveScene scene(SceneKind::Existing);
    int saved = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<pid_t> children;
        for (const Writer& writer : kWriters)
            children.push_back(startRovexctl(scene, writer, round));
        std::vector<int> codes;
        for (pid_t child : children)
            codes.push_back(exitCodeOf(child));
        const std::string rovex = testfiles::ReadBytes(scene.path("bin/rovex.ini"));
        for (std::size_t w = 0; w < codes.size(); ++w) {
            SCOPED_TRACE(std::string("round ") + std::to_string(round) + ", " + kWriters[w].name);
            EXPECT_TRUE(codes[w] == 0 || codes[w] == 1) << "exit code " << codes[w];
            if (codes[w] != 0)
                continue;
            ++saved;
            EXPECT_TRUE(holds(rovex, kWriters[w], valueOf(kWriters[w], round)))
                << "reported saved, but lost:\n"
                << rovex;
        }
    }
    // The lock lets them take turns: nearly every run saves.
    EXPECT_GE(saved, kRounds * 3 * 9 / 10);
}

// The form types the Level-1 user and confirms while rovexctl changes the proxy user. The form
// answers No when asked to overwrite: whatever either reports saved is in the file.
TEST(LostUpdates, FormAgainstRovexctl) {
    SaveScene scene(SceneKind::Existing);
    const Writer& formWriter = kWriters[0];
    const Writer& ctlWriter = kWriters[1];
    int formSaved = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string report = scene.path("form.report");
        const pid_t form = fork();
        if (form == 0) {
            MemorySurface surface;
            surface.programFile = scene.programFile();
            SettingsForm settings(surface);
            settings.onInitDialog();
            surface.type(ControlId::L1User, valueOf(formWriter, round));
            const pid_t ctl = startRovexctl(scene, ctlWriter, round);
            settings.onOK();
            const bool ok = !surface.messages.empty() && surface.messages.back() == kSavedMessage;
            std::ofstream(report) << (ok ? "saved" : "not saved") << ' ' << exitCodeOf(ctl);
            _exit(0);
        }
        ASSERT_EQ(exitCodeOf(form), 0);
        const std::string outcome = testfiles::ReadBytes(report);
        const std::string rovex = testfiles::ReadBytes(scene.path("bin/rovex.ini"));
        SCOPED_TRACE("round " + std::to_string(round) + ": " + outcome);
        if (outcome.rfind("saved", 0) == 0) {
            ++formSaved;
            EXPECT_TRUE(holds(rovex, formWriter, valueOf(formWriter, round))) << rovex;
        }
        if (outcome.size() >= 2 && outcome.compare(outcome.size() - 2, 2, " 0") == 0) {
            EXPECT_TRUE(holds(rovex, ctlWriter, valueOf(ctlWriter, round))) << rovex;
        }
    }
    EXPECT_GT(formSaved, 0);
}

} // namespace
