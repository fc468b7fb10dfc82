// One document's save under a failing backend step: the file keeps its old bytes or takes all
// the new ones, whether it is replaced or rewritten in place, and Save says which.
#include "mfilefault.h"
#include "minifile.h"
#include "testfiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Hook {
    int calls = 0;
    int failAt = -1;
    int error = 0;
    bool refuseRename = false;
    std::vector<MFileOp> ops;
};
Hook g_hook;

int hook(MFileOp op, const char*) {
    const int n = g_hook.calls++;
    g_hook.ops.push_back(op);
    if (n == g_hook.failAt)
        return g_hook.error;
    if (g_hook.refuseRename && op == MFileOp::Rename)
        return EACCES;
    return 0;
}

// A document over 256 KB is written in several blocks, so a write can fail half-way.
std::string bigComment() {
    return "; " + std::string(300 * 1024, 'c') + "\r\n";
}

struct SaveCase {
    const char* name;
    std::optional<std::string> old; // the file before the save; none: it does not exist
    bool refuseRename;              // as Windows refuses while another process holds the file
};

class SaveFaults : public testing::TestWithParam<SaveCase> {
  protected:
    // Puts the old file back, then loads it (or starts a new document), writes and saves with
    // the hook in place. Save's result; the file as the save left it in now.
    MRESULT saveUnder(const SaveCase& c, int failAt, int error, std::optional<std::string>& now) {
        m_scratch.Empty();
        MIniFile doc;
        if (c.old) {
            testfiles::WriteBytes(m_path, *c.old);
            EXPECT_EQ(doc.Open(m_path.c_str()), 1);
        } else {
            doc.New(m_path.c_str());
        }
        doc.WriteString("A", "k", "new value");
        doc.WriteString("B", "j", "2");
        g_hook = Hook{0, failAt, error, c.refuseRename, {}};
        MFileSetFaultHook(hook);
        const MRESULT saved = doc.Save();
        MFileSetFaultHook(nullptr);
        now = testfiles::ReadBytesIfAny(m_path);
        doc.New(""); // unbound: the destructor writes nothing
        return saved;
    }

    testfiles::ScratchDir m_scratch{"rovex-savefaults"};
    fs::path m_dir = m_scratch.Path();
    fs::path m_path = m_dir / "doc.ini";
};

TEST_P(SaveFaults, FileIsOldOrNewAndSaveSaysWhich) {
    const SaveCase& c = GetParam();
    std::optional<std::string> fresh;
    ASSERT_EQ(saveUnder(c, -1, 0, fresh), 1);
    ASSERT_TRUE(fresh.has_value());
    ASSERT_NE(fresh, c.old);
    const std::vector<MFileOp> steps = g_hook.ops;
    ASSERT_FALSE(steps.empty());

    for (int error : {ENOSPC, EIO, EACCES}) {
        for (size_t step = 0; step < steps.size(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + " fails with " + strerror(error));
            std::optional<std::string> now;
            const MRESULT saved = saveUnder(c, static_cast<int>(step), error, now);
            EXPECT_TRUE(now == c.old || now == fresh)
                << (now ? std::to_string(now->size()) + " bytes of neither" : "missing");
            if (saved == 1) {
                EXPECT_EQ(now, fresh) << "reported as saved";
            } else {
                EXPECT_LT(saved, 0);
            }
            // Only a temporary file whose removal failed may be left.
            const auto entries = std::distance(fs::directory_iterator(m_dir), {});
            if (steps[step] != MFileOp::Delete) {
                EXPECT_EQ(entries, now ? 1 : 0) << "a temporary file stayed behind";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFaults,
    testing::Values(SaveCase{"Replaced", std::string("[A]\r\nk=old\r\n; kept\r\n"), false},
                    SaveCase{"CreatedNew", std::nullopt, false},
                    SaveCase{"RewrittenInPlace", std::string("[A]\r\nk=old\r\n; kept\r\n"), true},
                    SaveCase{"RewrittenInPlaceShorter",
                             "[A]\r\nk" + std::string(400, ' ') + "= old\r\n[B]\r\nj=1\r\n", true},
                    SaveCase{"LargeRewrittenInPlace", "[A]\r\nk=old\r\n" + bigComment(), true},
                    SaveCase{"CreatedNewInPlace", std::nullopt, true}),
    [](const testing::TestParamInfo<SaveCase>& saveCase) { return saveCase.param.name; });

} // namespace
