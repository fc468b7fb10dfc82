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

    bool getText(int id, std::string& text) override;
    void setText(int id, const std::string& text) override;
    bool isModified(int id) override;
    int getCheck(int id) override;
    void setCheck(int id, int checked) override;
    void resetList(int id) override;
    void addListEntry(int id, const std::string& text) override;
    int getSelection(int id) override;
    void setSelection(int id, int index) override;
    void setReadOnly(int id, bool readOnly) override;
    void setEnabled(int id, bool enabled) override;
    void setVisible(int id, bool visible) override;
    void focusControl(int id) override;
    void messageBox(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void showAbout() override;
    PickResult browseFolder(const std::string& title, std::string& path) override;
    PickResult openFile(const std::vector<FileFilter>& filters, const std::string& initialDir,
                        std::string& path) override;
    bool setCurrentDirectory(const std::string& dir) override;
    std::string programFilePath() override;

  private:
    HWND control(int id) const;

    HINSTANCE m_instance;
    HWND m_dialog = nullptr;
    std::wstring m_modulePath; // this program file's full path
    std::wstring m_caption;
};

// The program file's full path, of any length.
std::wstring modulePath(HINSTANCE instance);
