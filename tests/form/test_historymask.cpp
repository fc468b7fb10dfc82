// Passwords in what the history shows of a save: files whose lines look other than the INI
// document reads them never show a password in the diff, the summary or an entry's changes.
#include "history.h"
#include "historychanges.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One save of one file, given as its whole bytes on either side. Both parameterized tests below
// run on every row, so a new way of writing a password needs only a new row.
struct MaskCase {
    // Becomes the end of the test's name, so googletest requires it to be unique and made of
    // letters, digits or underscores.
    const char* name;
    const char* path; // rovex.ini, or a driver settings file
    // A std::string rather than a char pointer, because one row holds a zero byte, at which a
    // pointer's text would end.
    std::string before;
    std::string after;
    // Searched for literally, so a value split by an odd byte is listed by a part that stays
    // whole: "oldse" for the row with the zero byte, where a search for "oldsecret" could not
    // fail.
    std::vector<std::string> secrets; // never shown
    // Written as the diff prints it, with a tab or a lone CR as a backslash and a letter, and
    // usually with the leading '-', '+' or space.
    std::string kept;                 // a line of the diff that stays readable
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaskCase. A failing row then prints as its name.
void PrintTo(const MaskCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<HistoryFile> filesOf(const MaskCase& row) {
    HistoryFile file;
    file.path = row.path;
    file.before = HistoryBefore::Present;
    file.beforeBytes = row.before;
    file.afterBytes = row.after;
    return {file};
}

class HistoryMask : public testing::TestWithParam<MaskCase> {};

TEST_P(HistoryMask, TheDiffNeverShowsAPassword) {
    const std::string diff = historyDiff(filesOf(GetParam()));
    // Checked as well as the secrets, since an empty diff would hide every password and pass the
    // loop below.
    EXPECT_NE(diff.find(GetParam().kept), std::string::npos) << diff;
    for (const std::string& secret : GetParam().secrets)
        EXPECT_EQ(diff.find(secret), std::string::npos) << secret << " in\n" << diff;
}

TEST_P(HistoryMask, TheSummaryNeverShowsAPassword) {
    HistoryEntry entry;
    entry.files = filesOf(GetParam());
    // Computed before the raw changes are added, so shownChanges gets both kinds in one list.
    entry.changes = historyChanges(entry.files);
    // An entry that holds its changes unmasked, as one written by hand does.
    for (const std::string& secret : GetParam().secrets)
        entry.changes.push_back({"level1.sz.password", secret, "was " + secret + "!"});
    // Each secret was added once as a whole value and once inside other text, "was oldsecret!", so
    // hiding only values equal to the password would fail here. The added name is the same for
    // every row, even where the password belongs to the driver file or the proxy.
    for (const HistoryChange& change : shownChanges(entry)) {
        for (const std::string& secret : GetParam().secrets) {
            // Joined so that one search covers the name and both values.
            const std::string text = change.name + ": " + change.before + " -> " + change.after;
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
    // Computed again from the file bytes and searched without shownChanges: this list has to come
    // out masked by itself.
    for (const HistoryChange& change : historyChanges(entry.files)) {
        for (const std::string& secret : GetParam().secrets) {
            const std::string text = change.name + ": " + change.before + " -> " + change.after;
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
}

// The mask is eight asterisks whatever the password's length: "oldsecret" has nine letters and
// "firstsecret" eleven. In the row with the copied password, the comment line is the same on both
// sides and holds the old password while the new file's key holds the new one, so masking by the
// new file's password alone would show it.
INSTANTIATE_TEST_SUITE_P(
    HostileFiles, HistoryMask,
    testing::Values(
        MaskCase{"KeyAfterATabOnTheUsersLine",
                 "rovex.ini",
                 "[SZDRV]\r\nUSER = rovex\tPSW = oldsecret\r\n",
                 "[SZDRV]\r\nUSER = rovex\tPSW = newsecret\r\n",
                 {"oldsecret", "newsecret"},
                 "-USER = rovex\\tPSW = ********"},
        MaskCase{"StrayBracketLineAboveTheKey",
                 "rovex.ini",
                 "[SHDRV]\r\n[note\r\nPSW = oldsecret\r\nPORT = 1\r\n",
                 "[SHDRV]\r\n[note\r\nPSW = newsecret\r\nPORT = 2\r\n",
                 {"oldsecret", "newsecret"},
                 "+PORT = 2"},
        MaskCase{"CrInsideABracketLine",
                 "rovex.ini",
                 "[SHDRV]\n[note\r]\nPSW = oldsecret\n",
                 "[SHDRV]\n[note\r]\nPSW = newsecret\n",
                 {"oldsecret", "newsecret"},
                 " [note\\r]"},
        MaskCase{"CrOnlyLineEndsAfterTheKey",
                 "rovex.ini",
                 "[SZDRV]\nPSW = oldsecret\rUSER = a\r",
                 "[SZDRV]\nPSW = newsecret\rUSER = b\r",
                 {"oldsecret", "newsecret"},
                 " [SZDRV]"},
        MaskCase{"RepeatedKeyTheFirstAfterATab",
                 "rovex.ini",
                 "[SZDRV]\r\nUSER = a\tPSW = firstsecret\r\nPSW = oldsecret\r\n",
                 "[SZDRV]\r\nUSER = a\tPSW = firstsecret\r\nPSW = newsecret\r\n",
                 {"firstsecret", "oldsecret", "newsecret"},
                 " USER = a\\tPSW = ********"},
        MaskCase{"RepeatedSectionInOtherCase",
                 "rovex.ini",
                 "[SZDRV]\r\n[SERVICE]\r\n[szdrv] ; again\r\nUSER = a\tpsw = oldsecret\r\n",
                 "[SZDRV]\r\n[SERVICE]\r\n[szdrv] ; again\r\nUSER = a\tpsw = newsecret\r\n",
                 {"oldsecret", "newsecret"},
                 " [SERVICE]"},
        MaskCase{"CommentAfterTheValue",
                 "rovex.ini",
                 "[SZDRV]\r\nUSER = a\tPSW = oldsecret;note\r\n",
                 "[SZDRV]\r\nUSER = a\tPSW = newsecret;note\r\n",
                 {"oldsecret", "newsecret"},
                 ";note"},
        MaskCase{"PasswordCopiedIntoACommentAndTheUser",
                 "rovex.ini",
                 "[SZDRV]\r\nUSER = oldsecret\r\nPSW = oldsecret\r\n; was oldsecret\r\n",
                 "[SZDRV]\r\nUSER = newsecret\r\nPSW = newsecret\r\n; was oldsecret\r\n",
                 {"oldsecret", "newsecret"},
                 " ; was ********"},
        MaskCase{"NulByteInATabJoinedValue",
                 "rovex.ini",
                 std::string("[SZDRV]\nUSER = a\tPSW = oldse") + '\0' + "cret\n",
                 "[SZDRV]\nUSER = a\tPSW = newsecret\n",
                 {"oldse", "newsecret"},
                 "-USER = a\\tPSW = ********\n"},
        MaskCase{"DriverFileKeyAfterATab",
                 "drv/l2drv.ini",
                 "[Communication]\r\nLoginName_0 = u\tLoginPWD_0 = oldsecret\r\n",
                 "[Communication]\r\nLoginName_0 = v\tLoginPWD_0 = newsecret\r\n",
                 {"oldsecret", "newsecret"},
                 "+LoginName_0 = v\\tLoginPWD_0 = ********"},
        MaskCase{"ProxyKeyAfterATab",
                 "rovex.ini",
                 "[Proxy]\r\nUser = u\tPsw = oldsecret\r\n",
                 "[Proxy]\r\nUser = u\tPsw = newsecret\r\n",
                 {"oldsecret", "newsecret"},
                 "-User = u\\tPsw = ********"}),
    [](const testing::TestParamInfo<MaskCase>& row) { return std::string(row.param.name); });

// Masking keeps a diff readable: only the password's value goes, and a file that reads as it
// looks shows as before.
TEST(HistoryMaskPlain, OnlyThePasswordsValueIsMasked) {
    HistoryFile file;
    file.path = "rovex.ini";
    file.before = HistoryBefore::Present;
    // Two neighbouring lines change, a password and a port, between bytes that differ nowhere
    // else.
    file.beforeBytes = "[SZDRV]\r\nUSER = rovex\r\nPSW = old\r\nPORT = 1\r\n";
    file.afterBytes = "[SZDRV]\r\nUSER = rovex\r\nPSW = new\r\nPORT = 2\r\n";
    // The whole text is compared, so masking too much fails as well. Both sides have four lines,
    // hence "-1,4 +1,4", and the CRLF ends show as plain line ends. The PSW lines read alike once
    // masked, yet both stay, so a reader still sees that the password changed.
    EXPECT_EQ(historyDiff({file}), "--- rovex.ini\n+++ rovex.ini\n@@ -1,4 +1,4 @@\n [SZDRV]\n"
                                   " USER = rovex\n-PSW = ********\n-PORT = 1\n+PSW = ********\n"
                                   "+PORT = 2\n");
}

} // namespace
