// The settings form's window in this process (the program's resources are linked in): its icons,
// its system menu and where the minimised form draws its icon. Runs under wine with a display.
#include "controltable.h"
#include "formdialog.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
