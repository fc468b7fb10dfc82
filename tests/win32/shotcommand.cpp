// For the screenshot script: opens a window of the running ROVEXSet.exe and prints where it
// stands on the screen, as ImageMagick's crop takes it.
// Usage: win32_shotcommand sys ID | command ID | close. "sys" sends the form (the top-level
// window whose caption holds "B016") system command ID (48: the history window), "command"
// sends it command ID (1: "设定"); both print WIDTHxHEIGHT+X+Y of the window that opened and exit
// 1 when none did. "close" closes the window the form opened (as its Cancel button would).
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
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((argc == 3 && (mode == "sys" || mode == "command")) || (argc == 2 && mode == "close"))) {
        std::fprintf(stderr, "usage: win32_shotcommand sys ID | command ID | close\n");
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
    if (mode == "close") {
        EnumWindows(findOpened, reinterpret_cast<LPARAM>(&search));
        if (!search.opened)
            return 1;
        PostMessageW(search.opened, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    const auto id = static_cast<WPARAM>(std::atoi(argv[2]));
    if (mode == "sys")
        SendNotifyMessageW(search.form, WM_SYSCOMMAND, id, 0);
    else
        PostMessageW(search.form, WM_COMMAND, id, 0);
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
