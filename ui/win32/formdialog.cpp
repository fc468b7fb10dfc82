// The settings form's dialog window: resource 102 driven by the platform-neutral form core.
#include "formdialog.h"

#include "controltable.h"
#include "resource.h"
#include "settingsform.h"
#include "win32surface.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// The form scrolled in a window smaller than it: the form's size and how far it is scrolled, in
// pixels.
struct FormScroll {
    // True while the window has scroll bars; set by fitToWorkArea alone. The size, scroll and
    // wheel handlers do nothing while it is false.
    bool on = false;
    // The client size of the whole form, measured while it is not scrolled and kept from then on.
    SIZE content = {};
    // The form point shown at the client's top left corner; scrollTo keeps it from 0 to content
    // minus client size.
    POINT at = {};
    SIZE largest = {}; // the window's size that shows the whole form with its scroll bars
};

// What the dialog procedure of form 102 works on: the surface, the form core and the icons.
struct FormDialog {
    explicit FormDialog(HINSTANCE module)
        : instance(module), surface(module), form(surface),
          bigIcon(LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME))),
          smallIcon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_SHARED))) {}

    // The declaration order matters: form is constructed from surface, so surface must come before
    // it.
    HINSTANCE instance;
    Win32Surface surface;
    SettingsForm form;
    HICON bigIcon;   // the 32 x 32 image: caption, task switcher, minimised form, dragging
    HICON smallIcon; // the 16 x 16 image, not a scaled-down copy of the large one
    FormScroll scroll;
};

// The form's children moved to show the form scrolled to at.
void scrollTo(HWND dialog, FormScroll& scroll, POINT at) {
    // Limits the target, then moves the children by the difference from the old offset. With
    // content 800 wide, client 500 and old offset 100, a request for 400 becomes 300, and each
    // child moves 200 pixels to the left.
    RECT client;
    GetClientRect(dialog, &client);
    // The outer max wins when the client is larger than the form, which gives offset 0 rather than
    // a negative one.
    at.x = std::max(0L, std::min(at.x, scroll.content.cx - client.right));
    at.y = std::max(0L, std::min(at.y, scroll.content.cy - client.bottom));
    const int dx = static_cast<int>(scroll.at.x - at.x);
    const int dy = static_cast<int>(scroll.at.y - at.y);
    scroll.at = at;
    SetScrollPos(dialog, SB_HORZ, static_cast<int>(at.x), TRUE);
    SetScrollPos(dialog, SB_VERT, static_cast<int>(at.y), TRUE);
    if (dx == 0 && dy == 0)
        return;
    // The children already stand at the old offset, so they are shifted by the difference and not
    // placed afresh. SWP_NOZORDER keeps their order, which this walk and the Tab key both follow.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

// The scroll bars for the window's client size; a bar the form does not need disappears.
void updateScrollBars(HWND dialog, FormScroll& scroll) {
    for (int pass = 0; pass < 2; ++pass) { // a bar that comes or goes changes the other's page
        RECT client;
        GetClientRect(dialog, &client);
        const int bars[2] = {SB_HORZ, SB_VERT};
        const LONG pages[2] = {client.right, client.bottom};
        const LONG extents[2] = {scroll.content.cx, scroll.content.cy};
        const LONG positions[2] = {scroll.at.x, scroll.at.y};
        for (int b = 0; b < 2; ++b) {
            SCROLLINFO info = {};
            info.cbSize = sizeof(info);
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            // The range includes its maximum. Content 800 gives 0 to 799, and with a page of 500
            // the last position is 799 - 500 + 1 = 300, the same limit as in scrollTo.
            info.nMax = static_cast<int>(extents[b]) - 1;
            info.nPage = static_cast<UINT>(std::max(0L, pages[b]));
            info.nPos = static_cast<int>(positions[b]);
            SetScrollInfo(dialog, bars[b], &info, TRUE);
        }
    }
    // A window that grew may leave the old offset too large; scrolling to it again limits it and
    // pulls the children back.
    scrollTo(dialog, scroll, scroll.at);
}

void fitToWorkArea(HWND dialog, FormScroll& scroll, const RECT& work) {
    // A scrolled form first returns to its origin and keeps its known content size, as its client
    // area may show just a part. Otherwise the client area is the whole form and is measured.
    if (scroll.on) {
        scrollTo(dialog, scroll, {0, 0});
    } else {
        RECT client;
        GetClientRect(dialog, &client);
        scroll.content = {client.right, client.bottom};
    }
    const DWORD extended = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
    // The style without scroll bars and sizing border, so that the fit is judged for the plain
    // form even when it scrolls now.
    const DWORD plain = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)) &
                        ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL | WS_THICKFRAME);
    const SIZE room = {work.right - work.left, work.bottom - work.top};
    RECT whole = {0, 0, scroll.content.cx, scroll.content.cy};
    AdjustWindowRectEx(&whole, plain, FALSE, extended);
    // Both directions must fit. Content 800 by 600 with a frame adding 16 by 39 needs 816 by 639,
    // so a work area of 1024 by 600 makes the form scroll.
    const bool fits = whole.right - whole.left <= room.cx && whole.bottom - whole.top <= room.cy;
    // A form that fits and was not scrolled keeps its style, size and position untouched.
    if (fits && !scroll.on)
        return;
    const DWORD style = fits ? plain : plain | WS_HSCROLL | WS_VSCROLL | WS_THICKFRAME;
    SetWindowLongW(dialog, GWL_STYLE, static_cast<LONG>(style));
    // Set before SetWindowPos below, whose WM_SIZE and WM_GETMINMAXINFO are handled according to
    // it.
    scroll.on = !fits;
    if (fits) {
        ShowScrollBar(dialog, SB_BOTH, FALSE);
        // SWP_FRAMECHANGED makes the new style take effect. The window returns to its full size
        // but stays where it is.
        SetWindowPos(dialog, nullptr, 0, 0, whole.right - whole.left, whole.bottom - whole.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return;
    }
    // Room for both bars is added, so at this size the client area still holds the whole form.
    RECT largest = {0, 0, scroll.content.cx + GetSystemMetrics(SM_CXVSCROLL),
                    scroll.content.cy + GetSystemMetrics(SM_CYHSCROLL)};
    AdjustWindowRectEx(&largest, style, FALSE, extended);
    // Stored before the window is resized, because WM_GETMINMAXINFO reads it as the upper limit.
    scroll.largest = {largest.right - largest.left, largest.bottom - largest.top};
    // Each direction takes the smaller of need and room. With the numbers above and bars of 17,
    // the need is 833 by 656, so the window is 833 by 600, placed 95 pixels from the left and 0
    // from the top.
    const LONG width = std::min(scroll.largest.cx, room.cx);
    const LONG height = std::min(scroll.largest.cy, room.cy);
    SetWindowPos(dialog, nullptr, work.left + (room.cx - width) / 2,
                 work.top + (room.cy - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    updateScrollBars(dialog, scroll);
}

// control and its label scrolled into view, when the form scrolls.
void showControl(HWND dialog, FormScroll& scroll, HWND control) {
    // Only direct children are placed by scrollTo; a window nested inside a control is left alone.
    if (!scroll.on || GetParent(control) != dialog)
        return;
    RECT shown;
    GetWindowRect(control, &shown);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&shown), 2);
    // From client to form coordinates, independent of the current offset, so that the label's
    // rectangle can be joined to it.
    OffsetRect(&shown, scroll.at.x, scroll.at.y);
    if (const ControlDef* def = findControl(static_cast<ControlId>(GetDlgCtrlID(control)))) {
        RECT label = {def->labelRect.x, def->labelRect.y, def->labelRect.x + def->labelRect.w,
                      def->labelRect.y + def->labelRect.h};
        // The table holds the label in dialog units, which MapDialogRect turns into pixels. A
        // width of 0 means there is no label to include.
        if (def->labelRect.w > 0 && MapDialogRect(dialog, &label))
            UnionRect(&shown, &shown, &label);
    }
    RECT client;
    GetClientRect(dialog, &client);
    constexpr LONG kMargin = 6;
    POINT at = scroll.at;
    // Moves only as far as needed, and not at all when the area is already in view. With a lower
    // edge at 590, offset 0 and a client height of 500, the vertical offset becomes 590 + 6 - 500
    // = 96.
    if (shown.left - kMargin < at.x)
        at.x = shown.left - kMargin;
    else if (shown.right + kMargin > at.x + client.right)
        at.x = shown.right + kMargin - client.right;
    if (shown.top - kMargin < at.y)
        at.y = shown.top - kMargin;
    else if (shown.bottom + kMargin > at.y + client.bottom)
        at.y = shown.bottom + kMargin - client.bottom;
    // The margin may point past the form's edge, such as to -6; scrollTo limits it.
    scrollTo(dialog, scroll, at);
}

// A scroll bar's request, as the new position.
LONG scrolled(HWND dialog, int bar, int request, LONG line) {
    // Returns a raw position that may lie outside the range; the caller passes it to scrollTo,
    // which limits it.
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(dialog, bar, &info);
    switch (request) {
    case SB_LINEUP:
        return info.nPos - line;
    case SB_LINEDOWN:
        return info.nPos + line;
    case SB_PAGEUP:
        return info.nPos - static_cast<LONG>(info.nPage);
    case SB_PAGEDOWN:
        return info.nPos + static_cast<LONG>(info.nPage);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // Read from the scroll bar because the message itself carries only 16 bits of the
        // position.
        return info.nTrackPos;
    case SB_TOP:
        return info.nMin;
    case SB_BOTTOM:
        // Larger than the last reachable position, 799 against 300 in the example above, and cut
        // down by scrollTo.
        return info.nMax;
    default:
        return info.nPos;
    }
}

// Every control tells the form when it gets the focus (Tab, a click, the form's own focusing).
LRESULT CALLBACK focusSubclass(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR dialog) {
    // The control handles the message first, so it has finished taking the focus before the form
    // moves it.
    const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
    if (message == WM_SETFOCUS)
        SendMessageW(reinterpret_cast<HWND>(dialog), kShowFocusedMessage,
                     reinterpret_cast<WPARAM>(control), 0);
    // A subclass must be removed before its window is gone; the id 1 matches the one given when it
    // was installed.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(control, focusSubclass, 1);
    return result;
}

// The work area of the monitor the window is on.
RECT workAreaOf(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    // Fallback when the monitor cannot be queried: the primary monitor's work area.
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Separator and the About entry (string 101, command 16); neither when the string is missing.
// Before them, a separator and the history entry (string 103, command 48).
void addAboutEntry(HWND dialog, HINSTANCE instance) {
    // With FALSE, Windows gives this window its own copy of the system menu, so the added entries
    // affect no other window.
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (!menu)
        return;
    wchar_t history[256] = {};
    if (LoadStringW(instance, IDS_HISTORY, history, 256) > 0) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kHistoryCommandId, history);
    }
    wchar_t text[256] = {};
    if (LoadStringW(instance, IDS_ABOUTBOX, text, 256) <= 0)
        return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommandId, text);
}

void paintMinimised(HWND dialog, HICON icon) {
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(dialog, &paint);
    SendMessageW(dialog, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(dialog, &client);
    const POINT at =
        minimisedIconOrigin(client, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    DrawIcon(dc, at.x, at.y, icon);
    EndPaint(dialog, &paint);
}

// Selection changes of lists and clicks of buttons and check boxes reach the form; every other
// notification (edits, focus, drop-down) has no handler.
bool routeCommand(FormDialog& window, HWND dialog, int command, int code) {
    const ControlId id = static_cast<ControlId>(command);
    const ControlDef* control = findControl(id);
    // False leaves the command to the dialog manager's default handling.
    if (!control || control->kind == ControlKind::Edit)
        return false;
    FormEvent event = FormEvent::Clicked;
    if (control->kind == ControlKind::Selector) {
        if (code != CBN_SELCHANGE)
            return false;
        event = FormEvent::SelectionChanged;
    } else if (code != BN_CLICKED) {
        // Escape and the close box reach a dialog as IDCANCEL with code 0, which equals
        // BN_CLICKED, so they pass this test like a click on that button.
        return false;
    }
    // EndDialog only marks the dialog as ended; the window goes after this procedure has returned.
    if (window.form.dispatch(event, id) == FormResult::Close)
        EndDialog(dialog, IDCANCEL);
    return true;
}

INT_PTR CALLBACK formProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<FormDialog*>(lParam);
        // Stored before the rest of the set-up, since the calls below can send messages back here
        // that need the pointer.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        window->surface.attach(dialog);
        addAboutEntry(dialog, window->instance);
        SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->bigIcon));
        SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->smallIcon));
        // Installed before onInitDialog, so that focus set by the form itself also scrolls the
        // control into view.
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            SetWindowSubclass(child, focusSubclass, 1, reinterpret_cast<DWORD_PTR>(dialog));
        const RECT work = workAreaOf(dialog);
        fitToWorkArea(dialog, window->scroll, work);
        // Runs last, with surface, icons and size in place. TRUE lets the system focus the default
        // control; FALSE keeps the focus as the form set it.
        return window->form.onInitDialog() ? TRUE : FALSE;
    }
    auto* window = reinterpret_cast<FormDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no pointer is stored yet.
    if (!window)
        return FALSE;
    FormScroll& scroll = window->scroll;
    switch (message) {
    case kFitToWorkAreaMessage:
        // The rectangle is read during the call, so the message must be sent, not posted; a null
        // pointer changes nothing.
        if (lParam)
            fitToWorkArea(dialog, scroll, *reinterpret_cast<const RECT*>(lParam));
        return TRUE;
    case kShowFocusedMessage:
        showControl(dialog, scroll, reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_SIZE:
        if (!scroll.on)
            return FALSE;
        updateScrollBars(dialog, scroll);
        return TRUE;
    case WM_GETMINMAXINFO: {
        if (!scroll.on)
            return FALSE;
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMaxTrackSize = {scroll.largest.cx, scroll.largest.cy};
        // Maximising is held to the same limit as dragging the border, so no empty area appears
        // beyond the form.
        limits->ptMaxSize = limits->ptMaxTrackSize;
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        if (!scroll.on || lParam != 0)
            return FALSE; // a scroll bar control's own message
        const bool across = message == WM_HSCROLL;
        const LONG to = scrolled(dialog, across ? SB_HORZ : SB_VERT, LOWORD(wParam), 16);
        // One bar moves one direction; the other coordinate is passed on unchanged.
        scrollTo(dialog, scroll, across ? POINT{to, scroll.at.y} : POINT{scroll.at.x, to});
        return TRUE;
    }
    case WM_MOUSEWHEEL: {
        if (!scroll.on)
            return FALSE;
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        // A positive delta means the wheel turned away from the user and scrolls up: 240 is two
        // notches, so the offset falls by 96 pixels.
        scrollTo(dialog, scroll, {scroll.at.x, scroll.at.y - notches * 48});
        return TRUE;
    }
    case WM_COMMAND:
        return routeCommand(*window, dialog, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_SYSCOMMAND:
        if (!window->form.onSysCommand(static_cast<int>(wParam)))
            return FALSE; // move, close and the rest: the system's own handling
        // A dialog procedure's return value says only that the message was handled; its result
        // goes through DWLP_MSGRESULT.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_PAINT:
        if (!IsIconic(dialog))
            return FALSE;
        paintMinimised(dialog, window->bigIcon);
        return TRUE;
    case WM_QUERYDRAGICON:
        // One of the few messages whose result a dialog procedure returns directly.
        return reinterpret_cast<INT_PTR>(window->bigIcon);
    case WM_DESTROY:
        // Detaches the surface from the window being destroyed; the FormDialog itself lives on
        // until runSettingsForm returns.
        window->surface.attach(nullptr);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

POINT minimisedIconOrigin(const RECT& client, int iconWidth, int iconHeight) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // A client 37 wide with a 32 wide icon gives (37 - 32 + 1) / 2 = 3; a client of 30 gives -1 /
    // 2 = 0.
    return POINT{(width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2};
}

INT_PTR runSettingsForm(HINSTANCE instance) {
    // May live on the stack because DialogBoxParamW returns only when the dialog has ended, so the
    // pointer given to formProc stays valid throughout.
    FormDialog window(instance);
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ROVEXSET_DIALOG), nullptr, formProc,
                           reinterpret_cast<LPARAM>(&window));
}
