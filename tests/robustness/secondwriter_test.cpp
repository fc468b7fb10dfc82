// Two processes saving the same transcoder directory over and over: the settings form in one,
// rovexctl in the other. Every file read meanwhile is one complete version, the form asks
// whenever rovexctl wrote since its last save, and what either declined or refused to write
// never shows up in a file.
#include "ctlcommands.h"
#include "savescene.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFormSaves = 40;

// The value of the first "<key> = " line after the header, and where it stands.
bool valueAfter(const std::string& text, const std::string& header, const std::string& key,
                std::size_t& at, std::size_t& length) {
    const std::size_t section = text.find(header);
    if (section == std::string::npos)
        return false;
    const std::size_t line = text.find("\r\n" + key + " = ", section);
    if (line == std::string::npos)
        return false;
    at = line + 2 + key.size() + 3;
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos)
        return false;
    length = end - at;
    return true;
}

// rovex.ini as both writers write it, with two values open: the form's Level-1 user and
// rovexctl's proxy user.
struct RovexVersions {
    std::string normal;

    // The two values of a complete version; false when text is no version of normal.
    bool parse(const std::string& text, std::string& formUser, std::string& ctlUser) const {
        std::size_t at1 = 0, length1 = 0, at2 = 0, length2 = 0;
        if (!valueAfter(text, "[SHDRV]\r\n", "USER", at1, length1) ||
            !valueAfter(text, "[Proxy]\r\n", "User", at2, length2) || at1 > at2)
            return false;
        formUser = text.substr(at1, length1);
        ctlUser = text.substr(at2, length2);
        std::string rebuilt = normal;
        std::size_t n1 = 0, l1 = 0, n2 = 0, l2 = 0;
        valueAfter(rebuilt, "[SHDRV]\r\n", "USER", n1, l1);
        valueAfter(rebuilt, "[Proxy]\r\n", "User", n2, l2);
        rebuilt.replace(n2, l2, ctlUser);
        rebuilt.replace(n1, l1, formUser);
        return rebuilt == text;
    }
};

// Each line of a child's report: "<kind> <number> <flag>".
struct Report {
    std::string kind;
    int number = 0;
    int flag = 0;
};

std::vector<Report> readReport(const std::string& path) {
    std::vector<Report> report;
    std::ifstream in(path);
    Report line;
    while (in >> line.kind >> line.number >> line.flag)
        report.push_back(line);
    return report;
}

// The form's process: every save waits until rovexctl wrote since the form's last save, so the
// question must come; it answers Yes and No by turns. Reports "asked <i> <yes>" or
// "missed <i> 0" (a change seen but no question), "notwritten <i> 0" when a declined value is
// in the file anyway.
[[noreturn]] void formProcess(const SaveScene& scene, const std::string& reportPath) {
    std::ofstream report(reportPath);
    MemorySurface surface;
    surface.programFile = scene.programFile();
    SettingsForm form(surface);
    form.onInitDialog();
    const std::string rovex = scene.path("bin/rovex.ini");
    std::string lastSaved = testfiles::ReadBytesIfAny(rovex).value_or("");
    for (int i = 1; i <= kFormSaves; ++i) {
        bool changed = false;
        for (int wait = 0; wait < 2000 && !changed; ++wait) {
            changed = testfiles::ReadBytesIfAny(rovex).value_or("") != lastSaved;
            if (!changed)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const bool yes = i % 2 == 0;
        const std::string value = "f" + std::to_string(i);
        surface.type(ControlId::L1User, value);
        surface.yesNoAnswers = {yes};
        const std::size_t asked = surface.questions.size();
        form.onOK();
        const bool question = surface.questions.size() > asked;
        if (changed && !question)
            report << "missed " << i << " 0\n";
        if (question)
            report << "asked " << i << (yes ? " 1\n" : " 0\n");
        const std::string now = testfiles::ReadBytesIfAny(rovex).value_or("");
        if (question && !yes) {
            if (now.find("USER = " + value + "\r\n") != std::string::npos)
                report << "notwritten " << i << " 0\n";
            continue;
        }
        lastSaved = now;
    }
    report.close();
    _exit(0);
}

// rovexctl's process: sets the proxy user over and over until told to stop. Reports
// "ctl <j> <exit code>" and "declined <j> 0" when a run said it wrote nothing.
[[noreturn]] void ctlProcess(const SaveScene& scene, const std::string& reportPath,
                             const std::string& stopPath) {
    std::ofstream report(reportPath);
    const std::string errPath = reportPath + ".err";
    const int nullFd = open("/dev/null", O_WRONLY);
    if (nullFd < 0 || dup2(nullFd, 1) < 0)
        _exit(99);
    for (int j = 1; j < 100000 && !fs::exists(stopPath); ++j) {
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errFd < 0 || dup2(errFd, 2) < 0)
            _exit(99);
        close(errFd);
        const int code = runRovexctl(
            {"rovexctl", "--dir", scene.path("bin"), "set", "proxy.user=c" + std::to_string(j)});
        std::fflush(nullptr);
        report << "ctl " << j << ' ' << code << '\n';
        if (code != 0 && testfiles::ReadBytesIfAny(errPath).value_or("").find("nothing written") !=
                             std::string::npos)
            report << "declined " << j << " 0\n";
        report.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    report.close();
    _exit(0);
}

TEST(SecondWriter, TwoProcessesSavingTheSameDirectory) {
    SaveScene scene(SceneKind::Existing);
    // One save by each writes the files in the form both write them in.
    {
        MemorySurface surface;
        surface.programFile = scene.programFile();
        SettingsForm form(surface);
        form.onInitDialog();
        surface.type(ControlId::L1User, "f0");
        form.onOK();
        ASSERT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    }
    const pid_t setup = fork();
    if (setup == 0) {
        const int nullFd = open("/dev/null", O_WRONLY);
        dup2(nullFd, 1);
        _exit(runRovexctl({"rovexctl", "--dir", scene.path("bin"), "set", "proxy.user=c0"}));
    }
    int setupStatus = 0;
    waitpid(setup, &setupStatus, 0);
    ASSERT_TRUE(WIFEXITED(setupStatus) && WEXITSTATUS(setupStatus) == 0);

    RovexVersions versions{testfiles::ReadBytes(scene.path("bin/rovex.ini"))};
    std::string formUser;
    std::string ctlUser;
    ASSERT_TRUE(versions.parse(versions.normal, formUser, ctlUser));
    ASSERT_EQ(formUser + "/" + ctlUser, "f0/c0");
    const std::string driver = testfiles::ReadBytes(scene.path(kWrittenFiles[1]));
    const std::string gateway = testfiles::ReadBytes(scene.path(kWrittenFiles[2]));

    const std::string formReport = scene.path("form.report");
    const std::string ctlReport = scene.path("ctl.report");
    const std::string stop = scene.path("stop");
    const pid_t ctl = fork();
    if (ctl == 0)
        ctlProcess(scene, ctlReport, stop);
    const pid_t form = fork();
    if (form == 0)
        formProcess(scene, formReport);

    // Meanwhile every read of the three files finds one complete version.
    std::set<std::string> formUsers;
    std::set<std::string> ctlUsers;
    int reads = 0;
    int incomplete = 0;
    int formStatus = 0;
    while (waitpid(form, &formStatus, WNOHANG) == 0) {
        ++reads;
        const std::string rovex = testfiles::ReadBytes(scene.path("bin/rovex.ini"));
        if (!versions.parse(rovex, formUser, ctlUser)) {
            if (++incomplete <= 3)
                ADD_FAILURE() << "rovex.ini is no complete version:\n" << rovex;
            continue;
        }
        formUsers.insert(formUser);
        ctlUsers.insert(ctlUser);
        EXPECT_EQ(testfiles::ReadBytes(scene.path(kWrittenFiles[1])), driver);
        EXPECT_EQ(testfiles::ReadBytes(scene.path(kWrittenFiles[2])), gateway);
    }
    testfiles::WriteBytes(stop, "stop");
    int ctlStatus = 0;
    waitpid(ctl, &ctlStatus, 0);
    ASSERT_TRUE(WIFEXITED(formStatus) && WEXITSTATUS(formStatus) == 0);
    ASSERT_TRUE(WIFEXITED(ctlStatus) && WEXITSTATUS(ctlStatus) == 0);
    EXPECT_GT(reads, 10);
    EXPECT_EQ(incomplete, 0);
    // The last version, too, and every version in it came from one of the writers.
    ASSERT_TRUE(
        versions.parse(testfiles::ReadBytes(scene.path("bin/rovex.ini")), formUser, ctlUser));
    formUsers.insert(formUser);
    ctlUsers.insert(ctlUser);
    for (const std::string& user : formUsers)
        EXPECT_EQ(user[0], 'f') << user;
    for (const std::string& user : ctlUsers)
        EXPECT_EQ(user[0], 'c') << user;

    int asked = 0;
    int yes = 0;
    for (const Report& line : readReport(formReport)) {
        if (line.kind == "asked") {
            ++asked;
            yes += line.flag;
            if (!line.flag) {
                EXPECT_EQ(formUsers.count("f" + std::to_string(line.number)), 0u)
                    << "declined save " << line.number << " was written";
            }
            continue;
        }
        ADD_FAILURE() << line.kind << " " << line.number;
    }
    // rovexctl wrote before nearly every save of the form: the check fires.
    EXPECT_GE(asked, kFormSaves / 2);
    EXPECT_GT(yes, 0);

    int ctlRuns = 0;
    int ctlDone = 0;
    for (const Report& line : readReport(ctlReport)) {
        if (line.kind == "ctl") {
            ++ctlRuns;
            EXPECT_TRUE(line.flag == 0 || line.flag == 1) << "exit code " << line.flag;
            ctlDone += line.flag == 0;
            continue;
        }
        EXPECT_EQ(ctlUsers.count("c" + std::to_string(line.number)), 0u)
            << "rovexctl said it wrote nothing in run " << line.number;
    }
    EXPECT_GT(ctlDone, 0);
    RecordProperty("formQuestions", asked);
    RecordProperty("ctlRuns", ctlRuns);
    RecordProperty("ctlWritten", ctlDone);
    RecordProperty("reads", reads);
}

} // namespace
