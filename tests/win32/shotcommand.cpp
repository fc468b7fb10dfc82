// For the screenshot script: opens a window of the running ROVEXSet.exe through its system menu
// and prints where that window stands on the screen, as ImageMagick's crop takes it.
// Usage: win32_shotcommand <command id>; the form is the top-level window whose caption holds
// "B016". Prints WIDTHxHEIGHT+X+Y of the window the command opened; exits 1 when none opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Search {
    HWND form = nullptr;
    HWND opened = nullptr;
};

std::wstring captionOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

BOOL CALLBACK findForm(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (IsWindowVisible(window) && captionOf(window).find(L"B016") != std::wstring::npos)
        search->form = window;
    return TRUE;
}

BOOL CALLBACK findOpened(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (window != search->form && IsWindowVisible(window) &&
        GetWindowThreadProcessId(window, nullptr) ==
            GetWindowThreadProcessId(search->form, nullptr))
        search->opened = window;
    return TRUE;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: win32_shotcommand <command id>\n");
        return 2;
    }
    Search search;
    for (int i = 0; i < 100 && !search.form; ++i) {
        EnumWindows(findForm, reinterpret_cast<LPARAM>(&search));
        if (!search.form)
            Sleep(100);
    }
    if (!search.form) {
        std::fprintf(stderr, "win32_shotcommand: the form is not open\n");
        return 1;
    }
    SendNotifyMessageW(search.form, WM_SYSCOMMAND, static_cast<WPARAM>(std::atoi(argv[1])), 0);
    for (int i = 0; i < 100 && !search.opened; ++i) {
        Sleep(100);
        EnumWindows(findOpened, reinterpret_cast<LPARAM>(&search));
    }
    if (!search.opened) {
        std::fprintf(stderr, "win32_shotcommand: no window opened\n");
        return 1;
    }
    Sleep(1000); // painted
    RECT rect;
    GetWindowRect(search.opened, &rect);
    std::printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left,
                rect.top);
    return 0;
}
