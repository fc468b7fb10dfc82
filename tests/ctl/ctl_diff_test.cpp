// rovexctl diff against the first directory or a document, case by case.
// Files are never touched.
#include "ctlrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// Three copies of the sample; the args name them {0}, {1}, {2}, and {missing} a folder that is
// not there. Narrow literals are GBK (the files' bytes), u8 literals UTF-8.
struct Fleet {
    // Held through pointers, so the array itself needs no copy or default state of SampleCopy; the
    // three copies live exactly as long as the Fleet.
    std::array<std::unique_ptr<SampleCopy>, 3> dirs;
    Fleet() {
        // Each copy is a separate SampleCopy, so an edit in one leaves the other two as they were
        // made.
        for (auto& dir : dirs)
            dir = std::make_unique<SampleCopy>();
    }
    // There is no range check, so i must be 0, 1 or 2.
    const SampleCopy& operator[](std::size_t i) const { return *dirs[i]; }
    // The path lies under the first copy's root and stays absent only while no setup creates
    // "nowhere" there.
    std::string missing() const { return (dirs[0]->root / "nowhere").string(); }
};

// Reads all of rovex.ini, replaces the text and writes it all back. Both strings are compared with
// the raw bytes of the file, so line ends must be spelled \r\n and Chinese text given as GBK.
void edit(const SampleCopy& sample, const std::string& from, const std::string& to) {
    sample.write("rovex.ini", replaced(sample.read("rovex.ini"), from, to));
}

// One row of the table that DiffTest runs: what to change first, the command line and its input,
// and what the run must give back.
struct DiffCase {
    const char* name;
    // Runs before the snapshot of the files is taken, so its own edits do not count as files
    // touched by the command.
    std::function<void(const Fleet&)> setup; // may be empty
    // The whole command line without the program name. The placeholders are expanded just before
    // the run, since the paths exist only once a Fleet does.
    std::vector<std::string> args;
    std::string input;
    // In this table 0 means no difference, 4 means at least one difference, and 2 means a usage
    // error or something that could not be read.
    int exitCode;
    // Each text must occur somewhere in standard output once its placeholders are expanded.
    // Neither order nor completeness is checked, so cases that need those use verify.
    std::vector<std::string> outHas;
    std::vector<std::string> errHas;
    // Called last, for what substrings cannot express: parsed JSON, absent text and exact sets of
    // differences.
    std::function<void(const CtlRun&, const Fleet&)> verify; // may be empty
};

// The differences of a diff --json document of one directory, as {name: [reference, value]}.
std::map<std::string, std::pair<Json, Json>> differencesOf(const Json& doc) {
    // A sorted map makes the comparison independent of the order in which the document lists its
    // settings. The document must have a "differences" object, because reading a missing key of a
    // const Json is undefined.
    std::map<std::string, std::pair<Json, Json>> found;
    for (const auto& member : doc["differences"].items())
        found[member.key()] = {member.value()["reference"], member.value()["value"]};
    return found;
}

// A drift in each kind of value, in markets the loading pass does not show, and in the driver's
// settings file.
void drift(const Fleet& fleet) {
    // Only copy 1 changes. Copy 0 stays the reference, and the eight edits below give eight
    // differing settings, the number the table case expects.
    const SampleCopy& d = fleet[1];
    edit(d, "PORT = 7709", "PORT = 7710");                     // text
    edit(d, "ENDTIME = 160000", "ENDTIME = 150000");           // openClose.hk
    // The section header is part of the searched text, which ties the edit to the Enable key
    // directly below [Proxy]. The stored 0 and 3 come out as "none" and "usb" in the JSON.
    edit(d, "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 3"); // selector
    edit(d, "MsgLimit = 1500", "MsgLimit = 99");               // integer
    edit(d, "ENABLEHK = 1", "ENABLEHK = 0");                   // flag
    edit(d, "PSW = sz1pass", "PSW = zz");                      // password
    // Both names are GBK here, while the expected output has them as u8 literals, so the case also
    // covers the conversion.
    edit(d, "USER = 深圳行情", "USER = 上海");                 // GBK text
    // This value lives in the driver's own file, which edit() does not reach. It must still be
    // reported, as level2.sz.upstreamAddress.
    d.write("drv/l2drv.ini", replaced(d.read("drv/l2drv.ini"), "10.15.110.5", "10.15.110.6"));
}

// The test names come from the position in this array, so a row put in the middle renumbers those
// after it.
const DiffCase kCases[] = {
    {"the same settings: no difference",
     nullptr,
     {"--dir", "{0}", "--dir", "{1}", "diff"},
     "",
     0,
     {"{0}: the reference\n", "{1}: no difference from {0}\n"},
     {},
     nullptr},
    {"every kind of value, every market, the driver's file: both values in JSON",
     drift,
     {"--dir", "{0}", "--dir", "{1}", "--json", "diff"},
     "",
     4,
     {},
     {},
     [](const CtlRun& run, const Fleet& fleet) {
         const Json doc = Json::parse(run.out);
         ASSERT_TRUE(doc.is_array());
         // The reference has an element of its own, so two directories give two elements. The
         // ASSERTs leave the lambda before a wrong shape is indexed.
         ASSERT_EQ(doc.size(), 2u);
         EXPECT_EQ(doc[0]["dir"], fleet[0].bin.string());
         // The reference comes first, with an empty object rather than a missing member, so a
         // reader can treat both elements alike.
         EXPECT_EQ(doc[0]["differs"], false);
         EXPECT_EQ(doc[0]["differences"], Json::object());
         EXPECT_EQ(doc[1]["dir"], fleet[1].bin.string());
         EXPECT_EQ(doc[1]["reference"], fleet[0].bin.string());
         EXPECT_EQ(doc[1]["differs"], true);
         // Each pair is reference, then value. Numbers and flags keep their JSON types, selectors
         // appear by name, and passwords are in clear because --mask-passwords is not given.
         const std::map<std::string, std::pair<Json, Json>> expected = {
             {"service.port", {"7709", "7710"}},
             {"openClose.hk.endTime", {"160000", "150000"}},
             {"proxy.mode", {"none", "usb"}},
             {"notice.msgLimit", {1500, 99}},
             {"data.enableHk", {true, false}},
             {"level1.sz.password", {"sz1pass", "zz"}},
             {"level1.sz.user", {u8"深圳行情", u8"上海"}},
             {"level2.sz.upstreamAddress", {"10.15.110.5", "10.15.110.6"}},
         };
         // Whole maps are compared, so a difference too many fails as surely as one that is
         // missing.
         EXPECT_EQ(differencesOf(doc[1]), expected);
     }},
    {"the table: both values, passwords masked on both sides",
     drift,
     {"--dir", "{0}", "--dir", "{1}", "diff"},
     "",
     4,
     {"{1}: 8 settings differ from {0}\n",
      "  service.port                      7709                      7710\n",
      "  level1.sz.password                ********                  ********\n",
      u8"  level1.sz.user                    深圳行情                  上海\n"},
     {},
     [](const CtlRun& run, const Fleet&) {
         // The masked line is printed although both sides look the same, so the comparison must
         // use the real passwords and mask them only for printing.
         EXPECT_EQ(run.out.find("sz1pass"), std::string::npos);
         EXPECT_EQ(run.out.find("zz"), std::string::npos);
     }},
    {"--json --mask-passwords: a password that differs, masked on both sides",
     drift,
     {"--dir", "{0}", "--dir", "{1}", "--json", "diff", "--mask-passwords"},
     "",
     4,
     {},
     {},
     [](const CtlRun& run, const Fleet&) {
         // Element 0 is the reference itself; the differences are in element 1.
         const auto found = differencesOf(Json::parse(run.out)[1]);
         EXPECT_EQ(found.at("level1.sz.password"),
                   std::make_pair(Json("********"), Json("********")));
         // Masking must not spread to other settings: the port still shows both values.
         EXPECT_EQ(found.at("service.port"), std::make_pair(Json("7709"), Json("7710")));
         // A password that differs still counts when masked, so there are eight differences as
         // without the option.
         EXPECT_EQ(found.size(), 8u);
         EXPECT_EQ(run.out.find("sz1pass"), std::string::npos);
         // Searched with its quotes, so only a JSON string that is exactly zz counts, not the two
         // letters inside a longer text.
         EXPECT_EQ(run.out.find("\"zz\""), std::string::npos);
     }},
    {"a masked password in the reference document is not compared",
     drift,
     {"--dir", "{1}", "diff", "--against", "-"},
     R"({"level1.sz.password": "********", "service.port": "7710"})",
     0,
     {"{1}: no difference from standard input\n"},
     {},
     nullptr},
    {"an empty text and a selector with no entry are named in the table",
     [](const Fleet& fleet) {
         // An emptied value prints as two quotes, so the column is not left blank.
         edit(fleet[1], "IP = 192.168.1.10", "IP =");
         // 7 matches no entry of the selector, so the table says (no entry) where the reference
         // shows tcp.
         edit(fleet[1], "TCPSPX = 0", "TCPSPX = 7");
     },
     {"--dir", "{0}", "--dir", "{1}", "diff"},
     "",
     4,
     {"  proxy.ip                          192.168.1.10              \"\"\n",
      "  service.protocol                  tcp                       (no entry)\n"},
     {},
     nullptr},
    {"several directories: each against the first",
     [](const Fleet& fleet) { edit(fleet[2], "PORT = 7709", "PORT = 7710"); },
     {"--dir", "{0}", "--dir", "{1}", "--dir", "{2}", "--json", "diff"},
     "",
     4,
     {},
     {},
     [](const CtlRun& run, const Fleet&) {
         const Json doc = Json::parse(run.out);
         ASSERT_EQ(doc.size(), 3u);
         // Copy 1 is unedited and equals the reference, while copy 2 has another port; a
         // difference in one directory must not mark the other.
         EXPECT_EQ(doc[1]["differs"], false);
         EXPECT_EQ(differencesOf(doc[2]), (std::map<std::string, std::pair<Json, Json>>{
                                              {"service.port", {"7709", "7710"}}}));
     }},
    {"--against part of a document: only the settings it names, in any of apply's spellings",
     [](const Fleet& fleet) {
         // Written into the root, one level above the program directory, which is why the argument
         // goes through "/../". The document mixes nested and dotted names, a label for the
         // selector, 1 for a flag and hex for a text; its "dir" member is accepted and not
         // compared.
         testfiles::WriteBytes(fleet[0].root / "want.json",
                               u8R"({"proxy": {"mode": "USB代理"}, "service.port": "7709",
                                    "notice": {"msgLimit": 1500}, "data.enableHk": 1,
                                    "level1.sz.user": {"hex": "c9eedbdad0d0c7e9"},
                                    "dir": "elsewhere"})");
     },
     {"--dir", "{0}", "--json", "diff", "--against", "{0}/../want.json"},
     "",
     4,
     {},
     {},
     [](const CtlRun& run, const Fleet& fleet) {
         const Json doc = Json::parse(run.out);
         // One directory against a document gives a single object, not an array of one.
         ASSERT_TRUE(doc.is_object()) << run.out;
         EXPECT_EQ(doc["dir"], fleet[0].bin.string());
         // The reference is named just as the argument spelled it, with "/../" left unresolved.
         EXPECT_EQ(doc["reference"], fleet[0].bin.string() + "/../want.json");
         // Of the settings named, only the proxy mode differs: the label in the document is read
         // as usb, the directory has none. The port, limit, flag and hex user all match.
         EXPECT_EQ(differencesOf(doc),
                   (std::map<std::string, std::pair<Json, Json>>{{"proxy.mode", {"usb", "none"}}}));
     }},
    {"--against -: the reference on standard input; a null selector stands for no entry",
     nullptr,
     {"--dir", "{0}", "--dir", "{1}", "--json", "diff", "--against", "-"},
     R"({"service": {"protocol": null, "port": "7709"}})",
     4,
     {},
     {},
     [](const CtlRun& run, const Fleet&) {
         const Json doc = Json::parse(run.out);
         ASSERT_EQ(doc.size(), 2u);
         // With a document as reference the first directory has no special part: both are compared
         // with it, and both show the same single difference.
         for (const Json& one : doc) {
             EXPECT_EQ(one["reference"], "standard input");
             // The port matches and is left out. The null is kept as null in the output, beside
             // the stored tcp.
             EXPECT_EQ(differencesOf(one), (std::map<std::string, std::pair<Json, Json>>{
                                               {"service.protocol", {nullptr, "tcp"}}}));
         }
     }},
    {"a stored text that is no GBK compares by its bytes",
     [](const Fleet& fleet) {
         // Copies 0 and 1 get the same undecodable byte and copy 2 another one. If such bytes were
         // turned into a replacement character, all three would look equal.
         edit(fleet[0], "USER = rovex", "USER = ro\xff");
         edit(fleet[1], "USER = rovex", "USER = ro\xff");
         edit(fleet[2], "USER = rovex", "USER = ro\xfe");
     },
     {"--dir", "{0}", "--dir", "{1}", "--dir", "{2}", "--json", "diff"},
     "",
     4,
     {},
     {},
     [](const CtlRun& run, const Fleet&) {
         const Json doc = Json::parse(run.out);
         EXPECT_EQ(doc[1]["differs"], false);
         // Text that cannot be decoded is shown as hex: "ro" is 72 6f, followed by ff in the
         // reference and fe in copy 2.
         EXPECT_EQ(differencesOf(doc[2]),
                   (std::map<std::string, std::pair<Json, Json>>{
                       {"level1.sh.user", {{{"hex", "726fff"}}, {{"hex", "726ffe"}}}}}));
     }},

    // A directory that cannot be read is reported as such, not as a difference.
    {"a missing directory among differences: exit 2, its own element",
     [](const Fleet& fleet) { edit(fleet[2], "PORT = 7709", "PORT = 7710"); },
     {"--dir", "{0}", "--dir", "{missing}", "--dir", "{2}", "--json", "diff"},
     "",
     2,
     {},
     {"{missing}: no such directory"},
     [](const CtlRun& run, const Fleet& fleet) {
         const Json doc = Json::parse(run.out);
         // The unreadable directory keeps its place in the array, and the one after it is still
         // compared.
         ASSERT_EQ(doc.size(), 3u);
         // Copy 2 does differ, yet the run exits with 2 rather than 4: a failed read outranks a
         // difference.
         EXPECT_EQ(doc[1]["exitCode"], 2);
         EXPECT_FALSE(doc[1].contains("differences"));
         EXPECT_EQ(doc[2]["dir"], fleet[2].bin.string());
         EXPECT_EQ(doc[2]["differs"], true);
     }},
    {"a gateway file that cannot be read gives no blanks to compare",
     [](const Fleet& fleet) {
         // A folder under the file's name cannot be read as a file even by root, whom permission
         // bits would not stop.
         fs::remove(fleet[1].root / "syscfg/cfg/l2.ini");
         fs::create_directory(fleet[1].root / "syscfg/cfg/l2.ini");
     },
     {"--dir", "{0}", "--dir", "{1}", "diff"},
     "",
     2,
     {"{0}: the reference\n"},
     {"l2.ini: cannot be read"},
     [](const CtlRun& run, const Fleet&) {
         // Settings whose file was not read must not appear as empty values that differ from the
         // reference.
         EXPECT_EQ(run.out.find("network"), std::string::npos) << run.out;
     }},
    {"the reference directory cannot be read: nothing compared",
     nullptr,
     {"--dir", "{missing}", "--dir", "{1}", "--json", "diff"},
     "",
     2,
     {},
     {"{missing}: no such directory", "{missing}: the reference cannot be read; nothing compared"},
     nullptr},

    // Usage errors: exit 2, no output.
    {"usage: one directory and no document",
     nullptr,
     {"--dir", "{0}", "diff"},
     "",
     2,
     {},
     {"--against"},
     nullptr},
    {"usage: a reference naming no setting",
     nullptr,
     {"--dir", "{0}", "diff", "--against", "-"},
     R"({"service": {"speed": 1}})",
     2,
     {},
     {"standard input: service.speed: no such setting"},
     nullptr},
    {"usage: a reference value of the wrong type",
     nullptr,
     {"--dir", "{0}", "diff", "--against", "-"},
     R"({"service.port": 7709})",
     2,
     {},
     {"standard input: service.port: expects a string"},
     nullptr},
    {"usage: an array is no reference",
     nullptr,
     {"--dir", "{0}", "diff", "--against", "-"},
     R"([{"service.port": "7709"}])",
     2,
     {},
     {"not a JSON object"},
     nullptr},
    {"usage: a reference file that is missing",
     nullptr,
     {"--dir", "{0}", "diff", "--against", "{0}/none.json"},
     "",
     2,
     {},
     {"none.json: cannot be read"},
     nullptr},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the bytes of the struct.
void PrintTo(const DiffCase& c, std::ostream* out) {
    *out << c.name;
}

// Puts the real paths in place of the placeholders, in arguments and expected texts alike. For
// example, "{1}: no difference from {0}" becomes a line with the program directories of copies 1
// and 0.
std::string expand(std::string text, const Fleet& fleet) {
    const std::pair<std::string, std::string> names[] = {
        {"{0}", fleet[0].bin.string()},
        {"{1}", fleet[1].bin.string()},
        {"{2}", fleet[2].bin.string()},
        {"{missing}", fleet.missing()},
    };
    for (const auto& name : names) {
        // The search starts again from the beginning after each replacement, so repeated
        // placeholders are all replaced. It ends only if the path put in does not itself contain
        // the placeholder.
        for (std::size_t at; (at = text.find(name.first)) != std::string::npos;)
            text.replace(at, name.first.size(), name.second);
    }
    return text;
}

class DiffTest : public ::testing::TestWithParam<DiffCase> {};

// Runs one row on fresh copies: setup, snapshot, command, checks on output, then the snapshot
// again. The order matters, since the snapshot must include the setup's edits and precede the run.
TEST_P(DiffTest, OutputExitCodeAndNoFileTouched) {
    const DiffCase& c = GetParam();
    Fleet fleet;
    // Calling an empty std::function throws, so rows that pass nullptr are skipped here and for
    // verify.
    if (c.setup)
        c.setup(fleet);
    // Comes after the setup and before the snapshot, so whatever it changes belongs to the state
    // the run must preserve.
    for (const auto& dir : fleet.dirs)
        dir->ageFiles();
    std::vector<SampleCopy::State> before;
    for (const auto& dir : fleet.dirs)
        before.push_back(dir->state());
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(expand(arg, fleet));
    const CtlRun run = runCtl(args, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& text : c.outHas)
        EXPECT_NE(run.out.find(expand(text, fleet)), std::string::npos)
            << "stdout lacks " << expand(text, fleet) << ":\n"
            << run.out;
    for (const std::string& text : c.errHas)
        EXPECT_NE(run.err.find(expand(text, fleet)), std::string::npos)
            << "stderr lacks " << expand(text, fleet) << ":\n"
            << run.err;
    // Rows that fail with 2 and expect nothing on standard output must leave it empty. Rows that
    // list some output or bring a verify are exempt, as a partly failed run still prints results.
    if (c.exitCode == 2 && c.outHas.empty() && !c.verify) {
        EXPECT_EQ(run.out, "");
    }
    // All three copies are checked, also those the arguments do not name.
    for (std::size_t i = 0; i < fleet.dirs.size(); ++i)
        EXPECT_EQ(fleet.dirs[i]->state(), before[i]) << "directory " << i;
    if (c.verify)
        c.verify(run, fleet);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiffTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiffCase>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and the descriptions have spaces and punctuation, so the
                             // index is used.
                             return "case" + std::to_string(param.index);
                         });

// A show --json document of a directory is a reference the directory has no difference from, and
// another directory's differences from it are those from the directory itself.
TEST(DiffReference, ShowJsonOfADirectoryIsThatDirectory) {
    Fleet fleet;
    drift(fleet);
    const CtlRun show = runCtl({"--dir", fleet[0].bin.string(), "show", "--json"});
    // The document is the input of the next two runs, so there is no point in going on without it.
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const CtlRun same =
        runCtl({"--dir", fleet[0].bin.string(), "diff", "--against", "-"}, show.out);
    EXPECT_EQ(same.exitCode, 0) << same.err << same.out;
    const CtlRun byDocument =
        runCtl({"--dir", fleet[1].bin.string(), "--json", "diff", "--against", "-"}, show.out);
    const CtlRun byDirectory =
        runCtl({"--dir", fleet[0].bin.string(), "--dir", fleet[1].bin.string(), "--json", "diff"});
    EXPECT_EQ(byDocument.exitCode, 4);
    EXPECT_EQ(byDirectory.exitCode, 4);
    // The document run gives one object and the directory run an array, whose element 1 is the
    // changed copy. Only the differences are compared, since the "reference" members name
    // different sources. The password is among them, so show must have printed it unmasked.
    EXPECT_EQ(Json::parse(byDocument.out)["differences"],
              Json::parse(byDirectory.out)[1]["differences"]);
}

// Differences reported in output that was lost are no finding: exit 1.
TEST(DiffReference, LostOutputIsExitOne) {
    Fleet fleet;
    drift(fleet);
    // The copies differ, so with a working standard output this would exit with 4. The output that
    // cannot be written must take precedence.
    const CtlRun run =
        runCtl({"--dir", fleet[0].bin.string(), "--dir", fleet[1].bin.string(), "--json", "diff"},
               "", CtlStdout::Full);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("standard output"), std::string::npos);
}

} // namespace
