// rovexctl writes the bytes the settings form writes for the same edits: each case makes the
// edits both ways, on two copies of the sample directory, and compares every file.
#include "ctlrun.h"
#include "memorysurface.h"
#include "settingsform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrow literals are GBK (what the form's controls hold); u8 literals are UTF-8 arguments.
struct FormCase {
    // Only shown in failure messages through PrintTo; the test's own name comes from caseName.
    const char* name;
    // It also runs on the third copy that serves as the baseline, so it has to leave the same
    // bytes each time. Otherwise the final inequality could hold without any edit.
    std::function<void(const SampleCopy&)> setup; // on both copies; may be empty
    // All of them go into a single run of the tool, even where the operator saves more than once.
    std::vector<std::string> set;                 // rovexctl set arguments
    // The operator at the form; confirm() clicks "设定".
    std::function<void(MemorySurface&, SettingsForm&, const SampleCopy&)> operate;
};

// Ends an edit at the form. The case with two markets calls it once per market.
void confirm(SettingsForm& form) {
    form.dispatch(FormEvent::Clicked, ControlId::Ok);
}

const FormCase kCases[] = {
    {"a market the loading pass does not show",
     nullptr,
     {"openClose.sz.startTime=91600"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         // Index 1 is the market the argument calls sz. It is picked before typing, so that the
         // start time belongs to that market and not to the one shown after loading.
         s.pick(f, ControlId::Market, 1);
         s.type(ControlId::StartTime, "91600");
         confirm(f);
     }},
    {"a Chinese user of the second Level-1 market",
     nullptr,
     {u8"level1.sz.user=上海行情"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         s.pick(f, ControlId::L1Market, 1);
         // The same four characters as the argument: eight bytes in GBK here, twelve in UTF-8
         // there. The files can only match if the tool converts its argument.
         s.type(ControlId::L1User, "上海行情");
         confirm(f);
     }},
    {"the proxy's USB entry",
     nullptr,
     {"proxy.mode=usb"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         s.pick(f, ControlId::ProxyMode, 2);
         confirm(f);
     }},
    {"modes, a notice number and the gateway",
     nullptr,
     {"data.hkMode=database", "notice.msgLimit=200", "network.socket=7000", "enableMktdt=0"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         s.pick(f, ControlId::HkMode, 1);
         s.type(ControlId::MsgLimit, "200");
         s.type(ControlId::GatewaySocket, "7000");
         // Set on the control itself, without an event to the form, so the form has to pick the
         // state up when it is confirmed.
         s.control(ControlId::EnableMktdt).check = 0;
         confirm(f);
     }},
    {"two markets of one group, saved one after the other",
     nullptr,
     {"openClose.sz.enableMin=1", "openClose.hk.enableDay=1"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         s.pick(f, ControlId::Market, 1);
         s.click(f, ControlId::EnableMin);
         // Saves the first market before the second is picked: two saves by the form have to give
         // the bytes of one run with both assignments.
         confirm(f);
         s.pick(f, ControlId::Market, 2);
         s.click(f, ControlId::EnableDay);
         confirm(f);
     }},
    {"a new driver installed and picked, with its upstream address",
     [](const SampleCopy& copy) { copy.write("drv/new.dll", "a driver library"); },
     {"level2.sz.driver=./drv/new.dll", "level2.sz.upstreamAddress=10.1.1.1"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy& copy) {
         s.pick(f, ControlId::L2Market, 1);
         // The answer and the path are laid out before the click on SelectDriver, which needs
         // them.
         s.fileAnswer = PickResult::Chosen;
         // An absolute path inside the form's own copy, while the tool is given ./drv/new.dll. The
         // bytes agree only if the form does not store the copy's directory.
         s.filePath = (copy.bin / "drv" / "new.dll").string();
         s.click(f, ControlId::SelectDriver);
         s.type(ControlId::L2ServerPort, "10.1.1.1");
         confirm(f);
     }},
    // (An empty rovex.ini is refused: another program is writing it.)
    {"a rovex.ini without settings and no gateway file",
     [](const SampleCopy& copy) {
         copy.write("rovex.ini", "; written by the transcoder's installer\r\n");
         fs::remove_all(copy.root / "syscfg");
     },
     {"data.hkDelay=5"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         s.type(ControlId::HkDelay, "5");
         confirm(f);
     }},
    {"flags and a proxy code the form normalises",
     [](const SampleCopy& copy) {
         std::string text = copy.read("rovex.ini");
         // The section header is part of the searched text, so that the Enable meant is the one
         // under [Proxy].
         text = replaced(text, "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 2");
         text = replaced(text, "ENABLEHK = 1", "ENABLEHK = 7");
         copy.write("rovex.ini", text);
     },
     {"data.enableTbzr=1"},
     [](MemorySurface& s, SettingsForm& f, const SampleCopy&) {
         s.click(f, ControlId::EnableTbzr);
         confirm(f);
     }},
};

// Names the case in gtest's messages.
void PrintTo(const FormCase& c, std::ostream* out) {
    *out << c.name;
}

class FormEqualTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormEqualTest, SameBytesAsTheForm) {
    const FormCase& c = GetParam();
    SampleCopy byTool;
    SampleCopy byForm;
    if (c.setup) {
        c.setup(byTool);
        c.setup(byForm);
    }
    std::vector<std::string> args = {"--dir", byTool.bin.string(), "set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    const CtlRun run = runCtl(args);
    // Stops here if the tool failed, since comparing the files would then say nothing about the
    // edit.
    ASSERT_EQ(run.exitCode, 0) << run.err;

    {
        const testfiles::CurrentDir comeBack; // the form moves into its program directory
        MemorySurface surface;
        // Set before the form is built and initialised, because the form takes its directory from
        // it.
        surface.programFile = (byForm.bin / "ROVEXSet.exe").string();
        SettingsForm form(surface);
        form.onInitDialog();
        c.operate(surface, form, byForm);
    }
    const SampleCopy::State tool = byTool.state();
    const SampleCopy::State expected = byForm.state();
    EXPECT_EQ(tool.bytes, expected.bytes);
    // The form really changed something: the case tests an edit, not two untouched copies.
    SampleCopy original;
    if (c.setup)
        c.setup(original);
    // Without this check, a case whose edits had no effect on either side would pass.
    EXPECT_NE(expected.bytes, original.state().bytes);
}

std::string caseName(const ::testing::TestParamInfo<FormCase>& info) {
    // The index stands in for the name because gtest allows no blanks or punctuation in test
    // names.
    return "case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormEqualTest, ::testing::ValuesIn(kCases), caseName);

} // namespace
