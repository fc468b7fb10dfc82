// The history of saves through the form: what an entry keeps, when it is written, the question
// when it cannot be, the history window's rows, diff and restore, bounds and damaged files.
#include "configfiles.h"
#include "formfixture.h"
#include "history.h"
#include "historybrowser.h"
#include "historychanges.h"
#include "mfilefault.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* const kGatewayFile = "../syscfg/cfg/l2.ini";
const char* const kNoHistoryQuestion = "无法写入历史记录";

const std::string kRovex = crlf({"; 转码机", "[SHDRV]", "Enable=1", "SERVERIP=10.0.0.1",
                                 "SERVERPORT=7711", "PSW=旧口令", "[SERVICE]", "PORT=9000"});

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool startsWith(const std::string& text, const char* start) {
    return text.rfind(start, 0) == 0;
}

class HistoryTest : public FormTest {
  protected:
    // The entries of the program directory's history, newest first.
    HistoryList history() const {
        const testfiles::CurrentDir inProg(prog);
        return listHistory();
    }
    // Types text into id and confirms.
    void saveWith(ControlId id, const std::string& text) {
        surface.type(id, text);
        confirm();
    }
    // Opens the history window; body acts in it.
    void inHistory(const std::function<void(HistoryBrowser&)>& body) {
        surface.onHistory = body;
        EXPECT_TRUE(form->onSysCommand(kHistoryCommandId));
        surface.onHistory = nullptr;
    }
};

TEST_F(HistoryTest, ASaveKeepsTheBytesItReplacesAndWhatItChanged) {
    write("rovex.ini", kRovex);
    start();
    // The first save writes every key of the form and creates the gateway file.
    confirm();
    const std::string first = read("rovex.ini");
    surface.type(ControlId::L1ServerPort, "7712");
    saveWith(ControlId::L1Password, "新口令");
    ASSERT_EQ(surface.messages, (std::vector<std::string>{kSavedMessage, kSavedMessage}));

    const HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_TRUE(list.skipped.empty());
    const HistoryEntry& entry = list.entries[0];
    EXPECT_EQ(entry.id, 2u);
    EXPECT_EQ(entry.source, HistorySource::Form);
    EXPECT_EQ(entry.state, HistoryState::Done);
    EXPECT_FALSE(entry.user.empty());
    ASSERT_EQ(entry.files.size(), 1u);
    EXPECT_EQ(entry.files[0].path, kRovexIni);
    EXPECT_EQ(entry.files[0].before, HistoryBefore::Present);
    EXPECT_EQ(entry.files[0].beforeBytes, first);
    EXPECT_EQ(entry.files[0].afterBytes, read("rovex.ini"));
    // Only what the operator changed, the password masked.
    ASSERT_EQ(entry.changes.size(), 2u);
    EXPECT_EQ(entry.changes[0].name, "level1.sh.serverPort");
    EXPECT_EQ(entry.changes[0].before, "7711");
    EXPECT_EQ(entry.changes[0].after, "7712");
    EXPECT_EQ(entry.changes[1].name, "level1.sh.password");
    EXPECT_EQ(entry.changes[1].before, kMaskedValue);
    EXPECT_EQ(entry.changes[1].after, kMaskedValue);

    // The first save's entry: the gateway file did not exist, so a restore removes it.
    const HistoryEntry& created = list.entries[1];
    ASSERT_EQ(created.files.size(), 2u);
    EXPECT_EQ(created.files[0].beforeBytes, kRovex);
    EXPECT_EQ(created.files[1].path, kGatewayIni);
    EXPECT_EQ(created.files[1].before, HistoryBefore::Missing);
    EXPECT_EQ(created.files[1].afterBytes, read(kGatewayFile));

    // The same values again change no file and keep nothing.
    confirm();
    EXPECT_EQ(history().entries.size(), 2u);
}

// The entry is complete on the disk before the first file of the save is replaced.
TEST_F(HistoryTest, TheEntryIsWholeBeforeTheFirstReplace) {
    write("rovex.ini", kRovex);
    start();
    surface.type(ControlId::ServicePort, "9001");
    static std::string s_entryAtFirstRename;
    static bool s_renamed;
    s_entryAtFirstRename.clear();
    s_renamed = false;
    MFileSetFaultHook([](MFileOp op, const char* path) {
        if (op != MFileOp::Rename || s_renamed || !path || std::strstr(path, kHistoryDir))
            return 0;
        s_renamed = true;
        s_entryAtFirstRename =
            testfiles::ReadBytesIfAny("rovexset.history/000001.pending").value_or("");
        return 0;
    });
    confirm();
    MFileSetFaultHook(nullptr);
    ASSERT_TRUE(s_renamed);
    HistoryEntry entry;
    ASSERT_TRUE(decodeHistoryEntry(s_entryAtFirstRename, entry)) << "no whole entry yet";
    EXPECT_EQ(entry.files[0].beforeBytes, kRovex);
    EXPECT_EQ(history().entries.at(0).state, HistoryState::Done);
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenAsksAndNoWritesNothing) {
    write("rovex.ini", kRovex);
    // A file where the folder should be: no entry can be made.
    write(kHistoryDir, "not a folder");
    start();
    surface.type(ControlId::ServicePort, "9001");
    confirm();
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_TRUE(startsWith(surface.questions[0], kNoHistoryQuestion)) << surface.questions[0];
    // The reason in words, the path as this platform writes it.
    EXPECT_TRUE(contains(surface.questions[0], "所在文件夹不存在")) << surface.questions[0];
    EXPECT_FALSE(contains(surface.questions[0], "错误代码")) << surface.questions[0];
#ifndef _WIN32
    EXPECT_TRUE(contains(surface.questions[0], std::string(kHistoryDir) + "/"))
        << surface.questions[0];
    EXPECT_FALSE(contains(surface.questions[0], "\\")) << surface.questions[0];
#endif
    EXPECT_TRUE(surface.messages.empty());
    EXPECT_EQ(read("rovex.ini"), kRovex);
    EXPECT_FALSE(exists(kGatewayFile));

    surface.yesNoAnswers = {true};
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read("rovex.ini"), "PORT = 9001"));
    EXPECT_EQ(read(kHistoryDir), "not a folder");
}

#ifndef _WIN32
// A history folder that is a link: the question says so, not what the link leads to.
TEST_F(HistoryTest, AHistoryFolderThatIsALinkIsNamedAsALink) {
    write("rovex.ini", kRovex);
    fs::create_directories(at("elsewhere"));
    fs::create_directory_symlink(at("elsewhere"), at(kHistoryDir));
    start();
    surface.type(ControlId::ServicePort, "9001");
    confirm();
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_TRUE(contains(surface.questions[0], "该位置是链接")) << surface.questions[0];
    EXPECT_EQ(read("rovex.ini"), kRovex);
}
#endif

// A full disk and a read-only file system, where the entry would be made: the same question, and
// No writes nothing.
TEST_F(HistoryTest, AFullDiskOrAReadOnlyFolderAsksToo) {
    struct Case {
        const char* name;
        MFileFaultHook hook;
        const char* reason; // in the question
    };
    const Case cases[] = {
        {"full disk",
         [](MFileOp op, const char* path) {
             return op == MFileOp::Create && path && std::strstr(path, kHistoryDir) ? kDiskFull : 0;
         },
         "磁盘空间已满"},
        {"read-only file system",
         [](MFileOp op, const char* path) {
             return op == MFileOp::MakeDirectory && path && std::strstr(path, kHistoryDir)
                        ? kReadOnlyDisk
                        : 0;
         },
         "文件或磁盘为只读"},
        // Written whole, but not on the disk: no save goes on from there.
        {"the entry's flush fails",
         [](MFileOp op, const char* path) {
             return op == MFileOp::FlushDirectory && path && std::strstr(path, kHistoryDir)
                        ? kIoError
                        : 0;
         },
#ifdef _WIN32
         "写入失败，错误代码0x8000045D"},
#else
         "写入失败，错误代码0x80000005"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at(kHistoryDir));
        write("rovex.ini", kRovex);
        restart();
        surface.type(ControlId::ServicePort, "9001");
        MFileSetFaultHook(c.hook);
        confirm();
        MFileSetFaultHook(nullptr);
        ASSERT_EQ(surface.questions.size(), 1u);
        EXPECT_TRUE(startsWith(surface.questions[0], kNoHistoryQuestion));
        EXPECT_TRUE(contains(surface.questions[0], c.reason)) << surface.questions[0];
        EXPECT_TRUE(surface.messages.empty());
        EXPECT_EQ(read("rovex.ini"), kRovex);
        EXPECT_FALSE(exists(kGatewayFile));
        EXPECT_FALSE(exists(std::string(kHistoryDir) + "/000001.pending"));
    }
}

TEST_F(HistoryTest, TheWindowListsDiffsAndRestoresAndTheFormShowsTheRestoredValues) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::ServicePort, "9001");
    const std::string afterFirst = read("rovex.ini");
    saveWith(ControlId::L1ServerIp, "10.0.0.2");
    surface.messages.clear();

    inHistory([&](HistoryBrowser& browser) {
        ASSERT_EQ(browser.rows().size(), 2u);
        EXPECT_EQ(browser.rows()[0].id, 2u);
        EXPECT_EQ(browser.rows()[0].source, "设定程序");
        EXPECT_EQ(browser.rows()[0].files, "rovex.ini");
        EXPECT_EQ(browser.rows()[0].summary, "L1流配置 上交所 数据源地址: 10.0.0.1 → 10.0.0.2");
        EXPECT_TRUE(contains(browser.rows()[1].summary, "服务端口: 9000 → 9001"));
        const std::string diff = browser.diff(0);
        EXPECT_TRUE(contains(diff, "--- rovex.ini\n+++ rovex.ini\n")) << diff;
        EXPECT_TRUE(contains(diff, "\n-SERVERIP = 10.0.0.1\n+SERVERIP = 10.0.0.2\n")) << diff;
        // Passwords never show.
        EXPECT_FALSE(contains(diff, "旧口令")) << diff;
        EXPECT_TRUE(browser.diff(5).empty());

        // No, the default, restores nothing.
        EXPECT_FALSE(browser.restore(0, surface));
        EXPECT_EQ(read("rovex.ini").find("10.0.0.2") != std::string::npos, true);
        surface.yesNoAnswers = {true};
        EXPECT_TRUE(browser.restore(0, surface));
        EXPECT_EQ(read("rovex.ini"), afterFirst);
        // The restore is an entry of its own, at the top.
        ASSERT_EQ(browser.rows().size(), 3u);
        EXPECT_EQ(browser.rows()[0].source, "恢复");
        EXPECT_TRUE(contains(browser.rows()[0].summary, "恢复第 2 号之前的版本"));
    });
    ASSERT_EQ(surface.questions.size(), 2u);
    EXPECT_TRUE(contains(surface.questions[0], "恢复到第 2 号保存之前的版本"));
    EXPECT_EQ(surface.messages.back(), "已恢复到此次保存之前的版本。");
    EXPECT_EQ(surface.text(ControlId::L1ServerIp), "10.0.0.1");
    EXPECT_EQ(surface.text(ControlId::ServicePort), "9001");

    // The restore itself can be undone.
    surface.yesNoAnswers = {true};
    inHistory([&](HistoryBrowser& browser) { EXPECT_TRUE(browser.restore(0, surface)); });
    EXPECT_TRUE(contains(read("rovex.ini"), "SERVERIP = 10.0.0.2"));
    EXPECT_EQ(surface.text(ControlId::L1ServerIp), "10.0.0.2");
}

// The window names settings by the form's labels, with the group and market where the label
// alone would not tell which; passwords stay masked, and rovexctl's names stay in the entry.
TEST_F(HistoryTest, TheWindowsSummaryUsesTheFormsLabels) {
    write("rovex.ini", kRovex + crlf({"[MARKET0]", "STARTTIME=0915", "[SETTING]", "hkdelay=15",
                                      "[Proxy]", "Enable=1", "User=甲"}));
    start();
    confirm();
    surface.type(ControlId::StartTime, "091500");
    surface.type(ControlId::HkDelay, "20");
    surface.type(ControlId::L1Password, "新口令");
    surface.type(ControlId::ProxyUser, "乙");
    confirm();
    inHistory([&](HistoryBrowser& browser) {
        ASSERT_EQ(browser.rows().size(), 2u);
        EXPECT_EQ(browser.rows()[0].summary,
                  "开收盘设定 上交所 开盘时间: 0915 → 091500；港股延时分钟数: 15 → 20；"
                  "L1流配置 上交所 密码: ******** → ********；数据流代理 用户名: 甲 → 乙");
    });
    EXPECT_EQ(history().entries.at(0).changes.at(0).name, "openClose.sh.startTime");
}

TEST(HistoryWords, SettingsAreNamedByTheirLabels) {
    struct Case {
        const char* name;
        const char* label;
    };
    for (const Case& c : {
             Case{"openClose.sh.startTime", "开收盘设定 上交所 开盘时间"},
             Case{"openClose.hk.enableDay", "开收盘设定 联交所 收日线"},
             Case{"openClose.enableWriteHisWave", "计算历史波幅"},
             Case{"data.hkDelay", "港股延时分钟数"},
             Case{"data.sendMode", "转码机发包方式"},
             Case{"dataPath", "数据主路径"},
             Case{"level1.sz.serverPort", "L1流配置 深交所 请求端口"},
             Case{"level2.sh.serverIp", "L2数据源 上交所 数据源地址"},
             // Shenzhen's Level-2 rows by the labels its layout shows.
             Case{"level2.sz.driver", "L2数据源 深交所 驱动路径"},
             Case{"level2.sz.upstreamPort", "L2数据源 深交所 上级源端口"},
             Case{"level2.sz.password", "L2数据源 深交所 密码"},
             // Labels that other groups have too.
             Case{"proxy.user", "数据流代理 用户名"},
             Case{"proxy.password", "数据流代理 密码"},
             Case{"network.nodeAddress", "节点地址"},
             Case{"enableMktdt", "上海市场使用MKTDT行情"},
             // No setting of the form.
             Case{"openClose.xx.startTime", ""},
             Case{"level2.sh.driver", ""},
             Case{"[SETTING] foo", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(formSettingName(c.name), c.label) << c.name;
    }
}

// The restore question says that unsaved changes are dropped only when the form holds some.
TEST_F(HistoryTest, TheRestoreQuestionMentionsUnsavedChangesOnlyWhenThereAreSome) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::ServicePort, "9001");
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        if (edited)
            surface.type(ControlId::HkDelay, "33");
        surface.questions.clear();
        inHistory([&](HistoryBrowser& browser) { EXPECT_FALSE(browser.restore(0, surface)); });
        ASSERT_EQ(surface.questions.size(), 1u);
        EXPECT_EQ(contains(surface.questions[0], "窗口中尚未保存的修改将被放弃"), edited);
    }
}

// The window draws what the browser says: the rows with the newest selected, the selected row's
// diff, restore enabled only while a row is selected; the rows anew after a restore.
TEST_F(HistoryTest, TheBrowserSaysWhatTheWindowDraws) {
    write("rovex.ini", kRovex);
    start();
    inHistory([&](HistoryBrowser&) {
        EXPECT_TRUE(surface.historyRows.empty());
        EXPECT_EQ(surface.historySelected, -1);
        EXPECT_EQ(surface.historyDiff, kHistoryEmpty);
        EXPECT_FALSE(surface.historyRestoreEnabled);
    });

    saveWith(ControlId::ServicePort, "9001");
    saveWith(ControlId::L1ServerIp, "10.0.0.2");
    inHistory([&](HistoryBrowser& browser) {
        ASSERT_EQ(surface.historyRows.size(), 2u);
        EXPECT_EQ(surface.historyRows[0].id, 2u);
        EXPECT_EQ(surface.historySelected, 0);
        EXPECT_EQ(surface.historyDiff, browser.diff(0));
        EXPECT_TRUE(surface.historyRestoreEnabled);

        struct Selection {
            int row;   // what the operator selected
            int shown; // the row whose diff shows; -1 for none
        };
        const Selection selections[] = {{1, 1}, {-1, -1}, {0, 0}, {7, -1}};
        for (const Selection& c : selections) {
            SCOPED_TRACE(c.row);
            browser.select(c.row);
            EXPECT_EQ(surface.historyDiff, c.shown < 0 ? std::string() : browser.diff(c.shown));
            EXPECT_NE(surface.historyDiff.empty(), c.shown >= 0);
            EXPECT_EQ(surface.historyRestoreEnabled, c.shown >= 0);
        }
        // Nothing selected: the restore asks nothing.
        EXPECT_FALSE(browser.restoreSelected());
        EXPECT_TRUE(surface.questions.empty());

        // The older save selected, then No: nothing restored, the rows drawn anew.
        browser.select(1);
        surface.historySelected = -1;
        EXPECT_FALSE(browser.restoreSelected());
        ASSERT_EQ(surface.questions.size(), 1u);
        EXPECT_TRUE(contains(surface.questions[0], "恢复到第 1 号保存之前的版本"));
        EXPECT_EQ(surface.historySelected, 0);
        EXPECT_EQ(surface.historyDiff, browser.diff(0));

        surface.yesNoAnswers = {true};
        EXPECT_TRUE(browser.restoreSelected());
        ASSERT_EQ(surface.historyRows.size(), 3u);
        EXPECT_EQ(surface.historyRows[0].source, "恢复");
        EXPECT_EQ(surface.historySelected, 0);
        EXPECT_TRUE(surface.historyRestoreEnabled);
    });
    EXPECT_EQ(surface.text(ControlId::L1ServerIp), "10.0.0.1");
}

TEST_F(HistoryTest, RestoreRemovesAFileTheSaveCreatedAndKeepsTheMarketShown) {
    write("rovex.ini", kRovex + crlf({"[SZDRV]", "SERVERIP=10.9.9.9"}));
    start();
    surface.pick(*form, ControlId::L1Market, 1);
    saveWith(ControlId::NodeAddress, "0000000000AB");
    ASSERT_TRUE(exists(kGatewayFile));
    surface.yesNoAnswers = {true};
    inHistory([&](HistoryBrowser& browser) { EXPECT_TRUE(browser.restore(0, surface)); });
    EXPECT_FALSE(exists(kGatewayFile));
    EXPECT_EQ(read("rovex.ini"), kRovex + crlf({"[SZDRV]", "SERVERIP=10.9.9.9"}));
    EXPECT_EQ(surface.control(ControlId::L1Market).selection, 1);
    EXPECT_EQ(surface.text(ControlId::L1ServerIp), "10.9.9.9");
    EXPECT_EQ(surface.text(ControlId::NodeAddress), "");
}

// A restore that fails part way names, as a failed save does, the files it put back and those
// it could not.
TEST_F(HistoryTest, ARestoreThatFailsPartWayNamesWhatWasWritten) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::NodeAddress, "0000000000AA");
    surface.type(ControlId::ServicePort, "9001");
    saveWith(ControlId::NodeAddress, "0000000000AB");
    const std::string gateway = read(kGatewayFile);
    surface.messages.clear();
    surface.yesNoAnswers = {true};
    // The disk fills while the gateway file is written back.
    static bool s_gatewayStarted;
    s_gatewayStarted = false;
    MFileSetFaultHook([](MFileOp op, const char* path) {
        if (op == MFileOp::Create && path && std::strstr(path, "l2.ini"))
            s_gatewayStarted = true;
        return op == MFileOp::Write && s_gatewayStarted ? kDiskFull : 0;
    });
    // rovex.ini was put back: the form reads it again.
    inHistory([&](HistoryBrowser& browser) { EXPECT_TRUE(browser.restore(0, surface)); });
    MFileSetFaultHook(nullptr);
    ASSERT_EQ(surface.messages.size(), 1u);
    EXPECT_EQ(surface.messages[0], "恢复失败!\n\n已保存：\n  rovex.ini\n未保存：\n  "
                                   "..\\syscfg\\cfg\\l2.ini：磁盘空间已满");
    EXPECT_TRUE(contains(read("rovex.ini"), "PORT = 9000"));
    EXPECT_EQ(read(kGatewayFile), gateway);
}

TEST_F(HistoryTest, AFileWrittenSinceTheSaveMakesTheRestoreAsk) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::ServicePort, "9001");
    const std::string other = read("rovex.ini") + "; another program\r\n";
    write("rovex.ini", other);
    surface.questions.clear();
    // Yes to the restore, No to overwriting the other program's change.
    surface.yesNoAnswers = {true, false};
    inHistory([&](HistoryBrowser& browser) { EXPECT_FALSE(browser.restore(0, surface)); });
    ASSERT_EQ(surface.questions.size(), 2u);
    EXPECT_TRUE(startsWith(surface.questions[1], "以下文件在此次保存之后已被修改"))
        << surface.questions[1];
    EXPECT_TRUE(contains(surface.questions[1], "rovex.ini"));
    EXPECT_EQ(read("rovex.ini"), other);
    surface.yesNoAnswers = {true, true};
    inHistory([&](HistoryBrowser& browser) { EXPECT_TRUE(browser.restore(0, surface)); });
    EXPECT_EQ(read("rovex.ini"), kRovex);
}

TEST_F(HistoryTest, TheBoundsKeepTheNewestEntries) {
    write("rovex.ini", kRovex);
    write(std::string(kHistoryDir) + "/history.ini", "[History]\r\nMaxEntries = 3\r\n");
    start();
    for (int port = 9001; port <= 9005; ++port)
        saveWith(ControlId::ServicePort, std::to_string(port));
    HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].id, 5u);
    EXPECT_EQ(list.entries[2].id, 3u);
    EXPECT_TRUE(list.skipped.empty()) << list.skipped[0].name;

    // A size bound smaller than one entry keeps the newest alone.
    write(std::string(kHistoryDir) + "/history.ini", "[History]\r\nMaxMegabytes = 1\r\n");
    write("rovex.ini", kRovex + "; " + std::string(700 * 1024, 'x') + "\r\n");
    restart();
    saveWith(ControlId::ServicePort, "9100");
    list = history();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].id, 6u);
    EXPECT_GT(list.entries[0].size, 1024 * 1024);
}

// Entries a killed save left Pending are settled by the next save: removed when the save did
// not happen, Done when it did; a mix stays Pending and says so.
TEST_F(HistoryTest, TheNextSaveSettlesPendingEntries) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::ServicePort, "9001");
    const std::string saved = read("rovex.ini");
    HistoryEntry done = history().entries.at(0);
    struct Case {
        const char* name;
        std::string disk;
        bool stays;
    };
    for (const Case& c : {Case{"not happened", done.files[0].beforeBytes, false},
                          Case{"happened", done.files[0].afterBytes, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at(kHistoryDir));
        HistoryEntry pending = done;
        pending.id = 7;
        write(std::string(kHistoryDir) + "/000007.pending", encodeHistoryEntry(pending));
        write("rovex.ini", c.disk);
        write(kGatewayFile, done.files[1].afterBytes);
        if (!c.stays)
            fs::remove(at(kGatewayFile));
        restart();
        saveWith(ControlId::ServicePort, "9300");
        const HistoryList list = history();
        ASSERT_EQ(list.entries.size(), c.stays ? 2u : 1u);
        // A removed entry never was: its id is taken again.
        EXPECT_EQ(list.entries[0].id, c.stays ? 8u : 1u);
        if (c.stays) {
            EXPECT_EQ(list.entries[1].state, HistoryState::Done);
        }
    }
    // Written part way (rovex.ini new, the gateway file not): the entry stays Pending, and the
    // window says so.
    fs::remove_all(at(kHistoryDir));
    HistoryEntry pending = done;
    write(std::string(kHistoryDir) + "/000001.pending", encodeHistoryEntry(pending));
    write("rovex.ini", saved);
    fs::remove(at(kGatewayFile));
    restart();
    inHistory([&](HistoryBrowser& browser) {
        ASSERT_EQ(browser.rows().size(), 1u);
        EXPECT_TRUE(startsWith(browser.rows()[0].summary,
                               "（保存未完成：保存中途被中断，各文件可能是保存前或保存后的内容）"));
    });
}

TEST_F(HistoryTest, DamagedAndForeignFilesAreNamedAndSkipped) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::ServicePort, "9001");
    saveWith(ControlId::ServicePort, "9002");
    const std::string second = testfiles::ReadBytes(at(kHistoryDir) / "000002.entry");
    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string flipped = second;
    flipped[flipped.size() / 2] ^= 0x20;
    for (const Damage& d : {Damage{"cut short", second.substr(0, second.size() - 9)},
                            Damage{"one byte changed", flipped}, Damage{"empty", ""},
                            Damage{"another format", "[History]\r\nid = 2\r\n"}}) {
        SCOPED_TRACE(d.name);
        HistoryEntry entry;
        EXPECT_FALSE(decodeHistoryEntry(d.bytes, entry));
    }
    write(std::string(kHistoryDir) + "/000002.entry", second.substr(0, second.size() / 2));
    write(std::string(kHistoryDir) + "/notes.txt", "mine");
    fs::create_directories(at(kHistoryDir) / "backup");
    const HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].id, 1u);
    ASSERT_EQ(list.skipped.size(), 3u);
    EXPECT_EQ(list.skipped[0].name, "000002.entry");
    EXPECT_EQ(list.skipped[0].fault, HistoryFault::Damaged);
    inHistory([&](HistoryBrowser& browser) { EXPECT_EQ(browser.rows().size(), 1u); });
    ASSERT_FALSE(surface.messages.empty());
    EXPECT_TRUE(contains(surface.messages.back(), "000002.entry（已损坏）"));
    EXPECT_TRUE(contains(surface.messages.back(), "notes.txt（不是历史记录）"));
    // The next save takes the next id after the damaged one, and leaves the foreign files.
    saveWith(ControlId::ServicePort, "9003");
    EXPECT_EQ(history().entries.at(0).id, 3u);
    EXPECT_EQ(testfiles::ReadBytes(at(kHistoryDir) / "notes.txt"), "mine");
}

// A Pending file that is no whole entry was cut short while it was written, before its save
// replaced anything: it is no damage to report, and the next save removes it.
TEST_F(HistoryTest, AnUnfinishedPendingEntryIsNeitherReportedNorKept) {
    write("rovex.ini", kRovex);
    start();
    saveWith(ControlId::ServicePort, "9001");
    const std::string first = testfiles::ReadBytes(at(kHistoryDir) / "000001.entry");
    const std::string unfinished = std::string(kHistoryDir) + "/000002.pending";
    write(unfinished, first.substr(0, first.size() / 3));
    const HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_TRUE(list.skipped.empty());
    saveWith(ControlId::ServicePort, "9002");
    EXPECT_FALSE(exists(unfinished));
    EXPECT_EQ(history().entries.size(), 2u);
    // A Done entry cut short is damage, and stays to be seen.
    write(std::string(kHistoryDir) + "/000001.entry", first.substr(0, first.size() / 3));
    saveWith(ControlId::ServicePort, "9003");
    EXPECT_TRUE(exists(std::string(kHistoryDir) + "/000001.entry"));
    ASSERT_EQ(history().skipped.size(), 1u);
}

// The sizes of entries the history has seen belong to the folder they were seen in: an entry of
// the same name in another program directory is measured there, and that folder's bound holds.
TEST(HistoryBounds, EachProgramDirectoryMeasuresItsOwnEntries) {
    const testfiles::ScratchDir large("rovex-history-large");
    const testfiles::ScratchDir small("rovex-history-small");
    const auto keep = [](const testfiles::ScratchDir& dir, std::size_t length) {
        const testfiles::CurrentDir inDir(dir.Path());
        HistoryFile file;
        file.path = kRovexIni;
        file.before = HistoryBefore::Present;
        file.beforeBytes = std::string(length, 'x');
        file.afterBytes = "[SERVICE]\r\n";
        testfiles::WriteBytes(dir.Path() / kRovexIni, file.afterBytes);
        HistoryDraft draft;
        draft.files = {file};
        const HistoryKept kept = keepHistoryEntry(draft, false);
        EXPECT_NE(kept.id, 0u) << kept.path;
        settleHistoryEntry(kept, draft.files, true, {});
        return kept;
    };
    testfiles::WriteBytesMakingDirs(large.Path() / kHistoryDir / "history.ini",
                                    "[History]\r\nMaxMegabytes = 1\r\n");
    keep(large, 700 * 1024);
    keep(small, 10);
    const HistoryKept second = keep(large, 700 * 1024);
    EXPECT_EQ(second.prune, std::vector<std::string>{"000001.entry"});
    const testfiles::CurrentDir inLarge(large.Path());
    ASSERT_EQ(listHistory().entries.size(), 1u);
}

TEST(HistoryFormat, EveryFieldSurvivesTheRoundTrip) {
    HistoryEntry entry;
    entry.id = 42;
    entry.time = 1714566896;
    entry.source = HistorySource::Restore;
    entry.user = "操作员 one\\two";
    entry.host = "";
    entry.restores = 41;
    entry.files = {HistoryFile{"rovex.ini", HistoryBefore::Present, "a\r\nb\0c", true, "", ""},
                   HistoryFile{"../x y.ini", HistoryBefore::Missing, "", true, "new", ""},
                   HistoryFile{"drv\\d.ini", HistoryBefore::Unreadable, "", false, "", ""}};
    entry.files[0].beforeBytes.push_back('\0');
    entry.files[1].permissions = "0640:1000:100";
    entry.changes = {HistoryChange{"a b", "", "\n\t"}, HistoryChange{"c", "1", "2"}};
    HistoryEntry back;
    ASSERT_TRUE(decodeHistoryEntry(encodeHistoryEntry(entry), back));
    EXPECT_EQ(back.id, entry.id);
    EXPECT_EQ(back.time, entry.time);
    EXPECT_EQ(back.source, entry.source);
    EXPECT_EQ(back.user, entry.user);
    EXPECT_EQ(back.host, entry.host);
    EXPECT_EQ(back.restores, entry.restores);
    ASSERT_EQ(back.files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.files[i].path, entry.files[i].path);
        EXPECT_EQ(back.files[i].before, entry.files[i].before);
        EXPECT_EQ(back.files[i].beforeBytes, entry.files[i].beforeBytes);
        EXPECT_EQ(back.files[i].afterPresent, entry.files[i].afterPresent);
        EXPECT_EQ(back.files[i].afterBytes, entry.files[i].afterBytes);
        EXPECT_EQ(back.files[i].permissions, entry.files[i].permissions);
    }
    ASSERT_EQ(back.changes.size(), 2u);
    EXPECT_EQ(back.changes[0].name, "a b");
    EXPECT_EQ(back.changes[0].before, "");
    EXPECT_EQ(back.changes[0].after, "\n\t");
}

#ifndef _WIN32
// The entry holds the files' passwords: no more open than rovex.ini.
TEST_F(HistoryTest, AnEntryIsNoMoreOpenThanRovexIni) {
    write("rovex.ini", kRovex);
    ASSERT_EQ(::chmod(at("rovex.ini").c_str(), 0600), 0);
    start();
    saveWith(ControlId::ServicePort, "9001");
    struct stat st;
    ASSERT_EQ(::stat((at(kHistoryDir) / "000001.entry").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}
#endif

} // namespace
