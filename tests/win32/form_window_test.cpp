// The settings form's window in this process (the program's resources are linked in): its icons,
// its system menu and where the minimised form draws its icon. Runs under wine with a display.
#include "controltable.h"
#include "formdialog.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Size of an icon's image.
SIZE iconSize(HICON icon) {
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return {0, 0};
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    SIZE size = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

// The settings form among the thread's visible dialogs. A message box it shows at start (the
// test's folder holds no rovex.ini) is answered with OK.
BOOL CALLBACK findDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    if (!GetDlgItem(window, static_cast<int>(ControlId::DataPath))) {
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The form runs modally on a thread of its own, as it does in the program; the test thread
// talks to it with messages.
class Win32Form : public ::testing::Test {
  protected:
    void SetUp() override {
        m_ui = std::thread([this] {
            m_uiThread = GetCurrentThreadId();
            runSettingsForm(GetModuleHandleW(nullptr));
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!form && std::chrono::steady_clock::now() < end) {
            if (const DWORD thread = m_uiThread)
                EnumThreadWindows(thread, findDialog, reinterpret_cast<LPARAM>(&form));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(form, nullptr) << "the settings form did not open";
    }
    void TearDown() override {
        if (form)
            PostMessageW(form, WM_COMMAND, IDCANCEL, 0);
        if (m_ui.joinable())
            m_ui.join();
    }

    HWND form = nullptr;

    // The control that has the focus on the form's thread.
    HWND focused() const {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(m_uiThread, &info);
        return info.hwndFocus;
    }

  private:
    std::atomic<DWORD> m_uiThread{0};
    std::thread m_ui;
};

TEST_F(Win32Form, CarriesIcon128LargeAndSmall) {
    const auto big = reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_BIG, 0));
    const auto small = reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(iconSize(big).cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(iconSize(small).cx, GetSystemMetrics(SM_CXSMICON));
    // Dragging the minimised form shows the large icon.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(form, WM_QUERYDRAGICON, 0, 0)), big);
}

TEST_F(Win32Form, SystemMenuEndsWithSeparatorAndAboutEntry) {
    HMENU menu = GetSystemMenu(form, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof(separator);
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(kAboutCommandId));
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"\u5173\u4e8e ROVEXSet(&A)..."); // 关于 ROVEXSet(&A)...
}

// The history entry stands before About, between separators of its own.
TEST_F(Win32Form, SystemMenuHoldsTheHistoryEntryBeforeAbout) {
    HMENU menu = GetSystemMenu(form, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 4);
    EXPECT_EQ(GetMenuItemID(menu, count - 3), static_cast<UINT>(kHistoryCommandId));
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 3), text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"\u5386\u53f2\u7248\u672c(&H)..."); // 历史版本(&H)...
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof(separator);
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(count - 4), TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
}

// r in the form's client coordinates.
RECT inClient(HWND form, HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool inside(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Whether control shows whole in the form's client area, where a click at its centre reaches
// it.
bool reachable(HWND form, HWND control) {
    RECT client;
    GetClientRect(form, &client);
    const RECT r = inClient(form, control);
    const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return inside(client, r) &&
           ChildWindowFromPointEx(form, centre, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT) == control;
}

// On a work area smaller than the form the form scrolls: every control is reached by the
// keyboard and shows whole when it gets the focus, the buttons show once scrolled to, and the
// window lies inside the work area. On a larger one it is form 102 as the resource gives it.
TEST_F(Win32Form, OnASmallWorkAreaEveryControlCanBeReached) {
    // The form as it stands on a screen larger than it, whatever the test's screen is.
    const RECT large = {0, 0, 4000, 3000};
    SendMessageW(form, kFitToWorkAreaMessage, 0, reinterpret_cast<LPARAM>(&large));
    RECT opened;
    GetWindowRect(form, &opened);
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    std::vector<RECT> places;
    for (const ControlDef& def : kControls)
        places.push_back(inClient(form, GetDlgItem(form, static_cast<int>(def.id))));
    struct Case {
        RECT work;
        bool scrolls;
    };
    for (const Case& c : {Case{{0, 0, 800, 600}, true}, Case{{0, 0, 640, 480}, true},
                          Case{{100, 40, 1124, 520}, true}, Case{{0, 0, 1280, 1024}, false},
                          Case{{0, 0, 800, 600}, true}, Case{{0, 0, 1600, 1200}, false}}) {
        SCOPED_TRACE(testing::Message()
                     << c.work.right - c.work.left << "x" << c.work.bottom - c.work.top);
        SendMessageW(form, kFitToWorkAreaMessage, 0, reinterpret_cast<LPARAM>(&c.work));
        RECT window;
        GetWindowRect(form, &window);
        if (!c.scrolls) {
            // The resource's window, its controls where the resource puts them.
            EXPECT_EQ(window.right - window.left, opened.right - opened.left);
            EXPECT_EQ(window.bottom - window.top, opened.bottom - opened.top);
            EXPECT_EQ(GetWindowLongW(form, GWL_STYLE), style);
            for (std::size_t i = 0; i < kControls.size(); ++i) {
                const RECT now =
                    inClient(form, GetDlgItem(form, static_cast<int>(kControls[i].id)));
                EXPECT_TRUE(EqualRect(&now, &places[i])) << idNumber(kControls[i].id);
            }
            continue;
        }
        EXPECT_TRUE(inside(c.work, window));
        EXPECT_TRUE(GetWindowLongW(form, GWL_STYLE) & WS_THICKFRAME); // it can be made larger
        // The buttons of the last row, once scrolled to.
        SendMessageW(form, WM_VSCROLL, SB_BOTTOM, 0);
        SendMessageW(form, WM_HSCROLL, SB_BOTTOM, 0);
        for (const ControlId id : {ControlId::Ok, ControlId::Cancel})
            EXPECT_TRUE(reachable(form, GetDlgItem(form, static_cast<int>(id)))) << idNumber(id);
        SendMessageW(form, WM_VSCROLL, SB_TOP, 0);
        SendMessageW(form, WM_HSCROLL, SB_TOP, 0);
        // Tab visits every control that takes the focus, each shown whole with its label.
        std::vector<HWND> visited;
        for (const ControlId id : {ControlId::DataPath, ControlId::Ok})
            SendMessageW(form, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(form, static_cast<int>(id))), TRUE);
        for (std::size_t i = 0; i < kControls.size() + 2; ++i) {
            HWND now = focused();
            ASSERT_NE(now, nullptr);
            visited.push_back(now);
            EXPECT_TRUE(reachable(form, now)) << GetDlgCtrlID(now);
            const ControlDef* def = findControl(static_cast<ControlId>(GetDlgCtrlID(now)));
            if (def && def->labelRect.w > 0) {
                RECT label = {def->labelRect.x, def->labelRect.y,
                              def->labelRect.x + def->labelRect.w,
                              def->labelRect.y + def->labelRect.h};
                MapDialogRect(form, &label);
                RECT first = places[0];
                RECT okNow = inClient(form, GetDlgItem(form, 1));
                OffsetRect(&label, okNow.left - first.left, okNow.top - first.top);
                RECT client;
                GetClientRect(form, &client);
                EXPECT_TRUE(inside(client, label)) << idNumber(def->id);
            }
            SendMessageW(form, WM_NEXTDLGCTL, 0, FALSE);
        }
        for (const ControlDef& def : kControls) {
            HWND control = GetDlgItem(form, static_cast<int>(def.id));
            if (IsWindowVisible(control) && IsWindowEnabled(control) &&
                (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP)) {
                EXPECT_NE(std::find(visited.begin(), visited.end(), control), visited.end())
                    << idNumber(def.id);
            }
        }
    }
}

struct OriginCase {
    RECT client;
    int icon;
    POINT at;
};

TEST(MinimisedIcon, IsCentredWithDivisionTowardZero) {
    const OriginCase cases[] = {
        {{0, 0, 36, 36}, 32, {2, 2}},    {{0, 0, 33, 34}, 32, {1, 1}},
        {{10, 20, 46, 56}, 32, {2, 2}},  // width and height, not the corner
        {{0, 0, 160, 24}, 32, {64, -3}}, // -7 / 2 truncates to -3, not -4
        {{0, 0, 0, 0}, 32, {-15, -15}},  // a minimised window's empty client area
        {{0, 0, 48, 48}, 48, {0, 0}},
    };
    for (const OriginCase& c : cases) {
        const POINT at = minimisedIconOrigin(c.client, c.icon, c.icon);
        EXPECT_EQ(at.x, c.at.x) << c.client.right << "x" << c.client.bottom;
        EXPECT_EQ(at.y, c.at.y) << c.client.right << "x" << c.client.bottom;
    }
}

} // namespace
