// Control surface of the settings form over a Win32 dialog window (W functions, GBK at the edge).
#include "win32surface.h"

#include "formdialog.h"
#include "gbk.h"
#include "historywindow.h"
#include "messagebox.h"
#include "resource.h"

#include <commdlg.h>
#include <shlobj.h>

namespace {

// Every dialog this program opens keeps the current directory where it was: the form resolves
// its configuration files against it.
class CurrentDirectoryKeeper {
  public:
    // Asked with no buffer, the system returns the size with the closing null; the second call
    // returns the length without it. For "C:\Work" that is 8, then 7, and the last resize drops
    // the null.
    CurrentDirectoryKeeper() {
        const DWORD length = GetCurrentDirectoryW(0, nullptr);
        if (length == 0)
            return;
        m_dir.resize(length);
        const DWORD written = GetCurrentDirectoryW(length, &m_dir[0]);
        // If the directory changed to a longer one between the calls, the result is a needed size,
        // not below length. The string is then emptied, and the destructor restores nothing.
        m_dir.resize(written < length ? written : 0);
    }
    ~CurrentDirectoryKeeper() {
        if (!m_dir.empty())
            SetCurrentDirectoryW(m_dir.c_str());
    }
    // A copy would set the directory a second time, whenever that copy happened to die.
    CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
    CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

  private:
    std::wstring m_dir;
};

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // One place more for the null that GetWindowTextW writes. The length asked for may be more
    // than the text really has, so the string is cut to what was copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

std::wstring fileTitle(const std::wstring& path) {
    // The colon counts as a separator too, so a drive-relative "C:tool.exe" still gives "tool".
    const size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The dot is sought only behind the last separator, so dots in folder names do no harm. Only
    // the last extension goes: "C:\a.b\Tool.v2.exe" gives "Tool.v2".
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

// The EM_ messages mean something only to edit controls, so callers ask here first. A class name
// too long for the buffer is cut to 15 characters and still cannot equal "Edit".
bool isEdit(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpiW(name, L"Edit") == 0;
}

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // Placed at the form's corner: inside the work area wherever the form stands.
        SendMessageW(dialog, DM_REPOSITION, 0, 0);
        return TRUE;
    case WM_COMMAND:
        // Escape and the close box arrive as IDCANCEL, so they end the dialog like the button
        // does.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The folder browser's callback: selects the start folder (lParam) once the browser is up.
int CALLBACK selectStartFolder(HWND window, UINT message, LPARAM, LPARAM data) {
    // Before this message the browser has no tree to select in. TRUE says that data points to a
    // path string, not to an item id list.
    if (message == BFFM_INITIALIZED)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

} // namespace

std::wstring modulePath(HINSTANCE instance) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(instance, &path[0], size);
        if (length == 0)
            return {};
        // A cut path returns the buffer size itself, so only a smaller length is a whole path. A
        // path of 260 characters fails at size 260 and fits at 520.
        if (length < size) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2); // truncated: try a larger buffer
    }
}

// The caption is made from m_modulePath, which works because m_modulePath is declared before
// m_caption in the class; members are initialised in that order.
Win32Surface::Win32Surface(HINSTANCE instance)
    : m_instance(instance), m_modulePath(modulePath(instance)), m_caption(fileTitle(m_modulePath)) {
}

void Win32Surface::attach(HWND dialog) {
    m_dialog = dialog;
}

// Null both without a dialog and for an id it lacks. The operations on controls test this one
// result instead of checking the two cases themselves.
HWND Win32Surface::control(ControlId id) const {
    return m_dialog ? GetDlgItem(m_dialog, idNumber(id)) : nullptr;
}

// False means only that the text cannot be put into GBK. A missing control counts as success with
// an empty text.
bool Win32Surface::getText(ControlId id, std::string& text) {
    text.clear();
    HWND window = control(id);
    if (!window)
        return true;
    return wideToGbk(windowText(window), text);
}

void Win32Surface::setText(ControlId id, const std::string& text) {
    HWND window = control(id);
    if (!window)
        return;
    SetWindowTextW(window, gbkToWideForDisplay(text).c_str());
    // Shown by the program, not typed: the field's own bytes are what an untouched edit holds.
    if (isEdit(window))
        SendMessageW(window, EM_SETMODIFY, FALSE, 0);
}

// Typing sets the edit's flag and setText clears it, so this tells the user's changes from the
// program's. Anything but an edit is never modified.
bool Win32Surface::isModified(ControlId id) {
    HWND window = control(id);
    return window && isEdit(window) && SendMessageW(window, EM_GETMODIFY, 0, 0) != 0;
}

int Win32Surface::getCheck(ControlId id) {
    HWND window = control(id);
    if (!window)
        return 0;
    // Only a full check counts: the third, indeterminate state of a button also gives 0.
    return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void Win32Surface::setCheck(ControlId id, int checked) {
    if (HWND window = control(id))
        SendMessageW(window, BM_SETCHECK, checked != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32Surface::resetList(ControlId id) {
    if (HWND window = control(id))
        SendMessageW(window, CB_RESETCONTENT, 0, 0);
}

void Win32Surface::addListEntry(ControlId id, const std::string& text) {
    if (HWND window = control(id)) {
        const std::wstring entry = gbkToWideForDisplay(text);
        SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
}

int Win32Surface::getSelection(ControlId id) {
    HWND window = control(id);
    if (!window)
        return -1;
    const LRESULT index = SendMessageW(window, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32Surface::setSelection(ControlId id, int index) {
    HWND window = control(id);
    if (!window)
        return;
    // An index that names no entry clears the selection rather than keeping the old one.
    const LRESULT count = SendMessageW(window, CB_GETCOUNT, 0, 0);
    // With three entries 0 to 2 pass, while 3 and -1 both become -1, which CB_SETCURSEL takes as
    // "select nothing".
    const WPARAM chosen = index >= 0 && index < count ? static_cast<WPARAM>(index) : WPARAM(-1);
    // CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so a selection made by the program does not
    // come back as one made by the user.
    SendMessageW(window, CB_SETCURSEL, chosen, 0);
}

void Win32Surface::setReadOnly(ControlId id, bool readOnly) {
    if (HWND window = control(id))
        SendMessageW(window, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void Win32Surface::setEnabled(ControlId id, bool enabled) {
    if (HWND window = control(id))
        EnableWindow(window, enabled ? TRUE : FALSE);
}

void Win32Surface::setVisible(ControlId id, bool visible) {
    if (HWND window = control(id))
        ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

void Win32Surface::focusControl(ControlId id) {
    HWND window = control(id);
    if (!window)
        return;
    SetFocus(window);
    // Shown also when it had the focus already, scrolled out of view.
    SendMessageW(m_dialog, kShowFocusedMessage, reinterpret_cast<WPARAM>(window), 0);
    // From 0 to -1 is the whole text, so the next typing replaces it.
    SendMessageW(window, EM_SETSEL, 0, -1);
}

void Win32Surface::messageBox(const std::string& text) {
    showMessageBox(m_dialog, m_caption, text);
}

bool Win32Surface::askYesNo(const std::string& text) {
    return askYesNoBox(m_dialog, m_caption, text);
}

void Win32Surface::showAbout() {
    DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), m_dialog, aboutProc, 0);
}

void Win32Surface::showHistory(HistoryBrowser& browser) {
    runHistoryWindow(m_instance, m_dialog, m_caption, browser);
}

PickResult Win32Surface::browseFolder(const std::string& title, const std::string& start,
                                      std::string& path) {
    path.clear();
    // The start folder as a full path, selected once the browser is up.
    std::wstring startFolder;
    if (!start.empty()) {
        const std::wstring relative = gbkToWideForDisplay(start);
        wchar_t full[MAX_PATH] = {};
        // A relative start is resolved against the current directory, so this comes before the
        // browser can change it. If it fails, startFolder stays empty and no callback is set.
        if (GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr) > 0)
            startFolder = full;
    }
    // Declared before the browser opens, so that the directory is put back on each return below, a
    // cancelled pick included.
    CurrentDirectoryKeeper keeper;
    PIDLIST_ABSOLUTE root = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &root)))
        root = nullptr; // browse from the desktop instead
    // info keeps bare pointers to this title, to displayName and to startFolder. All three must
    // live until SHBrowseForFolderW returns.
    const std::wstring wideTitle = gbkToWideForDisplay(title);
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info = {};
    // Owned by the form and modal to it: no handler can run in the middle of a pick, and the
    // browser cannot outlive the form.
    info.hwndOwner = m_dialog;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.pidlRoot = root;
    info.pszDisplayName = displayName;
    info.lpszTitle = wideTitle.c_str();
    if (!startFolder.empty()) {
        info.lpfn = selectStartFolder;
        info.lParam = reinterpret_cast<LPARAM>(startFolder.c_str());
    }
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // Both id lists are the caller's to free. The root goes before the test for a cancelled pick,
    // so that neither way out leaks it; CoTaskMemFree accepts null.
    CoTaskMemFree(root);
    if (!chosen)
        return PickResult::Cancelled;
    wchar_t folder[MAX_PATH] = {};
    // An item of the shell that has no file system path is treated as no choice at all.
    const bool hasPath = SHGetPathFromIDListW(chosen, folder) != FALSE;
    CoTaskMemFree(chosen);
    if (!hasPath)
        return PickResult::Cancelled;
    // The user did choose here, but the path has characters GBK cannot hold; a separate result
    // lets the caller tell that from a cancel.
    return wideToGbk(folder, path) ? PickResult::Chosen : PickResult::Unrepresentable;
}

PickResult Win32Surface::openFile(const std::vector<FileFilter>& filters,
                                  const std::string& initialDir, std::string& path) {
    path.clear();
    CurrentDirectoryKeeper keeper;
    // "label\0pattern\0...\0\0"
    std::wstring filter;
    // A label "Text" with the pattern "*.txt" becomes "Text\0*.txt\0". The nulls are appended as
    // single characters, since a literal holding them would end at the first.
    for (const FileFilter& entry : filters) {
        filter += gbkToWideForDisplay(entry.label);
        filter += L'\0';
        filter += gbkToWideForDisplay(entry.pattern);
        filter += L'\0';
    }
    filter += L'\0';
    const std::wstring startDir = gbkToWideForDisplay(initialDir);
    // Filled with nulls, so the dialog starts with no file name proposed.
    std::wstring file(32768, L'\0');
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_dialog;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = &file[0];
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = startDir.empty() ? nullptr : startDir.c_str();
    // Only an existing file in an existing folder can be chosen.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // The dialog returns false for a cancel and for an error of its own; both are reported as
    // Cancelled.
    if (!GetOpenFileNameW(&dialog))
        return PickResult::Cancelled;
    // The string still has its full 32768 characters. Without the cut at the first null, the
    // padding would be converted as part of the path.
    file.resize(wcslen(file.c_str()));
    return wideToGbk(file, path) ? PickResult::Chosen : PickResult::Unrepresentable;
}

bool Win32Surface::setCurrentDirectory(const std::string& dir) {
    std::wstring wide;
    // The order matters: text that does not convert, or converts to nothing, gives false before
    // the directory is touched.
    return gbkToWide(dir, wide) && !wide.empty() && SetCurrentDirectoryW(wide.c_str()) != FALSE;
}

std::string Win32Surface::programFilePath() {
    std::string path;
    if (wideToGbk(m_modulePath, path))
        return path;
    // A directory name GBK cannot hold: its short (8.3) alias still names the same directory.
    const DWORD length = GetShortPathNameW(m_modulePath.c_str(), nullptr, 0);
    if (length == 0)
        return {};
    std::wstring shortPath(length, L'\0');
    // On success the count leaves out the null and is below length. A count of length or more
    // means that the alias no longer fits, and nothing usable was written.
    const DWORD written = GetShortPathNameW(m_modulePath.c_str(), &shortPath[0], length);
    if (written == 0 || written >= length)
        return {};
    shortPath.resize(written);
    if (wideToGbk(shortPath, path))
        return path;
    // Reached when the short path does not fit GBK either, as on a volume that keeps no short
    // names. The caller gets an empty string.
    return {};
}
