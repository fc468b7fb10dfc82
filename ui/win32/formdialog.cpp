// The settings form's dialog window: resource 102 driven by the platform-neutral form core.
#include "formdialog.h"

#include "controltable.h"
#include "resource.h"
#include "settingsform.h"
#include "win32surface.h"

namespace {

// What the dialog procedure of form 102 works on: the surface, the form core and the icons.
struct FormDialog {
    explicit FormDialog(HINSTANCE module)
        : instance(module), surface(module), form(surface),
          bigIcon(LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME))),
          smallIcon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_SHARED))) {}

    HINSTANCE instance;
    Win32Surface surface;
    SettingsForm form;
    HICON bigIcon;   // the 32 x 32 image: caption, task switcher, minimised form, dragging
    HICON smallIcon; // the 16 x 16 image, not a scaled-down copy of the large one
};

// Separator and the About entry (string 101, command 16); neither when the string is missing.
// Before them, a separator and the history entry (string 103, command 48).
void addAboutEntry(HWND dialog, HINSTANCE instance) {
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
    if (!control || control->kind == ControlKind::Edit)
        return false;
    FormEvent event = FormEvent::Clicked;
    if (control->kind == ControlKind::Selector) {
        if (code != CBN_SELCHANGE)
            return false;
        event = FormEvent::SelectionChanged;
    } else if (code != BN_CLICKED) {
        return false;
    }
    if (window.form.dispatch(event, id) == FormResult::Close)
        EndDialog(dialog, IDCANCEL);
    return true;
}

INT_PTR CALLBACK formProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<FormDialog*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        window->surface.attach(dialog);
        addAboutEntry(dialog, window->instance);
        SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->bigIcon));
        SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->smallIcon));
        return window->form.onInitDialog() ? TRUE : FALSE;
    }
    auto* window = reinterpret_cast<FormDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!window)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        return routeCommand(*window, dialog, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_SYSCOMMAND:
        if (!window->form.onSysCommand(static_cast<int>(wParam)))
            return FALSE; // move, close and the rest: the system's own handling
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_PAINT:
        if (!IsIconic(dialog))
            return FALSE;
        paintMinimised(dialog, window->bigIcon);
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(window->bigIcon);
    case WM_DESTROY:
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
    return POINT{(width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2};
}

INT_PTR runSettingsForm(HINSTANCE instance) {
    FormDialog window(instance);
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ROVEXSET_DIALOG), nullptr, formProc,
                           reinterpret_cast<LPARAM>(&window));
}
