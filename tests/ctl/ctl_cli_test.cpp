// rovexctl from the command line: output, exit code and the files' bytes, case by case.
#include "ctlrun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrow literals are GBK here (the files' bytes); u8 literals are UTF-8 (arguments, output).
struct CliCase {
    // PrintTo writes this name into gtest's messages. The registered test name comes from
    // caseName, so spaces and punctuation are allowed here.
    const char* name;
    // Runs on the case's own copy before the command starts. Null leaves the sample as it comes.
    std::function<void(const SampleCopy&)> setup; // may be empty
    // The test body puts the path of the copy's program directory in place of the first "{dir}" in
    // an argument, so a longer path such as "{dir}/none.json" works too.
    std::vector<std::string> args;                // "{dir}": the program directory
    // Read by the cases that run apply with "-". The others mostly leave it empty.
    std::string input;                            // standard input
    // In this table 0 is success, 1 a change that could not be written, 2 a refusal or a usage
    // error, and 3 problems found by check.
    int exitCode;
    // An empty list asks nothing of the stream: the show --json cases leave it empty though they
    // print a document, and look at that document in verify.
    std::vector<std::string> outHas; // substrings of the standard output
    std::vector<std::string> errHas; // substrings of the standard error
    // What should have become of the files. Any is for failures that may leave some files written
    // and others not, where verify looks at the single files if it matters.
    Files files;
    // Called after the common checks with the copy as the command left it, for what substrings
    // cannot tell: parsed JSON, exact output or the bytes of one file.
    std::function<void(const SampleCopy&, const CtlRun&)> verify; // may be empty
};

// Reads the file anew on each call, so a setup can build on the bytes there and a verify sees what
// the command left.
std::string rovexIni(const SampleCopy& sample) {
    return sample.read("rovex.ini");
}

// Compares the whole file, not the edited line, so a save that also touched another key, a line
// end or a blank fails the case.
void expectRovexIs(const SampleCopy& sample, const std::string& expected) {
    EXPECT_EQ(rovexIni(sample), expected);
}

// The sample's rovex.ini with from replaced by to: what a save of that one edit writes.
std::function<void(const SampleCopy&, const CtlRun&)> rovexEdited(std::string from,
                                                                  std::string to) {
    // The strings are captured by value because the function is kept in the static table and
    // called long after rovexEdited has returned. The expected text starts from a fresh copy, as
    // the case's own copy has been changed by its setup and the command.
    return [from, to](const SampleCopy& sample, const CtlRun&) {
        SampleCopy original;
        expectRovexIs(sample, replaced(original.read("rovex.ini"), from, to));
    };
}

// The sample's rovex.ini again, byte for byte: a save that put back the save's form of values.
void rovexAsSample(const SampleCopy& sample, const CtlRun&) {
    // For cases whose setup stores a value in an unusual form. If the save brings back the plain
    // form and touches nothing else, the file equals an untouched copy.
    SampleCopy original;
    expectRovexIs(sample, original.read("rovex.ini"));
}

// A file that is there but cannot be read: a folder in its place (the tests may run as root,
// whom no permission bit stops).
void makeUnreadable(const SampleCopy& sample, const std::string& name) {
    // fs::remove just returns false for a name that is not there, so this works for a file the
    // sample lacks, such as drv/other.ini, as well as for one it has. The parent folder must
    // exist, since create_directory makes one level.
    fs::remove(sample.bin / name);
    fs::create_directory(sample.bin / name);
}

// One setting given 20,000 times over, the later value last: {"level1.sz.user": "u0", ...}.
std::string manyRepeats() {
    // The members run from "u0" to "u19999", and the case expects USER = u19999. The closing
    // data.hkDelay member gives the 15 the sample already holds, so the user stays the one change.
    std::string doc = "{";
    for (int i = 0; i < 20000; ++i)
        doc += std::string(i ? ", " : "") + "\"level1.sz.user\": \"u" + std::to_string(i) + "\"";
    return doc + ", \"data.hkDelay\": \"15\"}";
}

// 20,000 members that name no setting, each holding a little of everything JSON has.
std::string manyUnknown() {
    // The members are named m0 to m19999. The comma goes before each member but the first, which
    // keeps the document valid, so the refusal is about the names and not about the syntax.
    std::string doc = "{";
    for (int i = 0; i < 20000; ++i)
        doc += std::string(i ? ", " : "") + "\"m" + std::to_string(i) +
               "\": {\"a\": [1, -2, 3.5, true, null, \"x\", {\"b\": []}]}";
    return doc + "}";
}

// caseName numbers the cases by their place here, so a case put in the middle renames those after
// it. Narrow literals serve for file bytes and u8 literals for arguments and output; mixing them
// up would compare GBK with UTF-8.
const CliCase kCases[] = {
    // Reading.
    {"show: a table of every market, passwords masked",
     nullptr,
     {"--dir", "{dir}", "show"},
     "",
     0,
     {u8"level1.sz.user", u8"深圳行情", u8"openClose.hk.endTime", u8"160000", u8"proxy.mode",
      u8"none (不用代理)", u8"level2.sz.upstreamAddress", u8"10.15.110.5", u8"********"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // The mask in the expected output shows that password rows are printed, and this shows
         // that the stored text is not printed beside it.
         EXPECT_EQ(run.out.find("sz1pass"), std::string::npos);
     }},
    {"show --json: nested names, UTF-8 texts, passwords as stored",
     nullptr,
     {"--dir", "{dir}", "show", "--json"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // parse throws on malformed output, which gtest reports as a failure of the case, so no
         // separate validity check is needed.
         const auto doc = nlohmann::json::parse(run.out);
         EXPECT_EQ(doc["level1"]["sz"]["user"], u8"深圳行情");
         EXPECT_EQ(doc["level1"]["sz"]["password"], "sz1pass");
         EXPECT_EQ(doc["level2"]["sz"]["driver"], "./drv/l2drv.dll");
         // A port is JSON text, as the file holds it, while the flag below is a boolean and the
         // message limit a number. apply expects the same types: a msgLimit given as text is
         // refused further down.
         EXPECT_EQ(doc["level2"]["sz"]["upstreamPort"], "9129");
         EXPECT_EQ(doc["openClose"]["hk"]["enableMin"], true);
         // A selector is shown by the name of its entry and not by the code stored in the file.
         EXPECT_EQ(doc["data"]["hkMode"], "broadcast");
         EXPECT_EQ(doc["notice"]["msgLimit"], 1500);
         EXPECT_EQ(doc["network"]["socket"], "6001");
     }},
    {"show --json --mask-passwords: every password the mask, empty or not, the rest as stored",
     [](const SampleCopy& s) {
         // Emptying the proxy password brings in a password that is not set. It must show the same
         // mask, or the output would tell which passwords are empty.
         s.write("rovex.ini", replaced(rovexIni(s), "Psw = proxypass", "Psw ="));
     },
     {"--dir", "{dir}", "show", "--json", "--mask-passwords"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // proxypass is not in the list because the setup took it out of the file. Searching for
         // l2pass also finds szl2pass, which contains it.
         for (const char* password : {"sh1pass", "sz1pass", "l2pass"})
             EXPECT_EQ(run.out.find(password), std::string::npos) << password;
         const auto doc = nlohmann::json::parse(run.out);
         // The five password settings are looked up by JSON pointer, so one that is absent or
         // named otherwise fails here instead of going unnoticed.
         for (const auto& at : {"/level1/sh/password", "/level1/sz/password", "/proxy/password",
                                "/level2/sh/password", "/level2/sz/password"})
             EXPECT_EQ(doc[nlohmann::json::json_pointer(at)], "********") << at;
         // Values that are no passwords keep their text, the proxy user in the same group as a
         // masked password included.
         EXPECT_EQ(doc["level1"]["sz"]["user"], u8"深圳行情");
         EXPECT_EQ(doc["proxy"]["user"], "proxyuser");
     }},
    {"show --json: a password that is the mask itself comes in hex, which apply sets",
     [](const SampleCopy& s) {
         // The stored password now reads exactly like the mask. As plain text in the document,
         // apply would take it for a masked value and leave the target's password alone.
         s.write("rovex.ini", replaced(rovexIni(s), "PSW = sh1pass", "PSW = ********"));
     },
     {"--dir", "{dir}", "show", "--json"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         // The eight asterisks are eight bytes 2a, hence the sixteen hex digits. The hex form
         // marks them as a real value.
         EXPECT_EQ(doc["level1"]["sh"]["password"], nlohmann::json({{"hex", "2a2a2a2a2a2a2a2a"}}));
         EXPECT_EQ(doc["level1"]["sh"]["user"], "rovex");
     }},
    {"apply: a masked password stays, a real one beside it is written",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     R"({"level1": {"sh": {"password": "********"}, "sz": {"password": "newpw"}}})",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("PSW = sz1pass", "PSW = newpw")},
    {"apply: a password given as the mask in hex is set to it",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     R"({"proxy.password": {"hex": "2a2a2a2a2a2a2a2a"}})",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("Psw = proxypass", "Psw = ********")},
    {"apply: the mask for a setting that is no password is its value",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     R"({"proxy.user": "********"})",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("User = proxyuser", "User = ********")},
    {"set: the mask on the command line is the value typed",
     nullptr,
     {"--dir", "{dir}", "set", "level2.sh.password=********"},
     "",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("PSW = l2pass", "PSW = ********")},
    {"apply --dry-run --mask-passwords: the diff masks every password line",
     nullptr,
     {"--dir", "{dir}", "apply", "--dry-run", "--mask-passwords", "-"},
     R"({"level1.sz.password": "newpw", "proxy.password": "sz1pass", "service.port": "7710"})",
     0,
     {"-PSW = ********\r\n+PSW = ********\r\n", "-Psw = ********\r\n+Psw = ********\r\n",
      "-PORT = 7709\r\n+PORT = 7710\r\n", "would change rovex.ini"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // sz1pass is both the stored password of one market and the new proxy password in the
         // input, so it must stay hidden in either part. The diff still shows a removed and an
         // added line, though both read the same.
         for (const char* password : {"sh1pass", "sz1pass", "proxypass", "newpw"})
             EXPECT_EQ(run.out.find(password), std::string::npos) << password;
     }},
    {"apply --json --mask-passwords: the driver's settings file masked as well",
     nullptr,
     {"--dir", "{dir}", "--json", "apply", "--mask-passwords", "-"},
     R"({"level2.sz.password": "newl2pw"})",
     0,
     {"LoginPWD_0 = ********", "drv/l2drv.ini"},
     {},
     Files::Changed,
     [](const SampleCopy& sample, const CtlRun& run) {
         // This password is kept in the driver's settings file under LoginPWD_0 and not in
         // rovex.ini, so the masking has to know the password keys of both files.
         for (const char* password : {"szl2pass", "newl2pw"})
             EXPECT_EQ(run.out.find(password), std::string::npos) << password;
         // Masking is for the report alone: the file gets the real new value.
         EXPECT_NE(sample.read("drv/l2drv.ini").find("LoginPWD_0 = newl2pw"), std::string::npos);
     }},
    {"get: one value a line",
     nullptr,
     {"--dir", "{dir}", "get", "openClose.sz.endTime", "level1.sz.user", "data.sendMode",
      "notice.msgPopUp"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // The values come in the order of the arguments. The selector prints its entry name, udp
         // for the stored 0, and the flag prints 1, where show --json would give a boolean.
         EXPECT_EQ(run.out, u8"150300\n深圳行情\nudp\n1\n");
     }},
    {"get: bytes that are no GBK text are escaped",
     [](const SampleCopy& s) {
         // The byte 0xFF starts no GBK character, so the value cannot be turned into UTF-8 as
         // text. get prints the four characters \xFF in its place.
         s.write("rovex.ini", replaced(rovexIni(s), "USER = rovex", "USER = ro\xff"));
     },
     {"--dir", "{dir}", "get", "level1.sh.user"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) { EXPECT_EQ(run.out, "ro\\xFF\n"); }},
    {"get: control characters a file holds are escaped",
     [](const SampleCopy& s) {
         // The value holds an escape sequence that clears a terminal, a byte 01 and a DEL. They
         // come out as \x1B, \x01 and \x7F in plain characters, while the printable [2J between
         // them stays as it is.
         s.write("rovex.ini", replaced(rovexIni(s), "USER = rovex", "USER = a\x1b[2Jb\x01\x7f"));
     },
     {"--dir", "{dir}", "get", "level1.sh.user"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) { EXPECT_EQ(run.out, "a\\x1B[2Jb\\x01\\x7F\n"); }},
    {"show: control characters a file holds are escaped in the table",
     [](const SampleCopy& s) {
         // The same sequence as for get, now in the table, which formats its cells by its own
         // path.
         s.write("rovex.ini", replaced(rovexIni(s), "USER = rovex", "USER = a\x1b[2Jb"));
     },
     {"--dir", "{dir}", "show"},
     "",
     0,
     {u8"a\\x1B[2Jb"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // Looks at the whole output, so an escape byte that slipped through in any other cell
         // would be found as well.
         EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
     }},
    {"show --json: control characters are escaped, DEL too",
     [](const SampleCopy& s) {
         s.write("rovex.ini", replaced(rovexIni(s), "USER = rovex", "USER = a\x1b[2Jb\x7f"));
     },
     {"--dir", "{dir}", "show", "--json"},
     "",
     0,
     {u8"\"a\\u001b[2Jb\\u007f\""},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // Looks for either raw byte in the whole document. The next line shows that a parser gets
         // the original bytes back, so the escaping loses nothing.
         EXPECT_EQ(run.out.find_first_of(std::string("\x1b\x7f")), std::string::npos);
         EXPECT_EQ(nlohmann::json::parse(run.out)["level1"]["sh"]["user"], "a\x1b[2Jb\x7f");
     }},
    {"check: a control character in a wrong value is escaped",
     [](const SampleCopy& s) {
         // The port is no number because of the sequence in it, so check reports it and has to
         // quote the value it found.
         s.write("rovex.ini", replaced(rovexIni(s), "SERVERPORT = 7721", "SERVERPORT = 77\x1b[5m"));
     },
     {"--dir", "{dir}", "check"},
     "",
     3,
     {u8"level1.sz.serverPort", u8"77\\x1B[5m"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
     }},
    {"show --json: a missing gateway file and driver settings file give blank values",
     [](const SampleCopy& s) {
         // Both files are removed, not made unreadable. A missing file gives blank values and exit
         // 0, while one that is there but cannot be read is an error in the cases further down.
         fs::remove(s.bin / "../syscfg/cfg/l2.ini");
         fs::remove(s.bin / "drv/l2drv.ini");
     },
     {"--dir", "{dir}", "show", "--json"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         EXPECT_EQ(doc["network"]["socket"], "");
         EXPECT_EQ(doc["level2"]["sz"]["upstreamAddress"], "");
         // The driver path lies in rovex.ini and so survives the loss of the file it points to.
         EXPECT_EQ(doc["level2"]["sz"]["driver"], "./drv/l2drv.dll");
     }},
    {"check: a clean directory",
     nullptr,
     {"--dir", "{dir}", "check"},
     "",
     0,
     {u8"no problems"},
     {},
     Files::Untouched,
     nullptr},
    {"check: a stored port out of range, in a market the loading pass does not show",
     [](const SampleCopy& s) {
         // 70000 is above the highest port, 65535. It is put in the Shenzhen section, so check has
         // to go through the markets and not stop at those a load shows first.
         s.write("rovex.ini", replaced(rovexIni(s), "SERVERPORT = 7721", "SERVERPORT = 70000"));
     },
     {"--dir", "{dir}", "check"},
     "",
     3,
     {u8"level1.sz.serverPort", u8"70000"},
     {},
     Files::Untouched,
     nullptr},

    // Changing.
    {"set: one value of a market that is not the first",
     nullptr,
     {"--dir", "{dir}", "set", "openClose.sz.startTime=91600"},
     "",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     rovexEdited("STARTTIME = 91500\r\nENDTIME = 150300", "STARTTIME = 91600\r\nENDTIME = 150300")},
    {"set: a Chinese text is stored as GBK",
     nullptr,
     {"--dir", "{dir}", "set", u8"level1.sz.user=上海行情"},
     "",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("USER = 深圳行情", "USER = 上海行情")},
    {"set: the proxy's third entry by its label is stored as 3",
     nullptr,
     {"--dir", "{dir}", "set", u8"proxy.mode=USB代理"},
     "",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 3")},
    {"set: a stored 2 shows as the USB entry and is written back as 3",
     [](const SampleCopy& s) {
         // The section header is part of the pattern because "Enable = 0" alone could match a flag
         // in another section.
         s.write("rovex.ini",
                 replaced(rovexIni(s), "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 2"));
     },
     {"--dir", "{dir}", "set", "proxy.port=1081"},
     "",
     0,
     {},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // The command sets the port alone, yet the save writes the proxy section's mode too and
         // turns the stored 2 into 3. The search covers three lines in a row, so both changes must
         // be in the proxy section.
         EXPECT_NE(rovexIni(s).find("[Proxy]\r\nEnable = 3\r\nIP = 192.168.1.10\r\nPort = 1081"),
                   std::string::npos);
     }},
    {"set: a value the files already hold changes nothing",
     nullptr,
     {"--dir", "{dir}", "set", "openClose.sz.startTime=91500", "data.sendMode=0",
      "level1.sh.enable=true"},
     "",
     0,
     {u8"unchanged"},
     {},
     Files::Untouched,
     nullptr},
    // A value shown as given but stored in another form than the save's is stored anew; one
    // already in the save's form, whatever the blanks around it, is left alone.
    {"set: the USB entry stored as 2 is stored as 3",
     [](const SampleCopy& s) {
         // The value given and the value shown are the same entry, so comparing what is shown
         // would find nothing to do. The bytes 2 and 3 differ, and that makes it a change.
         s.write("rovex.ini",
                 replaced(rovexIni(s), "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 2"));
     },
     {"--dir", "{dir}", "set", "proxy.mode=usb"},
     "",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     rovexEdited("[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 3")},
    {"set: a flag stored as 5 is stored as 1",
     [](const SampleCopy& s) {
         // Any form other than the save's counts as a change even if it reads as on. The save
         // writes 1, which is what the sample had, so the result is compared with the untouched
         // sample.
         s.write("rovex.ini",
                 replaced(rovexIni(s), "[SHDRV]\r\nEnable = 1", "[SHDRV]\r\nEnable = 5"));
     },
     {"--dir", "{dir}", "set", "level1.sh.enable=true"},
     "",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     rovexAsSample},
    {"set: a flag stored as 01, of a market shown second, is stored as 1",
     [](const SampleCopy& s) {
         // ENABLE_DAY occurs for several markets. Starting the pattern at ENDTIME = 150300 picks
         // the Shenzhen one, which is not the market a load shows first.
         s.write("rovex.ini", replaced(rovexIni(s), "ENDTIME = 150300\r\nENABLE_DAY = 1",
                                       "ENDTIME = 150300\r\nENABLE_DAY = 01"));
     },
     {"--dir", "{dir}", "set", "openClose.sz.enableDay=1"},
     "",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     rovexAsSample},
    {"set: an integer with leading zeros and a selector's code with a sign are stored plainly",
     [](const SampleCopy& s) {
         // Two values in one file get an odd form, 001500 for an integer and +0 for a selector's
         // code. Both must be recognised as the values given and still be written plainly, as 1500
         // and 0.
         std::string edited = replaced(rovexIni(s), "MsgLimit = 1500", "MsgLimit = 001500");
         s.write("rovex.ini", replaced(edited, "USE_IPX = 0", "USE_IPX = +0"));
     },
     {"--dir", "{dir}", "set", "notice.msgLimit=1500", "data.sendMode=udp"},
     "",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     rovexAsSample},
    {"set: a key the file lacks is stored, though it reads as the value given",
     [](const SampleCopy& s) {
         // The line goes with its CR LF, so no empty line stays behind. Reading the missing key
         // gives 1500 as well, so the save has to tell a missing key from an equal value.
         s.write("rovex.ini", replaced(rovexIni(s), "MsgLimit = 1500\r\n", ""));
     },
     {"--dir", "{dir}", "set", "notice.msgLimit=1500"},
     "",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // Checks that the line is there, not where: the save may put a new key at another place
         // than the one it was cut from.
         EXPECT_NE(rovexIni(s).find("MsgLimit = 1500\r\n"), std::string::npos);
     }},
    {"set: values in the save's form, blanks around them, change nothing",
     [](const SampleCopy& s) {
         // The counterpart of the cases above: extra blanks before, after or missing around the
         // value are layout, not another form, so the file stays untouched although a save would
         // lay these lines out differently.
         std::string edited = replaced(rovexIni(s), "MsgLimit = 1500", "MsgLimit=  1500  ");
         edited = replaced(edited, "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable =0 ");
         s.write("rovex.ini", replaced(edited, "[SHDRV]\r\nEnable = 1", "[SHDRV]\r\nEnable=1"));
     },
     {"--dir", "{dir}", "set", "notice.msgLimit=1500", "proxy.mode=none", "level1.sh.enable=1"},
     "",
     0,
     {u8"unchanged"},
     {},
     Files::Untouched,
     nullptr},
    {"apply: the USB entry stored as 2, given as shown, is stored as 3",
     [](const SampleCopy& s) {
         // The same stored 2 as for set, now through apply. The port given is the one the file
         // already holds, so the mode is the one line that changes.
         s.write("rovex.ini",
                 replaced(rovexIni(s), "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 2"));
     },
     {"--dir", "{dir}", "apply", "-"},
     "{\"proxy\": {\"mode\": \"usb\", \"port\": \"1080\"}}",
     0,
     {u8"changed rovex.ini"},
     {},
     Files::Changed,
     rovexEdited("[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 3")},
    {"set --json: unchanged as JSON",
     nullptr,
     {"--dir", "{dir}", "--json", "set", "network.socket=6001"},
     "",
     0,
     {u8"\"changed\": false"},
     {},
     Files::Untouched,
     nullptr},
    {"set: two markets of one group are two saves",
     nullptr,
     {"--dir", "{dir}", "set", "openClose.sz.enableMin=1", "openClose.hk.enableDay=1"},
     "",
     0,
     {},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // The expected text is built in two steps. The pair 1 and 0 is the Shenzhen market and
         // becomes 1 and 1; the pair 0 and 1 is the Hong Kong market and becomes 1 and 1. After
         // the first step the Shenzhen pair no longer matches the second pattern.
         SampleCopy original;
         std::string expected =
             replaced(original.read("rovex.ini"), "ENABLE_DAY = 1\r\nENABLE_MIN = 0",
                      "ENABLE_DAY = 1\r\nENABLE_MIN = 1");
         expected = replaced(expected, "ENABLE_DAY = 0\r\nENABLE_MIN = 1",
                             "ENABLE_DAY = 1\r\nENABLE_MIN = 1");
         expectRovexIs(s, expected);
     }},
    {"set: a new driver gets its settings file with the SRV seeds",
     nullptr,
     {"--dir", "{dir}", "set", "level2.sz.driver=./drv/new.dll",
      "level2.sz.upstreamAddress=10.1.1.1"},
     "",
     0,
     {u8"drv/new.ini"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // The new path goes to rovex.ini, while the address goes to the settings file named after
         // the driver, with .ini in place of .dll.
         EXPECT_NE(rovexIni(s).find("Dll = ./drv/new.dll"), std::string::npos);
         const std::string driver = s.read("drv/new.ini");
         // rfind with position 0 can match only at the start, so this asks that the new file
         // begins with the SRV section.
         EXPECT_EQ(driver.rfind("[SRV]\r\nServerListCount = 1\r\n", 0), 0u);
         // The address is the one given with the driver. The port is blank because the new driver
         // has no file to read it from, and the old driver's port is not carried over.
         EXPECT_NE(driver.find("[Communication]\r\nServerIP_0 = 10.1.1.1\r\nServerPort_0 = \r\n"),
                   std::string::npos);
     }},
    {"set --force: the field checks do not stop it",
     nullptr,
     {"--dir", "{dir}", "set", "--force", "service.port=99999"},
     "",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("PORT = 7709", "PORT = 99999")},
    {"set: MKTDT on without its path in netdrv.ini warns and saves",
     [](const SampleCopy& s) { s.write("netdrv.ini", "[Path]\r\nmktdt =\r\n"); },
     {"--dir", "{dir}", "set", "data.hkDelay=16"},
     "",
     0,
     {},
     {u8"warning", u8"选择MKTDT行情时请在netdrv.ini中配置MKTDT行情文件路径!"},
     Files::Changed,
     rovexEdited("hkdelay = 15", "hkdelay = 16")},
    {"set --dry-run: a unified diff of the decoded text, nothing written",
     nullptr,
     {"--dir", "{dir}", "set", "--dry-run", u8"level1.sz.user=上海"},
     "",
     0,
     {u8"+++ ", u8"rovex.ini\n@@ -68,7 +68,7 @@\n", u8"-USER = 深圳行情\r\n+USER = 上海\r\n",
      u8"would change rovex.ini"},
     {},
     Files::Untouched,
     nullptr},
    {"set --json: each changed file's decoded text before and after",
     nullptr,
     {"--dir", "{dir}", "--json", "set", u8"level1.sz.user=上海"},
     "",
     0,
     {},
     {},
     Files::Changed,
     [](const SampleCopy&, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         // One changed file gives one entry. The ASSERT stops here if the list is empty, before
         // the index below is used.
         ASSERT_EQ(doc["texts"].size(), 1u);
         const auto& text = doc["texts"][0];
         EXPECT_EQ(text["file"], "rovex.ini");
         EXPECT_EQ(text["existed"], true);
         const std::string before = text["before"];
         // The text before is the complete file, decoded to UTF-8 with its CR LF line ends kept,
         // and not an excerpt around the change.
         EXPECT_NE(before.find(u8"\r\n[SZDRV]\r\n"), std::string::npos);
         // Taking the expected text from before ties the two together: after may differ from it in
         // the edited line and nowhere else.
         EXPECT_EQ(text["after"], replaced(before, u8"USER = 深圳行情\r\n", u8"USER = 上海\r\n"));
     }},
    {"set --dry-run --json: a file to create has no text before; control characters escaped",
     [](const SampleCopy& s) {
         // The escape sequence sits in a password the command does not touch. It still reaches the
         // report, because the text of the whole file is printed.
         s.write("rovex.ini", replaced(rovexIni(s), "PSW = sh1pass", "PSW = sh\x1b[8m1"));
     },
     {"--dir", "{dir}", "--json", "set", "--dry-run", "level2.sz.driver=./drv/new.dll"},
     "",
     0,
     {},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         // A new driver path changes two files: rovex.ini for the path and the driver's settings
         // file, which does not exist yet.
         ASSERT_EQ(doc["texts"].size(), 2u);
         EXPECT_EQ(doc["texts"][0]["file"], "rovex.ini");
         // The control character appears as the characters \x1B inside the decoded text, so it
         // stays visible after the JSON has been parsed.
         EXPECT_NE(doc["texts"][0]["after"].get<std::string>().find("PSW = sh\\x1B[8m1\r\n"),
                   std::string::npos);
         EXPECT_EQ(doc["texts"][1]["file"], "drv/new.ini");
         // For a file that is to be created, existed tells an absent file from an empty one, since
         // the text before is "" in both cases.
         EXPECT_EQ(doc["texts"][1]["existed"], false);
         EXPECT_EQ(doc["texts"][1]["before"], "");
         EXPECT_NE(doc["texts"][1]["after"].get<std::string>().find("[SRV]\r\n"),
                   std::string::npos);
     }},
    {"set --dry-run: control characters in the diff are escaped, CR LF line ends kept",
     [](const SampleCopy& s) {
         // The sequence is in the line after the edited one, so it enters the diff as context and
         // not as a change.
         s.write("rovex.ini", replaced(rovexIni(s), "PSW = sh1pass", "PSW = sh\x1b[8m1"));
     },
     {"--dir", "{dir}", "set", "--dry-run", "level1.sh.user=x"},
     "",
     0,
     {u8"-USER = rovex\r\n+USER = x\r\n PSW = sh\\x1B[8m1\r\n"},
     {},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // The CR of each line end is a control character too, but the expected output keeps it.
         // What must be gone is the raw escape byte.
         EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
     }},
    {"apply: part of a document, nested and dotted names",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     u8"{\"openClose\": {\"sz\": {\"startTime\": \"91600\"}}, \"level1.sz.user\": \"上海\", "
     u8"\"dir\": \"elsewhere\"}",
     0,
     {},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // Both edits are expected in one file: the nested start time and the dotted user name.
         // The document's dir member names no setting and is passed over, as show --json writes
         // one into its own documents.
         SampleCopy original;
         std::string expected =
             replaced(original.read("rovex.ini"), "STARTTIME = 91500\r\nENDTIME = 150300",
                      "STARTTIME = 91600\r\nENDTIME = 150300");
         expectRovexIs(s, replaced(expected, "USER = 深圳行情", "USER = 上海"));
     }},
    {"apply: a member given again takes the later value, in the first one's place",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     manyRepeats(),
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("USER = 深圳行情", "USER = u19999")},
    {"apply: a repeated group is the later one, as a whole",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     "{\"data\": {\"hkDelay\": \"16\"}, \"data\": {\"backupDays\": \"9\"}}",
     0,
     {},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun&) {
         // The second data object replaces the first as a whole, so the 16 given for hkDelay is
         // lost and the file keeps its 15. Merging the two objects would have written 16.
         EXPECT_NE(rovexIni(s).find("hkdelay = 15"), std::string::npos);
         EXPECT_NE(rovexIni(s).find("BACKUPDAYS = 9"), std::string::npos);
     }},
    {"apply: a document with a UTF-8 byte-order mark, as Windows PowerShell writes it",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     u8"\uFEFF{\"level1.sz.user\": \"上海\"}",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("USER = 深圳行情", "USER = 上海")},
    {"apply: bytes given as hex are stored as they stand",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     u8"{\"proxy\": {\"user\": {\"hex\": \"c9cf\"}}}",
     0,
     {},
     {},
     Files::Changed,
     rovexEdited("User = proxyuser", "User = 上")},

    // Refusals and usage errors: nothing written, exit code 2.
    {"refused: a port the form's checks refuse",
     nullptr,
     {"--dir", "{dir}", "set", "service.port=99999"},
     "",
     2,
     {},
     {u8"service.port", u8"65535", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"refused: a semicolon",
     nullptr,
     {"--dir", "{dir}", "set", "level1.sh.password=a;b"},
     "",
     2,
     {},
     {u8"level1.sh.password", u8"分号"},
     Files::Untouched,
     nullptr},
    {"refused: a terminal's escape sequence",
     nullptr,
     {"--dir", "{dir}", "set", "level1.sh.user=x\x1b[2Jy"},
     "",
     2,
     {},
     {u8"level1.sh.user", u8"控制字符"},
     Files::Untouched,
     nullptr},
    {"refused: a control character in JSON, as text and as bytes",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     u8"{\"level1\": {\"sh\": {\"user\": \"a\\u0007b\"}}, \"proxy.user\": {\"hex\": \"617f\"}}",
     2,
     {},
     {u8"level1.sh.user", u8"proxy.user", u8"控制字符"},
     Files::Untouched,
     nullptr},
    {"refused: longer than 255 bytes",
     nullptr,
     {"--dir", "{dir}", "set", "dataPath=" + std::string(256, 'x')},
     "",
     2,
     {},
     {u8"dataPath", u8"255"},
     Files::Untouched,
     nullptr},
    {"refused: a character GBK cannot hold",
     nullptr,
     {"--dir", "{dir}", "set", u8"level1.sh.user=한국"},
     "",
     2,
     {},
     {u8"level1.sh.user", u8"无法保存"},
     Files::Untouched,
     nullptr},
    {"refused: an argument that is not UTF-8",
     nullptr,
     {"--dir", "{dir}", "set", "level1.sh.user=\xff"},
     "",
     2,
     {},
     {u8"level1.sh.user"},
     Files::Untouched,
     nullptr},
    {"refused: a flag that is neither 0 nor 1",
     nullptr,
     {"--dir", "{dir}", "set", "data.enableHk=2"},
     "",
     2,
     {},
     {u8"data.enableHk"},
     Files::Untouched,
     nullptr},
    {"refused: an entry no selector has",
     nullptr,
     {"--dir", "{dir}", "set", "service.protocol=udp"},
     "",
     2,
     {},
     {u8"service.protocol", u8"tcp"},
     Files::Untouched,
     nullptr},
    {"refused: the proxy's index 2 is no stored code",
     nullptr,
     {"--dir", "{dir}", "set", "proxy.mode=2"},
     "",
     2,
     {},
     {u8"proxy.mode"},
     Files::Untouched,
     nullptr},
    {"refused: an integer the form's box refuses",
     nullptr,
     {"--dir", "{dir}", "set", "notice.msgLimit=12a"},
     "",
     2,
     {},
     {u8"notice.msgLimit", u8"请键入一个整数。"},
     Files::Untouched,
     nullptr},
    {"usage: an unknown setting",
     nullptr,
     {"--dir", "{dir}", "set", "level3.x=1"},
     "",
     2,
     {},
     {u8"level3.x: no such setting"},
     Files::Untouched,
     nullptr},
    {"usage: an unknown setting to get",
     nullptr,
     {"--dir", "{dir}", "get", "openClose.xx.startTime"},
     "",
     2,
     {},
     {u8"openClose.xx.startTime"},
     Files::Untouched,
     nullptr},
    {"usage: no equals sign",
     nullptr,
     {"--dir", "{dir}", "set", "dataPath"},
     "",
     2,
     {},
     {u8"NAME=VALUE"},
     Files::Untouched,
     nullptr},
    {"usage: no command",
     nullptr,
     {"--dir", "{dir}"},
     "",
     2,
     {},
     {u8"--help"},
     Files::Untouched,
     nullptr},
    {"usage: an unknown option",
     nullptr,
     {"--dir", "{dir}", "show", "--colour"},
     "",
     2,
     {},
     {u8"--colour"},
     Files::Untouched,
     nullptr},
    {"usage: --lock-wait nan, no wait at all, is refused",
     nullptr,
     {"--dir", "{dir}", "set", "--lock-wait", "nan", "service.port=7710"},
     "",
     2,
     {},
     {u8"--lock-wait"},
     Files::Untouched,
     nullptr},
    {"usage: --lock-wait inf is refused",
     nullptr,
     {"--dir", "{dir}", "apply", "--lock-wait", "inf", "-"},
     "service.port=7710\n",
     2,
     {},
     {u8"--lock-wait"},
     Files::Untouched,
     nullptr},
    {"usage: a negative --lock-wait is refused",
     nullptr,
     {"--dir", "{dir}", "restore", "--lock-wait", "-1", "1"},
     "",
     2,
     {},
     {u8"--lock-wait"},
     Files::Untouched,
     nullptr},
    {"usage: --help",
     nullptr,
     {"--help"},
     "",
     0,
     {u8"Exit codes", u8"apply", u8"--dir"},
     {},
     Files::Untouched,
     nullptr},
    {"usage: a missing directory",
     nullptr,
     {"--dir", "{dir}/nowhere", "show"},
     "",
     2,
     {},
     {u8"no such directory"},
     Files::Untouched,
     nullptr},
    {"usage: rovex.ini is a directory",
     [](const SampleCopy& s) {
         // The same trick as makeUnreadable: a folder stands where the file should be, so the path
         // exists but gives no settings. The refusal has to come before anything is written.
         fs::remove(s.bin / "rovex.ini");
         fs::create_directory(s.bin / "rovex.ini");
     },
     {"--dir", "{dir}", "set", "data.hkDelay=1"},
     "",
     2,
     {},
     {u8"rovex.ini"},
     Files::Untouched,
     nullptr},
    {"usage: rovex.ini is a directory, show",
     [](const SampleCopy& s) {
         // A command that just reads must refuse as well, instead of showing blank values as if
         // they were stored.
         fs::remove(s.bin / "rovex.ini");
         fs::create_directory(s.bin / "rovex.ini");
     },
     {"--dir", "{dir}", "show"},
     "",
     2,
     {},
     {u8"rovex.ini: cannot be read"},
     Files::Untouched,
     nullptr},
    {"usage: no rovex.ini is created",
     [](const SampleCopy& s) { fs::remove(s.bin / "rovex.ini"); },
     {"--dir", "{dir}", "set", "data.hkDelay=1"},
     "",
     2,
     {},
     {u8"rovex.ini: no such file"},
     Files::Untouched,
     nullptr},
    {"usage: an empty rovex.ini is refused like a missing one, --force or not",
     [](const SampleCopy& s) { s.write("rovex.ini", ""); },
     {"--dir", "{dir}", "set", "--force", "data.hkDelay=1"},
     "",
     2,
     {},
     {u8"rovex.ini: is empty"},
     Files::Untouched,
     nullptr},
    {"usage: an empty rovex.ini gives no values to apply elsewhere",
     [](const SampleCopy& s) { s.write("rovex.ini", ""); },
     {"--dir", "{dir}", "show", "--json"},
     "",
     2,
     {},
     {u8"rovex.ini: is empty"},
     Files::Untouched,
     nullptr},
    {"usage: an empty rovex.ini, apply",
     [](const SampleCopy& s) { s.write("rovex.ini", ""); },
     {"--dir", "{dir}", "apply", "-"},
     "{\"data\": {\"hkDelay\": \"1\"}}",
     2,
     {},
     {u8"rovex.ini: is empty", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"usage: the gateway file is there but cannot be read, show",
     [](const SampleCopy& s) { makeUnreadable(s, "../syscfg/cfg/l2.ini"); },
     {"--dir", "{dir}", "show"},
     "",
     2,
     {},
     {u8"l2.ini: cannot be read"},
     Files::Untouched,
     nullptr},
    {"usage: the gateway file cannot be read, show --json gives no blanks to apply elsewhere",
     [](const SampleCopy& s) { makeUnreadable(s, "../syscfg/cfg/l2.ini"); },
     {"--dir", "{dir}", "show", "--json"},
     "",
     2,
     {},
     {u8"l2.ini: cannot be read"},
     Files::Untouched,
     nullptr},
    {"usage: the driver settings file cannot be read, get",
     [](const SampleCopy& s) { makeUnreadable(s, "drv/l2drv.ini"); },
     {"--dir", "{dir}", "get", "level2.sz.upstreamAddress"},
     "",
     2,
     {},
     {u8"l2drv.ini: cannot be read"},
     Files::Untouched,
     nullptr},
    {"usage: the driver settings file cannot be read, check",
     [](const SampleCopy& s) { makeUnreadable(s, "drv/l2drv.ini"); },
     {"--dir", "{dir}", "check"},
     "",
     2,
     {},
     {u8"l2drv.ini: cannot be read"},
     Files::Untouched,
     nullptr},
    {"usage: the gateway file cannot be read, set writes nothing",
     [](const SampleCopy& s) { makeUnreadable(s, "../syscfg/cfg/l2.ini"); },
     {"--dir", "{dir}", "set", "data.hkDelay=1"},
     "",
     2,
     {},
     {u8"l2.ini: cannot be read", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"usage: a new driver's settings file cannot be read, apply writes nothing",
     [](const SampleCopy& s) { makeUnreadable(s, "drv/other.ini"); },
     {"--dir", "{dir}", "apply", "-"},
     "{\"level2.sz.driver\": \"./drv/other.dll\"}",
     2,
     {},
     {u8"other.ini: cannot be read", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"usage: malformed JSON",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     "{\"data\": {",
     2,
     {},
     {u8"JSON"},
     Files::Untouched,
     nullptr},
    {"usage: JSON naming no setting",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     "{\"data\": {\"speed\": 1}}",
     2,
     {},
     {u8"data.speed: no such setting"},
     Files::Untouched,
     nullptr},
    {"usage: of many members the first that names no setting",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     manyUnknown(),
     2,
     {},
     {u8"m0: no such setting"},
     Files::Untouched,
     [](const SampleCopy&, const CtlRun& run) {
         // m1 is also the start of m10, m100 and so on, so this one search rules out messages
         // about a great many later members. The report ends at m0.
         EXPECT_EQ(run.err.find("m1"), std::string::npos) << run.err;
     }},
    {"usage: JSON of the wrong type",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     "{\"notice\": {\"msgLimit\": \"9\"}}",
     2,
     {},
     {u8"notice.msgLimit"},
     Files::Untouched,
     nullptr},
    {"usage: JSON that is not UTF-8",
     nullptr,
     {"--dir", "{dir}", "apply", "-"},
     "{\"dataPath\": \"\xb0\xa1\"}",
     2,
     {},
     {u8"JSON"},
     Files::Untouched,
     nullptr},
    {"usage: an input file that is missing",
     nullptr,
     {"--dir", "{dir}", "apply", "{dir}/none.json"},
     "",
     2,
     {},
     {u8"cannot be read"},
     Files::Untouched,
     nullptr},

    // Writing fails.
    {"failed: a new driver in a folder that does not exist",
     nullptr,
     {"--dir", "{dir}", "set", "level2.sz.driver=./nodir/x.dll"},
     "",
     1,
     {},
     {u8"nodir/x.ini", u8"nothing written"},
     Files::Untouched,
     nullptr},
    {"failed: the gateway folder is a file",
     [](const SampleCopy& s) {
         // The gateway folder itself becomes a file, so l2.ini cannot be created in it. The
         // expected exit code is 1 and not 2: the settings still load, and the failure comes with
         // the write.
         fs::remove_all(s.root / "syscfg/cfg");
         testfiles::WriteBytes(s.root / "syscfg/cfg", "x");
     },
     {"--dir", "{dir}", "set", "network.socket=6002"},
     "",
     1,
     {},
     {u8"l2.ini"},
     Files::Any,
     nullptr},

    {"failed: a driver file of an absolute path is named by that path alone",
     [](const SampleCopy& s) {
         // The file has to exist and be readable so that the new driver loads. Taking away the
         // write permission then makes the save of this file fail.
         testfiles::WriteBytes(s.bin / "drv/abs.ini", "[Communication]\r\n");
         fs::permissions(s.bin / "drv/abs.ini",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     {"--dir", "{dir}", "set", "level2.sz.driver={dir}/drv/abs.dll"},
     "",
     1,
     {},
     {u8"abs.ini: not written (read-only)"},
     Files::Any,
     [](const SampleCopy& s, const CtlRun& run) {
         // The absolute path must follow the program's name directly. Had the program directory
         // been put in front, the message would name a path that does not exist.
         EXPECT_NE(run.err.find("rovexctl: " + (s.bin / "drv/abs.ini").string() + ": not written"),
                   std::string::npos)
             << run.err;
         // Joining the directory, which ends in bin, with an absolute path would leave a double
         // slash behind it.
         EXPECT_EQ(run.err.find("bin//"), std::string::npos) << run.err;
     }},

    // A save that fails part way names every file: written, or not and why.
    {"failed: a read-only rovex.ini is named as such, and the gateway file as written",
     [](const SampleCopy& s) {
         // Read permission stays, so the command loads the settings as usual and meets the
         // obstacle at the write. The two settings given belong to two files, one of which can be
         // written.
         fs::permissions(s.bin / "rovex.ini",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     {"--dir", "{dir}", "set", "service.port=7716", "network.socket=5"},
     "",
     1,
     {},
     {u8"rovex.ini: not written (read-only)", u8"l2.ini: written"},
     Files::Any,
     [](const SampleCopy& s, const CtlRun& run) {
         // The general message about an incomplete write must not stand in for the report by file.
         EXPECT_EQ(run.err.find("could not be written completely"), std::string::npos);
         // The files are replaced one by one, so the gateway file keeps its new value though
         // rovex.ini failed. The report must say so, since the directory now holds half of the
         // change.
         EXPECT_NE(s.read("../syscfg/cfg/l2.ini").find("Socket = 5"), std::string::npos);
         EXPECT_EQ(s.read("rovex.ini").find("7716"), std::string::npos);
     }},
    {"failed, --json: the same report per file (path, written, reason)",
     [](const SampleCopy& s) {
         // The same half-failed save as in the case before, to compare the report in JSON with the
         // one in text.
         fs::permissions(s.bin / "rovex.ini",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     {"--dir", "{dir}", "--json", "set", "service.port=7716", "network.socket=5"},
     "",
     1,
     {},
     {u8"rovex.ini: not written (read-only)"},
     Files::Any,
     [](const SampleCopy&, const CtlRun& run) {
         // The document goes to standard output although the command fails, so a script can read
         // the outcome from it beside the exit code.
         const auto doc = nlohmann::json::parse(run.out);
         ASSERT_EQ(doc["files"].size(), 2u);
         // The entries come in a set order, rovex.ini first, and give paths relative to the
         // program directory. The failed file comes first here and does not end the list.
         EXPECT_EQ(doc["files"][0]["path"], "rovex.ini");
         EXPECT_EQ(doc["files"][0]["written"], false);
         EXPECT_EQ(doc["files"][0]["reason"], "read-only");
         EXPECT_EQ(doc["files"][1]["path"], "../syscfg/cfg/l2.ini");
         EXPECT_EQ(doc["files"][1]["written"], true);
         EXPECT_EQ(doc["exitCode"], 1);
     }},

    {"failed: a restore that fails part way names every file, in text and in --json",
     [](const SampleCopy& s) {
         // This save makes the history entry 1 that the command restores. It has to run while
         // rovex.ini is still writable. A failed ASSERT here leaves the setup lambda alone, so the
         // case would still go on to its command.
         ASSERT_EQ(runCtl({"--dir", s.bin.string(), "set", "service.port=7716", "network.socket=5"})
                       .exitCode,
                   0);
         fs::permissions(s.bin / "rovex.ini",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     {"--dir", "{dir}", "--json", "restore", "1"},
     "",
     1,
     {},
     {u8"rovex.ini: not written (read-only)", u8"l2.ini: written"},
     Files::Any,
     [](const SampleCopy& s, const CtlRun& run) {
         const auto doc = nlohmann::json::parse(run.out);
         ASSERT_EQ(doc["files"].size(), 2u);
         EXPECT_EQ(doc["files"][0]["path"], "rovex.ini");
         EXPECT_EQ(doc["files"][0]["written"], false);
         EXPECT_EQ(doc["files"][0]["reason"], "read-only");
         EXPECT_EQ(doc["files"][1]["path"], "../syscfg/cfg/l2.ini");
         EXPECT_EQ(doc["files"][1]["written"], true);
         // A written file has a null reason, not an empty text.
         EXPECT_TRUE(doc["files"][1]["reason"].is_null());
         EXPECT_EQ(doc["exitCode"], 1);
         // The restore would take both files back to the sample. rovex.ini could not be written
         // and still holds the 7716 of the setup's save, while the gateway file has lost its
         // Socket = 5.
         EXPECT_NE(s.read("rovex.ini").find("7716"), std::string::npos);
         EXPECT_EQ(s.read("../syscfg/cfg/l2.ini").find("Socket = 5"), std::string::npos);
     }},
    {"failed: a driver path the form's save cannot write: nothing written",
     nullptr,
     {"--dir", "{dir}", "set", "level2.sz.driver=./drv/"},
     "",
     1,
     {},
     {u8"the driver settings file: cannot be written as the form would; nothing written"},
     Files::Untouched,
     nullptr},

    // No save lock can be taken: the change stops, unless --no-lock says to go on without it.
    {"failed: the lock file is a folder",
     [](const SampleCopy& s) { fs::create_directory(s.bin / "rovexset.lock"); },
     {"--dir", "{dir}", "set", "service.port=7710"},
     "",
     1,
     {},
     {u8"rovexset.lock: the save lock cannot be taken (it is a folder or special file)",
      u8"nothing written (--no-lock saves without it)"},
     Files::Untouched,
     nullptr},
    {"failed: the lock file is a link, and nothing is written through it",
     [](const SampleCopy& s) {
         // The link leads to a file outside the program directory with known content, so a program
         // that opened the lock through the link and wrote or truncated would leave a trace there.
         testfiles::WriteBytes(s.root / "victim", "keep");
         fs::create_symlink(s.root / "victim", s.bin / "rovexset.lock");
     },
     {"--dir", "{dir}", "apply", "-"},
     "{\"service\": {\"port\": \"7710\"}}",
     1,
     {},
     {u8"rovexset.lock: the save lock cannot be taken (it is a link)", u8"nothing written"},
     Files::Untouched,
     [](const SampleCopy& s, const CtlRun&) {
         // The content tells whether the link was followed for writing; the checks on the
         // program's own files would not show it.
         EXPECT_EQ(testfiles::ReadBytes(s.root / "victim"), "keep");
     }},
    {"failed: a restore where the lock file is a folder",
     [](const SampleCopy& s) {
         // A first save with a working lock gives the restore an entry to go back to. It also
         // leaves the lock file behind, which has to go before a folder can take its name.
         ASSERT_EQ(runCtl({"--dir", s.bin.string(), "set", "service.port=7710"}).exitCode, 0);
         fs::remove(s.bin / "rovexset.lock");
         fs::create_directory(s.bin / "rovexset.lock");
     },
     {"--dir", "{dir}", "restore", "1"},
     "",
     1,
     {},
     {u8"rovexset.lock: the save lock cannot be taken", u8"(--no-lock saves without it)"},
     Files::Untouched,
     nullptr},
    {"--no-lock: saved without a lock that cannot be taken, with a warning",
     [](const SampleCopy& s) { fs::create_directory(s.bin / "rovexset.lock"); },
     {"--dir", "{dir}", "set", "--no-lock", "service.port=7710"},
     "",
     0,
     {u8"changed"},
     {u8"rovexset.lock: warning: the save lock cannot be taken (it is a folder or special file); "
      u8"saved without it"},
     Files::Changed,
     rovexEdited("PORT = 7709", "PORT = 7710")},
    {"--no-lock: a lock that can be taken is taken, and no warning",
     nullptr,
     {"--dir", "{dir}", "set", "--no-lock", "service.port=7710"},
     "",
     0,
     {u8"changed"},
     {},
     Files::Changed,
     [](const SampleCopy& s, const CtlRun& run) {
         // The option allows saving without a lock but does not skip it: the lock file is there
         // afterwards, and no warning is printed. An empty errHas list would not notice a warning,
         // so it is checked here.
         EXPECT_EQ(run.err, "");
         EXPECT_TRUE(fs::is_regular_file(s.bin / "rovexset.lock"));
     }},
};

// Names the case in gtest's messages.
void PrintTo(const CliCase& c, std::ostream* out) {
    *out << c.name;
}

// Holds no state. The test body makes its own sample copy, so the cases can run in any order or
// alone.
class CliTest : public ::testing::TestWithParam<CliCase> {};

// Runs one case: a fresh copy, its setup, the arguments with the directory filled in, the command
// with the common checks, and last the case's own verify.
TEST_P(CliTest, OutputExitCodeAndFiles) {
    const CliCase& c = GetParam();
    SampleCopy sample;
    // Calling an empty std::function throws, so a case without a setup is skipped here, and one
    // without a verify below.
    if (c.setup)
        c.setup(sample);
    std::vector<std::string> args;
    // The argument is copied because the table is const and the path differs from copy to copy.
    for (std::string arg : c.args) {
        const std::size_t at = arg.find("{dir}");
        // 5 is the length of "{dir}". The first occurrence is replaced, which is enough as no
        // argument in the table holds it twice.
        if (at != std::string::npos)
            arg.replace(at, 5, sample.bin.string());
        args.push_back(arg);
    }
    const CtlRun run = runCtlCase(sample, args, c.input, c.exitCode, c.outHas, c.errHas, c.files);
    if (c.verify)
        c.verify(sample, run);
}

// gtest allows just letters, digits and underscores in the name of a parameterized test and wants
// it unique. The case names hold spaces and colons, so the index serves instead.
std::string caseName(const ::testing::TestParamInfo<CliCase>& info) {
    return "case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliTest, ::testing::ValuesIn(kCases), caseName);

// Output that does not arrive: a message on stderr and exit 1, never a silent success. A change
// is made all the same (only its report is lost), and no output lands in a file.
struct OutputCase {
    const char* name;
    std::vector<std::string> args; // after --dir {dir}
    // Full stands for an output that takes no more bytes, Closed for one that is not open when the
    // program starts.
    CtlStdout stdoutTo;
    // Whether the command changes rovex.ini in spite of the lost output. The test knows one
    // change, service.port from 7709 to 7710, so a new row with true has to make that same edit.
    bool changes;
};

// The rows cover the reading commands and set, with text and JSON output, because each prints by
// its own path and could miss a failed write.
const OutputCase kOutputCases[] = {
    {"show --json to a full disk", {"show", "--json"}, CtlStdout::Full, false},
    {"show, the table, to a full disk", {"show"}, CtlStdout::Full, false},
    {"get to a full disk", {"get", "service.port"}, CtlStdout::Full, false},
    {"check to a full disk", {"check"}, CtlStdout::Full, false},
    {"show with the output closed", {"show"}, CtlStdout::Closed, false},
    {"get with the output closed", {"get", "service.port"}, CtlStdout::Closed, false},
    {"set with the output closed", {"set", "service.port=7710"}, CtlStdout::Closed, true},
    {"set --json to a full disk", {"--json", "set", "service.port=7710"}, CtlStdout::Full, true},
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputTest : public ::testing::TestWithParam<OutputCase> {};

// Expects the same exit code and message whether or not the command changed something, and then
// compares the whole file.
TEST_P(OutputTest, AFailedOutputIsExitOneWithAMessage) {
    const OutputCase& c = GetParam();
    SampleCopy sample;
    // Read before the command runs, as the base for both outcomes: the same bytes for a reading
    // command, or the one port edited for set.
    const std::string before = rovexIni(sample);
    std::vector<std::string> args = {"--dir", sample.bin.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CtlRun run = runCtl(args, "", c.stdoutTo);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("rovexctl: standard output: "), std::string::npos) << run.err;
    // For set the change is in the file although the exit code is 1, so a caller must not take
    // that code to mean that nothing was written.
    EXPECT_EQ(rovexIni(sample),
              c.changes ? replaced(before, "PORT = 7709", "PORT = 7710") : before);
}

// Uses the index as the name, as caseName does. caseName itself takes a CliCase and does not fit
// this type of row.
INSTANTIATE_TEST_SUITE_P(Cases, OutputTest, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                             return "case" + std::to_string(param.index);
                         });

// The same command with a working output exits 0: the cases above fail for the output alone.
TEST(OutputTest, AWorkingOutputIsExitZero) {
    // Takes the same rows but leaves stdoutTo aside, so the output is captured. A new copy for
    // each row keeps the set rows from finding their value already there.
    for (const OutputCase& c : kOutputCases) {
        SampleCopy sample;
        std::vector<std::string> args = {"--dir", sample.bin.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun run = runCtl(args);
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        // A command that prints nothing could not fail for a full disk, so a row with empty output
        // would prove nothing above.
        EXPECT_FALSE(run.out.empty()) << c.name;
    }
}

// Check's finding needs its output and every directory looked at: a report lost to a full disk
// is exit 1, and a directory that could not be read is exit 2 beside another's problems, in
// either order.
TEST(CliExitCodes, FailuresComeBeforeFindings) {
    SampleCopy problems;
    // One port out of range, 70000, is enough to make check exit with 3 when nothing else goes
    // wrong.
    problems.write("rovex.ini",
                   replaced(rovexIni(problems), "SERVERPORT = 7721", "SERVERPORT = 70000"));
    const std::string dir = problems.bin.string();
    const std::string missing = (problems.root / "nowhere").string();
    // A local type, as the arguments hold paths known only while the test runs and cannot stand in
    // a static table.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        CtlStdout stdoutTo;
        int exitCode;
    };
    // The exit code is not the largest of those that occur: 2 for the missing directory wins over
    // 3 for the problems. The last two rows swap the directories, so taking the first or the last
    // result would fail one of them.
    const Row rows[] = {
        {"problems found", {"--dir", dir, "check"}, CtlStdout::Captured, 3},
        {"problems found, the output lost", {"--dir", dir, "check"}, CtlStdout::Full, 1},
        {"problems found, the JSON lost", {"--dir", dir, "--json", "check"}, CtlStdout::Full, 1},
        {"problems and a missing directory",
         {"--dir", dir, "--dir", missing, "check"},
         CtlStdout::Captured,
         2},
        {"a missing directory and problems",
         {"--dir", missing, "--dir", dir, "check"},
         CtlStdout::Captured,
         2},
    };
    // The rows share one directory because check writes nothing there.
    for (const Row& row : rows) {
        const CtlRun run = runCtl(row.args, "", row.stdoutTo);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name << ": " << run.err;
    }
}

// A whole show --json document applied back, with a value that is no GBK text and one with
// control characters among every market's values: nothing written, time stamps kept, "changed":
// false.
TEST(CliRoundTrip, ShowJsonApplyWritesNothing) {
    SampleCopy sample;
    // The first value is no GBK text and must travel as hex. The second, below, is text with
    // control characters and travels as escaped JSON text.
    sample.write("rovex.ini", replaced(rovexIni(sample), "USER = rovex", "USER = ro\xff\x80z"));
    sample.write("rovex.ini",
                 replaced(rovexIni(sample), "PSW = sz1pass", "PSW = sz\x1b[1m\x7fpass"));
    // Comes after the writes above and before the state is taken, so the times compared at the end
    // are the aged ones and a file written again would differ.
    sample.ageFiles();
    const SampleCopy::State before = sample.state();
    const CtlRun show = runCtl({"--dir", sample.bin.string(), "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const auto doc = nlohmann::json::parse(show.out);
    // Byte by byte: r is 72, o is 6f, then ff and 80 as they stand, and z is 7a.
    EXPECT_EQ(doc["level1"]["sh"]["user"]["hex"], "726fff807a");
    EXPECT_EQ(doc["level1"]["sz"]["password"], "sz\x1b[1m\x7fpass");
    // The output of show is the input of apply as it stands, without a parse and a dump in between
    // that could smooth over a difference.
    const CtlRun apply = runCtl({"--dir", sample.bin.string(), "--json", "apply", "-"}, show.out);
    EXPECT_EQ(apply.exitCode, 0) << apply.err;
    EXPECT_EQ(nlohmann::json::parse(apply.out)["changed"], false);
    const SampleCopy::State after = sample.state();
    EXPECT_EQ(after.bytes, before.bytes);
    // Equal bytes alone would let a needless rewrite pass. The times show that no file was written
    // at all.
    EXPECT_EQ(after.times, before.times);
}

// A masked document (show --mask-passwords) applied back, to its own directory or to one whose
// passwords differ: every password byte for byte, whatever the file holds; a real value given in
// the masked document changes that key alone. The JSON report and its texts show no password.
struct MaskedCase {
    const char* name;
    // True takes the document from a second, untouched copy, so its masked passwords stand for
    // others than those in the target.
    bool showFromSample; // the document from an untouched sample, as from another transcoder
    // Turns the sample's rovex.ini into the one the case starts from, so the expected result can
    // be built from the very same text.
    std::function<std::string(std::string)> rovexIni; // the files' rovex.ini before
    // A dotted name, added as a member of its own beside the document's nested groups. Null also
    // tells the test to expect that no file is written.
    const char* setting; // given a real value in the masked document; null for none
    const char* from;    // that key's line in rovex.ini, and what the save makes of it
    const char* to;
    // Both lines show the mask, so the diff reveals that the password changed but not from what or
    // to what.
    const char* shown; // the changed line as the diff of its file shows it
};

// Passwords of odd bytes (control characters, no GBK text), empty, and the mask itself.
std::string oddBytes(std::string ini) {
    // Escape bytes, a DEL and the byte FF in one password: it cannot be shown as text, and a save
    // that decoded and encoded it again could not bring it back.
    ini = replaced(ini, "PSW = sh1pass", "PSW = sh\x1b[1m\x7fpass\xff");
    ini = replaced(ini, "Psw = proxypass", "Psw = ");
    // This password equals the mask. Applying the masked document must leave it because it is
    // masked, not because the two happen to be equal.
    return replaced(ini, "PSW = l2pass", "PSW = ********");
}

// The same in a layout of the file's own, which a save of that section would change.
std::string oddLayout(std::string ini) {
    // oddBytes has to run first, since its patterns look for the sample's blanks around the equals
    // sign. The pattern PSW = sh then still matches the start of the changed password.
    ini = replaced(oddBytes(ini), "PSW = sh", "PSW=sh");
    // Matches the proxy password that oddBytes has just emptied and takes away the blank after its
    // equals sign.
    return replaced(ini, "Psw = \r\n", "Psw =\r\n");
}

// The rows that set a password use oddBytes and not oddLayout. A save lays out its section anew,
// so with oddLayout more than the one expected line would change.
const MaskedCase kMaskedCases[] = {
    {"the sample as it is", false, [](std::string ini) { return ini; }, nullptr, "", "", ""},
    {"odd bytes in a layout of its own", false, oddLayout, nullptr, "", "", ""},
    {"another transcoder's passwords", true, oddLayout, nullptr, "", "", ""},
    {"a real password after the masked ones", false, oddBytes, "level1.sz.password",
     "PSW = sz1pass", "PSW = newpw", "-PSW = ********\r\n+PSW = ********\r\n"},
    {"a real password in another transcoder's document", true, oddBytes, "proxy.password",
     "Psw = \r\n", "Psw = newpw\r\n", "-Psw = ********\r\n+Psw = ********\r\n"},
};

TEST(CliMaskedDocument, ApplyLeavesEveryMaskedPasswordByteForByte) {
    for (const MaskedCase& c : kMaskedCases) {
        SCOPED_TRACE(c.name);
        // Stays as the sample came. It serves as the other directory for the rows with
        // showFromSample.
        SampleCopy source;
        SampleCopy sample;
        const std::string ini = c.rovexIni(rovexIni(sample));
        sample.write("rovex.ini", ini);
        sample.ageFiles();
        const SampleCopy::State before = sample.state();
        // Both sides are paths of copies that outlive the loop body, so the reference stays valid.
        const fs::path& from = c.showFromSample ? source.bin : sample.bin;
        const CtlRun show = runCtl({"--dir", from.string(), "--json", "show", "--mask-passwords"});
        ASSERT_EQ(show.exitCode, 0) << show.err;
        auto doc = nlohmann::json::parse(show.out);
        // Adds the dotted name next to the nested group holding the same setting as a mask.
        // nlohmann::json sorts its members, so "level1.sz.password" follows "level1" in the dump
        // and the real value comes later.
        if (c.setting)
            doc[c.setting] = "newpw";
        // Old and new passwords together. "[1m" is the printable part of the sequence in the odd
        // password, so it would be found even if the escape byte before it had been escaped.
        const std::vector<std::string> secrets = {"sh1pass",  "sz1pass", "proxypass", "l2pass",
                                                  "szl2pass", "newpw",   "[1m"};
        for (const std::string& secret : secrets)
            EXPECT_EQ(show.out.find(secret), std::string::npos) << secret;
        // The dry run comes first. Had it written the new password, the real run after it would
        // find nothing to change and its "changed" would be wrong.
        for (const bool dryRun : {true, false}) {
            std::vector<std::string> args = {"--dir", sample.bin.string(), "--json",
                                             "apply", "--mask-passwords",  "-"};
            // The option goes before the last argument, so "-" stays at the end as the name of the
            // input.
            if (dryRun)
                args.insert(args.end() - 1, "--dry-run");
            const CtlRun apply = runCtl(args, doc.dump());
            ASSERT_EQ(apply.exitCode, 0) << apply.err;
            const auto report = nlohmann::json::parse(apply.out);
            // The dry run reports the same "changed" as the real run: whether the document makes a
            // difference, not whether a file was written.
            EXPECT_EQ(report["changed"], c.setting != nullptr);
            if (c.setting) {
                EXPECT_NE(report["texts"][0]["diff"].get<std::string>().find(c.shown),
                          std::string::npos);
            }
            for (const std::string& secret : secrets)
                EXPECT_EQ(apply.out.find(secret), std::string::npos) << secret;
        }
        const SampleCopy::State after = sample.state();
        // Without a real value the masked document holds nothing new, so the files must not even
        // be written again. The times are compared along with the bytes.
        if (!c.setting) {
            EXPECT_EQ(after.bytes, before.bytes);
            EXPECT_EQ(after.times, before.times);
            continue;
        }
        // Goes over the files that were there before, so files a save adds are left out. at throws
        // if one of the old files has vanished.
        for (const auto& file : before.bytes) {
            // The expected text is the case's own starting text with one line replaced, so the odd
            // passwords around it have to survive the save byte for byte.
            const std::string expected =
                file.first == "bin/rovex.ini" ? replaced(ini, c.from, c.to) : file.second;
            EXPECT_EQ(after.bytes.at(file.first), expected) << file.first;
        }
    }
}

// A whole show --json document applied back to a file holding values the save stores in another
// form (the USB entry as 2, a flag as 5): those keys get the save's form, nothing else changes.
TEST(CliRoundTrip, ShowJsonApplyStoresTheSaveFormOfValuesShownAlike) {
    SampleCopy sample;
    const std::string original = rovexIni(sample);
    // Two values in different sections get a form the save does not use. Each reads the same as
    // the save's form, so the document printed by show cannot tell the difference.
    std::string handWritten = replaced(original, "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 2");
    handWritten = replaced(handWritten, "[SHL2]\r\nEnable = 1", "[SHL2]\r\nEnable = 5");
    sample.write("rovex.ini", handWritten);
    sample.ageFiles();
    const SampleCopy::State before = sample.state();
    const CtlRun show = runCtl({"--dir", sample.bin.string(), "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const CtlRun apply = runCtl({"--dir", sample.bin.string(), "--json", "apply", "-"}, show.out);
    EXPECT_EQ(apply.exitCode, 0) << apply.err;
    EXPECT_EQ(nlohmann::json::parse(apply.out)["changed"], true);
    // Built from the original sample and not from the edited text: the flag goes from 5 back to
    // the sample's 1 and needs no replacement, while the proxy mode goes from 2 to 3.
    EXPECT_EQ(rovexIni(sample),
              replaced(original, "[Proxy]\r\nEnable = 0", "[Proxy]\r\nEnable = 3"));
    const SampleCopy::State after = sample.state();
    // The document names the settings of the other files too, but those are stored in the save's
    // form already, so these files must keep their bytes.
    for (const auto& file : before.bytes) {
        if (file.first == "bin/rovex.ini")
            continue;
        EXPECT_EQ(after.bytes.at(file.first), file.second) << file.first;
    }
}

// Files written by hand, in a layout of their own (no blanks around "=", an extra section in the
// gateway file): applying the settings they already hold writes nothing, the whole document as
// much as a part of it. A document that changes one setting gives the form's save of that
// setting's market; a new driver keeps the values given with it, also those that equal the old
// driver's.
TEST(CliRoundTrip, ApplyOfTheValuesThereWritesNothingWhateverTheLayout) {
    SampleCopy sample;
    // The new value is written without blanks, so a save of this section would change the line's
    // layout even with an equal value.
    sample.write("rovex.ini", replaced(rovexIni(sample), "PORT = 7709", "PORT=9000"));
    // The section added at the end belongs to no setting. A save that wrote the gateway file anew
    // from its known keys would lose it.
    sample.write("../syscfg/cfg/l2.ini",
                 replaced(sample.read("../syscfg/cfg/l2.ini"), "Socket = 6001",
                          "Socket=6001\r\n\r\n[Extra]\r\nKept = yes"));
    sample.ageFiles();
    const SampleCopy::State before = sample.state();
    const CtlRun show = runCtl({"--dir", sample.bin.string(), "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const nlohmann::json doc = nlohmann::json::parse(show.out);
    // The whole document and then single groups of it. A part must be judged by the values it
    // names, without taking the settings it leaves out for changes.
    const nlohmann::json parts[] = {
        doc,
        {{"level2", doc["level2"]}},
        {{"network", doc["network"]}},
        {{"service", doc["service"]}},
    };
    // The parts share one directory, and the state is compared with the same starting state after
    // each, so the first part that writes something is the one named by the trace.
    for (const nlohmann::json& part : parts) {
        SCOPED_TRACE(part.dump());
        const CtlRun apply =
            runCtl({"--dir", sample.bin.string(), "--json", "apply", "-"}, part.dump());
        EXPECT_EQ(apply.exitCode, 0) << apply.err;
        EXPECT_EQ(nlohmann::json::parse(apply.out)["changed"], false);
        const SampleCopy::State after = sample.state();
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.times, before.times);
    }

    nlohmann::json driver = doc;
    driver["level2"]["sz"]["driver"] = "./drv2/l2drv.dll";
    driver["level2"]["sz"]["upstreamPort"] = "9130";
    // The folder must exist, as a driver in a missing folder makes the save fail.
    fs::create_directory(sample.bin / "drv2");
    // The new driver already has a settings file, with the address 10.15.110.99. It is there so
    // that reading the new driver's values brings in an address that differs from the document's.
    sample.write("drv2/l2drv.ini",
                 replaced(sample.read("drv/l2drv.ini"), "ServerIP_0 = 10.15.110.5",
                          "ServerIP_0 = 10.15.110.99"));
    const CtlRun apply = runCtl({"--dir", sample.bin.string(), "apply", "-"}, driver.dump());
    EXPECT_EQ(apply.exitCode, 0) << apply.err;
    const std::string written = sample.read("drv2/l2drv.ini");
    EXPECT_NE(written.find("ServerIP_0 = 10.15.110.5\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("ServerPort_0 = 9130"), std::string::npos) << written;
    // The old driver's file keeps its bytes: changing the path must not write the new values
    // there.
    EXPECT_EQ(sample.read("drv/l2drv.ini"), before.bytes.at("bin/drv/l2drv.ini"));
}

// The edge bytes of GBK in a value: show --json gives the same JSON as on Windows (private-use
// characters for the user-defined codes, {"hex": ...} only for bytes that are no GBK text), and
// applying that document to a file without them writes the very same bytes. Bytes that are no
// GBK text are kept where they stand but refused as a new value.
TEST(CliRoundTrip, EdgeBytesShowAsOnWindowsAndApplyBackExactly) {
    // shown is a JSON text for bytes that are GBK text and an object with the member hex for bytes
    // that are not. The test takes the expected outcome of apply from that type.
    struct Row {
        const char* name;
        std::string bytes;
        nlohmann::json shown;
    };
    // The hex rows can be read off directly: the letter a and FF give 61ff, and a, b and a lone 81
    // give 616281. Among the text rows is one whose second bytes are 5C, the code of a backslash,
    // which must not be treated as one.
    const Row rows[] = {
        {"A2AB unassigned", "\xA2\xAB", u8"\uE766"},
        {"A6D9 unassigned", "\xA6\xD9", u8"\uE78D"},
        {"FE50 unassigned", "\xFE\x50", u8"\uE815"},
        {"AAA1 user-defined", "\xAA\xA1", u8"\uE000"},
        {"0x80 the euro sign", "x\x80", u8"x\u20AC"},
        {"A1A1 ideographic space", "\xA1\xA1", u8"\u3000"},
        {"0x5C trail bytes", "\x81\x5C\x95\x5C", u8"\u4E57\u661E"},
        {"0xFF", "a\xFF", {{"hex", "61ff"}}},
        {"a lead byte at the end", "ab\x81", {{"hex", "616281"}}},
        {"a lead byte before 0x7F", "\x81\x7F", {{"hex", "817f"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleCopy sample;
        const std::string original = rovexIni(sample);
        // The expected file for the whole row: the original with this one value put in as raw
        // bytes.
        const std::string edited = replaced(original, "USER = rovex", "USER = " + row.bytes);
        sample.write("rovex.ini", edited);
        const CtlRun show = runCtl({"--dir", sample.bin.string(), "show", "--json"});
        ASSERT_EQ(show.exitCode, 0) << show.err;
        EXPECT_EQ(nlohmann::json::parse(show.out)["level1"]["sh"]["user"], row.shown);
        // Applied to the file it came from, even a value that is no text is accepted, since it
        // equals what is stored.
        const CtlRun same = runCtl({"--dir", sample.bin.string(), "apply", "-"}, show.out);
        EXPECT_EQ(same.exitCode, 0) << same.err;
        EXPECT_EQ(rovexIni(sample), edited);
        // Decides what follows: a text is accepted as a new value with exit 0, while bytes given
        // in hex that are no GBK text are refused with exit 2.
        const bool text = row.shown.is_string();
        // The whole document, and the one value alone as written by hand or on Windows.
        const nlohmann::json one = {{"level1", {{"sh", {{"user", row.shown}}}}}};
        for (const std::string& doc : {show.out, one.dump()}) {
            // Back to the original, so the value is a real change for both documents. After the
            // first pass the file may already hold it.
            sample.write("rovex.ini", original);
            const CtlRun apply = runCtl({"--dir", sample.bin.string(), "apply", "-"}, doc);
            EXPECT_EQ(apply.exitCode, text ? 0 : 2) << apply.err;
            // A refused value must leave the original bytes. An accepted one must give the same
            // bytes as the row, so the way through UTF-8 and back loses nothing.
            EXPECT_EQ(rovexIni(sample), text ? edited : original);
        }
    }
}

// Three directories named relative to where the program starts: each gets its own result,
// and the exit code is the worst of them.
TEST(CliDirectories, EachDirectoryOnItsOwn) {
    SampleCopy first;
    SampleCopy second;
    SampleCopy third;
    // The directory in the middle has no rovex.ini, so its failure lies between two that can be
    // changed.
    fs::remove(second.bin / "rovex.ini");
    // fs::relative gives the paths as seen from the test's current directory. A program that
    // changed into the first directory and stayed there would not find the others.
    const CtlRun run = runCtl({"--dir", fs::relative(first.bin).string(), "--dir",
                               fs::relative(second.bin).string(), "--dir",
                               fs::relative(third.bin).string(), "set", "data.hkDelay=20"});
    // The third directory is changed although the second failed, so a failure does not end the
    // run.
    EXPECT_NE(third.read("rovex.ini").find("hkdelay = 20"), std::string::npos);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(first.read("rovex.ini").find("hkdelay = 20"), std::string::npos);
    // The failed directory is left without the file: set does not create a rovex.ini of its own.
    EXPECT_FALSE(fs::exists(second.bin / "rovex.ini"));
}

// With several directories every --json output is one document: the array of the directories'
// documents in the order of --dir, a directory that failed as {"dir", "exitCode", "errors"}.
struct SeveralCase {
    const char* name;
    std::vector<std::string> args; // after the directories and --json
    std::string input;
    // Picked so that its presence tells a result from the failure entry, which holds dir, exitCode
    // and errors.
    const char* member; // a member of a readable directory's document
};

// One row for each of six commands, as they build their documents differently. The rows with set
// and apply change a port, which the fresh copies allow.
const SeveralCase kSeveralCases[] = {
    {"show", {"show"}, "", "level1"},
    {"get", {"get", "service.port"}, "", "values"},
    {"check", {"check"}, "", "problems"},
    {"set", {"set", "service.port=7710"}, "", "changed"},
    {"set --dry-run", {"set", "--dry-run", "service.port=7710"}, "", "diff"},
    {"apply", {"apply", "-"}, "{\"service\": {\"port\": \"7710\"}}", "files"},
};

TEST(CliDirectories, SeveralDirectoriesGiveOneJsonDocument) {
    for (const SeveralCase& c : kSeveralCases) {
        SCOPED_TRACE(c.name);
        SampleCopy first;
        SampleCopy third;
        // A path beside the first program directory that was not created, so it is missing for
        // sure and goes away with the copy.
        const std::string missing = (first.root / "nowhere").string();
        // The missing directory stands between two good ones. Its entry must keep its place, as a
        // reader matches the elements to the directories by order.
        std::vector<std::string> args = {"--dir", first.bin.string(), "--dir", missing,
                                         "--dir", third.bin.string(), "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun run = runCtl(args, c.input);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // With exceptions turned off, malformed output gives a discarded value that is no array.
        // The next line then fails with the output in its message, instead of an exception without
        // it.
        const auto doc = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_TRUE(doc.is_array()) << run.out;
        ASSERT_EQ(doc.size(), 3u);
        EXPECT_EQ(doc[0]["dir"], first.bin.string());
        EXPECT_TRUE(doc[0].contains(c.member)) << doc[0].dump();
        EXPECT_EQ(doc[1]["dir"], missing);
        EXPECT_EQ(doc[1]["exitCode"], 2);
        // One message, compared as a whole below. It is the plain message without a prefix such as
        // the program's name.
        ASSERT_EQ(doc[1]["errors"].size(), 1u);
        EXPECT_EQ(doc[1]["errors"][0], missing + ": no such directory");
        EXPECT_EQ(doc[2]["dir"], third.bin.string());
        EXPECT_TRUE(doc[2].contains(c.member)) << doc[2].dump();
        // Printed element by element, it reads as the whole array printed at once.
        EXPECT_EQ(run.out, nlohmann::ordered_json::parse(run.out).dump(2) + "\n");
        // The messages still go to standard error.
        EXPECT_NE(run.err.find("no such directory"), std::string::npos);
    }
}

// What show --json gives for several directories, applied to as many others: each element to
// the directory in its place, the one that holds the values already untouched.
TEST(CliDirectories, AnArrayIsAppliedElementByElement) {
    SampleCopy edited;
    SampleCopy plain;
    // Makes the two sources differ in one setting, so a mix-up of the elements would show in the
    // results.
    ASSERT_EQ(runCtl({"--dir", edited.bin.string(), "set", "service.port=7710"}).exitCode, 0);
    // Two directories give an array of two documents, in the order of the arguments.
    const CtlRun show =
        runCtl({"--dir", edited.bin.string(), "--dir", plain.bin.string(), "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    SampleCopy first;
    SampleCopy second;
    // The second target equals the second source, so its element holds nothing new. Its bytes and
    // times are kept to show that it was not written.
    second.ageFiles();
    const SampleCopy::State untouched = second.state();
    const CtlRun apply =
        runCtl({"--dir", first.bin.string(), "--dir", second.bin.string(), "--json", "apply", "-"},
               show.out);
    EXPECT_EQ(apply.exitCode, 0) << apply.err;
    const auto result = nlohmann::json::parse(apply.out);
    // Each element has its own "changed". Had the elements been applied in the wrong order, these
    // two values would be swapped.
    EXPECT_EQ(result[0]["changed"], true);
    EXPECT_EQ(result[1]["changed"], false);
    // Applying the document must give the same bytes as the direct set that made the source.
    EXPECT_EQ(first.read("rovex.ini"), edited.read("rovex.ini"));
    EXPECT_EQ(second.state(), untouched);
}

// An array that does not fit the directories, or holds an element with no settings, is refused
// before any directory is written.
struct ArrayCase {
    const char* name;
    std::string document;
    // 1 or 2. The test makes both copies in either case and names the second one on the command
    // line for 2.
    int dirs;
    // May hold "{dir1}", the path of the second directory, which is known only when the test runs.
    // The elements are counted from 0, so [1] goes with that directory.
    std::string errHas;
};

// The first element is a valid change in each row. Were the elements applied one by one, the first
// directory would be written before the fault in the array came to light.
const ArrayCase kArrayCases[] = {
    {"more elements than directories", R"([{"service.port": "7710"}, {"service.port": "7711"}])", 1,
     "an array of 2 documents for 1 directories"},
    {"fewer elements than directories", R"([{"service.port": "7710"}])", 2,
     "an array of 1 documents for 2 directories"},
    {"an element that is no object", R"([{"service.port": "7710"}, 7])", 2,
     "[1] (for {dir1}): not a JSON object"},
    {"an element of a directory show could not read",
     R"([{"service.port": "7710"}, {"dir": "x", "exitCode": 2, "errors": ["x: no such directory"]}])",
     2, "[1] (for {dir1}): holds no settings"},
    {"an element naming no setting", R"([{"service.port": "7710"}, {"service": {"speed": 1}}])", 2,
     "[1] (for {dir1}): service.speed: no such setting"},
};

TEST(CliDirectories, AnArrayThatDoesNotFitIsRefused) {
    for (const ArrayCase& c : kArrayCases) {
        SCOPED_TRACE(c.name);
        SampleCopy first;
        SampleCopy second;
        first.ageFiles();
        second.ageFiles();
        // Both states are taken even when one directory is named, so a write to the other would be
        // noticed too.
        const SampleCopy::State before[] = {first.state(), second.state()};
        std::vector<std::string> args = {"--dir", first.bin.string()};
        if (c.dirs == 2)
            args.insert(args.end(), {"--dir", second.bin.string()});
        args.insert(args.end(), {"apply", "-"});
        const CtlRun run = runCtl(args, c.document);
        EXPECT_EQ(run.exitCode, 2);
        std::string expected = c.errHas;
        // 6 is the length of "{dir1}". The two rows about the number of elements do not hold it
        // and are compared as they are.
        const std::size_t at = expected.find("{dir1}");
        if (at != std::string::npos)
            expected.replace(at, 6, second.bin.string());
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        // No document and no partial result is printed for a refused array; the message goes to
        // standard error.
        EXPECT_EQ(run.out, "");
        // The first directory is the important one here, since its element alone would have been
        // accepted.
        EXPECT_EQ(first.state(), before[0]);
        EXPECT_EQ(second.state(), before[1]);
    }
}

} // namespace

namespace {

// A folder name that is not UTF-8 (Linux allows any bytes): the JSON stays valid, the name's
// bad byte shown as U+FFFD.
TEST(CliDirectories, NameThatIsNotUtf8) {
    SampleCopy sample;
    const fs::path odd = sample.root / "t\xff";
    // The program directory gets its odd name by a rename within the copy's folder. sample.bin
    // names a path that is gone from here on, so the command is given odd.
    fs::rename(sample.bin, odd);
    const CtlRun run = runCtl({"--dir", odd.string(), "show", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // parse throws on text that is not valid UTF-8, so the raw byte from the folder name in the
    // document would fail the test here.
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_NE(doc["dir"].get<std::string>().find(u8"t\uFFFD"), std::string::npos);
    // The settings are read in spite of the name: the replacement character is for the output,
    // while the files are opened by the real bytes of the path.
    EXPECT_EQ(doc["level1"]["sz"]["user"], u8"深圳行情");
}

} // namespace
