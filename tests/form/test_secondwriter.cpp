// A second writer: "设定" overwrites another program's change to a file the form read only when
// the operator says so, and the form's own reads and saves never make it ask.
#include "configfiles.h"
#include "formfixture.h"
#include "mfilefault.h"
#include "savelock.h"
#include "testfiles.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* const kGatewayFile = "../syscfg/cfg/l2.ini";
const char* const kDriverFile = "drv/l2drv.ini";

const std::string kRovex =
    crlf({"[SETTING]", "hkdelay = 5", "[SERVICE]", "PORT = 9000", "[MARKET1]", "STARTTIME = 091500",
          "[SZL2]", "Enable = 1", "DLL = ./drv/l2drv.dll"});
const std::string kGateway =
    crlf({"[Gateway]", "NetworkNumber = 1", "NodeAddress = 2", "Socket = 3"});
const std::string kDriver = crlf({"[Communication]", "ServerIP_0 = 10.1.1.1", "ServerPort_0 = 7000",
                                  "LoginName_0 = drv", "LoginPWD_0 = pw"});

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string replacedIn(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// What another program does to one file after the form read it.
struct OutsideChange {
    const char* name;
    bool shenzhen;    // the Level-2 group shows the driver and its file
    const char* file; // relative to the program directory
    std::function<void(const fs::path&, const std::string& old)> act;
    const char* named;    // the name the question gives the file; null: no question
    const char* restored; // what a save after Yes puts back into the file
};

std::function<void(const fs::path&, const std::string&)> rewrite(std::string from, std::string to) {
    return [from, to](const fs::path& path, const std::string& old) {
        testfiles::WriteBytes(path, replacedIn(old, from, to));
    };
}

const OutsideChange kChanges[] = {
    {"AShownValueOfRovexIni", false, "rovex.ini", rewrite("PORT = 9000", "PORT = 9100"),
     "rovex.ini", "PORT = 9000\r\n"},
    {"TheGatewayFile", false, kGatewayFile, rewrite("Socket = 3", "Socket = 4"),
     "..\\syscfg\\cfg\\l2.ini", "Socket = 3\r\n"},
    {"TheDriverSettingsFile", true, kDriverFile, rewrite("LoginName_0 = drv", "LoginName_0 = x"),
     "drv/l2drv.ini", "LoginName_0 = drv\r\n"},
    {"RovexIniRemoved", false, "rovex.ini",
     [](const fs::path& path, const std::string&) { fs::remove(path); }, "rovex.ini",
     "PORT = 9000\r\n"},
    // The save would leave these files as they are now: nothing of the other program is lost.
    {"AMarketTheFormDoesNotShow", false, "rovex.ini",
     rewrite("STARTTIME = 091500", "STARTTIME = 093000"), nullptr, nullptr},
    {"TheSameBytesWrittenAgain", false, "rovex.ini",
     [](const fs::path& path, const std::string& old) {
         testfiles::WriteBytes(path, old);
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
     },
     nullptr, nullptr},
};

class SecondWriterTest : public FormTest, public ::testing::WithParamInterface<OutsideChange> {
  protected:
    // The three files as a save writes them, read by a new start of the form: a save without
    // edits changes nothing in them.
    void startOnSavedFiles(bool shenzhen) {
        write("rovex.ini", kRovex);
        write(kGatewayFile, kGateway);
        write(kDriverFile, kDriver);
        start();
        if (shenzhen)
            surface.pick(*form, ControlId::L2Market, 1);
        confirm();
        restart();
        if (shenzhen)
            surface.pick(*form, ControlId::L2Market, 1);
        surface.messages.clear();
        surface.questions.clear();
    }

    typedef testfiles::DirState DiskState;
    // Every file under the temporary root, temporary files included.
    DiskState disk() const { return testfiles::Snapshot(root, {kSaveLockFile, kHistoryDir}); }

    bool sameVersionsRead(const FileStamps& before) const {
        const FileStamps& now = form->readVersions();
        if (now.size() != before.size())
            return false;
        for (const auto& file : before) {
            const auto found = now.find(file.first);
            if (found == now.end() || !found->second.IsSameVersion(file.second))
                return false;
        }
        return true;
    }
};

TEST_P(SecondWriterTest, SaveAsksBeforeOverwritingAnotherProgramsChange) {
    const OutsideChange& change = GetParam();
    startOnSavedFiles(change.shenzhen);
    const std::string old = read(change.file);
    change.act(at(change.file), old);

    if (!change.named) {
        confirm();
        EXPECT_TRUE(surface.questions.empty());
        EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
        return;
    }

    // No: nothing of the pass is written, the versions read stay, and the next save asks again.
    const DiskState before = disk();
    const FileStamps versionsBefore = form->readVersions();
    surface.yesNoAnswers = {false};
    confirm();
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_TRUE(contains(surface.questions[0], std::string("\n") + change.named + "\n"))
        << surface.questions[0];
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_TRUE(disk() == before);
    EXPECT_TRUE(sameVersionsRead(versionsBefore));

    // Yes: the form's values are written over the other program's.
    surface.yesNoAnswers = {true};
    confirm();
    EXPECT_EQ(surface.questions.size(), 2u);
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read(change.file), change.restored));

    // The form now holds what it wrote: no question any more.
    confirm();
    EXPECT_EQ(surface.questions.size(), 2u);
    EXPECT_EQ(surface.messages, (std::vector<std::string>{kSavedMessage, kSavedMessage}));
}

INSTANTIATE_TEST_SUITE_P(Changes, SecondWriterTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<OutsideChange>& param) {
                             return param.param.name;
                         });

TEST_F(FormTest, OwnSavesAndMarketSwitchesNeverAsk) {
    write("rovex.ini", kRovex);
    write(kGatewayFile, kGateway);
    write(kDriverFile, kDriver);
    start();
    surface.type(ControlId::ServicePort, "9001");
    confirm();
    // The form's own reads of the files it saved: every market switch, the driver's file.
    surface.pick(*form, ControlId::Market, 1);
    surface.pick(*form, ControlId::L1Market, 1);
    surface.pick(*form, ControlId::L2Market, 1);
    surface.type(ControlId::L2User, "op");
    confirm();
    surface.pick(*form, ControlId::Market, 0);
    surface.pick(*form, ControlId::L2Market, 0);
    surface.pick(*form, ControlId::L2Market, 1);
    confirm();
    EXPECT_TRUE(surface.questions.empty()) << surface.questions.front();
    EXPECT_EQ(surface.messages,
              (std::vector<std::string>{kSavedMessage, kSavedMessage, kSavedMessage}));
    EXPECT_TRUE(contains(read("rovex.ini"), "PORT = 9001\r\n"));
    EXPECT_TRUE(contains(read(kDriverFile), "LoginName_0 = op\r\n"));
}

TEST_F(FormTest, MarketSwitchAfterAnotherProgramsChangeStillAsks) {
    write("rovex.ini", kRovex);
    start();
    write("rovex.ini", replacedIn(replacedIn(kRovex, "PORT = 9000", "PORT = 9100"),
                                  "STARTTIME = 091500", "STARTTIME = 093000"));
    // The switch shows the market as the file holds it now; the rest of the form still shows
    // the version read at the start, which a save would write over the other program's port.
    surface.pick(*form, ControlId::Market, 1);
    EXPECT_EQ(surface.text(ControlId::StartTime), "093000");
    surface.yesNoAnswers = {true};
    confirm();
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_TRUE(contains(surface.questions[0], "rovex.ini"));
    EXPECT_TRUE(contains(read("rovex.ini"), "PORT = 9000\r\n"));
    EXPECT_TRUE(contains(read("rovex.ini"), "STARTTIME = 093000\r\n"));
}

TEST_F(FormTest, ChangeWhileTheQuestionIsOpenIsAskedAboutAgain) {
    struct Case {
        std::vector<bool> answers;
        const char* port; // in rovex.ini afterwards
    };
    for (const Case& c :
         {Case{{true, true}, "PORT = 9000\r\n"}, Case{{true, false}, "PORT = 9200\r\n"}}) {
        write("rovex.ini", kRovex);
        start();
        write("rovex.ini", replacedIn(kRovex, "PORT = 9000", "PORT = 9100"));
        // The other program writes again while the operator reads the first question.
        surface.onQuestion = [this](const std::string&) {
            surface.onQuestion = nullptr;
            write("rovex.ini", replacedIn(kRovex, "PORT = 9000", "PORT = 9200"));
        };
        surface.questions.clear();
        surface.messages.clear();
        surface.yesNoAnswers = c.answers;
        confirm();
        EXPECT_EQ(surface.questions.size(), 2u);
        EXPECT_TRUE(contains(read("rovex.ini"), c.port));
        EXPECT_EQ(surface.messages.size(), c.answers.back() ? 1u : 0u);
    }
}

// Another program writes rovex.ini while the form's new bytes are flushed: the check right before
// the rename sees it, the save fails, and the other program's change stays.
TEST_F(FormTest, ChangeDuringTheFlushIsNeverOverwritten) {
    write("rovex.ini", kRovex);
    start();
    surface.type(ControlId::HkDelay, "7");
    static fs::path s_rovex;
    static std::string s_other;
    s_rovex = at("rovex.ini");
    s_other = replacedIn(kRovex, "PORT = 9000", "PORT = 9100");
    MFileSetFaultHook([](MFileOp op, const char*) {
        if (op == MFileOp::Flush && !s_other.empty()) {
            testfiles::WriteBytes(s_rovex, s_other);
            s_other.clear();
        }
        return 0;
    });
    confirm();
    MFileSetFaultHook(nullptr);
    EXPECT_TRUE(surface.questions.empty());
    // Nothing written, and the file another program wrote is named as such.
    EXPECT_EQ(surface.messages,
              std::vector<std::string>{"保存设定失败!\n\n未保存任何文件：\n"
                                       "  rovex.ini：已被其他程序修改，未覆盖\n"
                                       "  ..\\syscfg\\cfg\\l2.ini：保存在此之前已停止，未保存"});
    EXPECT_EQ(read("rovex.ini"), replacedIn(kRovex, "PORT = 9000", "PORT = 9100"));
}

#ifndef _WIN32
// Another writer of ours holds the directory's save lock for a moment: the form waits for it.
TEST_F(FormTest, SaveWaitsForAnotherWritersLock) {
    write("rovex.ini", kRovex);
    start();
    form->lockWaitMs = 5000;
    surface.type(ControlId::HkDelay, "7");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        SaveLock lock;
        const bool held = ::chdir(prog.c_str()) == 0 && lock.take(0) == SaveLockState::Held;
        if (::write(ready[1], held ? "y" : "n", 1) != 1 || !held)
            _exit(1);
        ::usleep(300 * 1000);
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    confirm();
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read("rovex.ini"), "hkdelay = 7\r\n"));
}
#endif

// Held for longer than the form waits: nothing is written, and the message names the writer.
TEST_F(FormTest, SaveIsRefusedWhileAnotherWriterKeepsTheLock) {
    write("rovex.ini", kRovex);
    start();
    form->lockWaitMs = 50;
    SaveLock lock;
    {
        testfiles::CurrentDir inProgram(prog);
        ASSERT_EQ(lock.take(0), SaveLockState::Held);
    }
    surface.type(ControlId::HkDelay, "8");
    confirm();
    ASSERT_EQ(surface.messages.size(), 1u);
    EXPECT_TRUE(contains(surface.messages[0], std::string(kNotSavedMessage) + "\n"));
#ifdef _WIN32
    const unsigned long self = GetCurrentProcessId();
#else
    const unsigned long self = static_cast<unsigned long>(::getpid());
#endif
    EXPECT_TRUE(contains(surface.messages[0], "进程 " + std::to_string(self)));
    EXPECT_EQ(read("rovex.ini"), kRovex);
    // Once it is free, the same confirmation saves.
    lock.release();
    surface.messages.clear();
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read("rovex.ini"), "hkdelay = 8\r\n"));
}

// What stands at the lock file's path when no lock can be taken, and the reason the question
// gives in words.
struct NoLockCase {
    const char* name;
    void (*make)(const fs::path& lock, const fs::path& elsewhere);
    const char* reason;
};

const NoLockCase kNoLockCases[] = {
    {"Folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
     "该位置是文件夹或特殊文件"},
#ifndef _WIN32
    {"Symlink",
     [](const fs::path& lock, const fs::path& elsewhere) {
         testfiles::WriteBytes(elsewhere / "victim", "keep");
         fs::create_symlink(elsewhere / "victim", lock);
     },
     "该位置是链接"},
#endif
};

class FormNoLockTest : public FormTest, public ::testing::WithParamInterface<NoLockCase> {};

// No lock can be taken: the save asks first; No, the default, writes nothing and says nothing
// more, Yes saves without the lock and writes nothing through the lock file's path.
TEST_P(FormNoLockTest, SaveAsksBeforeGoingOnWithoutTheLock) {
    write("rovex.ini", kRovex);
    GetParam().make(at("rovexset.lock"), elsewhere);
    start();
    surface.type(ControlId::HkDelay, "7");
    confirm();
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_EQ(surface.questions[0], std::string("无法锁定文件 rovexset.lock（") +
                                        GetParam().reason +
                                        "），其他设定程序可能正在同时保存此目录。\n\n"
                                        "是否不加锁而继续保存？\n\n选“否”则不保存任何文件。");
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_EQ(read("rovex.ini"), kRovex);

    surface.questions.clear();
    surface.yesNoAnswers = {true};
    confirm();
    EXPECT_EQ(surface.questions.size(), 1u);
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read("rovex.ini"), "hkdelay = 7\r\n"));
    if (fs::exists(elsewhere / "victim")) {
        EXPECT_EQ(testfiles::ReadBytes(elsewhere / "victim"), "keep");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormNoLockTest, ::testing::ValuesIn(kNoLockCases),
                         [](const ::testing::TestParamInfo<NoLockCase>& row) {
                             return std::string(row.param.name);
                         });

#ifndef _WIN32
// A lock file with a second name elsewhere: the save takes the lock and leaves that file's
// bytes as they were.
TEST_F(FormTest, HardLinkedLockFileKeepsItsOtherFilesBytes) {
    write("rovex.ini", kRovex);
    testfiles::WriteBytes(elsewhere / "other.txt", "other program's text\n");
    fs::create_hard_link(elsewhere / "other.txt", at("rovexset.lock"));
    start();
    surface.type(ControlId::HkDelay, "7");
    confirm();
    EXPECT_TRUE(surface.questions.empty());
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_EQ(testfiles::ReadBytes(elsewhere / "other.txt"), "other program's text\n");
}
#endif

} // namespace
