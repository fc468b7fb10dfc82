// The history folder as outside input: forged entries, damaged and stray names, sizes and
// permissions never make a save or a restore touch anything but the transcoder's own files.
#include "configfiles.h"
#include "fieldchecks.h"
#include "formfixture.h"
#include "guardedsave.h"
#include "history.h"
#include "historyrestore.h"
#include "mfile.h"
#include "mfilefault.h"
#include "settingsbatch.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string kRovex = crlf({"[SZL2]", "Dll = ./drv/l2drv.dll", "[SERVICE]", "PORT=9000"});
const std::string kDriver = crlf({"[Communication]", "ServerIP_0 = 10.0.0.9", "LoginPWD_0 = pw"});

std::string historyPath(const std::string& name) {
    return std::string(kHistoryDir) + "/" + name;
}

class HistoryTrustTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        write("rovex.ini", kRovex);
        write("drv/l2drv.ini", kDriver);
    }
    HistoryList history() const {
        const testfiles::CurrentDir inProg(prog);
        return listHistory();
    }
    // An entry as a save keeps it, written straight into the history folder.
    void forge(uint32_t id, const std::vector<HistoryFile>& files, bool pending = false) {
        HistoryEntry entry;
        entry.id = id;
        entry.time = 1714566896;
        entry.user = "someone";
        entry.files = files;
        char name[32];
        std::snprintf(name, sizeof name, "%06u%s", id, pending ? ".pending" : ".entry");
        write(historyPath(name), encodeHistoryEntry(entry));
    }
    RestoreResult restore(uint32_t id) {
        const testfiles::CurrentDir inProg(prog);
        SavePolicy policy;
        policy.overwrite = [](const std::vector<std::string>&) { return true; };
        policy.history.keep = true;
        return restoreHistoryEntry(id, policy);
    }
    // One change through the batch, as rovexctl set makes it.
    BatchResult set(const std::string& port) {
        const testfiles::CurrentDir inProg(prog);
        const SettingRow* row = nullptr;
        for (const SettingRow& r : kSettings) {
            if (r.name && std::strcmp(r.name, "service.port") == 0)
                row = &r;
        }
        BatchPolicy policy;
        policy.keepHistory = true;
        return runBatch({BatchEdit{row, 0, port, 0}}, policy);
    }
};

// Each forged entry names one file that no save of this transcoder writes. It is listed as
// such and a restore, even one told to overwrite, touches nothing.
TEST_F(HistoryTrustTest, AnEntryNamingAnotherFileIsListedAsForeignAndNeverRestored) {
    const std::string victim = (elsewhere / "victim").string();
    write("../elsewhere/victim", "victim's bytes");
#ifndef _WIN32
    fs::create_symlink(elsewhere / "victim", at("link.ini"));
#endif
    struct Case {
        const char* name;
        HistoryFile file;
        bool withRovex; // the entry also holds rovex.ini's bytes (with the sample driver path)
    };
    const Case cases[] = {
        {"an absolute path overwritten",
         {victim, HistoryBefore::Present, "forged", true, "victim's bytes", ""},
         false},
        {"an absolute path removed", {victim, HistoryBefore::Missing, "", true, "x", ""}, true},
        {"a path out of the folder created",
         {"..\\..\\x\\newfile", HistoryBefore::Present, "new", false, "", ""},
         false},
#ifndef _WIN32
        {"a link to another file",
         {"link.ini", HistoryBefore::Present, "forged", true, "", ""},
         true},
#endif
        {"a driver file of a driver path the entry does not hold",
         {"drv/other.ini", HistoryBefore::Present, "forged", true, "", ""},
         true},
        {"the history's own settings",
         {"rovexset.history\\history.ini", HistoryBefore::Present, "forged", true, "", ""},
         true},
    };
    uint32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        std::vector<HistoryFile> files;
        if (c.withRovex)
            files.push_back({kRovexIni, HistoryBefore::Present, kRovex, true, kRovex, ""});
        files.push_back(c.file);
        forge(id, files);
        const HistoryList list = history();
        EXPECT_TRUE(list.entries.empty());
        ASSERT_EQ(list.skipped.size(), id);
        EXPECT_EQ(list.skipped[0].fault, HistoryFault::ForeignFiles);
        const RestoreResult result = restore(id);
        EXPECT_EQ(result.outcome, RestoreOutcome::Foreign);
        EXPECT_EQ(result.path, c.file.path);
        EXPECT_EQ(read("../elsewhere/victim"), "victim's bytes");
        EXPECT_FALSE(fs::exists(root.parent_path() / "x" / "newfile"));
        EXPECT_EQ(read("rovex.ini"), kRovex);
    }
}

// The files a save writes are restorable: the driver file of the driver path in the entry's own
// rovex.ini bytes, or in rovex.ini on the disk when the entry holds none.
TEST_F(HistoryTrustTest, TheDriverFileOfTheEntrysOwnDriverPathIsRestored) {
    const std::string moved = crlf({"[SZL2]", "Dll = ./drv2/new.dll", "[SERVICE]", "PORT=9000"});
    forge(1, {{"drv/l2drv.ini", HistoryBefore::Present, "old driver", true, kDriver, ""}});
    forge(2, {{kRovexIni, HistoryBefore::Present, moved, true, kRovex, ""},
              {"drv2/new.ini", HistoryBefore::Missing, "", true, "new driver", ""},
              {kGatewayIni, HistoryBefore::Missing, "", true, "gateway", ""}});
    write("drv2/new.ini", "new driver");
    write("../syscfg/cfg/l2.ini", "gateway");
    const HistoryList list = history();
    EXPECT_TRUE(list.skipped.empty());
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(restore(1).outcome, RestoreOutcome::Saved);
    EXPECT_EQ(read("drv/l2drv.ini"), "old driver");
    const RestoreResult second = restore(2);
    EXPECT_EQ(second.outcome, RestoreOutcome::Saved);
    EXPECT_EQ(second.save.stop, SaveStop::None);
    EXPECT_EQ(read("rovex.ini"), moved);
    EXPECT_FALSE(exists("drv2/new.ini"));
}

// Names that look like entries but are not the history's own, and a damaged entry with the
// largest id, never stop a save nor make an id wrap; no pending file outlives its save.
TEST_F(HistoryTrustTest, StrayNamesNeverStopASaveNorWrapTheId) {
    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    for (const char* name : {"4294967295.entry", "999999999.entry", "42.entry", "0000042.entry",
                             "-1.entry", "+7.entry", "000003 .entry"})
        write(historyPath(name), "");
    // An earlier version's leftover of a save it could not begin, holding settings.
    write(historyPath("000000.pending"), kRovex);
    ASSERT_EQ(set("9002").save.stop, SaveStop::None);
    ASSERT_EQ(set("9003").save.stop, SaveStop::None);
    const HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].id, 3u);
    EXPECT_EQ(list.entries[0].state, HistoryState::Done);
    EXPECT_FALSE(exists(historyPath("000000.pending")));
    for (const fs::directory_entry& item : fs::directory_iterator(at(kHistoryDir)))
        EXPECT_EQ(item.path().string().find(".pending"), std::string::npos) << item.path();
    // The stray names are named, not removed: the largest id as a damaged entry, the others as
    // names the history never gives.
    EXPECT_TRUE(exists(historyPath("4294967295.entry")));
    EXPECT_EQ(list.skipped.size(), 7u);
    for (const HistorySkipped& stray : list.skipped)
        EXPECT_EQ(stray.fault,
                  stray.name == "999999999.entry" ? HistoryFault::Damaged : HistoryFault::Foreign)
            << stray.name;

    // A damaged entry in the way of the next id is skipped over.
    write(historyPath("000004.entry"), "damaged");
    ASSERT_EQ(set("9004").save.stop, SaveStop::None);
    EXPECT_EQ(history().entries.at(0).id, 5u);
}

// Damaged files, however large, neither count against the bounds nor are trimmed.
TEST_F(HistoryTrustTest, TrimmingKeepsGoodEntriesWhateverSizeDamagedFilesHave) {
    write(historyPath("history.ini"), "[History]\r\nMaxEntries = 4\r\nMaxMegabytes = 1\r\n");
    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    ASSERT_EQ(set("9002").save.stop, SaveStop::None);
    // Grown past every bound without a byte written (sparse), as truncate -s does.
    write(historyPath("000005.entry"), "");
    write(historyPath("000006.entry"), "");
    fs::resize_file(at(historyPath("000005.entry")), 3ull * 1024 * 1024 * 1024);
    fs::resize_file(at(historyPath("000006.entry")), 2ull * 1024 * 1024);
    ASSERT_EQ(set("9003").save.stop, SaveStop::None);
    HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].id, 7u);
    EXPECT_EQ(list.entries[2].id, 1u);
    EXPECT_TRUE(exists(historyPath("000005.entry")));
    EXPECT_TRUE(exists(historyPath("000006.entry")));
    // The count bound still holds for the good ones: four of them, the oldest trimmed.
    ASSERT_EQ(set("9004").save.stop, SaveStop::None);
    ASSERT_EQ(set("9005").save.stop, SaveStop::None);
    list = history();
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[3].id, 2u);
    EXPECT_EQ(list.skipped.size(), 2u);
}

// A listing while another save settles a pending entry and trims an old one: the settled entry
// is listed, the trimmed one is gone, and neither is reported as unreadable.
TEST_F(HistoryTrustTest, EntriesSettledOrTrimmedWhileListedAreNoFault) {
    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    ASSERT_EQ(set("9002").save.stop, SaveStop::None);
    fs::rename(at(historyPath("000002.entry")), at(historyPath("000002.pending")));
    static fs::path s_history;
    s_history = at(kHistoryDir);
    MFileSetFaultHook([](MFileOp op, const char* path) {
        const std::string name = path ? fs::path(path).filename().string() : std::string();
        if (op == MFileOp::Open && name == "000002.pending")
            fs::rename(s_history / name, s_history / "000002.entry");
        if (op == MFileOp::Open && name == "000001.entry")
            fs::remove(s_history / name);
        return 0;
    });
    const HistoryList list = history();
    MFileSetFaultHook(nullptr);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].id, 2u);
    EXPECT_EQ(list.entries[0].state, HistoryState::Done);
    EXPECT_TRUE(list.skipped.empty());
}

// A save that ends part way records in its entry which files it wrote.
TEST_F(HistoryTrustTest, APartSaveRecordsTheFilesItWrote) {
    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    // The disk fills once rovex.ini is written, before the gateway file is.
    static bool s_rovexWritten;
    s_rovexWritten = false;
    MFileSetFaultHook([](MFileOp op, const char* path) {
        if (op == MFileOp::Rename && path && std::strstr(path, "rovex.ini"))
            s_rovexWritten = true;
        return s_rovexWritten && (op == MFileOp::Create || op == MFileOp::Open) && path &&
                       std::strstr(path, "l2.ini")
                   ? kDiskFull
                   : 0;
    });
    BatchResult result;
    {
        const testfiles::CurrentDir inProg(prog);
        std::vector<BatchEdit> edits;
        for (const SettingRow& r : kSettings) {
            if (r.name && std::strcmp(r.name, "service.port") == 0)
                edits.push_back({&r, 0, "9002", 0});
            if (r.name && std::strcmp(r.name, "network.socket") == 0)
                edits.push_back({&r, 0, "7", 0});
        }
        BatchPolicy policy;
        policy.keepHistory = true;
        result = runBatch(edits, policy);
    }
    MFileSetFaultHook(nullptr);
    EXPECT_EQ(result.save.stop, SaveStop::WriteFailed);
    const HistoryList list = history();
    ASSERT_EQ(list.entries.size(), 2u);
    const HistoryEntry& part = list.entries[0];
    EXPECT_EQ(part.state, HistoryState::Pending);
    EXPECT_TRUE(part.partial);
    EXPECT_EQ(part.written, std::vector<std::string>{kRovexIni});
    EXPECT_EQ(part.files.size(), 2u);
    // No temporary file of the rewrite is left.
    std::size_t names = 0;
    for (const fs::directory_entry& item : fs::directory_iterator(at(kHistoryDir))) {
        EXPECT_EQ(item.path().extension(),
                  item.path().filename().string().find(".pending") == std::string::npos
                      ? ".entry"
                      : ".pending");
        ++names;
    }
    EXPECT_EQ(names, 2u);
}

// A save that wrote everything reports success, whatever another program does to its files once
// they are written.
TEST_F(HistoryTrustTest, ASaveThatSucceededIsNotUndoneByALaterWriter) {
    static std::string s_rovex;
    s_rovex = at("rovex.ini").string();
    MFileSetFaultHook([](MFileOp op, const char* path) {
        // Settling the entry comes after the last file is written.
        if (op == MFileOp::Rename && path && std::strstr(path, ".entry"))
            testfiles::WriteBytes(s_rovex, "another program's bytes");
        return 0;
    });
    const BatchResult result = set("9001");
    MFileSetFaultHook(nullptr);
    EXPECT_EQ(result.save.stop, SaveStop::None);
    EXPECT_EQ(read("rovex.ini"), "another program's bytes");
}

// A driver path whose settings file is another settings file of the transcoder is refused.
TEST(DriverPathRefusal, ADriverFileInThePlaceOfAnotherSettingsFileIsRefused) {
    const SettingRow* driver = &driverPathRow();
    struct Case {
        const char* path;
        TextRefusal refusal;
    };
    const Case cases[] = {
        {"./rovex.dll", TextRefusal::SettingsFile},
        {"rovex", TextRefusal::SettingsFile},
        {"drv/../rovex.dll", TextRefusal::SettingsFile},
        {"./drv/.././netdrv.so", TextRefusal::SettingsFile},
        {"../syscfg/cfg/l2.dll", TextRefusal::SettingsFile},
        {"..\\syscfg\\cfg\\l2.dll", TextRefusal::SettingsFile},
        {"./drv/l2drv.dll", TextRefusal::None},
        {"./drv/rovex.dll", TextRefusal::None},
        {"../l2.dll", TextRefusal::None},
        {"../../syscfg/cfg/l2.dll", TextRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(settingRefusal(driver, c.path), c.refusal);
        // Only the driver path has this refusal.
        EXPECT_EQ(settingRefusal(&kSettings[0], c.path), TextRefusal::None);
    }
    // An absolute path through the program directory is the same file.
    const std::string here = fs::current_path().string();
    EXPECT_EQ(settingRefusal(driver, here + "/rovex.dll"), TextRefusal::SettingsFile);
    EXPECT_EQ(settingRefusal(driver, here + "/drv/l2drv.dll"), TextRefusal::None);
}

// Another route to one of those files (the program directory through its parent or a link, a
// hard link) is that file: refused, and a save of it writes nothing.
TEST_F(HistoryTrustTest, ADriverPathReachingAnotherSettingsFileByAnotherRouteIsRefused) {
    write("netdrv.ini", "[Path]\r\n");
    write("../syscfg/cfg/l2.ini", "[Gateway]\r\n");
    fs::create_hard_link(at("netdrv.ini"), at("drv/hard.ini"));
#ifndef _WIN32
    fs::create_directory_symlink(".", at("self"));
#endif
    struct Case {
        const char* path;
        TextRefusal refusal;
    };
    const Case cases[] = {
        {"../prog/rovex.dll", TextRefusal::SettingsFile},
        {"./drv/../../prog/netdrv.dll", TextRefusal::SettingsFile},
        {"../prog/../syscfg/cfg/l2.dll", TextRefusal::SettingsFile},
        {"drv/hard.dll", TextRefusal::SettingsFile},
#ifndef _WIN32
        {"self/rovex.dll", TextRefusal::SettingsFile},
        {"self/drv/l2drv.dll", TextRefusal::None},
#endif
        {"../prog/drv/l2drv.dll", TextRefusal::None},
        {"../prog/drv/new.dll", TextRefusal::None},
    };
    const testfiles::CurrentDir inProg(prog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(settingRefusal(&driverPathRow(), c.path), c.refusal);
        if (c.refusal == TextRefusal::None)
            continue;
        BatchPolicy policy;
        policy.keepHistory = true;
        const BatchResult result = runBatch({BatchEdit{&driverPathRow(), 1, c.path, 0}}, policy);
        EXPECT_EQ(result.save.stop, SaveStop::Refused);
        EXPECT_EQ(read("rovex.ini"), kRovex);
        EXPECT_EQ(read("netdrv.ini"), "[Path]\r\n");
        EXPECT_EQ(read("../syscfg/cfg/l2.ini"), "[Gateway]\r\n");
        EXPECT_FALSE(exists(kHistoryDir));
    }
}

#ifndef _WIN32
// A history folder that is a link to another folder: no entry is written there and nothing of it
// is removed; the save stops as for any history that cannot be written.
TEST_F(HistoryTrustTest, AHistoryFolderThatIsALinkKeepsNothingThroughIt) {
    fs::create_directories(elsewhere / "target");
    write("../elsewhere/target/000001.pending", "another folder's file");
    fs::create_directory_symlink(elsewhere / "target", at(kHistoryDir));
    EXPECT_EQ(set("9001").save.stop, SaveStop::NoHistory);
    EXPECT_EQ(testfiles::List(elsewhere / "target"), std::vector<std::string>{"000001.pending"});
    EXPECT_EQ(read("../elsewhere/target/000001.pending"), "another folder's file");
    EXPECT_EQ(read("rovex.ini"), kRovex);
}
#endif

#ifdef _WIN32
// A save's entry takes the access list of the private files it holds, and a file a restore
// makes again takes the entry's: whom the file kept out reads neither.
TEST_F(HistoryTrustTest, AnEntryAndTheFileARestoreMakesTakeThePrivateAccessList) {
    const wchar_t* kOwnerOnly = L"D:P(A;;FA;;;OW)(A;;FA;;;BA)";
    ASSERT_TRUE(testfiles::SetAccessList(at("rovex.ini"), kOwnerOnly));
    const std::wstring owners = testfiles::AccessListOf(at("rovex.ini"));
    ASSERT_FALSE(owners.empty());
    write("plain.ini", "x"); // the folder's access list, which lets others in
    ASSERT_NE(testfiles::AccessListOf(at("plain.ini")), owners);

    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    EXPECT_EQ(testfiles::AccessListOf(at(historyPath("000001.entry"))), owners);
    fs::remove(at("rovex.ini"));
    ASSERT_EQ(restore(1).outcome, RestoreOutcome::Saved);
    EXPECT_EQ(read("rovex.ini"), kRovex);
    EXPECT_EQ(testfiles::AccessListOf(at("rovex.ini")), owners);
    EXPECT_EQ(testfiles::AccessListOf(at(historyPath("000002.entry"))), owners);
}
#else
mode_t modeOf(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// An entry is no more open than the most private file it holds, from its first byte.
TEST_F(HistoryTrustTest, AnEntryIsNoMoreOpenThanItsMostPrivateFile) {
    ASSERT_EQ(::chmod(at("rovex.ini").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(at("drv/l2drv.ini").c_str(), 0600), 0);
    static mode_t s_modeAtFirstWrite;
    static std::string s_pending;
    s_modeAtFirstWrite = 07777;
    s_pending = at(historyPath("000001.pending")).string();
    MFileSetFaultHook([](MFileOp op, const char*) {
        if (op == MFileOp::Write && s_modeAtFirstWrite == 07777 && fs::exists(s_pending))
            s_modeAtFirstWrite = modeOf(s_pending);
        return 0;
    });
    {
        const testfiles::CurrentDir inProg(prog);
        const SettingRow* row = nullptr;
        for (const SettingRow& r : kSettings) {
            if (r.name && std::strcmp(r.name, "password") == 0 && r.file == SettingFile::Driver)
                row = &r;
        }
        ASSERT_NE(row, nullptr);
        BatchPolicy policy;
        policy.keepHistory = true;
        EXPECT_EQ(runBatch({BatchEdit{row, 1, "new", 0}}, policy).save.stop, SaveStop::None);
    }
    MFileSetFaultHook(nullptr);
    EXPECT_EQ(s_modeAtFirstWrite & 077, 0u);
    EXPECT_EQ(modeOf(at(historyPath("000001.entry"))) & 077, 0u);
}

// Files a restore creates again are no more open than the entry they come from, nor is the
// restore's own entry.
TEST_F(HistoryTrustTest, ARestoreGivesPrivateFilesBackPrivate) {
    ASSERT_EQ(::chmod(at("rovex.ini").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(at("drv/l2drv.ini").c_str(), 0600), 0);
    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    ASSERT_EQ(set("9002").save.stop, SaveStop::None);
    fs::remove(at("rovex.ini"));
    fs::remove(at("../syscfg/cfg/l2.ini"));
    const RestoreResult result = restore(1);
    ASSERT_EQ(result.outcome, RestoreOutcome::Saved);
    ASSERT_EQ(result.save.stop, SaveStop::None);
    EXPECT_EQ(read("rovex.ini"), kRovex);
    EXPECT_EQ(modeOf(at("rovex.ini")), 0600u);
    EXPECT_EQ(modeOf(at(historyPath("000003.entry"))) & 077, 0u);
}

// Each file created again takes the permissions it had before, as its entry records them; no
// others' bits beyond the entry's own, whatever a forged record says.
TEST_F(HistoryTrustTest, ARestoreGivesEachFileTheModeItHad) {
    ASSERT_EQ(::chmod(at("rovex.ini").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(at("drv/l2drv.ini").c_str(), 0600), 0);
    {
        const testfiles::CurrentDir inProg(prog);
        std::vector<BatchEdit> edits;
        for (const SettingRow& r : kSettings) {
            if (r.name && std::strcmp(r.name, "service.port") == 0)
                edits.push_back({&r, 0, "9001", 0});
            if (r.name && std::strcmp(r.name, "password") == 0 && r.file == SettingFile::Driver)
                edits.push_back({&r, 1, "new", 0});
        }
        BatchPolicy policy;
        policy.keepHistory = true;
        ASSERT_EQ(runBatch(edits, policy).save.stop, SaveStop::None);
    }
    const HistoryEntry entry = history().entries.at(0);
    ASSERT_EQ(entry.files.size(), 3u);
    EXPECT_EQ(modeOf(at(historyPath("000001.entry"))), 0600u);
    fs::remove(at("rovex.ini"));
    fs::remove(at("drv/l2drv.ini"));
    ASSERT_EQ(restore(1).outcome, RestoreOutcome::Saved);
    EXPECT_EQ(modeOf(at("rovex.ini")), 0640u);
    EXPECT_EQ(modeOf(at("drv/l2drv.ini")), 0600u);

    // A record wider than its entry: others get nothing the entry does not give them.
    HistoryEntry forged = entry;
    forged.id = 7;
    forged.files = {entry.files[0]};
    forged.files[0].permissions = "0666:0:0";
    write(historyPath("000007.entry"), encodeHistoryEntry(forged));
    ASSERT_EQ(::chmod(at(historyPath("000007.entry")).c_str(), 0600), 0);
    fs::remove(at("rovex.ini"));
    ASSERT_EQ(restore(7).outcome, RestoreOutcome::Saved);
    EXPECT_EQ(modeOf(at("rovex.ini")), 0660u);
}

// Group bits survive only for a group every file shares; other bits only where all grant them.
TEST(HistoryPermissions, CreatePrivateTakesWhatEverySourceAllows) {
    testfiles::ScratchDir scratch;
    const testfiles::CurrentDir in(scratch.Path());
    struct Case {
        const char* name;
        mode_t a;
        gid_t groupA;
        mode_t b;
        gid_t groupB;
        mode_t expected;
    };
    const Case cases[] = {
        {"both open to all", 0644, 0, 0644, 0, 0644},
        {"one private", 0644, 0, 0600, 0, 0600},
        {"group readable, one group", 0640, 0, 0644, 0, 0640},
        {"group readable, two groups", 0640, 0, 0640, 1, 0600},
        {"others only in one", 0604, 0, 0640, 0, 0600},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = "a" + std::to_string(n);
        const std::string b = "b" + std::to_string(n);
        const std::string made = "m" + std::to_string(n++);
        testfiles::WriteBytes(a, "a");
        testfiles::WriteBytes(b, "b");
        ASSERT_EQ(::chmod(a.c_str(), c.a), 0);
        ASSERT_EQ(::chmod(b.c_str(), c.b), 0);
        ASSERT_EQ(::chown(a.c_str(), static_cast<uid_t>(-1), c.groupA), 0);
        ASSERT_EQ(::chown(b.c_str(), static_cast<uid_t>(-1), c.groupB), 0);
        MFile file;
        ASSERT_GE(file.CreatePrivate(made.c_str(), {a, b, "missing"}, "."), 0);
        file.Close();
        EXPECT_EQ(modeOf(made), c.expected);
    }
}

// As root in a tree another user owns, the history folder and entries are that user's, so that
// user can save next.
TEST_F(HistoryTrustTest, WhatRootMakesInTheProgramDirectoryIsTheOwners) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives files away";
    const uid_t user = 65534;
    const gid_t group = 65534;
    for (const char* name : {"", "rovex.ini", "drv", "drv/l2drv.ini"})
        ASSERT_EQ(::chown(at(name).c_str(), user, group), 0) << name;
    ASSERT_EQ(::chmod(prog.c_str(), 0755), 0);
    ASSERT_EQ(set("9001").save.stop, SaveStop::None);
    for (const std::string& name : {std::string(kHistoryDir), historyPath("000001.entry")}) {
        struct stat st;
        ASSERT_EQ(::stat(at(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user) << name;
        EXPECT_EQ(st.st_gid, group) << name;
    }
    EXPECT_EQ(modeOf(at(kHistoryDir)) & 022, 0u);
}
#endif

} // namespace
