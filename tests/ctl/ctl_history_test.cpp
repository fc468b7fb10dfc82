// rovexctl's history, history show and restore, and --no-history: output, exit code and files,
// case by case, on a copy of the sample directory with saves made before.
#include "ctlrun.h"
#include "history.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Narrow literals are GBK here (the files' bytes); u8 literals are UTF-8 (arguments, output).
struct HistoryCase {
    const char* name;
    // Its saves run as separate rovexctl commands before the tested one, so the history they leave
    // is the starting point and not a change by the case.
    std::function<void(const SampleCopy&)> setup; // saves made before; may be empty
    // Only --dir is put in front, so an option for the whole program, such as --json, comes first
    // in this list and the command after it.
    std::vector<std::string> args;                // after --dir {dir}
    // In this table 0 is success, 1 a change or restore that was stopped, and 2 a bad argument, an
    // unusable entry or a history that cannot be listed.
    int exitCode;
    std::vector<std::string> outHas;
    std::vector<std::string> errHas;
    // Whether the tested command itself may alter files. Cases of failure and of mere listing
    // expect Untouched even when the setup has saved before.
    Files files;
    // May run further commands on the same copy, since it is called after the case's own checks of
    // the files.
    std::function<void(const SampleCopy&, const CtlRun&)> verify; // may be empty
};

// GoogleTest prints the case through this on a failure, instead of the raw bytes of the struct.
void PrintTo(const HistoryCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs rovexctl on the copy's program directory and leaves the exit code to the caller, so it
// serves for runs that should fail too.
CtlRun ctl(const SampleCopy& s, std::vector<std::string> args) {
    // Taken by value because --dir has to go in front of the command.
    args.insert(args.begin(), {"--dir", s.bin.string()});
    return runCtl(args);
}

// A change through rovexctl, which must succeed.
void set(const SampleCopy& s, const std::vector<std::string>& assignments) {
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), assignments.begin(), assignments.end());
    const CtlRun run = ctl(s, args);
    // ASSERT leaves only this function. The failure is recorded, but a setup that calls set()
    // again goes on with its next save.
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// Two saves: entry 1 sets the Shenzhen Level-1 user, entry 2 its password and a port.
void twoSaves(const SampleCopy& s) {
    set(s, {u8"level1.sz.user=上海行情"});
    set(s, {"level1.sz.password=newpass", "service.port=7710"});
}

// An entry written by hand, its names holding terminal control sequences.
void forgedEntry(const SampleCopy& s) {
    // Encoded by the program's own encoder, so the entries are well formed and are not skipped as
    // damaged; only the names in them are unusual.
    HistoryEntry entry;
    entry.id = 1;
    entry.time = 1700000000;
    entry.source = HistorySource::Rovexctl;
    // ESC ] begins a terminal command and BEL ends it. Printed raw, the user name would act on the
    // terminal rather than be shown.
    entry.user = "op\x1B]0;x\x07";
    entry.host = "host\x1B";
    HistoryFile file;
    file.path = "rovex.ini";
    file.before = HistoryBefore::Present;
    file.beforeBytes = "[SERVICE]\r\nPORT = 1\r\n";
    file.afterBytes = "[SERVICE]\r\nPORT = 2\r\n";
    entry.files = {file};
    // No save has run on this copy, so the folder has to be made before entries can be put into
    // it.
    fs::create_directories(s.bin / "rovexset.history");
    s.write("rovexset.history/000001.entry", encodeHistoryEntry(entry));
    // A path no save writes: the entry is foreign, and its path is named escaped.
    entry.id = 2;
    // The rest of the entry is still that of entry 1, so the path alone makes it foreign.
    entry.files[0].path = "rovex.ini\x1B[2J";
    s.write("rovexset.history/000002.entry", encodeHistoryEntry(entry));
    // A driver path of the entry's own rovex.ini: restorable, and its name shown escaped.
    entry.id = 3;
    // Puts back the file of entry 1, since the path changed for entry 2 would otherwise make this
    // entry foreign as well.
    entry.files[0] = file;
    // The driver path in these bytes is what makes the second file belong to the entry:
    // ./drv/e...dll has its settings in the .ini of the same name beside it.
    entry.files[0].beforeBytes = "[SZL2]\r\nDll = ./drv/e\x1B[31m.dll\r\n";
    HistoryFile driver;
    driver.path = "drv/e\x1B[31m.ini";
    // The file did not exist before this save, so it has no earlier bytes to give.
    driver.before = HistoryBefore::Missing;
    driver.afterBytes = "[Communication]\r\n";
    entry.files.push_back(driver);
    s.write("rovexset.history/000003.entry", encodeHistoryEntry(entry));
}

nlohmann::json historyJson(const SampleCopy& s) {
    const CtlRun run = ctl(s, {"--json", "history"});
    // A failed run is recorded here, but parsing still follows and throws if the output is no
    // JSON.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

std::string original(const std::string& name) {
    // Taken from a new copy, so it gives the sample's bytes whatever the case has done to its own
    // directory.
    SampleCopy fresh;
    return fresh.read(name);
}

std::string historyFile(const std::string& name) {
    // The result is relative to the program directory, the base that SampleCopy's read and write
    // use as well.
    return "rovexset.history/" + name;
}

// Entry ids start at 1 and grow with each save, so after twoSaves a restore makes entry 3. The
// expected ids below rest on this.
const HistoryCase kCases[] = {
    {"history: a table, newest first, passwords masked",
     twoSaves,
     {"history"},
     0,
     {u8"ID", u8"SUMMARY", u8"level1.sz.user: 深圳行情 -> 上海行情", u8"rovexctl",
      u8"level1.sz.password: ******** -> ********", u8"service.port: 7709 -> 7710"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // Both the old and the new password are looked for, as each save records the value before
         // and after.
         EXPECT_EQ(run.out.find("newpass"), std::string::npos);
         EXPECT_EQ(run.out.find("sz1pass"), std::string::npos);
         // The port belongs to entry 2 and the user to entry 1, so the port must be printed first.
         EXPECT_LT(run.out.find("service.port"), run.out.find(u8"level1.sz.user"));
     }},
    {"history --json: one document, an array of entries",
     twoSaves,
     {"--json", "history"},
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         // Checked before indexing, since a const Json array is read here without a range check.
         ASSERT_EQ(doc["entries"].size(), 2u);
         // Newest first, as in the table, so index 0 is entry 2.
         const auto& newest = doc["entries"][0];
         EXPECT_EQ(newest["id"], 2);
         EXPECT_EQ(newest["source"], "rovexctl");
         EXPECT_EQ(newest["state"], "done");
         // User and host depend on the machine that runs the test, so only their presence is
         // checked, and for the user that it is not empty.
         EXPECT_FALSE(newest["user"].get<std::string>().empty());
         EXPECT_TRUE(newest.contains("host"));
         const std::string time = newest["time"];
         // A date, a T, a time to the second and a Z are 10 + 1 + 8 + 1 = 20 characters; the Z
         // marks UTC.
         EXPECT_EQ(time.size(), 20u) << time;
         EXPECT_EQ(time.back(), 'Z');
         EXPECT_EQ(newest["files"], nlohmann::json::array({"rovex.ini"}));
         // The second save changed two settings, the password and the port, and the port is the
         // second of them in the summary.
         EXPECT_EQ(newest["summary"][1]["setting"], "service.port");
         EXPECT_EQ(newest["summary"][1]["before"], "7709");
         EXPECT_EQ(doc["entries"][1]["summary"][0]["after"], u8"上海行情");
         EXPECT_TRUE(doc["skipped"].empty());
     }},
    {"history: none kept yet",
     nullptr,
     {"--json", "history"},
     0,
     {u8"\"entries\": []"},
     {},
     Files::Untouched,
     nullptr},
    {"history show: the unified diff of that save, the password masked",
     twoSaves,
     {"history", "show", "2"},
     0,
     {u8"--- rovex.ini\n+++ rovex.ini\n@@ ", u8"-PORT = 7709\n+PORT = 7710\n",
      u8"-PSW = ********\n+PSW = ********\n"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         EXPECT_EQ(run.out.find("newpass"), std::string::npos);
         // The user was changed by entry 1. Its line would show up as removed if the diff were
         // made against the original file rather than the state before entry 2.
         EXPECT_EQ(run.out.find(u8"-USER"), std::string::npos) << "another entry's change";
     }},
    {"history show --json: a password read after a TAB or below a stray header stays masked",
     [](const SampleCopy& s) {
         // One line now holds the port, a TAB and a second PSW, and the next begins a header that
         // is never closed. Both forms could keep a simple line-by-line mask from seeing a
         // password.
         s.write("rovex.ini", replaced(s.read("rovex.ini"), "PUSHPORT = 7722",
                                       "PUSHPORT = 7722\tPSW = tabsecret\r\n[note"));
         set(s, {"level1.sz.pushPort=7730"});
     },
     {"--json", "history", "show", "1"},
     0,
     {u8"PSW = ********", u8"level1.sz.pushPort"},
     {},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun& run) {
         // The same entry is also read as text and in the list, since each kind of output could
         // leak the value on its own.
         const CtlRun text = ctl(s, {"history", "show", "1"});
         const CtlRun list = ctl(s, {"--json", "history"});
         for (const std::string& out : {run.out, text.out, list.out}) {
             EXPECT_EQ(out.find("tabsecret"), std::string::npos) << out;
             EXPECT_EQ(out.find("sz1pass"), std::string::npos) << out;
         }
         // The TAB is printed as a backslash and a t. The save changed only the number, and the
         // rest of the line stays behind it with its password masked.
         EXPECT_NE(text.out.find(u8"+PUSHPORT = 7730\\tPSW = ********"), std::string::npos)
             << text.out;
     }},
    {"history: control characters of a forged entry's path, user and host are escaped",
     forgedEntry,
     {"history"},
     0,
     {u8"op\\x1B]0;x\\x07", u8"host\\x1B", u8"rovex.ini, drv/e\\x1B[31m.ini"},
     {u8"000002.entry: names files that are not the transcoder's"},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun& run) {
         // With --force a changed file is no obstacle, so it must be the path that has the entry
         // refused.
         const CtlRun restore = ctl(s, {"restore", "--force", "2"});
         EXPECT_EQ(restore.exitCode, 2);
         EXPECT_NE(restore.err.find(u8"rovex.ini\\x1B[2J: no settings file of the transcoder"),
                   std::string::npos)
             << restore.err;
         // Entry 3 is accepted, so its driver file appears in the diff, with the name escaped.
         const CtlRun show = ctl(s, {"history", "show", "3"});
         EXPECT_EQ(show.exitCode, 0) << show.err;
         EXPECT_NE(show.out.find(u8"+++ drv/e\\x1B[31m.ini\n"), std::string::npos) << show.out;
         // Standard output and standard error of all three runs are searched, as names are printed
         // on both.
         for (const CtlRun& printed : {run, restore, show})
             EXPECT_EQ((printed.out + printed.err).find('\x1B'), std::string::npos);
     }},
    {"history: a file where the folder should be is an error",
     [](const SampleCopy& s) { s.write("rovexset.history", "a file, not a folder"); },
     {"history"},
     2,
     {},
     {u8"rovexset.history: not a folder; no history listed"},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun& run) {
         // A table heading with no rows would read as an empty history, so nothing is printed on
         // standard output.
         EXPECT_EQ(run.out, "");
         // In JSON the exit code is the same; an empty "entries" is only for a folder that is not
         // there yet.
         EXPECT_EQ(ctl(s, {"--json", "history"}).exitCode, 2);
     }},
    {"history: a FIFO where the folder should be is an error",
     [](const SampleCopy& s) {
         // Opening a FIFO for reading waits for a writer, so a run that opened it without looking
         // at its type first would hang.
         ASSERT_EQ(::mkfifo((s.bin / "rovexset.history").c_str(), 0600), 0);
     },
     {"history"},
     2,
     {},
     {u8"rovexset.history: not a folder; no history listed"},
     Files::Untouched,
     nullptr},
    {"history show: an id no entry has",
     twoSaves,
     {"history", "show", "9"},
     2,
     {},
     {u8"no history entry 9"},
     Files::Untouched,
     nullptr},
    {"history show: no id at all",
     nullptr,
     {"history", "show", "two"},
     2,
     {},
     {u8"two: no history entry id"},
     Files::Untouched,
     nullptr},
    {"restore: the files as they were before that save, kept as an entry of its own",
     twoSaves,
     {"restore", "2"},
     0,
     {u8"restored rovex.ini as before entry 2 (entry 3)"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // Before entry 2 means after entry 1: the new user stays, while the password and the port
         // go back to the sample's values.
         EXPECT_EQ(s.read("rovex.ini"),
                   replaced(original("rovex.ini"), "USER = 深圳行情", "USER = 上海行情"));
         const auto doc = historyJson(s);
         // The restore is itself a save and adds entry 3; entry 2 is not taken out of the history.
         ASSERT_EQ(doc["entries"].size(), 3u);
         EXPECT_EQ(doc["entries"][0]["source"], "restore");
         // The restore's entry names the one it undid.
         EXPECT_EQ(doc["entries"][0]["restores"], 2);
         // And the restore itself can be undone.
         ASSERT_EQ(ctl(s, {"restore", "3"}).exitCode, 0);
         // Undoing entry 3 brings back what entry 2 had saved, port 7710. No --force is needed, as
         // nothing has written the file since.
         EXPECT_NE(s.read("rovex.ini").find("PORT = 7710"), std::string::npos);
     }},
    {"restore --json --force: changed, the entry restored and the restore's own",
     twoSaves,
     {"--json", "restore", "--force", "1"},
     0,
     {u8"\"restored\": 1", u8"\"changed\": true", u8"\"entry\": 3", u8"\"rovex.ini\""},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // Entry 1's "before", with entry 2's changes gone too: the whole file as it was.
         EXPECT_EQ(s.read("rovex.ini"), original("rovex.ini"));
     }},
    {"restore --dry-run: the diff, nothing written, no entry",
     twoSaves,
     {"restore", "--dry-run", "--force", "1"},
     0,
     {u8"-USER = 上海行情\n-PSW = ********\n+USER = 深圳行情\n+PSW = ********\n",
      u8"would restore rovex.ini"},
     {},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun&) { EXPECT_EQ(historyJson(s)["entries"].size(), 2u); }},
    {"restore: a file written since that save stops it",
     [](const SampleCopy& s) {
         twoSaves(s);
         // The added line makes the file differ from the bytes entry 2 left. Without --force the
         // restore must stop, or it would lose another program's change.
         s.write("rovex.ini", s.read("rovex.ini") + "; another program\r\n");
     },
     {"restore", "2"},
     1,
     {},
     {u8"rovex.ini: changed since entry 2 was saved; nothing restored (--force"},
     Files::Untouched,
     nullptr},
    {"restore --force: over a file written since",
     [](const SampleCopy& s) {
         twoSaves(s);
         // The same change as in the case before, now met with --force.
         s.write("rovex.ini", s.read("rovex.ini") + "; another program\r\n");
     },
     {"restore", "--force", "2"},
     0,
     {u8"restored rovex.ini"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // The other program's line is gone as well, because the whole file is put back and not
         // just the settings of entry 2.
         EXPECT_EQ(s.read("rovex.ini"),
                   replaced(original("rovex.ini"), "USER = 深圳行情", "USER = 上海行情"));
     }},
    {"restore: files already as they were change nothing and keep nothing",
     [](const SampleCopy& s) {
         set(s, {"service.port=7710"});
         set(s, {"service.port=7709"});
     },
     {"restore", "--force", "1"},
     0,
     {u8"unchanged"},
     {},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun&) { EXPECT_EQ(historyJson(s)["entries"].size(), 2u); }},
    {"restore: a file the save created is removed",
     [](const SampleCopy& s) {
         set(s, {"level2.sz.driver=./drv/new.dll", "level2.sz.upstreamAddress=10.1.1.1"});
     },
     {"restore", "1"},
     0,
     {u8"restored rovex.ini, drv/new.ini"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // The save had created this file for the new driver. Its state before the save was
         // absence, so restoring means removing it.
         EXPECT_FALSE(fs::exists(s.bin / "drv/new.ini"));
         // The same entry also holds rovex.ini with the driver's path, and both files go back
         // together.
         EXPECT_EQ(s.read("rovex.ini"), original("rovex.ini"));
     }},
    {"set --no-history: written, nothing kept",
     nullptr,
     {"set", "--no-history", "service.port=7710"},
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) { EXPECT_TRUE(historyJson(s)["entries"].empty()); }},
    {"set: a history that cannot be written stops it, exit 1",
     [](const SampleCopy& s) { s.write("rovexset.history", "a file, not a folder"); },
     {"set", "service.port=7710"},
     1,
     {},
     {u8"rovexset.history/000001.pending: the history entry cannot be written (folder missing)",
      u8"nothing written", u8"--no-history"},
     Files::Untouched,
     nullptr},
    {"set: a history folder that is a link is refused as a link, exit 1",
     [](const SampleCopy& s) {
         // The link leads to a real folder that can be written, so the refusal can only come from
         // its being a link.
         fs::create_directories(s.bin / "elsewhere");
         fs::create_directory_symlink(s.bin / "elsewhere", s.bin / "rovexset.history");
     },
     {"set", "service.port=7710"},
     1,
     {},
     {u8"rovexset.history: the history entry cannot be written (it is a link)"},
     Files::Untouched,
     nullptr},
    {"set --no-history: saves where no history can be written",
     [](const SampleCopy& s) { s.write("rovexset.history", "a file, not a folder"); },
     {"set", "--no-history", "service.port=7710"},
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     nullptr},
    {"restore: a history that cannot be written stops it too",
     [](const SampleCopy& s) {
         // The two saves take ids 1 and 2, so 3 is the id the restore will want for its own entry.
         twoSaves(s);
         // The entry file's name taken by a folder: the restore's own entry cannot be made.
         fs::create_directories(s.bin / historyFile("000003.pending"));
     },
     {"restore", "2"},
     1,
     {},
     {u8"the history entry cannot be written"},
     Files::Untouched,
     nullptr},
    {"history: a damaged entry and a foreign file are named and skipped",
     [](const SampleCopy& s) {
         twoSaves(s);
         // Read as bytes from entry 1, while entry 2 stays whole to show that one damaged entry
         // does not hide the others.
         const std::string entry = s.read(historyFile("000001.entry"));
         // Cutting off the last five bytes leaves an entry that begins correctly and ends too
         // soon.
         s.write(historyFile("000001.entry"), entry.substr(0, entry.size() - 5));
         s.write(historyFile("notes.txt"), "mine");
     },
     {"history"},
     0,
     {u8"service.port: 7709 -> 7710"},
     {u8"000001.entry: damaged; skipped", u8"notes.txt: not an entry; skipped"},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun& run) {
         // This user name was set only by entry 1, so it must not appear once that entry is
         // skipped.
         EXPECT_EQ(run.out.find(u8"上海行情"), std::string::npos);
         const CtlRun restore = ctl(s, {"restore", "1"});
         // A damaged entry is refused by its number, unlike an id that was never used, which is
         // reported as no entry.
         EXPECT_EQ(restore.exitCode, 2);
         EXPECT_NE(restore.err.find("history entry 1 damaged"), std::string::npos) << restore.err;
     }},
    {"restore: an entry naming a file outside the transcoder's is refused, nothing touched",
     [](const SampleCopy& s) {
         twoSaves(s);
         // One level above the program directory, so it is the copy's own root that holds the file
         // to be protected.
         s.write("../victim", "victim's bytes");
         HistoryEntry forged;
         forged.id = 3;
         // One path is absolute and one climbs out with backslashes. The bytes recorded as left by
         // the save equal those the file has now, so a check for later changes would not stop the
         // restore; the path has to.
         forged.files = {{(s.root / "victim").string(), HistoryBefore::Present, "forged", true,
                          "victim's bytes", ""},
                         {"..\\x\\newfile", HistoryBefore::Present, "\x1B[31m", false, "", ""}};
         s.write(historyFile("000003.entry"), encodeHistoryEntry(forged));
     },
     {"restore", "--force", "3"},
     2,
     {},
     {u8"victim: no settings file of the transcoder; entry 3 is not restored, nothing written"},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun&) {
         // The second path would have led to a folder x beside the program directory. Nothing of
         // it may be made, not even the folder.
         EXPECT_FALSE(fs::exists(s.root / "x"));
         // Such an entry does not spoil the listing: the command succeeds and names the entry on
         // standard error.
         const CtlRun list = ctl(s, {"history"});
         EXPECT_EQ(list.exitCode, 0);
         EXPECT_NE(list.err.find(
                       u8"000003.entry: names files that are not the transcoder's; never restored"),
                   std::string::npos)
             << list.err;
     }},
    {"set: a driver whose settings file would be rovex.ini is refused, exit 2",
     nullptr,
     {"set", "level2.sz.driver=drv/../rovex.dll"},
     2,
     {},
     {u8"level2.sz.driver: ", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"set: a driver reaching rovex.ini through the program directory's parent is refused",
     nullptr,
     {"set", "level2.sz.driver=../bin/rovex.dll"},
     2,
     {},
     {u8"level2.sz.driver: ", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"history: the bounds of history.ini keep the newest",
     [](const SampleCopy& s) {
         // The folder and its settings must be there before the first save, so that the limit
         // applies to all three.
         fs::create_directories(s.bin / "rovexset.history");
         s.write(historyFile("history.ini"), "[History]\r\nMaxEntries = 2\r\n");
         // Three saves under a limit of two: they take ids 1, 2 and 3, and the oldest has to go.
         for (const char* port : {"7710", "7711", "7712"})
             set(s, {std::string("service.port=") + port});
     },
     {"--json", "history"},
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         ASSERT_EQ(doc["entries"].size(), 2u);
         // Ids are not given out again after entry 1 is dropped; the two that are left keep 3 and
         // 2.
         EXPECT_EQ(doc["entries"][0]["id"], 3);
         EXPECT_EQ(doc["entries"][1]["id"], 2);
         // The folder's own history.ini is known and not reported as a foreign file, as notes.txt
         // is in the case above.
         EXPECT_TRUE(doc["skipped"].empty());
     }},
};

class HistoryCliTest : public ::testing::TestWithParam<HistoryCase> {};

// Each row gets a fresh copy. The setup runs first, runCtlCase then runs the command and takes the
// expectations, and verify comes last because its further commands may change the files.
TEST_P(HistoryCliTest, OutputExitCodeAndFiles) {
    const HistoryCase& c = GetParam();
    SampleCopy sample;
    if (c.setup)
        c.setup(sample);
    std::vector<std::string> args = {"--dir", sample.bin.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CtlRun run = runCtlCase(sample, args, "", c.exitCode, c.outHas, c.errHas, c.files);
    if (c.verify)
        c.verify(sample, run);
}

std::string caseName(const ::testing::TestParamInfo<HistoryCase>& info) {
    // The descriptions hold characters GoogleTest does not allow in a test name, so the index
    // stands for them.
    return "case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryCliTest, ::testing::ValuesIn(kCases), caseName);

// A history folder nobody may write into: the change stops before its first write (root
// writes anyway, so the case needs another user).
TEST(HistoryCli, AReadOnlyHistoryFolderStopsAChange) {
    // Permission bits do not stop root, so the save would succeed and the test would fail for the
    // wrong reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    SampleCopy sample;
    fs::create_directories(sample.bin / "rovexset.history");
    // Read and execute are left, so the folder can still be listed and its files opened, but no
    // new file can be made in it.
    fs::permissions(sample.bin / "rovexset.history", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string before = sample.read("rovex.ini");
    const CtlRun run = ctl(sample, {"set", "service.port=7710"});
    // Given back before the checks, so the folder can be emptied again however they turn out.
    fs::permissions(sample.bin / "rovexset.history", fs::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("the history entry cannot be written"), std::string::npos) << run.err;
    // The entry comes before the settings file: if it cannot be written, the port must not have
    // changed either.
    EXPECT_EQ(sample.read("rovex.ini"), before);
}

// A run of rovexctl (or any command) as the unprivileged user uid: its exit code.
int runAs(uid_t uid, const std::string& command) {
    // The number is used for the user and the group alike; no account has to exist for it.
    const std::string id = std::to_string(uid);
    // Changing the ids needs root, and clearing the groups keeps root's memberships from granting
    // access. The command goes through the shell, so paths in it must not hold spaces or shell
    // characters.
    const int status = std::system(("setpriv --reuid=" + id + " --regid=" + id +
                                    " --clear-groups " + command + " >/dev/null 2>&1")
                                       .c_str());
    // A command ended by a signal gives -1, which no exit code can equal, so it is never taken for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sample as an installation of user owner: every file and folder owner's, the top folder
// open to all for reading.
void giveTree(const SampleCopy& sample, uid_t owner) {
    // Others need read and execute on the top folder, or they could not reach the files below and
    // every access would fail regardless of the file's own mode.
    fs::permissions(sample.root, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // The recursive walk below yields only what is inside the folder, so the folder itself is
    // handed over here.
    ASSERT_EQ(::chown(sample.root.c_str(), owner, owner), 0);
    // lchown changes a link itself and not the file it leads to, so nothing outside the copy
    // changes its owner.
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(sample.root))
        ASSERT_EQ(::lchown(item.path().c_str(), owner, owner), 0) << item.path();
}

// Root saves once in a tree another user owns; that user saves after, and the history keeps the
// driver's password from a third user as its own file does.
TEST(HistoryCli, TheOwnerSavesAfterRootAndTheHistoryKeepsItsFilesPrivate) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    // Two ids that differ from root and from each other: one owns the installation, the other
    // should have no more than the rights of others.
    const uid_t owner = 65534;
    const uid_t other = 65533;
    SampleCopy sample;
    giveTree(sample, owner);
    // Mode 0600, set after the tree has changed hands, so that only the owner and root can read
    // the driver's settings.
    fs::permissions(sample.bin / "drv/l2drv.ini", fs::perms::owner_read | fs::perms::owner_write);

    // This first save makes the history folder as root. If it stayed root's, the owner's saves
    // below could not add their entries.
    ASSERT_EQ(ctl(sample, {"set", "service.port=7710"}).exitCode, 0);
    const std::string self = ROVEXCTL_PATH;
    const std::string dir = " --dir " + sample.bin.string();
    EXPECT_EQ(runAs(owner, self + dir + " set service.port=7711"), 0);
    // The third save, so its entry is 000003. It changes the private driver file, whose bytes then
    // go into the history.
    EXPECT_EQ(runAs(owner, self + dir + " set level2.sz.password=S3cretPw2"), 0);
    EXPECT_NE(sample.read("rovex.ini").find("PORT = 7711"), std::string::npos);
    const fs::path third = sample.bin / historyFile("000003.entry");
    ASSERT_TRUE(fs::exists(third));
    // The entry holds the password in clear, which is why its mode must be as strict as that of
    // the driver's file.
    EXPECT_NE(testfiles::ReadBytes(third).find("S3cretPw2"), std::string::npos);
    // The driver's file refuses the third user, and so does the entry holding its password.
    EXPECT_NE(runAs(other, "cat " + (sample.bin / "drv/l2drv.ini").string()), 0);
    EXPECT_NE(runAs(other, "cat " + third.string()), 0);
    // The counterpart to the two refusals: the third user can run cat and reach the folder, so
    // those failed because of the files' modes.
    EXPECT_EQ(runAs(other, "cat " + (sample.bin / "rovex.ini").string()), 0);
}

// Root's save creates settings files in a tree another user owns (a new driver's, a gateway
// file that was missing): they are that user's, who saves them next.
TEST(HistoryCli, TheOwnerSavesTheFilesRootCreated) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    const uid_t owner = 65534;
    SampleCopy sample;
    giveTree(sample, owner);
    // With the gateway file gone, the save of network.socket has to create it instead of rewriting
    // it.
    fs::remove(sample.bin / "../syscfg/cfg/l2.ini");
    // One command creates two files in different folders: the new driver's settings and the
    // gateway's.
    const CtlRun made = ctl(sample, {"set", "level2.sz.driver=./drv/new.dll", "network.socket=5"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const char* name : {"drv/new.ini", "../syscfg/cfg/l2.ini"}) {
        struct stat st;
        ASSERT_EQ(::stat((sample.bin / name).c_str(), &st), 0) << name;
        // A file made by root would belong to root unless the save hands it over, group included.
        EXPECT_EQ(st.st_uid, owner) << name;
        EXPECT_EQ(st.st_gid, owner) << name;
    }
    // Ownership alone is not the aim: the same user must be able to change both files, and add to
    // the history, with a normal save.
    EXPECT_EQ(runAs(owner, std::string(ROVEXCTL_PATH) + " --dir " + sample.bin.string() +
                               " set level2.sz.password=S3cretPw2 network.socket=6"),
              0);
}

// Root restores, in a tree another user owns, an entry whose private files are gone since: they
// come back that user's and private, and that user saves after.
TEST(HistoryCli, ARestoreByRootGivesTheOwnersPrivateFilesBack) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    const uid_t owner = 65534;
    const uid_t other = 65533;
    SampleCopy sample;
    giveTree(sample, owner);
    // The main settings file is made private too, so the restore has to bring back more than one
    // strict mode.
    const char* kPrivate[] = {"rovex.ini", "drv/l2drv.ini"};
    for (const char* name : kPrivate)
        fs::permissions(sample.bin / name, fs::perms::owner_read | fs::perms::owner_write);
    const std::string self = ROVEXCTL_PATH;
    const std::string dir = " --dir " + sample.bin.string();
    // Entry 1 is made by the owner and covers both files: the password goes to the driver's, the
    // port to rovex.ini.
    ASSERT_EQ(runAs(owner, self + dir + " set level2.sz.password=S3cretPw2 service.port=7711"), 0);

    // With the files gone, their owner and mode can no longer be read from them when the restore
    // writes them anew.
    for (const char* name : kPrivate)
        fs::remove(sample.bin / name);
    // The files are not as entry 1 left them, since they are missing, so --force is given.
    const CtlRun restore = ctl(sample, {"restore", "--force", "1"});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    for (const char* name : kPrivate) {
        struct stat st;
        ASSERT_EQ(::stat((sample.bin / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, owner) << name;
        // The mask drops the file type bits from st_mode. What is left must be 0600, not the wider
        // mode a new file commonly gets.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        EXPECT_NE(runAs(other, "cat " + (sample.bin / name).string()), 0) << name;
    }
    // Entry 2 is the one the restore itself made as root. It covers the same private files, so it
    // must be closed to the third user too.
    EXPECT_NE(runAs(other, "cat " + (sample.bin / historyFile("000002.entry")).string()), 0);
    // The owner can write the restored file and add another entry beside the one root made.
    EXPECT_EQ(runAs(owner, self + dir + " set service.port=7712"), 0);
}

} // namespace
