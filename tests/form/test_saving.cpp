// Confirming the form: the bytes of the files written, the seeds, the warning and the status.
#include "formfixture.h"

#include "mfilefault.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared for equality with the message shown, so it has to match the form's text exactly.
const char* const kMktdtWarning = "选择MKTDT行情时请在netdrv.ini中配置MKTDT行情文件路径!";
// Relative to the program directory. The save report names the same file with backslashes.
const char* const kGatewayFile = "../syscfg/cfg/l2.ini";

// Finds the part anywhere in the text. Callers that mean a whole value include its line end, so
// that "= 50" cannot pass for "= 500".
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(FormTest, FreshDirectorySaveWritesOnlyWhatTheFormHolds) {
    start();
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    // Mode selectors without an entry write none of their keys; the market groups write their
    // first market.
    EXPECT_EQ(read("rovex.ini"), crlf({"[PATH]",
                                       "DATA = ",
                                       "[SETTING]",
                                       "EnableWriteHisWave = 0",
                                       "ENABLE_TBZR = 0",
                                       "ENABLEHK = 0",
                                       "EnableShort = 0",
                                       "hkdelay = ",
                                       "RecordsOnce = ",
                                       "BACKUPDAYS = ",
                                       "Keep1MinDays = ",
                                       "5MinData = ",
                                       "MsgPopUp = 0",
                                       "MsgLimit = 1500",
                                       "KeepInfoDays = 0",
                                       "EnableMKTDT = 1",
                                       "[MARKET0]",
                                       "ENABLE_DAY = 0",
                                       "ENABLE_MIN = 0",
                                       "STARTTIME = ",
                                       "ENDTIME = ",
                                       "[SHDRV]",
                                       "Enable = 0",
                                       "SERVERIP = ",
                                       "SERVERPORT = ",
                                       "PUSHPORT = ",
                                       "USER = ",
                                       "PSW = ",
                                       "[SHL2]",
                                       "Enable = 0",
                                       "SERVERIP = ",
                                       "SERVERPORT = ",
                                       "PUSHPORT = ",
                                       "USER = ",
                                       "PSW = ",
                                       "[SERVICE]",
                                       "PORT = ",
                                       "DataUnitCount = ",
                                       "ComUnitCount = ",
                                       "MaxConnect = ",
                                       "[MKTDTCONFIG]",
                                       "MKTDTScanRecord = 500",
                                       "MKTDTScanInterval = 500"}));
    // The gateway file is created even though its three boxes are empty.
    EXPECT_EQ(read(kGatewayFile),
              crlf({"[Gateway]", "NetworkNumber = ", "NodeAddress = ", "Socket = "}));
}

// Without rovex.ini the market groups show their first market, and what is typed there is saved
// in that market's section of the new file; afterwards nothing is unsaved.
TEST_F(FormTest, TypingInAMarketGroupWithoutRovexIniIsSaved) {
    // Ties a control to the section its group must save into while the selector stands on the
    // first market.
    struct Case {
        ControlId control;
        const char* typed;
        const char* section;
        const char* line;
    };
    const Case cases[] = {
        {ControlId::StartTime, "091500", "[MARKET0]", "STARTTIME = 091500"},
        {ControlId::L1ServerIp, "10.0.0.1", "[SHDRV]", "SERVERIP = 10.0.0.1"},
        {ControlId::L2ServerIp, "10.0.0.2", "[SHL2]", "SERVERIP = 10.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The previous case saved both files. Left in place, they would turn this case into an
        // ordinary load of an existing file.
        fs::remove(at("rovex.ini"));
        fs::remove(at(kGatewayFile));
        restart();
        surface.type(c.control, c.typed);
        confirm();
        EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
        const std::string saved = read("rovex.ini");
        // The line ends on both sides make this match a whole heading line. The heading cannot be
        // the file's first line then, which holds because a new file starts with [PATH].
        const size_t section = saved.find(std::string("\r\n") + c.section + "\r\n");
        ASSERT_NE(section, std::string::npos) << saved;
        // The line belongs to that section: no other section starts before it.
        const size_t line = saved.find(std::string("\r\n") + c.line + "\r\n", section);
        ASSERT_NE(line, std::string::npos) << saved;
        // Looks for the next heading twice, once from the section and once from the line. A
        // heading between them would make the first result smaller. The + 2 steps over the line
        // end before the section's own heading, which would otherwise be found at once. For the
        // last section both searches give npos, which is equal too.
        EXPECT_EQ(saved.find("\r\n[", section + 2), saved.find("\r\n[", line)) << saved;
        EXPECT_TRUE(exists(kGatewayFile));
        EXPECT_EQ(surface.text(c.control), c.typed);
        // Nothing is left unsaved: 取消 closes without asking.
        EXPECT_EQ(form->dispatch(FormEvent::Clicked, ControlId::Cancel), FormResult::Close);
        EXPECT_TRUE(surface.questions.empty());
    }
}

// A proxy text is saved only under a proxy mode: while the mode has no entry (no rovex.ini, or a
// code no entry has) typing there is refused at 设定 rather than dropped, and nothing is written.
TEST_F(FormTest, ProxyTypingWithoutAProxyModeIsNotDroppedSilently) {
    // Both cases leave the selector on -1, by different ways: no file at all, or a stored code
    // that no entry has.
    struct Case {
        const char* name;
        const char* rovex; // null: missing
    };
    const Case cases[] = {{"missing rovex.ini", nullptr},
                          {"unknown proxy code", "[Proxy]\r\nEnable=9\r\nIP=1.1.1.1\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("rovex.ini"));
        fs::remove(at(kGatewayFile));
        if (c.rovex)
            write("rovex.ini", c.rovex);
        restart();
        // The field keeps the stored code, not the entry index: 9 stays 9 although the selector
        // shows nothing, and -1 stands for no file.
        ASSERT_EQ(form->fields.proxyMode, c.rovex ? 9 : -1);
        surface.type(ControlId::ProxyIp, "192.168.1.1");
        confirm();
        EXPECT_EQ(surface.messages, std::vector<std::string>{
                                        "请先选择代理模式：未选择代理模式时，代理设定无法保存。"});
        // The focus goes to the selector that has to be changed, not to the box that was typed in.
        EXPECT_EQ(surface.focused, ControlId::ProxyMode);
        // A refused save neither creates a missing file nor touches an existing one.
        EXPECT_EQ(exists("rovex.ini"), c.rovex != nullptr);
        if (c.rovex) {
            EXPECT_EQ(read("rovex.ini"), c.rovex);
        }
        EXPECT_EQ(surface.text(ControlId::ProxyIp), "192.168.1.1");

        // With a mode chosen it is saved.
        surface.messages.clear();
        // The third argument is the entry index. Entry 1 is stored as code 1; entry 2 would be
        // stored as 3.
        surface.pick(*form, ControlId::ProxyMode, 1);
        confirm();
        EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
        EXPECT_TRUE(contains(read("rovex.ini"), "[Proxy]\r\nEnable = 1\r\nIP = 192.168.1.1\r\n"))
            << read("rovex.ini");
    }
}

// Starts from an empty file, not a missing one, so the mode selectors stand on entry 0 and their
// keys are written even where nothing is picked: HKMODE = 0.
TEST_F(FormTest, OperatorFillsAnEmptyRovexIni) {
    write("rovex.ini", "");
    // The answer of the folder dialog is set beforehand, because the click on BrowseDataPath uses
    // it at once.
    surface.folderAnswer = PickResult::Chosen;
    surface.folderPath = "D:\\data";
    start();
    surface.click(*form, ControlId::BrowseDataPath);
    surface.pick(*form, ControlId::SendMode, 1);
    // Entry 2 is written as Enable = 3 and, after the save, shown as entry 2 again.
    surface.pick(*form, ControlId::ProxyMode, 2);
    surface.pick(*form, ControlId::Protocol, 1);
    // This click goes through the form, so the form can react to it. EnableDay below has its check
    // set directly on the surface, and the form sees that value only when it reads the controls at
    // the save.
    surface.click(*form, ControlId::MsgPopUp);
    surface.type(ControlId::StartTime, "093000");
    surface.type(ControlId::EndTime, "150000");
    surface.control(ControlId::EnableDay).check = 1;
    surface.type(ControlId::HkDelay, "15");
    surface.type(ControlId::L1ServerIp, "10.0.0.1");
    surface.type(ControlId::L1Password, "a,b");
    surface.type(ControlId::ProxyIp, "192.168.1.1");
    surface.type(ControlId::L2User, "上海");
    surface.type(ControlId::ServicePort, "8000");
    surface.type(ControlId::MsgLimit, "900");
    surface.type(ControlId::KeepInfoDays, "7");
    surface.type(ControlId::NetworkNumber, "1");
    surface.type(ControlId::NodeAddress, "2");
    surface.type(ControlId::GatewaySocket, "3");
    confirm();
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    // Keys appear in the order the save writes them, not the order of typing. EnableMKTDT is 0, as
    // an empty file reads it, so no [MKTDTCONFIG] section follows. The comma in the password is
    // kept: unlike a semicolon, it does not end the value.
    const std::string expected = crlf({"[PATH]",           "DATA = D:\\data",
                                       "[SETTING]",        "EnableWriteHisWave = 0",
                                       "ENABLE_TBZR = 0",  "ENABLEHK = 0",
                                       "EnableShort = 0",  "USE_IPX = 1",
                                       "HKMODE = 0",       "hkdelay = 15",
                                       "RecordsOnce = ",   "BACKUPDAYS = ",
                                       "Keep1MinDays = ",  "5MinData = ",
                                       "MsgPopUp = 1",     "MsgLimit = 900",
                                       "KeepInfoDays = 7", "EnableMKTDT = 0",
                                       "[MARKET0]",        "ENABLE_DAY = 1",
                                       "ENABLE_MIN = 0",   "STARTTIME = 093000",
                                       "ENDTIME = 150000", "[SHDRV]",
                                       "Enable = 0",       "SERVERIP = 10.0.0.1",
                                       "SERVERPORT = ",    "PUSHPORT = ",
                                       "USER = ",          "PSW = a,b",
                                       "[Proxy]",          "Enable = 3",
                                       "IP = 192.168.1.1", "Port = ",
                                       "User = ",          "Psw = ",
                                       "[SHL2]",           "Enable = 0",
                                       "SERVERIP = ",      "SERVERPORT = ",
                                       "PUSHPORT = ",      "USER = 上海",
                                       "PSW = ",           "[SERVICE]",
                                       "TCPSPX = 1",       "PORT = 8000",
                                       "DataUnitCount = ", "ComUnitCount = ",
                                       "MaxConnect = "});
    EXPECT_EQ(read("rovex.ini"), expected);
    // GBK bytes of "上海", stored as typed.
    EXPECT_TRUE(contains(read("rovex.ini"), "USER = \xC9\xCF\xBA\xA3\r\n"));
    EXPECT_EQ(read(kGatewayFile),
              crlf({"[Gateway]", "NetworkNumber = 1", "NodeAddress = 2", "Socket = 3"}));

    // The form shows what was saved.
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "900");
    EXPECT_EQ(surface.control(ControlId::ProxyMode).selection, 2);
    EXPECT_EQ(surface.text(ControlId::L1Password), "a,b");
}

// A save has to be stable: its own output, loaded and saved again without changes, must give the
// same bytes. Otherwise a file would drift a little with each confirmation.
TEST_F(FormTest, SavingTwiceWritesTheSameBytesTwice) {
    write("rovex.ini", crlf({"; settings", "[SETTING]", "MsgPopUp=1", "", "[SERVICE]",
                             "PORT=8000 ; service port"}));
    write("../syscfg/cfg/l2.ini", crlf({"[Gateway]", "Socket=1"}));
    start();
    surface.type(ControlId::HkDelay, "15");
    confirm();
    const std::string first = read("rovex.ini");
    const std::string firstGateway = read("../syscfg/cfg/l2.ini");
    confirm();
    EXPECT_EQ(surface.messages, (std::vector<std::string>{kSavedMessage, kSavedMessage}));
    EXPECT_EQ(read("rovex.ini"), first);
    EXPECT_EQ(read("../syscfg/cfg/l2.ini"), firstGateway);
    // The key line is rewritten in the form's own spacing while the comment after it survives:
    // "PORT=8000 ; service port" loses the blank before the semicolon. A second save must not
    // shift it further.
    EXPECT_TRUE(contains(first, "PORT = 8000; service port\r\n"));
}

TEST_F(FormTest, UntouchedSectionsCommentsAndOtherMarketsStay) {
    // Written with the spacing a save uses, so the block can be looked for byte for byte
    // afterwards.
    const std::string market1 = crlf({"[MARKET1]", "; Shenzhen", "STARTTIME = 092000"});
    write("rovex.ini", crlf({"; transcoder settings", "[MARKET0]", "STARTTIME = 091500", ""}) +
                           market1 + crlf({"[Custom]", "Key = kept"}));
    start();
    // The selector stands on the first market, so this belongs to [MARKET0]; the 092000 of
    // [MARKET1] must not change.
    surface.type(ControlId::StartTime, "092500");
    confirm();
    const std::string saved = read("rovex.ini");
    // rfind with position 0 tries the start of the text only, so this checks what the file begins
    // with: the leading comment, then the section with its new time.
    EXPECT_EQ(saved.rfind("; transcoder settings\r\n[MARKET0]\r\nSTARTTIME = 092500\r\n", 0), 0u);
    EXPECT_TRUE(contains(saved, market1));
    EXPECT_TRUE(contains(saved, crlf({"[Custom]", "Key = kept"})));
}

// The test adds the last line end to before, while after brings its own. That line end keeps
// "ENABLE_DAY = 1" from matching a longer number.
struct StoredCase {
    std::string before; // the key line before
    std::string after;  // the key line after a save
};

TEST_F(FormTest, StoredCodesAndFlagsAfterASave) {
    // Three things can happen to a stored value. Proxy code 2 shares its entry with 3 and is
    // written as 3. Codes without an entry in the other selectors are written back unchanged.
    // Flags are reduced to 0 or 1, so 2 and -1 become 1 and "abc" becomes 0.
    const StoredCase cases[] = {
        {"[Proxy]\r\nEnable=2\r\nIP=1.1.1.1", "[Proxy]\r\nEnable = 3\r\nIP = 2.2.2.2\r\n"},
        {"[Proxy]\r\nEnable=3\r\nIP=1.1.1.1", "[Proxy]\r\nEnable = 3\r\nIP = 2.2.2.2\r\n"},
        // No entry: the typed address would not be saved, so 设定 is refused and the file stays.
        {"[Proxy]\r\nEnable=7\r\nIP=1.1.1.1", "[Proxy]\r\nEnable=7\r\nIP=1.1.1.1\r\n"},
        {"[SETTING]\r\nUSE_IPX=5", "USE_IPX = 5\r\n"},
        {"[SETTING]\r\nHKMODE=-1", "HKMODE = -1\r\n"},
        {"[SERVICE]\r\nTCPSPX=2", "TCPSPX = 2\r\n"},
        {"[MARKET0]\r\nENABLE_DAY=2", "ENABLE_DAY = 1\r\n"},
        {"[MARKET0]\r\nENABLE_DAY=-1", "ENABLE_DAY = 1\r\n"},
        {"[MARKET0]\r\nENABLE_DAY=abc", "ENABLE_DAY = 0\r\n"},
    };
    for (const StoredCase& c : cases) {
        write("rovex.ini", c.before + "\r\n");
        restart();
        // Typed in each case. Where the file has no [Proxy] section the mode reads as 0, which is
        // an entry, so the save is not refused: USE_IPX=5 comes back as "USE_IPX = 5", in the
        // spacing of a save.
        surface.type(ControlId::ProxyIp, "2.2.2.2");
        confirm();
        EXPECT_TRUE(contains(read("rovex.ini"), c.after)) << c.before << "\n" << read("rovex.ini");
    }
}

// The same stored text is used for both scan keys, so one row checks them together.
struct SeedCase {
    const char* stored; // null: key missing
    const char* saved;
};

// A seed replaces only a missing key or the value -1. An empty value or "abc" counts as the
// operator's own and stays, even though it is no number.
TEST_F(FormTest, MktdtSeedsOnlyMissingOrMinusOne) {
    const SeedCase cases[] = {
        {"200", "200"}, {"-1", "500"}, {"abc", "abc"}, {"", ""}, {nullptr, "500"},
    };
    for (const SeedCase& c : cases) {
        // EnableMKTDT=1 is needed, since no seeds are written while it is off. The section heading
        // is present in the missing-key case too, so there the keys alone are missing.
        std::string rovex = crlf({"[SETTING]", "EnableMKTDT=1", "[MKTDTCONFIG]"});
        if (c.stored)
            rovex += crlf({std::string("MKTDTScanRecord=") + c.stored,
                           std::string("MKTDTScanInterval=") + c.stored});
        write("rovex.ini", rovex);
        restart();
        confirm();
        const std::string saved = read("rovex.ini");
        EXPECT_TRUE(contains(saved, std::string("MKTDTScanRecord = ") + c.saved + "\r\n"))
            << (c.stored ? c.stored : "missing") << "\n"
            << saved;
        EXPECT_TRUE(contains(saved, std::string("MKTDTScanInterval = ") + c.saved + "\r\n"));
    }
}

TEST_F(FormTest, MktdtOffWritesNoSeeds) {
    write("rovex.ini", crlf({"[SETTING]", "EnableMKTDT=1"}));
    // The empty path would bring the warning if MKTDT were still on. The single message at the end
    // shows that the box as it stands now decides, not the value loaded from the file.
    write("netdrv.ini", crlf({"[Path]", "mktdt="}));
    start();
    surface.control(ControlId::EnableMktdt).check = 0;
    confirm();
    // Looks for the common beginning of both scan keys, so neither may be there.
    EXPECT_EQ(read("rovex.ini").find("MKTDTScan"), std::string::npos);
    EXPECT_TRUE(contains(read("rovex.ini"), "EnableMKTDT = 0\r\n"));
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
}

// Pairs the content of netdrv.ini with whether the warning must appear.
struct NetdrvCase {
    const char* netdrv; // null: no netdrv.ini
    bool warned;
};

TEST_F(FormTest, MktdtPathWarningComesBeforeRovexIniIsWritten) {
    // Without netdrv.ini there is no warning. Once the file exists, an empty path, a missing key
    // and an empty file all bring it; only a path with text keeps it away.
    const NetdrvCase cases[] = {
        {nullptr, false},
        {"[Path]\r\nmktdt=\r\n", true},
        {"[Path]\r\nother=x\r\n", true},
        {"", true},
        {"[Path]\r\nmktdt=D:\\mktdt\\mktdt00.txt\r\n", false},
    };
    for (const NetdrvCase& c : cases) {
        fs::remove(at("netdrv.ini"));
        if (c.netdrv)
            write("netdrv.ini", c.netdrv);
        write("rovex.ini", "");
        restart();
        // Set by hand because the empty rovex.ini reads the flag as 0.
        surface.control(ControlId::EnableMktdt).check = 1;
        // A text the file cannot hold at that moment. If the warning never came, it would remain
        // and the comparison with "" below would fail.
        std::string rovexAtWarning = "(no warning)";
        // Reads the file from inside the message call, while the save is still waiting, so it sees
        // what was on disk when the operator was warned.
        surface.onMessage = [&](const std::string& text) {
            if (text == kMktdtWarning)
                rovexAtWarning = read("rovex.ini");
        };
        confirm();
        const char* netdrvName = c.netdrv ? c.netdrv : "absent";
        if (c.warned) {
            EXPECT_EQ(surface.messages, (std::vector<std::string>{kMktdtWarning, kSavedMessage}))
                << netdrvName;
            // Empty as the test wrote it, so the warning came before the write.
            EXPECT_EQ(rovexAtWarning, "");
        } else {
            EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage}) << netdrvName;
        }
        // The warning does not stop the save: the flag is stored with or without it.
        EXPECT_TRUE(contains(read("rovex.ini"), "EnableMKTDT = 1\r\n"));
        if (c.netdrv) {
            // The save only reads netdrv.ini and must leave its bytes alone.
            EXPECT_EQ(read("netdrv.ini"), c.netdrv);
        }
    }
}

// Unlike rovex.ini, which is edited in place, this file is replaced by its three keys. The
// comment, Extra and the [Other] section are gone afterwards, so nothing else may be kept in it.
TEST_F(FormTest, GatewayFileIsWrittenAnew) {
    write(kGatewayFile, crlf({"; gateway", "[Gateway]", "Socket=1", "Extra=x", "[Other]", "A=1"}));
    start();
    EXPECT_EQ(surface.text(ControlId::GatewaySocket), "1");
    surface.type(ControlId::GatewaySocket, "8888");
    confirm();
    EXPECT_EQ(read(kGatewayFile),
              crlf({"[Gateway]", "NetworkNumber = ", "NodeAddress = ", "Socket = 8888"}));
}

// A refusal ends the confirmation: nothing is written, what was typed stays on screen, and the
// next confirmation saves once the box holds a number.
TEST_F(FormTest, RefusedIntegerStopsTheSave) {
    write("rovex.ini", crlf({"[SETTING]", "MsgPopUp=1", "MsgLimit=900", "KeepInfoDays=7"}));
    start();
    const std::string before = read("rovex.ini");
    // Remembered, not assumed, so the later check says only that the refusal did not change
    // whether the file exists.
    const bool gatewayBefore = fs::exists(at(kGatewayFile));
    surface.type(ControlId::GatewaySocket, "9999"); // exchanged before the number boxes
    // A number box must hold a whole number. Loading is more lenient: a stored flag of "12x" is
    // read as 12.
    surface.type(ControlId::MsgLimit, "12a");
    surface.type(ControlId::KeepInfoDays, "30");
    confirm();
    EXPECT_EQ(surface.messages, (std::vector<std::string>{"请键入一个整数。"}));
    EXPECT_EQ(surface.focused, ControlId::MsgLimit);
    EXPECT_EQ(read("rovex.ini"), before);
    EXPECT_EQ(fs::exists(at(kGatewayFile)), gatewayBefore);
    EXPECT_EQ(surface.text(ControlId::MsgLimit), "12a");
    // Typed in a box other than the refused one. It must not fall back to the loaded 7 when the
    // save is given up.
    EXPECT_EQ(surface.text(ControlId::KeepInfoDays), "30");

    surface.messages.clear();
    surface.type(ControlId::MsgLimit, "12");
    // Only MsgLimit was corrected. The other two values come from the first round of typing, which
    // shows that the refusal discarded nothing.
    confirm();
    EXPECT_EQ(surface.messages, (std::vector<std::string>{kSavedMessage}));
    const std::string saved = read("rovex.ini");
    EXPECT_TRUE(contains(saved, "MsgLimit = 12\r\n"));
    EXPECT_TRUE(contains(saved, "KeepInfoDays = 30\r\n"));
    EXPECT_TRUE(contains(read(kGatewayFile), "Socket = 9999\r\n"));
}

TEST_F(FormTest, TextGbkCannotHoldIsNeverSaved) {
    // Proxy mode 1 is stored so that the proxy address is one a save would write; without a mode,
    // the save would be refused for another reason.
    write("rovex.ini", crlf({"[Proxy]", "Enable=1", "IP=1.1.1.1"}));
    start();
    const std::string before = read("rovex.ini");
    surface.type(ControlId::ProxyIp, "2.2.2.2");
    // The typed text is plain ASCII. The flag on the test surface is what makes the box count as
    // holding characters that GBK lacks.
    surface.control(ControlId::ProxyIp).unencodable = true;
    confirm();
    EXPECT_EQ(surface.messages,
              (std::vector<std::string>{"输入的文字含有无法保存的字符，请修改。"}));
    EXPECT_EQ(surface.focused, ControlId::ProxyIp);
    EXPECT_EQ(read("rovex.ini"), before);
    EXPECT_EQ(surface.text(ControlId::ProxyIp), "2.2.2.2");
}

// What a save of some files and not others shows below "保存设定失败!": the files written and
// those not, each with its reason in the operator's words. Whatever fails, the other files are
// still written, as far as the save gets.
struct FaultState {
    // Remembered between calls of the hook: true from the creation of the gateway file until
    // another file is created.
    bool creatingGateway = false;
    int createError = 0; // for the gateway file's creation
    int writeError = 0;  // for writes into it
};
// Global because the hook is a plain function and can carry no state of its own.
FaultState g_fault;

// Returns the error the operation should fail with, or 0 to let it go on. A write is assigned to
// the file created last, not recognised by its path, so this relies on files being written one
// after the other.
int gatewayFault(MFileOp op, const char* path) {
    if (op == MFileOp::Create && path && std::string(path).find("l2.ini") != std::string::npos) {
        g_fault.creatingGateway = true;
        return g_fault.createError;
    }
    // Another file is being created, so writes from here on, such as those into rovex.ini, must
    // succeed again.
    if (op == MFileOp::Create)
        g_fault.creatingGateway = false;
    // The && binds before the ?:, so writeError is returned only for a write into the gateway
    // file; anything else gives 0.
    return op == MFileOp::Write && g_fault.creatingGateway ? g_fault.writeError : 0;
}

struct PartialCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table may capture nothing and get the
    // program directory as an argument.
    void (*arrange)(const fs::path& prog); // the program directory
    FaultState fault;
    std::string report; // below kNotSavedMessage
};

// Stands in for the fixture's write(), which the lambdas in the table cannot reach.
void put(const fs::path& prog, const std::string& name, const std::string& bytes) {
    testfiles::WriteBytesMakingDirs(prog / name, bytes);
}

// The first three cases arrange a real obstacle on disk and inject no fault. The last two have an
// ordinary folder and let the hook fail the creation or the writes. The report is compared in
// full, so the order of the files and the line breaks count.
const PartialCase kPartialCases[] = {
    {"rovex.ini is a folder",
     [](const fs::path& prog) {
         // With rovex.ini unreadable EnableMktdt stays set, and the netdrv.ini below has an empty
         // path, yet the test expects the save report alone. The MKTDT warning must therefore stay
         // away when rovex.ini cannot be written.
         fs::create_directories(prog / "rovex.ini");
         put(prog, "netdrv.ini", crlf({"[Path]", "mktdt="}));
     },
     {},
     "\n\n已保存：\n  ..\\syscfg\\cfg\\l2.ini\n未保存：\n  rovex.ini：该位置是文件夹或特殊文件"},
    {"the gateway file's folder cannot be made",
     [](const fs::path& prog) {
         // A file takes the name of the folder, so neither syscfg nor cfg inside it can be
         // created.
         put(prog, "../syscfg", "a file where the folder should be");
         put(prog, "rovex.ini", "");
     },
     {},
     "\n\n已保存：\n  rovex.ini\n未保存：\n  "
     "..\\syscfg\\cfg\\l2.ini：所在文件夹不存在，且无法创建"},
    {"the gateway file is a folder",
     [](const fs::path& prog) {
         // Here the save stops before rovex.ini, so neither file is written. The other gateway
         // failures still leave rovex.ini saved.
         fs::create_directories(prog / kGatewayFile / "sub");
         put(prog, "rovex.ini", "");
     },
     {},
     "\n\n未保存任何文件：\n  rovex.ini：保存在此之前已停止，未保存\n"
     "  ..\\syscfg\\cfg\\l2.ini：该位置是文件夹或特殊文件"},
    {"no permission for the gateway file",
     [](const fs::path& prog) { put(prog, "rovex.ini", ""); },
     {false, kNoPermission, 0},
     "\n\n已保存：\n  rovex.ini\n未保存：\n  ..\\syscfg\\cfg\\l2.ini：没有写入权限"},
    {"the disk fills while the gateway file is written",
     [](const fs::path& prog) { put(prog, "rovex.ini", ""); },
     {false, 0, kDiskFull},
     "\n\n已保存：\n  rovex.ini\n未保存：\n  ..\\syscfg\\cfg\\l2.ini：磁盘空间已满"},
};

TEST_F(FormTest, PartialSaveNamesWhatWasWrittenAndWhy) {
    for (const PartialCase& c : kPartialCases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave folders where files belong and a file where a folder belongs, so
        // each path is cleared whatever it is.
        fs::remove_all(at("rovex.ini"));
        fs::remove_all(at("../syscfg"));
        fs::remove_all(at("netdrv.ini"));
        c.arrange(prog);
        // Comes after arrange, so the form loads the files of this case.
        restart();
        surface.type(ControlId::NodeAddress, "7");
        // Copying the whole state also sets creatingGateway back to false, so nothing is carried
        // over from the previous case.
        g_fault = c.fault;
        // The hook is in place for the confirmation only. If it stayed, the file operations of the
        // next case could fail as well.
        MFileSetFaultHook(gatewayFault);
        confirm();
        MFileSetFaultHook(nullptr);
        EXPECT_EQ(surface.messages, std::vector<std::string>{kNotSavedMessage + c.report});
        // The expectation is taken from the report itself, so what the operator is told and what
        // is on disk cannot disagree. The heading for unsaved files begins with another character
        // and does not match.
        const bool rovexWritten = c.report.find("已保存：\n  rovex.ini") != std::string::npos;
        // In some cases a folder stands here, which cannot be read as a file; it counts as empty.
        const std::string rovex = fs::is_regular_file(at("rovex.ini")) ? read("rovex.ini") : "";
        // The arranged rovex.ini is empty, so a [SETTING] section can only come from this save.
        EXPECT_EQ(contains(rovex, "[SETTING]"), rovexWritten);
        // Matches when the gateway file is the first name under the saved heading, as in the first
        // case.
        const bool gatewayWritten = c.report.find("已保存：\n  ..") != std::string::npos;
        const std::string gateway = fs::is_regular_file(at(kGatewayFile)) ? read(kGatewayFile) : "";
        // 7 was typed in this pass, so finding it proves a new write. When the disk fills, the
        // value must not turn up in the file either.
        EXPECT_EQ(contains(gateway, "NodeAddress = 7\r\n"), gatewayWritten);
    }
}

} // namespace

namespace {

TEST_F(FormTest, WrongValuesAreListedInOneQuestionBeforeAnythingIsWritten) {
    // STARTTIME has five digits, without a leading zero. That counts as a right time, as the last
    // part of the test shows.
    const std::string before = crlf({"[SERVICE]", "PORT=7709", "[MARKET0]", "STARTTIME=91500"});
    write("rovex.ini", before);
    start();
    surface.type(ControlId::ServicePort, "ab12");
    surface.type(ControlId::StartTime, "9点15");
    surface.type(ControlId::HkDelay, "15");
    // No: nothing is written, the first wrong value has the focus, the typing stays.
    confirm();
    // Has to stop the test on failure, because the next line takes the first element.
    ASSERT_EQ(surface.questions.size(), 1u);
    // Refers into the list, and another question may move its elements, so it is used only before
    // the next confirm().
    const std::string& question = surface.questions[0];
    EXPECT_NE(question.find("开盘时间“9点15”"), std::string::npos) << question;
    EXPECT_NE(question.find("服务端口“ab12”"), std::string::npos) << question;
    // 15 is a right value, so the question must not name its box.
    EXPECT_EQ(question.find("港股延时分钟数"), std::string::npos) << question;
    EXPECT_TRUE(surface.messages.empty());
    // The port was typed first, yet the focus goes to the start time: the order of the form's
    // checks counts, not the order of typing.
    EXPECT_EQ(surface.focused, ControlId::StartTime);
    EXPECT_EQ(read("rovex.ini"), before);
    // The question comes before the gateway file as well, not just before rovex.ini.
    EXPECT_FALSE(exists("../syscfg/cfg/l2.ini"));
    EXPECT_EQ(surface.text(ControlId::ServicePort), "ab12");

    // Yes: stored as typed.
    surface.yesNoAnswers = {true};
    confirm();
    // The list keeps growing: one question from the first confirmation and one from this.
    EXPECT_EQ(surface.questions.size(), 2u);
    EXPECT_EQ(surface.messages, std::vector<std::string>{kSavedMessage});
    EXPECT_TRUE(contains(read("rovex.ini"), "PORT = ab12\r\n"));

    // Right values: no question.
    surface.type(ControlId::ServicePort, "7710");
    // Typed without a leading zero and accepted, where "9点15" was questioned.
    surface.type(ControlId::StartTime, "91500");
    confirm();
    // Still two, so the last confirmation asked nothing.
    EXPECT_EQ(surface.questions.size(), 2u);
    EXPECT_EQ(surface.messages, (std::vector<std::string>{kSavedMessage, kSavedMessage}));
}

} // namespace
