// Control surface of the settings form over a Win32 dialog window (W functions, GBK at the edge).
#pragma once

#include "controlsurface.h"

#include <windows.h>

#include <string>
#include <vector>

// Texts cross as GBK bytes and are converted through code page 936 (gbk.h). Before attach, or
// for an id the dialog does not have, operations do nothing and getters give "", 0 or -1.
class Win32Surface : public ControlSurface {
  public:
    explicit Win32Surface(HINSTANCE instance);

    // The dialog window whose controls the surface works on (null detaches).
    void attach(HWND dialog);
    HWND window() const { return m_dialog; }
    // Caption of every message box: the program file's name without its extension.
    const std::wstring& messageCaption() const { return m_caption; }

    bool getText(ControlId id, std::string& text) override;
    void setText(ControlId id, const std::string& text) override;
    bool isModified(ControlId id) override;
    int getCheck(ControlId id) override;
    void setCheck(ControlId id, int checked) override;
    void resetList(ControlId id) override;
    void addListEntry(ControlId id, const std::string& text) override;
    int getSelection(ControlId id) override;
    void setSelection(ControlId id, int index) override;
    void setReadOnly(ControlId id, bool readOnly) override;
    void setEnabled(ControlId id, bool enabled) override;
    void setVisible(ControlId id, bool visible) override;
    void focusControl(ControlId id) override;
    void messageBox(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void showAbout() override;
    // The history window (historywindow.h), modal to the form.
    void showHistory(HistoryBrowser& browser) override;
    PickResult browseFolder(const std::string& title, const std::string& start,
                            std::string& path) override;
    PickResult openFile(const std::vector<FileFilter>& filters, const std::string& initialDir,
                        std::string& path) override;
    bool setCurrentDirectory(const std::string& dir) override;
    std::string programFilePath() override;

  private:
    HWND control(ControlId id) const;

    HINSTANCE m_instance;
    HWND m_dialog = nullptr;
    std::wstring m_modulePath; // this program file's full path
    std::wstring m_caption;
};

// The program file's full path, of any length.
std::wstring modulePath(HINSTANCE instance);
