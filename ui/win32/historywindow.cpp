// The Windows history window: a list view of the saves, the selected save's diff in a read-only
// edit, restore and close. It only draws what its presenter, the browser, says.
#include "historywindow.h"

#include "gbk.h"
#include "messagebox.h"
#include "resource.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

namespace {

// WM_APP is the start of the range reserved for an application's own messages, so this value
// collides with neither system messages nor those of the controls.
constexpr UINT kLoadMessage = WM_APP + 1; // posted once the window stands

class HistoryWindow : public HistorySurface {
  public:
    HistoryWindow(const std::wstring& caption, HistoryBrowser& browser)
        : m_caption(caption), m_browser(browser) {}

    void init(HWND dialog) {
        m_dialog = dialog;
        SetWindowTextW(dialog, gbkToWideForDisplay(kHistoryCaption).c_str());
        SetDlgItemTextW(dialog, IDC_HISTORY_DIFF_LABEL,
                        gbkToWideForDisplay(kHistoryDiffLabel).c_str());
        SetDlgItemTextW(dialog, IDC_HISTORY_RESTORE,
                        gbkToWideForDisplay(kHistoryRestoreLabel).c_str());
        SetDlgItemTextW(dialog, IDCANCEL, gbkToWideForDisplay(kHistoryCloseLabel).c_str());
        HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        for (int c = 0; c < 5; ++c) {
            const std::wstring header = gbkToWideForDisplay(kHistoryColumns[c]);
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_SUBITEM;
            column.pszText = const_cast<wchar_t*>(header.c_str());
            column.iSubItem = c;
            SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                         reinterpret_cast<LPARAM>(&column));
        }
        EnableWindow(GetDlgItem(dialog, IDC_HISTORY_RESTORE), FALSE);
        // The layout as the resource gives it is the smallest; resizing moves from there.
        RECT client;
        GetClientRect(dialog, &client);
        m_client = {client.right, client.bottom};
        RECT window;
        GetWindowRect(dialog, &window);
        m_minimum = {window.right - window.left, window.bottom - window.top};
        for (Anchor& anchor : m_anchors) {
            GetWindowRect(GetDlgItem(dialog, anchor.id), &anchor.rect);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&anchor.rect), 2);
        }
        // The client size the template lays out, its controls as far from the right and bottom
        // edges as the list is from the left and top: the system makes a window narrower than
        // that as it creates it on a screen smaller than the template.
        const RECT& table = m_anchors[0].rect;
        const RECT& close = m_anchors[4].rect;
        m_client = {close.right + table.left, close.bottom + table.top};
        fitToWorkArea();
        GetClientRect(dialog, &client);
        layOut(client.right, client.bottom);
    }

    // No larger than the work area of its monitor, and inside it: on a small screen the
    // resource's size would put the buttons off screen.
    void fitToWorkArea() {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        if (!GetMonitorInfoW(MonitorFromWindow(m_dialog, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        const RECT& work = monitor.rcWork;
        const SIZE room = {work.right - work.left, work.bottom - work.top};
        RECT window;
        GetWindowRect(m_dialog, &window);
        const LONG width = std::min(window.right - window.left, room.cx);
        const LONG height = std::min(window.bottom - window.top, room.cy);
        m_minimum = {std::min(m_minimum.cx, width), std::min(m_minimum.cy, height)};
        const LONG left = std::max(work.left, std::min(window.left, work.right - width));
        const LONG top = std::max(work.top, std::min(window.top, work.bottom - height));
        SetWindowPos(m_dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The list and the diff share the height gained, the diff takes the width, the buttons keep
    // to the bottom right corner.
    void layOut(int width, int height) {
        // Both differences are taken from the initial layout and not from the previous size, so
        // rounding losses do not add up over many resizes.
        const int dx = width - m_client.cx;
        const int dy = height - m_client.cy;
        HDWP moves = BeginDeferWindowPos(static_cast<int>(std::size(m_anchors)));
        for (const Anchor& anchor : m_anchors) {
            RECT r = anchor.rect;
            r.left += anchor.left * dx;
            r.right += anchor.right * dx;
            // With dy = 101 the list's bottom and the diff's top both move by 1 * 101 / 2 = 50,
            // and the diff's bottom by 2 * 101 / 2 = 101. Multiplying before dividing is what
            // gives the lower edge the full gain.
            r.top += anchor.top * dy / 2;
            r.bottom += anchor.bottom * dy / 2;
            if (moves)
                moves = DeferWindowPos(moves, GetDlgItem(m_dialog, anchor.id), nullptr, r.left,
                                       r.top, r.right - r.left, r.bottom - r.top,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // DeferWindowPos returns null when it fails and the batch is then lost: the remaining
        // controls are skipped and EndDeferWindowPos must not be called.
        if (moves)
            EndDeferWindowPos(moves);
        // The summary column keeps filling the list's width.
        SendMessageW(GetDlgItem(m_dialog, IDC_HISTORY_LIST), LVM_SETCOLUMNWIDTH, 4,
                     LVSCW_AUTOSIZE_USEHEADER);
        InvalidateRect(m_dialog, nullptr, TRUE);
    }

    SIZE minimum() const { return m_minimum; }

    // The rows anew, line selected selected.
    void showRows(const std::vector<HistoryRow>& rows, int selected) override {
        HWND list = GetDlgItem(m_dialog, IDC_HISTORY_LIST);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const HistoryRow& row = rows[static_cast<std::size_t>(r)];
            const std::string texts[] = {row.time, row.source, row.user, row.files, row.summary};
            for (int c = 0; c < 5; ++c) {
                const std::wstring text = gbkToWideForDisplay(texts[c]);
                LVITEMW item = {};
                item.mask = LVIF_TEXT;
                item.iItem = r;
                item.iSubItem = c;
                item.pszText = const_cast<wchar_t*>(text.c_str());
                SendMessageW(list, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                             reinterpret_cast<LPARAM>(&item));
            }
        }
        // Each column as wide as its header or its widest text; the last fills the rest.
        for (int c = 0; c < 5; ++c)
            SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c),
                         LVSCW_AUTOSIZE_USEHEADER);
        if (selected < 0)
            return;
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(&state));
    }

    // The diff's lines end in LF; an edit control breaks lines at CR LF only.
    void showDiff(const std::string& gbk) override {
        std::wstring text;
        for (const wchar_t c : gbkToWideForDisplay(gbk)) {
            if (c == L'\n')
                text += L'\r';
            text += c;
        }
        SetDlgItemTextW(m_dialog, IDC_HISTORY_DIFF, text.c_str());
    }

    void enableRestore(bool enabled) override {
        EnableWindow(GetDlgItem(m_dialog, IDC_HISTORY_RESTORE), enabled ? TRUE : FALSE);
    }

    // The operator's selection, for the browser.
    void selectionChanged() {
        const int row =
            static_cast<int>(SendMessageW(GetDlgItem(m_dialog, IDC_HISTORY_LIST), LVM_GETNEXTITEM,
                                          static_cast<WPARAM>(-1), LVNI_SELECTED));
        m_browser.select(row);
    }

    void restoreSelected() { m_browser.restoreSelected(); }

    void load() {
        m_browser.open(*this);
        SetFocus(GetDlgItem(m_dialog, IDC_HISTORY_LIST));
    }

    void messageBox(const std::string& text) override { showMessageBox(m_dialog, m_caption, text); }
    bool askYesNo(const std::string& text) override {
        return askYesNoBox(m_dialog, m_caption, text);
    }

  private:
    // A control's place in the resource's layout, and how its edges follow a resize: by the
    // width gained (left, right: 0 or 1) and by halves of the height gained (top, bottom: 0-2).
    struct Anchor {
        int id;
        // 0 for left and 1 for right stretches a control, 1 for both moves it at constant width;
        // unequal top and bottom likewise stretch its height.
        int left, right, top, bottom;
        // Client coordinates of the initial layout, set by init; layOut works on a copy so that
        // they stay the reference.
        RECT rect;
    };

    std::wstring m_caption;
    HistoryBrowser& m_browser;
    HWND m_dialog = nullptr;
    SIZE m_client = {};
    SIZE m_minimum = {};
    Anchor m_anchors[5] = {
        {IDC_HISTORY_LIST, 0, 1, 0, 1, {}}, {IDC_HISTORY_DIFF_LABEL, 0, 0, 1, 1, {}},
        {IDC_HISTORY_DIFF, 0, 1, 1, 2, {}}, {IDC_HISTORY_RESTORE, 1, 1, 2, 2, {}},
        {IDCANCEL, 1, 1, 2, 2, {}},
    };
};

INT_PTR CALLBACK historyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<HistoryWindow*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        window->init(dialog);
        PostMessageW(dialog, kLoadMessage, 0, 0);
        return TRUE;
    }
    auto* window = reinterpret_cast<HistoryWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!window)
        return FALSE;
    switch (message) {
    case kLoadMessage:
        window->load();
        return TRUE;
    case WM_SIZE:
        window->layOut(LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {window->minimum().cx, window->minimum().cy};
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_HISTORY_LIST || header->code != LVN_ITEMCHANGED)
            return FALSE;
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change->uChanged & LVIF_STATE) &&
            ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
            window->selectionChanged();
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_HISTORY_RESTORE && HIWORD(wParam) == BN_CLICKED) {
            window->restoreSelected();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void runHistoryWindow(HINSTANCE instance, HWND owner, const std::wstring& caption,
                      HistoryBrowser& browser) {
    HistoryWindow history(caption, browser);
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_HISTORY), owner, historyProc,
                    reinterpret_cast<LPARAM>(&history));
}
