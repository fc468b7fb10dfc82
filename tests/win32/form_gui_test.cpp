// Drives the real ROVEXSet.exe in a sample transcoder directory with window messages, as an
// operator would, and checks what its controls show and the bytes of the files it writes.
#include "controltable.h"
#include "formscenarios.h"
#include "settingsform.h"
#include "testfiles.h"
#include "testprint.h"

#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrow literals below are GBK bytes (the tests are compiled with the GBK execution charset),
// exactly as the transcoder's files hold them.
const char* const kRovexIni = "; 转码机设定\r\n"
                              "[PATH]\r\n"
                              "DATA = D:\\ROVEX\\DATA\r\n"
                              "\r\n"
                              "[SETTING]\r\n"
                              "EnableWriteHisWave = 1\r\n"
                              "ENABLE_TBZR = 0\r\n"
                              "ENABLEHK = 1\r\n"
                              "EnableShort = 0\r\n"
                              "USE_IPX = 0\r\n"
                              "HKMODE = 1\r\n"
                              "hkdelay = 15\r\n"
                              "RecordsOnce = 2000\r\n"
                              "BACKUPDAYS = 30\r\n"
                              "Keep1MinDays = 10\r\n"
                              "5MinData = 60\r\n"
                              "MsgPopUp = 1\r\n"
                              "MsgLimit = 1500\r\n"
                              "KeepInfoDays = 7\r\n"
                              "EnableMKTDT = 1\r\n"
                              "\r\n"
                              "[MARKET0]\r\n"
                              "STARTTIME = 91500\r\n"
                              "ENDTIME = 150000\r\n"
                              "ENABLE_DAY = 1\r\n"
                              "ENABLE_MIN = 1\r\n"
                              "\r\n"
                              "[MARKET1]\r\n"
                              "STARTTIME = 91501\r\n"
                              "ENDTIME = 150301\r\n"
                              "ENABLE_DAY = 0\r\n"
                              "ENABLE_MIN = 1\r\n"
                              "\r\n"
                              "[SHDRV]\r\n"
                              "Enable = 1\r\n"
                              "SERVERIP = 10.15.108.20\r\n"
                              "SERVERPORT = 7711\r\n"
                              "PUSHPORT = 7712\r\n"
                              "USER = 上海行情\r\n"
                              "PSW = sh1pass\r\n"
                              "\r\n"
                              "[SZDRV]\r\n"
                              "Enable = 0\r\n"
                              "SERVERIP = 10.15.109.20\r\n"
                              "SERVERPORT = 7721\r\n"
                              "PUSHPORT = 7722\r\n"
                              "USER = 深圳行情\r\n"
                              "PSW = sz1pass\r\n"
                              "\r\n"
                              "[Proxy]\r\n"
                              "Enable = 3\r\n"
                              "IP = 192.168.1.10\r\n"
                              "Port = 1080\r\n"
                              "User = proxyuser\r\n"
                              "Psw = proxypass\r\n"
                              "\r\n"
                              "[SHL2]\r\n"
                              "Enable = 1\r\n"
                              "SERVERIP = 10.15.108.30\r\n"
                              "SERVERPORT = 8801\r\n"
                              "PUSHPORT = 8802\r\n"
                              "USER = l2user\r\n"
                              "PSW = l2pass\r\n"
                              "\r\n"
                              "[SZL2]\r\n"
                              "Enable = 0\r\n"
                              "Dll = ./drv/l2drv.dll\r\n"
                              "\r\n"
                              "[SERVICE]\r\n"
                              "TCPSPX = 1\r\n"
                              "PORT = 7709\r\n"
                              "DataUnitCount = 8\r\n"
                              "ComUnitCount = 16\r\n"
                              "MaxConnect = 500\r\n"
                              "\r\n"
                              "[MKTDTCONFIG]\r\n"
                              "MKTDTScanRecord = 500\r\n"
                              "MKTDTScanInterval = 500\r\n";

const char* const kNetdrvIni = "[Path]\r\nmktdt = D:\\MKTDT\\mktdt00.txt\r\n";
// NodeAddress stands in this file and not in rovex.ini, so a test that types a new address has to
// look for it here, under syscfg/cfg.
const char* const kGatewayIni = "[Gateway]\r\nNodeAddress = 000000000001\r\n"
                                "NetworkNumber = 00000001\r\nSocket = 6001\r\n";
// With the second level 2 market chosen, the form takes its upstream values from this file:
// ServerIP_0 shows in L2ServerPort, ServerPort_0 in L2PushPort and LoginName_0 in L2User, while
// rovex.ini holds just the Dll path.
const char* const kDriverIni = "[Communication]\r\nServerIP_0 = 10.15.110.5\r\n"
                               "ServerPort_0 = 9129\r\nLoginName_0 = 深圳二级\r\n"
                               "LoginPWD_0 = szl2pass\r\n";

// Its values all differ from those in kDriverIni, so the picker test can tell from the fields
// which driver's file was read.
const char* const kOtherDriverIni = "[Communication]\r\nServerIP_0 = 10.0.0.9\r\n"
                                    "ServerPort_0 = 9200\r\nLoginName_0 = other\r\n"
                                    "LoginPWD_0 = otherpass\r\n";

// The form and the messages shown before it share one window class, so RunningForm tells them
// apart by this caption. A changed title in the program would make the form be taken for a start
// message and be answered OK.
const wchar_t* const kFormCaption = L"TolvarL2\u6570\u636e\u8f6c\u7801\u673a\u8bbe\u5b9a\u7a0b"
                                    L"\u5e8f(B016)";
// GBK bytes of the core as the program shows them, and back.
std::wstring wide(const std::string& gbk) {
    // A GBK character takes one or two bytes and becomes one UTF-16 unit, so the byte count is
    // room enough: the 8 bytes of 上海行情 end up as 4 units.
    std::wstring text(gbk.size(), L'\0');
    const int length = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()),
                                           &text[0], static_cast<int>(text.size()));
    // Cuts the text to what was converted. Empty input and a failed conversion both return 0 and
    // give an empty string.
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}
std::string gbk(const std::wstring& text) {
    // In GBK a UTF-16 unit needs at most two bytes, so twice the length holds the result.
    std::string bytes(text.size() * 2, '\0');
    const int length =
        WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), &bytes[0],
                            static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return bytes;
}

// Converted once from the core's GBK message, so that tests can compare it directly with window
// texts.
const std::wstring kSaved = wide(kSavedMessage);
// The refusal the tests expect for "12a" in the notice limit and for "1 2" in the days to keep.
const wchar_t* const kNotAnInteger =
    L"\u8bf7\u952e\u5165\u4e00\u4e2a\u6574\u6570\u3002"; // 请键入一个整数。

// An upper limit and not a delay: waits end as soon as their condition holds, so a passing run
// does not spend it. A window that fails to appear costs the full 30 seconds.
constexpr auto kPatience = std::chrono::seconds(30);

fs::path programPath() {
    std::string path = ROVEX_PROGRAM_PATH;
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path; // the build tree seen from wine
    // A Unix build path such as /build/ROVEXSet.exe has become Z:/build/ROVEXSet.exe by now and
    // leaves here as Z:\build\ROVEXSet.exe.
    return fs::path(path).make_preferred();
}

// Changes the first occurrence and returns the text as it was when from is absent. An expectation
// built with a misspelt from therefore equals the old bytes, and shows up when it is compared with
// the changed file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        // The clock is read after the condition has failed, so a condition that already holds
        // returns true without sleeping. A condition that itself blocks can stretch the wait
        // beyond the limit.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::wstring windowText(HWND window) {
    // WM_GETTEXT itself: GetWindowText does not ask a control of another process.
    wchar_t buffer[1024] = {};
    // The count includes the terminator, so at most 1023 characters come back and a longer text is
    // cut. The zeroed buffer makes a window that has gone read as an empty text.
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::wstring className(HWND window) {
    // Zeroed so that a window that vanished meanwhile gives an empty name, which matches no class
    // looked for.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// A transcoder directory: bin/ holds the program and its files, syscfg/cfg/ the gateway file.
class SampleDirectory {
  public:
    // Builds a complete directory for one program run. A caller may replace the content of
    // rovex.ini, for instance to plant bytes that are no character; the other files are the same
    // for every test.
    explicit SampleDirectory(const std::string& rovexIni = kRovexIni) {
        fs::create_directories(bin() / "drv");
        fs::create_directories(root / "syscfg" / "cfg");
        testfiles::WriteBytes(bin() / "rovex.ini", rovexIni);
        testfiles::WriteBytes(bin() / "netdrv.ini", kNetdrvIni);
        testfiles::WriteBytes(bin() / "drv" / "l2drv.ini", kDriverIni);
        fs::create_directories(bin() / "drv2");
        // The driver is an empty file: the values the form shows after picking it come from
        // other.ini beside it.
        testfiles::WriteBytes(bin() / "drv2" / "other.dll", "");
        testfiles::WriteBytes(bin() / "drv2" / "other.ini", kOtherDriverIni);
        testfiles::WriteBytes(root / "syscfg" / "cfg" / "l2.ini", kGatewayIni);
        // The program is copied next to its settings, since the tests expect it to find them from
        // its own location and not from the current directory.
        fs::copy_file(programPath(), bin() / "ROVEXSet.exe");
    }
    fs::path bin() const { return root / "bin"; }

    // Must stay declared before root, which is initialised from its path. The constructor body can
    // then rely on bin(), and the directory lives as long as this object.
    const testfiles::ScratchDir scratch{"rovexset-gui"};
    fs::path root = scratch.Path();
};

// A message box or dialog the form opened: caption and the texts of its labels.
struct Popup {
    std::wstring caption;
    // The label texts are joined in window order with nothing between them. Tests compare the
    // whole for a message box, and search for a part where several labels may contribute.
    std::wstring text;
};

// How a test answers a message box or dialog: OK unless it says otherwise.
using Answer = std::function<void(HWND)>;
// Posted, so the answer returns at once and the box closes in its own loop. The caller then waits
// for the window to disappear before it looks for the next one.
void answerOk(HWND popup) {
    PostMessageW(popup, WM_COMMAND, IDOK, 0);
}
void answerYes(HWND popup) {
    PostMessageW(popup, WM_COMMAND, IDYES, 0);
}
void answerNo(HWND popup) {
    PostMessageW(popup, WM_COMMAND, IDNO, 0);
}
void answerCancel(HWND popup) {
    PostMessageW(popup, WM_COMMAND, IDCANCEL, 0);
}

// Picks file in a file-open dialog by typing its path into the file name box.
Answer chooseFile(const fs::path& file) {
    // The path is captured by value, so the returned answer owns it and can run after the argument
    // is gone.
    return [file](HWND dialog) {
        HWND name = GetDlgItem(dialog, cmb13); // the explorer-style dialog's file name box
        if (!name)
            name = GetDlgItem(dialog, edt1);
        const std::wstring path = file.wstring();
        // Sent and not posted, so the path stands in the box before the posted OK is handled; the
        // other way round the dialog could confirm an empty name.
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
}

// ROVEXSet.exe started from another directory than its own, and its settings form.
class RunningForm {
  public:
    explicit RunningForm(const SampleDirectory& sample) {
        const std::wstring program = (sample.bin() / "ROVEXSet.exe").wstring();
        // Quoted because the path may contain spaces, and kept in a writable string because
        // CreateProcessW may change the buffer it is given.
        std::wstring commandLine = L"\"" + program + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // The parent of bin becomes the current directory. A program that looked for rovex.ini
        // there would not find it, which is what the first form test relies on.
        const std::wstring elsewhere = sample.root.wstring();
        // When the process cannot start, m_process stays zeroed and m_form null: the destructor
        // then has nothing to close, and the tests stop at their check of form().
        if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                            elsewhere.c_str(), &startup, &m_process))
            return;
        // A message at start (rovex.ini missing, say) comes before the form shows: kept, and
        // answered OK.
        for (int shown = 0; shown < 3; ++shown) {
            // Three rounds leave room for two messages followed by the form. If a third message
            // comes instead, m_form ends as null and the test fails at its check of form().
            m_form = nullptr;
            waitUntil([&] { return (m_form = findForm()) != nullptr; });
            if (!m_form || windowText(m_form) == kFormCaption)
                break;
            const HWND message = m_form;
            // The texts are read before the answer, since nothing can be asked of the box once it
            // has closed.
            m_startup.push_back(popupOf(message));
            PostMessageW(message, WM_COMMAND, IDOK, 0);
            // Without this wait the next round could find the same box again and record it twice.
            waitUntil([&] { return !IsWindow(message); });
            m_form = nullptr;
        }
        if (m_form)
            m_thread = GetWindowThreadProcessId(m_form, nullptr);
    }
    ~RunningForm() {
        if (!m_process.hProcess)
            return;
        // Asks the form to close the way its Cancel button does, so that the program ends by
        // itself where it can. A test that already closed the form skips this.
        if (m_form && IsWindow(m_form))
            PostMessageW(m_form, WM_COMMAND, IDCANCEL, 0);
        // A form with unsaved typing asks before it closes: Yes.
        for (int wait = 0; wait < 100; ++wait) {
            // A hundred waits of 100 ms give the program about ten seconds to end, with a look for
            // a question between them.
            if (WaitForSingleObject(m_process.hProcess, 100) == WAIT_OBJECT_0)
                break;
            // The form is checked first because findPopup leaves out m_form: with a null handle it
            // would accept any visible dialog of the program.
            if (HWND question = m_form && IsWindow(m_form) ? findPopup() : nullptr)
                PostMessageW(question, WM_COMMAND, IDYES, 0);
        }
        // Reached with a live process when the rounds above were not enough; ending it by force
        // keeps a hung program from outliving its test.
        if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }

    HWND form() const { return m_form; }
    // The messages shown before the form, in order.
    const std::vector<Popup>& startup() const { return m_startup; }
    // Gives null for an id the form lacks, and messages sent to null do nothing. The state helpers
    // below would then report empty, unchecked or 0 and not fail by themselves.
    HWND item(ControlId id) const { return GetDlgItem(m_form, idNumber(id)); }
    std::wstring text(ControlId id) const { return windowText(item(id)); }
    bool checked(ControlId id) const {
        return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    int selection(ControlId id) const {
        return static_cast<int>(SendMessageW(item(id), CB_GETCURSEL, 0, 0));
    }
    LONG style(ControlId id) const { return GetWindowLongW(item(id), GWL_STYLE); }

    // As the keyboard types: the whole text selected, then one character message per
    // character (Backspace for an empty text), so the edit marks itself modified.
    void type(ControlId id, const std::wstring& text) {
        // Selects everything, so that the first character sent replaces the old text. The
        // characters go straight to the control, past the form's keyboard handling, which pressKey
        // uses instead.
        SendMessageW(item(id), EM_SETSEL, 0, -1);
        if (text.empty())
            SendMessageW(item(id), WM_CHAR, VK_BACK, 1);
        for (wchar_t c : text)
            SendMessageW(item(id), WM_CHAR, c, 1);
    }

    // The operator picks entry index of a drop-down list: the list changes, then notifies.
    std::vector<Popup> select(ControlId id, int index, const Answer& answer = answerOk) {
        // CB_SETCURSEL changes the list without telling the parent, so the notification a real
        // choice would cause has to be sent separately.
        SendMessageW(item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // SendNotifyMessageW does not wait for a window of another process. A plain SendMessageW
        // would block here while the form sits in a question box, and the code that answers the
        // box would never be reached.
        SendNotifyMessageW(m_form, WM_COMMAND, MAKEWPARAM(idNumber(id), CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(item(id)));
        return answerPopups(false, answer);
    }
    // A click on a button or check box.
    std::vector<Popup> click(ControlId id, const Answer& answer = answerOk) {
        // Sent without waiting for the same reason as in select: the click may open a modal box,
        // which answerPopups has to answer before the click is over.
        SendNotifyMessageW(item(id), BM_CLICK, 0, 0);
        return answerPopups(false, answer);
    }
    std::vector<Popup> sysCommand(WPARAM command) {
        SendNotifyMessageW(m_form, WM_SYSCOMMAND, command, 0);
        return answerPopups(false);
    }
    // A key pressed in control id, through the form's message loop (Enter, Escape).
    std::vector<Popup> pressKey(ControlId id, WPARAM key, bool expectPopup) {
        // Posted, because a dialog turns Enter, Escape and Tab into actions in its message loop,
        // and a sent message goes to the window procedure without passing through that loop.
        PostMessageW(item(id), WM_KEYDOWN, key, 1);
        // The last argument is what a real key release carries: a repeat count of 1 and the two
        // top bits, for a key that was down and is going up.
        PostMessageW(item(id), WM_KEYUP, key, 0xC0000001);
        return answerPopups(expectPopup);
    }

    // Answers with OK every message box or dialog the form opens until it is idle again.
    std::vector<Popup> answerPopups(bool expectOne, const Answer& answer = answerOk) {
        std::vector<Popup> popups;
        // The WM_NULL below keeps its place behind sent messages but not behind posted ones, so
        // after a posted key it could return before the key has acted. Callers that posted a key
        // therefore wait for the popup first.
        if (expectOne)
            waitUntil([&] { return findPopup() != nullptr; });
        // Eight rounds bound the loop should the form keep opening boxes. The result lists the
        // boxes in the order they appeared, and an empty list means that the action asked nothing.
        for (int guard = 0; guard < 8; ++guard) {
            // Sent messages are handled in order, also inside a message box's own loop: when
            // this returns, the action is over or waiting in a popup.
            DWORD_PTR ignored = 0;
            // The timeout keeps a hung form from blocking the test for good.
            SendMessageTimeoutW(m_form, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
            HWND popup = findPopup();
            if (!popup)
                break;
            // A dialog box shows itself once its own loop is idle.
            EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(popup) != FALSE; }));
            // Recorded before the answer closes the window. Tests check the size of the list, so a
            // box too many fails as well as a missing one.
            popups.push_back(popupOf(popup));
            answer(popup);
            // The window must be gone before the next round, or one box would be counted and
            // answered again.
            waitUntil([&] { return !IsWindow(popup); });
        }
        return popups;
    }

    bool waitForExit(DWORD& exitCode) {
        // On a timeout exitCode is left untouched; callers start it at 1, so that it cannot pass
        // for a clean end.
        if (WaitForSingleObject(m_process.hProcess, 30000) != WAIT_OBJECT_0)
            return false;
        GetExitCodeProcess(m_process.hProcess, &exitCode);
        return true;
    }

    // The visible dialog or message box of the program other than the form and except: the
    // topmost one.
    HWND popupBesides(HWND except) const {
        // With except null this leaves out the form alone. Passing an open window such as the
        // history window finds the box opened on top of it.
        Search search{m_process.dwProcessId, m_form, nullptr, except};
        // EnumWindows goes from the top of the window order downwards and stops at the first
        // match, which is why the topmost window is the one returned.
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    HWND focus() const {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        // GetFocus would report on the calling thread, so the focus of the form's own thread is
        // queried. If the query fails, the zeroed structure gives null.
        GetGUIThreadInfo(m_thread, &info);
        return info.hwndFocus;
    }

  private:
    static Popup popupOf(HWND popup) {
        Popup seen{windowText(popup), {}};
        // Walks the direct children. Message boxes, the About form and the form's other dialogs
        // are all read this way.
        for (HWND child = GetWindow(popup, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (className(child) == L"Static")
                seen.text += windowText(child);
        }
        return seen;
    }

    // Carries the filter into the static callback and the result back out, through the LPARAM of
    // EnumWindows.
    struct Search {
        DWORD process;
        HWND exclude;
        HWND found;
        HWND alsoExclude = nullptr;
    };

    static BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
        auto* search = reinterpret_cast<Search*>(param);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // #32770 is the system's class for dialogs, which message boxes share. Hidden windows are
        // passed over just while no form is known; a popup counts before it shows, since otherwise
        // the form would look idle while a dialog is still being set up. answerPopups then waits
        // until it is visible.
        if (process != search->process || window == search->exclude ||
            (search->alsoExclude && window == search->alsoExclude) ||
            className(window) != L"#32770" || (!search->exclude && !IsWindowVisible(window)))
            return TRUE;
        search->found = window;
        // FALSE ends the enumeration, so later windows cannot replace the one found.
        return FALSE;
    }
    HWND find(HWND exclude) const {
        Search search{m_process.dwProcessId, exclude, nullptr};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // Excluding nothing also turns on the visibility test in matchWindow, so during the start just
    // windows already on screen are considered.
    HWND findForm() const { return find(nullptr); }
    HWND findPopup() const { return find(m_form); }

    // Zeroed, so a null hProcess marks a program that was not started.
    PROCESS_INFORMATION m_process = {};
    HWND m_form = nullptr;
    DWORD m_thread = 0;
    std::vector<Popup> m_startup;
};

class FormGui : public ::testing::Test {
  protected:
    // A fatal failure here makes the framework skip the test body, so the tests can use the form's
    // handle without checking it.
    void SetUp() override { ASSERT_NE(form.form(), nullptr) << "the settings form did not open"; }

    std::string rovexIni() const { return testfiles::ReadBytes(sample.bin() / "rovex.ini"); }

    // Declared before form on purpose: the directory exists before the program starts in it, and
    // is removed after the form's destructor has ended the program.
    SampleDirectory sample;
    RunningForm form{sample};
};

TEST_F(FormGui, OpensWithTheSampleLoadedFromItsOwnDirectory) {
    // The sample has sections for MARKET0 and MARKET1, yet the market count is expected to be 3;
    // the third market is the one without stored values.
    EXPECT_EQ(windowText(form.form()), kFormCaption);
    // Loaded although started from another directory.
    const std::pair<ControlId, const wchar_t*> shown[] = {
        {ControlId::DataPath, L"D:\\ROVEX\\DATA"},
        {ControlId::MarketCount, L"3"},
        {ControlId::StartTime, L"91500"},
        {ControlId::L1User, L"\u4e0a\u6d77\u884c\u60c5"}, // 上海行情
        {ControlId::L2ServerIp, L"10.15.108.30"},
        {ControlId::L2ServerIpLabel, L"\u6570\u636e\u6e90\u5730\u5740"}, // 数据源地址
        {ControlId::MsgLimit, L"1500"},
        {ControlId::KeepInfoDays, L"7"},
        {ControlId::NodeAddress, L"000000000001"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(form.text(id), text) << id;
    // An entry number need not equal the stored number: with Enable = 3 under [Proxy] the proxy
    // list stands at entry 2, while HKMODE = 1 goes with entry 1.
    const std::pair<ControlId, int> selections[] = {
        {ControlId::Market, 0},   {ControlId::L1Market, 0}, {ControlId::L2Market, 0},
        {ControlId::SendMode, 0}, {ControlId::HkMode, 1},   {ControlId::ProxyMode, 2},
        {ControlId::Protocol, 1}};
    for (const auto& [id, index] : selections) {
        EXPECT_EQ(form.selection(id), index) << id;
        // The list must really hold the selected entry, so a selection without entries behind it
        // fails.
        EXPECT_GT(SendMessageW(form.item(id), CB_GETCOUNT, 0, 0), index) << id;
    }
    wchar_t entry[64] = {};
    SendMessageW(form.item(ControlId::ProxyMode), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, L"USB\u4ee3\u7406"); // USB代理
    EXPECT_TRUE(form.checked(ControlId::EnableDay));
    EXPECT_FALSE(form.checked(ControlId::EnableShort));
    EXPECT_TRUE(form.style(ControlId::DataPath) & ES_READONLY);
    EXPECT_TRUE(form.style(ControlId::MarketCount) & ES_READONLY);
    EXPECT_FALSE(form.style(ControlId::StartTime) & ES_READONLY);
    // The driver button goes with the second level 2 market, and the form opens on the first.
    EXPECT_FALSE(IsWindowVisible(form.item(ControlId::SelectDriver)));
    EXPECT_TRUE(IsWindowEnabled(form.item(ControlId::MsgLimit)));
    // Focus on the first control in tab order, button 1.
    EXPECT_EQ(form.focus(), form.item(ControlId::Ok));
}

struct MarketCase {
    ControlId selector;
    int index;
    // Texts expected right after the switch. For the level 2 selector they include labels, because
    // the same fields take on another meaning there.
    std::vector<std::pair<ControlId, std::wstring>> shown;
    // Whether the driver button shows after the switch.
    bool driverButton;
};

TEST_F(FormGui, MarketSelectorsShowEachMarketsStoredValues) {
    // The cases run in this order on one form, and each starts from where the last one left the
    // selectors. The returns to entry 0 come after another entry was shown, so they prove that the
    // values are loaded again.
    const MarketCase cases[] = {
        {ControlId::Market,
         1,
         {{ControlId::StartTime, L"91501"}, {ControlId::EndTime, L"150301"}},
         false},
        {ControlId::Market,
         2,
         {{ControlId::StartTime, L""}, {ControlId::EndTime, L""}},
         false}, // MARKET2 is not in the file
        {ControlId::Market,
         0,
         {{ControlId::StartTime, L"91500"}, {ControlId::EndTime, L"150000"}},
         false},
        {ControlId::L1Market,
         1,
         {{ControlId::L1ServerIp, L"10.15.109.20"},
          {ControlId::L1User, L"\u6df1\u5733\u884c\u60c5"}},
         false},
        {ControlId::L2Market,
         1,
         {{ControlId::L2ServerIp, L"./drv/l2drv.dll"},
          {ControlId::L2ServerPort, L"10.15.110.5"},
          {ControlId::L2PushPort, L"9129"},
          {ControlId::L2User, L"\u6df1\u5733\u4e8c\u7ea7"},          // 深圳二级
          {ControlId::L2ServerIpLabel, L"\u9a71\u52a8\u8def\u5f84"}, // 驱动路径
          {ControlId::L2ServerPortLabel, L"\u4e0a\u7ea7\u6e90\u5730\u5740"}},
         true},
        {ControlId::L2Market,
         0,
         {{ControlId::L2ServerIp, L"10.15.108.30"},
          {ControlId::L2ServerIpLabel, L"\u6570\u636e\u6e90\u5730\u5740"}},
         false},
    };
    for (const MarketCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << " entry " << c.index);
        form.type(ControlId::ServicePort, L"12345"); // typed elsewhere: kept by the switch
        // No popup may appear: what is typed in ServicePort lies outside the groups being
        // switched, so there is nothing to ask about.
        EXPECT_TRUE(form.select(c.selector, c.index).empty());
        EXPECT_EQ(form.selection(c.selector), c.index);
        for (const auto& [id, text] : c.shown)
            EXPECT_EQ(form.text(id), text) << id;
        EXPECT_EQ(form.text(ControlId::ServicePort), L"12345");
        EXPECT_EQ(IsWindowVisible(form.item(ControlId::SelectDriver)) != FALSE, c.driverButton);
    }
}

TEST_F(FormGui, DriverPickerStoresTheDriverRelativeToTheProgram) {
    // The picker button is hidden until the second level 2 market is chosen, so this step has to
    // come first.
    ASSERT_TRUE(form.select(ControlId::L2Market, 1).empty());
    ASSERT_TRUE(IsWindowVisible(form.item(ControlId::SelectDriver)));
    form.type(ControlId::ServicePort, L"7000"); // typed elsewhere: the picker leaves it

    // Cancelled: nothing changes.
    std::vector<Popup> popups = form.click(ControlId::SelectDriver, [](HWND dialog) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // One popup shows that the dialog did open; without this check a button that does nothing
    // would pass as a cancelled choice.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(form.text(ControlId::L2ServerIp), L"./drv/l2drv.dll");

    // The absolute path of the chosen file lies below the program's folder, so the form is
    // expected to show it as ./drv2/other.dll and to load the values of the new driver's ini at
    // once.
    popups = form.click(ControlId::SelectDriver, chooseFile(sample.bin() / "drv2" / "other.dll"));
    ASSERT_EQ(popups.size(), 1u);
    const std::pair<ControlId, const wchar_t*> shown[] = {
        {ControlId::L2ServerIp, L"./drv2/other.dll"},
        {ControlId::L2ServerPort, L"10.0.0.9"},
        {ControlId::L2PushPort, L"9200"},
        {ControlId::L2User, L"other"},
        {ControlId::ServicePort, L"7000"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ(form.text(id), text) << id;

    // Saved: the path into rovex.ini, the upstream values into the driver's own file.
    form.type(ControlId::L2ServerPort, L"10.0.0.10");
    popups = form.click(ControlId::Ok);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, kSaved);
    EXPECT_NE(rovexIni().find("Dll = ./drv2/other.dll\r\n"), std::string::npos);
    EXPECT_NE(testfiles::ReadBytes(sample.bin() / "drv2" / "other.ini")
                  .find("ServerIP_0 = 10.0.0.10\r\n"),
              std::string::npos);
    // The driver used before keeps its file byte for byte: saving writes to the file of the driver
    // now chosen.
    EXPECT_EQ(testfiles::ReadBytes(sample.bin() / "drv" / "l2drv.ini"), kDriverIni);
}

TEST_F(FormGui, ConfirmWritesTheTypedTextsAsGbkAndStaysOpen) {
    const std::string before = rovexIni();
    form.type(ControlId::StartTime, L"92000");
    form.type(ControlId::L1User, L"\u65b0\u7528\u6237"); // 新用户
    form.type(ControlId::NodeAddress, L"000000000002");
    const std::vector<Popup> popups = form.click(ControlId::Ok);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, kSaved);
    EXPECT_EQ(popups[0].caption, L"ROVEXSet");
    EXPECT_TRUE(IsWindow(form.form()));

    // Built from the bytes read before the save and compared as a whole file, so a change in the
    // comment, spacing, key order or any untouched value fails too.
    std::string expected = replaced(before, "STARTTIME = 91500\r\n", "STARTTIME = 92000\r\n");
    // The escapes are the six GBK bytes of the three characters typed above.
    expected = replaced(expected, "USER = 上海行情\r\n", "USER = \xd0\xc2\xd3\xc3\xbb\xa7\r\n");
    EXPECT_EQ(rovexIni(), expected);
    const std::string gateway = testfiles::ReadBytes(sample.root / "syscfg" / "cfg" / "l2.ini");
    EXPECT_NE(gateway.find("NodeAddress = 000000000002\r\n"), std::string::npos) << gateway;
}

TEST_F(FormGui, TextGbkCannotHoldIsRefusedAndNeverStoredAsQuestionMarks) {
    const std::string before = rovexIni();
    form.type(ControlId::L1User, L"\ud55c\uad6d"); // Hangul: GBK has no bytes for it
    const std::vector<Popup> popups = form.click(ControlId::Ok);
    // The refusal ends the confirmation: nothing is written, the text stays to be mended.
    ASSERT_EQ(popups.size(), 1u);
    // The wording of the refusal is left open here; what counts is that it is not the message of a
    // successful save.
    EXPECT_NE(popups[0].text, kSaved);
    EXPECT_EQ(popups[0].caption, L"ROVEXSet");
    EXPECT_EQ(rovexIni(), before);
    // The focus goes to the refused field, so the operator lands where the text has to be mended.
    EXPECT_EQ(form.focus(), form.item(ControlId::L1User));
}

TEST_F(FormGui, NoticeTickWithLettersInTheLimitIsRefused) {
    form.type(ControlId::MsgLimit, L"12a");
    form.type(ControlId::StartTime, L"93000");                   // typed before the tick: kept
    std::vector<Popup> popups = form.click(ControlId::MsgPopUp); // untick
    ASSERT_EQ(popups.size(), 1u);
    // The box reports the number, but the untick itself stands: the limit field is disabled and
    // gets 1500 back. That is why the second click finds a valid number and raises no message.
    EXPECT_EQ(popups[0].text, kNotAnInteger);
    EXPECT_FALSE(form.checked(ControlId::MsgPopUp));
    EXPECT_FALSE(IsWindowEnabled(form.item(ControlId::MsgLimit)));
    EXPECT_EQ(form.text(ControlId::MsgLimit), L"1500"); // the earlier number again
    EXPECT_EQ(form.text(ControlId::StartTime), L"93000");

    popups = form.click(ControlId::MsgPopUp); // tick again: the number is fine now
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(form.checked(ControlId::MsgPopUp));
    EXPECT_TRUE(IsWindowEnabled(form.item(ControlId::MsgLimit)));
}

TEST_F(FormGui, RefusedNumberOnConfirmGetsTheFocus) {
    // A blank between digits must be refused and not read as 1 or as 12.
    form.type(ControlId::KeepInfoDays, L"1 2");
    const std::vector<Popup> popups = form.click(ControlId::Ok);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, kNotAnInteger);
    EXPECT_EQ(form.focus(), form.item(ControlId::KeepInfoDays));
    // On confirmation the refused text stays in the field, unlike on the untick, where the earlier
    // number comes back.
    EXPECT_EQ(form.text(ControlId::KeepInfoDays), L"1 2");
    EXPECT_NE(rovexIni().find("KeepInfoDays = 7\r\n"), std::string::npos);
}

TEST_F(FormGui, SystemMenuEntryOpensTheAboutForm) {
    struct Case {
        WPARAM command;
        bool about;
    };
    // The system keeps the low four bits of a WM_SYSCOMMAND command for itself, so a handler has
    // to mask them: 16 and 31 both give 16 with 0xFFF0, while 32 stays 32 and must open nothing.
    const Case cases[] = {{16, true}, {31, true}, {32, false}};
    for (const Case& c : cases) {
        const std::vector<Popup> popups = form.sysCommand(c.command);
        ASSERT_EQ(popups.size(), c.about ? 1u : 0u) << c.command;
        if (!c.about)
            continue;
        EXPECT_EQ(popups[0].caption, L"\u5173\u4e8e ROVEXSet"); // 关于 ROVEXSet
        EXPECT_NE(popups[0].text.find(L"(B004)"), std::wstring::npos);
    }
    EXPECT_TRUE(IsWindow(form.form()));
}

// 设定已修改，尚未保存。是否放弃修改并退出？
const wchar_t* const kCloseQuestion =
    L"\u8bbe\u5b9a\u5df2\u4fee\u6539\uff0c\u5c1a\u672a\u4fdd\u5b58\u3002\u662f\u5426"
    L"\u653e\u5f03\u4fee\u6539\u5e76\u9000\u51fa\uff1f";
// The history window from the system menu: the save listed, its diff, and a restore behind a
// Yes/No question; the form then shows the restored value.
TEST_F(FormGui, HistoryWindowListsTheSaveAndRestoresIt) {
    const std::string before = rovexIni();
    form.type(ControlId::ServicePort, L"7710");
    // The save comes first because it makes the entry that the history window is expected to list.
    const std::vector<Popup> saved = form.click(ControlId::Ok);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text, kSaved);
    ASSERT_NE(rovexIni(), before);

    // The command is sent directly, since sysCommand would answer the history window with OK at
    // once and this test needs it open.
    SendNotifyMessageW(form.form(), WM_SYSCOMMAND, kHistoryCommandId, 0);
    HWND history = nullptr;
    // Waits for the list to have an entry and not just for the window, so that the count and the
    // diff below are read from a filled window.
    ASSERT_TRUE(waitUntil([&] {
        history = form.popupBesides(nullptr);
        return history && IsWindowVisible(history) &&
               SendMessageW(GetDlgItem(history, 1100), LVM_GETITEMCOUNT, 0, 0) > 0;
    }));
    EXPECT_EQ(windowText(history), L"\u5386\u53f2\u7248\u672c"); // 历史版本
    EXPECT_EQ(SendMessageW(GetDlgItem(history, 1100), LVM_GETITEMCOUNT, 0, 0), 1);
    const std::wstring diff = windowText(GetDlgItem(history, 1101));
    EXPECT_NE(diff.find(L"-PORT = 7709\r\n+PORT = 7710\r\n"), std::wstring::npos) << diff.size();
    // 恢复到此次保存之前(&R)
    EXPECT_EQ(windowText(GetDlgItem(history, 1102)),
              L"\u6062\u590d\u5230\u6b64\u6b21\u4fdd\u5b58\u4e4b\u524d(&R)");

    // The window resizes: the diff takes the room gained, the buttons keep to the corner, and it
    // never gets smaller than it opened.
    RECT opened, diffOpened, closeOpened;
    GetWindowRect(history, &opened);
    GetWindowRect(GetDlgItem(history, 1101), &diffOpened);
    GetWindowRect(GetDlgItem(history, IDCANCEL), &closeOpened);
    // The opening size is both the base for the growth below and the minimum tested after it.
    const int width = opened.right - opened.left;
    const int height = opened.bottom - opened.top;
    SetWindowPos(history, nullptr, 0, 0, width + 200, height + 100, SWP_NOMOVE | SWP_NOZORDER);
    RECT diffGrown, closeMoved;
    GetWindowRect(GetDlgItem(history, 1101), &diffGrown);
    GetWindowRect(GetDlgItem(history, IDCANCEL), &closeMoved);
    // The diff gets the full 200 of extra width but half of the 100 extra height, 50, so the other
    // half goes to the rest of the window. The close button moves by the full amount both ways.
    EXPECT_EQ(diffGrown.right - diffGrown.left, diffOpened.right - diffOpened.left + 200);
    EXPECT_EQ(diffGrown.bottom - diffGrown.top, diffOpened.bottom - diffOpened.top + 50);
    EXPECT_EQ(closeMoved.left - closeOpened.left, 200);
    EXPECT_EQ(closeMoved.top - closeOpened.top, 100);
    EXPECT_NE(GetWindowLongW(history, GWL_STYLE) & WS_THICKFRAME, 0);
    // Half the opening size is asked for, and the window has to end up at exactly the size it
    // opened with, not at the grown one.
    SetWindowPos(history, nullptr, 0, 0, width / 2, height / 2, SWP_NOMOVE | SWP_NOZORDER);
    RECT shrunk;
    GetWindowRect(history, &shrunk);
    EXPECT_EQ(shrunk.right - shrunk.left, width);
    EXPECT_EQ(shrunk.bottom - shrunk.top, height);

    SendNotifyMessageW(GetDlgItem(history, 1102), BM_CLICK, 0, 0);
    HWND ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The history window stays open beneath its question, so it has to be left out of the
        // search along with the form.
        ask = form.popupBesides(history);
        return ask && IsWindowVisible(ask);
    }));
    answerYes(ask);
    // The question must be gone before the next search, which would otherwise take it for the
    // result message.
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(ask); }));
    HWND result = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        result = form.popupBesides(history);
        return result && IsWindowVisible(result);
    }));
    answerOk(result);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(result); }));
    // The restore brings back the file byte for byte, not just the one value.
    EXPECT_EQ(rovexIni(), before);
    // The restore is listed too, and can be undone.
    EXPECT_TRUE(waitUntil(
        [&] { return SendMessageW(GetDlgItem(history, 1100), LVM_GETITEMCOUNT, 0, 0) == 2; }));
    PostMessageW(history, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(history); }));
    // Read after the history window has closed: the form must have taken over the restored port
    // and no longer show the 7710 typed before.
    EXPECT_EQ(form.text(ControlId::ServicePort), L"7709");
}

// Touching edges count as inside, so a window that exactly fills the work area passes.
bool insideRect(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Whether control of form shows whole in the form's client area and on the work area, where a
// click reaches it.
bool shownInForm(HWND form, HWND control, const RECT& work) {
    RECT client;
    GetClientRect(form, &client);
    RECT r;
    GetWindowRect(control, &r);
    // Compared before the mapping below, as the work area and the window rectangle are both in
    // screen coordinates at this point.
    if (!insideRect(work, r))
        return false;
    // Converts the rectangle from screen to client coordinates by treating it as two points, its
    // top left and bottom right corners.
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Lying inside the client area is not enough: the topmost visible child at the centre must be
    // the control itself, so one covered by another control fails.
    return insideRect(client, r) &&
           ChildWindowFromPointEx(form, centre, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT) == control;
}

// Whatever the screen (scripts/test-wine.sh runs this at 800x600 too): the form and the windows
// it opens lie inside the work area; the keyboard reaches every control, each shown as it gets
// the focus; the buttons show once scrolled to and save when clicked.
TEST_F(FormGui, TheFormAndItsWindowsFitTheWorkArea) {
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const auto inWork = [&](HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return insideRect(work, r);
    };
    EXPECT_TRUE(inWork(form.form()));

    // Tab, as the keyboard sends it, from the first control round the form.
    std::vector<HWND> visited;
    // Two rounds more than there are controls, so the walk goes past the last tab stop and round
    // to the start, whatever number of controls take part.
    for (std::size_t i = 0; i < kControls.size() + 2; ++i) {
        HWND focused = form.focus();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused);
        EXPECT_TRUE(shownInForm(form.form(), focused, work)) << GetDlgCtrlID(focused);
        PostMessageW(focused, WM_KEYDOWN, VK_TAB, 1);
        PostMessageW(focused, WM_KEYUP, VK_TAB, 0xC0000001);
        // The posted key is handled later by the form's loop; reading the focus at once could
        // record the same control twice and miss another.
        waitUntil([&] { return form.focus() != focused; });
        // The focus moves before the form has scrolled: this returns once the key is handled.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(form.form(), WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    }
    for (const ControlDef& def : kControls) {
        HWND control = form.item(def.id);
        // Hidden, disabled and non-tab-stop controls are left out, since Tab is not meant to reach
        // them.
        if (IsWindowVisible(control) && IsWindowEnabled(control) &&
            (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP)) {
            EXPECT_NE(std::find(visited.begin(), visited.end(), control), visited.end()) << def.id;
        }
    }

    // The buttons, once scrolled to (nothing to scroll on a large screen).
    SendMessageW(form.form(), WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageW(form.form(), WM_HSCROLL, SB_BOTTOM, 0);
    EXPECT_TRUE(shownInForm(form.form(), form.item(ControlId::Ok), work));
    EXPECT_TRUE(shownInForm(form.form(), form.item(ControlId::Cancel), work));
    form.type(ControlId::ServicePort, L"7710");
    const std::vector<Popup> saved = form.click(ControlId::Ok);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text, kSaved);
    EXPECT_NE(rovexIni().find("PORT = 7710\r\n"), std::string::npos);

    // The history window, the About form and a message box, each inside the work area.
    for (const WPARAM command : {WPARAM(kHistoryCommandId), WPARAM(kAboutCommandId)}) {
        // Opened without waiting, like the history window in its own test, because the window has
        // to stay open while it is measured.
        SendNotifyMessageW(form.form(), WM_SYSCOMMAND, command, 0);
        HWND opened = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            opened = form.popupBesides(nullptr);
            return opened && IsWindowVisible(opened);
        }));
        EXPECT_TRUE(inWork(opened)) << command;
        // Its controls inside it.
        RECT client;
        GetClientRect(opened, &client);
        for (HWND child = GetWindow(opened, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(child, &r);
            // The child's rectangle comes in screen coordinates and is mapped so that it can be
            // compared with the client area.
            MapWindowPoints(nullptr, opened, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_TRUE(insideRect(client, r)) << command << " " << GetDlgCtrlID(child);
        }
        PostMessageW(opened, WM_COMMAND, IDCANCEL, 0);
        // The window has to close before the next command, or the following round would measure
        // the old one.
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(opened); }));
    }
    // An empty limit makes the confirmation bring up a message box, which is all that is wanted
    // here.
    form.type(ControlId::MsgLimit, L"");
    SendNotifyMessageW(form.item(ControlId::Ok), BM_CLICK, 0, 0);
    // Starts as false, so the check also fails if no box appeared. With several boxes the last one
    // decides.
    bool boxInside = false;
    const std::vector<Popup> answered = form.answerPopups(true, [&](HWND box) {
        boxInside = inWork(box);
        answerOk(box);
    });
    EXPECT_FALSE(answered.empty());
    EXPECT_TRUE(boxInside);
}

TEST_F(FormGui, EnterConfirmsAndEscapeClosesWithoutWriting) {
    form.type(ControlId::EndTime, L"151500");
    const std::vector<Popup> popups = form.pressKey(ControlId::EndTime, VK_RETURN, true);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, kSaved);
    EXPECT_NE(rovexIni().find("ENDTIME = 151500\r\n"), std::string::npos);

    // Escape with unsaved typing asks first; No (Enter, the default) keeps the form.
    const std::string saved = rovexIni();
    form.type(ControlId::EndTime, L"160000");
    // The keys are posted by hand because pressKey answers with OK, and here the answers have to
    // be No and then Yes.
    PostMessageW(form.item(ControlId::EndTime), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(form.item(ControlId::EndTime), WM_KEYUP, VK_ESCAPE, 0xC0000001);
    std::vector<Popup> asked = form.answerPopups(true, answerNo);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, kCloseQuestion);
    EXPECT_TRUE(IsWindow(form.form()));
    EXPECT_EQ(form.text(ControlId::EndTime), L"160000");
    PostMessageW(form.item(ControlId::EndTime), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(form.item(ControlId::EndTime), WM_KEYUP, VK_ESCAPE, 0xC0000001);
    asked = form.answerPopups(true, answerYes);
    EXPECT_EQ(asked.size(), 1u);
    // Starts at 1 so that the check for 0 proves that the exit code was really read.
    DWORD exitCode = 1;
    ASSERT_TRUE(form.waitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(rovexIni(), saved);
}

TEST_F(FormGui, CloseBoxEndsTheProgram) {
    // Nothing was typed, so the program must end without a question; a question box would keep it
    // running and fail the wait below.
    SendNotifyMessageW(form.form(), WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(form.waitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
}

// The sample transcoder's rovex.ini (examples/transcoder), on which every front end runs the
// shared scenarios.
std::string exampleRovexIni() {
    return testfiles::ReadBytes(fs::path(ROVEX_EXAMPLES_DIR) / "bin" / "rovex.ini");
}

// The real program on the sample's rovex.ini as an operator works it, its questions answered as
// the scenario says.
class FormGuiMarketSwitch : public ::testing::TestWithParam<MarketSwitchCase>, public FormOperator {
  protected:
    void SetUp() override { ASSERT_NE(form.form(), nullptr) << "the settings form did not open"; }

    // The shared scenarios use GBK text and the form UTF-16, so this class converts on the way in
    // and on the way out.
    void type(ControlId id, const std::string& text) override { form.type(id, wide(text)); }
    void tick(ControlId id) override { form.click(id); }
    // The one answer goes to every question the choice raises, and the texts asked are returned
    // for the scenario to check.
    std::vector<std::string> pick(ControlId id, int index, bool yes) override {
        std::vector<std::string> asked;
        for (const Popup& popup : form.select(id, index, yes ? answerYes : answerNo)) {
            EXPECT_EQ(popup.caption, L"ROVEXSet");
            asked.push_back(gbk(popup.text));
        }
        return asked;
    }
    // Boxes are answered with OK and returned in order, so a scenario sees a refusal as well as
    // the message of a successful save.
    std::vector<std::string> confirm() override {
        std::vector<std::string> shown;
        for (const Popup& popup : form.click(ControlId::Ok))
            shown.push_back(gbk(popup.text));
        return shown;
    }
    std::string text(ControlId id) override { return gbk(form.text(id)); }
    bool checked(ControlId id) override { return form.checked(id); }
    int selection(ControlId id) override { return form.selection(id); }
    std::string rovexIni() override { return testfiles::ReadBytes(sample.bin() / "rovex.ini"); }

    // Just rovex.ini comes from the example; the other files are those of the form tests. As in
    // FormGui, it must be declared before form, which runs in it.
    SampleDirectory sample{exampleRovexIni()};
    RunningForm form{sample};
};

TEST_P(FormGuiMarketSwitch, KeepsTypingElsewhereAndAsksBeforeDroppingItsGroup) {
    runMarketSwitch(GetParam(), *this);
}

INSTANTIATE_TEST_SUITE_P(Win32, FormGuiMarketSwitch, ::testing::ValuesIn(marketSwitchCases()),
                         [](const auto& named) { return std::string(named.param.name); });

// 以下文件在本程序读取后已被其他程序修改：rovex.ini 保存将覆盖其他程序所做的这些修改。是否覆盖？
// 选“否”则不保存任何文件。
const wchar_t* const kOverwriteQuestion =
    L"\u4ee5\u4e0b\u6587\u4ef6\u5728\u672c\u7a0b\u5e8f\u8bfb\u53d6\u540e\u5df2\u88ab\u5176"
    L"\u4ed6\u7a0b\u5e8f\u4fee\u6539\uff1a\n\nrovex.ini\n\n\u4fdd\u5b58\u5c06\u8986\u76d6"
    L"\u5176\u4ed6\u7a0b\u5e8f\u6240\u505a\u7684\u8fd9\u4e9b\u4fee\u6539\u3002\u662f\u5426"
    L"\u8986\u76d6\uff1f\n\n\u9009\u201c\u5426\u201d\u5219\u4e0d\u4fdd\u5b58\u4efb\u4f55"
    L"\u6587\u4ef6\u3002";

void answerYesThenOk(HWND popup) {
    // A Yes button marks a question, and a box without one is a plain message. One answer can so
    // serve a chain of both, first the question and then the result.
    if (GetDlgItem(popup, IDYES))
        answerYes(popup);
    else
        answerOk(popup);
}

// Another program changes rovex.ini while the form is open: "设定" asks first; No writes
// nothing, Yes writes the form's values over the other program's.
TEST_F(FormGui, SaveAsksBeforeOverwritingAnotherProgramsChange) {
    std::string other = rovexIni();
    // The line break in front ties the match to the whole key PORT, so the ends of SERVERPORT and
    // PUSHPORT lines cannot match.
    const size_t port = other.find("\r\nPORT = 7709\r\n");
    ASSERT_NE(port, std::string::npos);
    // 15 is the length of the text searched for: 11 characters of key and value plus a line break
    // of two on either side.
    other.replace(port, 15, "\r\nPORT = 7999\r\n");
    testfiles::WriteBytes(sample.bin() / "rovex.ini", other);
    const std::string gateway = testfiles::ReadBytes(sample.root / "syscfg" / "cfg" / "l2.ini");
    form.type(ControlId::HkDelay, L"20");

    std::vector<Popup> popups = form.click(ControlId::Ok, answerNo);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].caption, L"ROVEXSet");
    EXPECT_EQ(popups[0].text, kOverwriteQuestion);
    EXPECT_EQ(rovexIni(), other);
    // No must stop the save as a whole, so the gateway file, which nobody else changed, stays as
    // it was too.
    EXPECT_EQ(testfiles::ReadBytes(sample.root / "syscfg" / "cfg" / "l2.ini"), gateway);
    EXPECT_EQ(form.text(ControlId::HkDelay), L"20");

    popups = form.click(ControlId::Ok, answerYesThenOk);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].text, kOverwriteQuestion);
    EXPECT_EQ(popups[1].text, kSaved);
    // The other program's 7999 gives way to 7709, although the port was not touched in the form:
    // Yes writes the form's own values.
    EXPECT_NE(rovexIni().find("\r\nPORT = 7709\r\n"), std::string::npos);
    EXPECT_NE(rovexIni().find("hkdelay = 20\r\n"), std::string::npos);

    // The form holds what it wrote: the next save asks nothing.
    popups = form.click(ControlId::Ok);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, kSaved);
}

struct RefusalCase {
    ControlId id;
    std::wstring typed;
    const wchar_t* reason; // a part of the message
};

TEST_F(FormGui, TextsTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    // The limit counts bytes, not characters. The second text has 255 characters, 254 letters and
    // one Chinese character of two bytes, which makes 256 bytes and is refused like the 256
    // letters of the first.
    const RefusalCase cases[] = {
        {ControlId::L1Password, std::wstring(256, L'p'), L"255"},
        {ControlId::L1User, std::wstring(254, L'x') + L"\u884c", L"255"}, // 行: 256 bytes
        {ControlId::ProxyPassword, L"pass;word", L";"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Read again for each case, right before its attempt, so the comparison covers that
        // attempt alone.
        const std::string before = rovexIni();
        form.type(c.id, c.typed);
        const std::vector<Popup> popups = form.click(ControlId::Ok);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].text.find(c.reason), std::wstring::npos);
        EXPECT_NE(popups[0].text, kSaved);
        EXPECT_EQ(rovexIni(), before);
        EXPECT_EQ(form.focus(), form.item(c.id));
        EXPECT_EQ(form.text(c.id), c.typed);
        // Puts a valid text in place of the refused one, so the next case is stopped by its own
        // field and not by this one.
        form.type(c.id, L"ok");
    }
}

TEST_F(FormGui, WrongValuesAreListedInOneQuestionBeforeSaving) {
    const std::string before = rovexIni();
    form.type(ControlId::StartTime, L"9\u70b915"); // 9点15
    std::vector<Popup> popups = form.click(ControlId::Ok, answerNo);
    ASSERT_EQ(popups.size(), 1u);
    // The question must quote the doubtful text in its quotation marks, so the operator can see
    // which value is meant.
    EXPECT_NE(popups[0].text.find(L"\u201c9\u70b915\u201d"), std::wstring::npos);
    EXPECT_EQ(rovexIni(), before);
    EXPECT_EQ(form.focus(), form.item(ControlId::StartTime));

    // Yes saves the doubtful value as typed. Such values are asked about, unlike the texts the
    // file cannot hold, which are refused outright.
    popups = form.click(ControlId::Ok, [](HWND popup) {
        if (GetDlgItem(popup, IDYES))
            answerYes(popup);
        else
            answerOk(popup);
    });
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, kSaved);
    // The literal is split because a hex escape takes in all hex digits that follow: joined, the
    // 15 would be read as part of the escape for the last byte of 点.
    EXPECT_NE(rovexIni().find("STARTTIME = 9\xb5\xe3"
                              "15\r\n"),
              std::string::npos);
}

TEST(FormGuiBytes, UntouchedTextKeepsBytesThatAreNoGbkCharacter) {
    // A lead byte before DEL: no GBK character, shown as U+FFFD.
    SampleDirectory sample(replaced(kRovexIni, "USER = l2user\r\n", "USER = l2\x81\x7Fuser\r\n"));
    RunningForm form(sample);
    ASSERT_NE(form.form(), nullptr);
    // Another field is changed so that the save has something to write while the odd user name
    // stays untouched.
    form.type(ControlId::StartTime, L"92000");
    const std::vector<Popup> popups = form.click(ControlId::Ok);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, kSaved);
    const std::string saved = testfiles::ReadBytes(sample.bin() / "rovex.ini");
    // The two bytes survive because the file keeps what it held for an untouched field; writing
    // back the shown text would have stored something else for them.
    EXPECT_NE(saved.find("USER = l2\x81\x7Fuser\r\n"), std::string::npos);
    EXPECT_NE(saved.find("STARTTIME = 92000\r\n"), std::string::npos);
}

TEST_F(FormGui, FolderBrowserIsOwnedByTheFormAndModal) {
    HWND owner = nullptr;
    // Starts as TRUE, so the later check for FALSE also fails if the browser never opened.
    BOOL formEnabled = TRUE;
    const std::vector<Popup> popups = form.click(ControlId::BrowseDataPath, [&](HWND browser) {
        // Owner and enabled state are read while the browser is open, before the cancel that ends
        // it.
        owner = GetWindow(browser, GW_OWNER);
        formEnabled = IsWindowEnabled(form.form());
        answerCancel(browser);
    });
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(owner, form.form());
    EXPECT_FALSE(formEnabled); // 设定, 浏览 and the rest cannot be used meanwhile
    EXPECT_TRUE(IsWindowEnabled(form.form()));
    EXPECT_EQ(form.text(ControlId::DataPath), L"D:\\ROVEX\\DATA");
}

} // namespace

namespace {

// ../syscfg is a plain file: "设定" writes rovex.ini, and its message names what was written and
// what was not, with the reason.
TEST(FormGuiPartialSave, TheMessageNamesWhatWasWritten) {
    SampleDirectory sample;
    // The folder has to go first, since a plain file of the same name cannot be made while it
    // exists.
    fs::remove_all(sample.root / "syscfg");
    testfiles::WriteBytes(sample.root / "syscfg", "a file where the folder should be");
    RunningForm form(sample);
    ASSERT_NE(form.form(), nullptr);
    // One change in the form is enough: the save then writes rovex.ini and fails on the gateway
    // file, so both parts of the message are exercised.
    form.type(ControlId::ServicePort, L"9100");
    const std::vector<Popup> popups = form.click(ControlId::Ok);
    ASSERT_EQ(popups.size(), 1u);
    // 保存设定失败! 已保存： rovex.ini 未保存： ..\syscfg\cfg\l2.ini：所在文件夹不存在，且无法创建
    EXPECT_EQ(popups[0].text,
              L"\u4fdd\u5b58\u8bbe\u5b9a\u5931\u8d25!\n\n\u5df2\u4fdd\u5b58\uff1a\n  rovex.ini\n"
              L"\u672a\u4fdd\u5b58\uff1a\n  ..\\syscfg\\cfg\\l2.ini\uff1a\u6240\u5728\u6587\u4ef6"
              L"\u5939\u4e0d\u5b58\u5728\uff0c\u4e14\u65e0\u6cd5\u521b\u5efa");
    EXPECT_NE(testfiles::ReadBytes(sample.bin() / "rovex.ini").find("PORT = 9100\r\n"),
              std::string::npos);
}

// Without rovex.ini the market groups show their first market: what is typed there is saved in
// its section of the new file, and 取消 afterwards closes without asking.
TEST(FormGuiNoRovexIni, TypingInAMarketGroupIsSaved) {
    struct Row {
        ControlId id;
        const wchar_t* typed;
        // Searched for together with its line break, so a longer value that merely begins like
        // this one does not match.
        const char* line; // the key line, in the section
        const char* section;
    };
    const Row rows[] = {
        {ControlId::StartTime, L"091500", "STARTTIME = 091500\r\n", "[MARKET0]"},
        {ControlId::L1ServerIp, L"10.0.0.1", "SERVERIP = 10.0.0.1\r\n", "[SHDRV]"},
        {ControlId::L2ServerIp, L"10.0.0.2", "SERVERIP = 10.0.0.2\r\n", "[SHL2]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.section);
        // A new directory and a new program for each row, since the save creates rovex.ini and the
        // next row needs it missing again.
        SampleDirectory sample;
        // Removed before the program starts, so the start really meets a missing file.
        fs::remove(sample.bin() / "rovex.ini");
        RunningForm form(sample);
        ASSERT_NE(form.form(), nullptr);
        EXPECT_EQ(form.startup().size(), 1u); // the file is missing
        for (ControlId id : {ControlId::Market, ControlId::L1Market, ControlId::L2Market})
            EXPECT_EQ(form.selection(id), 0);
        form.type(row.id, row.typed);
        std::vector<Popup> popups = form.click(ControlId::Ok);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].text, kSaved);
        const std::string saved = testfiles::ReadBytes(sample.bin() / "rovex.ini");
        const std::size_t section = saved.find(row.section);
        ASSERT_NE(section, std::string::npos) << saved;
        // The search begins at the section's own bracket, so the next line break followed by a
        // bracket belongs to the section after it.
        const std::size_t next = saved.find("\n[", section);
        // Looks for the key line between the two headers, or to the end of the file when no
        // section follows; the same line in another section does not count.
        EXPECT_NE(
            saved.substr(section, next == std::string::npos ? next : next - section).find(row.line),
            std::string::npos)
            << saved;
        // The values are saved by now, so Cancel has nothing to ask about and the program ends.
        popups = form.click(ControlId::Cancel);
        EXPECT_TRUE(popups.empty());
        DWORD exitCode = 1;
        EXPECT_TRUE(form.waitForExit(exitCode));
    }
}

} // namespace
