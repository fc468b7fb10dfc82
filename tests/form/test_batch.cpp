// The batch change as rovexctl drives it: how often it reads the files it saves.
#include "configfiles.h"
#include "formfixture.h"
#include "mfilefault.h"
#include "settingsbatch.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::map<std::string, int> g_opens;

// Opens of a file that is there: each reads it (a missing one is only looked for).
int countOpens(MFileOp op, const char* path) {
    std::error_code error;
    if (op == MFileOp::Open && path && std::filesystem::is_regular_file(path, error))
        ++g_opens[path];
    return 0;
}

const SettingRow* rowOf(MarketGroup group, const char* key) {
    for (const SettingRow& row : kSettings) {
        if (row.group == group && row.key && std::strcmp(row.key, key) == 0 &&
            row.role != SettingRole::MarketIndex)
            return &row;
    }
    return nullptr;
}

bool g_rovexReplaced = false;
bool g_rovexRewritten = false;
std::string g_rovexPath;

// Once rovex.ini is in place, another program rewrites it while the save finishes its history
// entry.
int rewriteAfterTheSave(MFileOp op, const char* path) {
    if (!path)
        return 0;
    if (op == MFileOp::Rename && std::strstr(path, "rovex.ini"))
        g_rovexReplaced = true;
    if (g_rovexReplaced && !g_rovexRewritten && std::strstr(path, "rovexset.history")) {
        g_rovexRewritten = true;
        testfiles::WriteBytes(g_rovexPath, "another program's bytes");
    }
    return 0;
}

// What the save says of each file comes from its writes, under the lock: a file it wrote is
// written, whatever another program does to it once the save has moved on.
TEST_F(FormTest, AFailedSaveReportsWhatItWroteNotWhatLaterStandsThere) {
    // The gateway file's folder is a file: that write fails.
    write("rovex.ini", crlf({"[SERVICE]", "PORT = 7710"}));
    write("../syscfg", "a file where the folder should be");
    const SettingRow* port = rowOf(MarketGroup::None, "PORT");
    const SettingRow* socket = rowOf(MarketGroup::None, "Socket");
    ASSERT_TRUE(port && socket);
    g_rovexPath = at("rovex.ini").string();
    g_rovexReplaced = false;
    g_rovexRewritten = false;
    BatchResult result;
    {
        const testfiles::CurrentDir inProg(prog);
        MFileSetFaultHook(rewriteAfterTheSave);
        result = runBatch({{port, 0, "7716", 0}, {socket, 0, "5", 0}}, BatchPolicy());
        MFileSetFaultHook(nullptr);
    }
    ASSERT_TRUE(g_rovexRewritten);
    EXPECT_EQ(result.save.stop, SaveStop::WriteFailed);
    ASSERT_EQ(result.save.files.size(), 2u);
    EXPECT_EQ(result.save.files[0].path, kRovexIni);
    EXPECT_EQ(result.save.files[0].fate, FileFate::Written);
    EXPECT_EQ(result.save.files[1].path, kGatewayIni);
    EXPECT_EQ(result.save.files[1].fate, FileFate::NoFolder);
}

// Edits of one setting and of several markets of two groups: each file is read once for its
// values and its saving pass in a round (the passes read what the ones before them left from the
// stage), and once more when the trial looks at the disk after it; a dry run writes nothing.
TEST_F(FormTest, ABatchReadsEachFileOncePerRound) {
    write("rovex.ini", crlf({"[SERVICE]", "PORT = 7710", "[MARKET0]", "STARTTIME = 91500",
                             "[MARKET1]", "STARTTIME = 91500", "[SHDRV]", "SERVERIP = 10.0.0.1",
                             "[SZDRV]", "SERVERIP = 10.0.0.2"}));
    const SettingRow* port = rowOf(MarketGroup::None, "PORT");
    const SettingRow* start = rowOf(MarketGroup::OpenClose, "STARTTIME");
    const SettingRow* server = rowOf(MarketGroup::Level1, "SERVERIP");
    ASSERT_TRUE(port && start && server);
    struct Case {
        const char* name;
        std::vector<BatchEdit> edits;
        bool gateway; // the gateway file is there
    };
    const std::vector<BatchEdit> several = {{start, 0, "92000", 0},
                                            {start, 1, "92500", 0},
                                            {server, 1, "10.0.0.3", 0},
                                            {port, 0, "7716", 0}};
    const Case cases[] = {
        {"one setting", {{port, 0, "7716", 0}}, false},
        {"two markets of two groups and one setting", several, false},
        {"the same with the gateway file there", several, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gateway)
            write("../syscfg/cfg/l2.ini", crlf({"[Gateway]", "NodeAddress = 000000000001"}));
        const testfiles::CurrentDir inProg(prog);
        BatchPolicy policy;
        policy.dryRun = true;
        g_opens.clear();
        MFileSetFaultHook(countOpens);
        const BatchResult result = runBatch(c.edits, policy);
        MFileSetFaultHook(nullptr);
        ASSERT_EQ(result.save.stop, SaveStop::None);
        ASSERT_FALSE(result.files.empty());
        EXPECT_EQ(result.files[0].path, kRovexIni);
        for (const auto& file : g_opens)
            EXPECT_LE(file.second, 2) << file.first;
        EXPECT_EQ(g_opens[kRovexIni], 2);
    }
}

} // namespace
