// In-memory control surface: drives the settings form without a window and records its messages.
#pragma once

#include "controlsurface.h"

#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// Keeps each control's text, check state, list entries and selection in maps keyed by control id,
// so what a form sets is what it later reads back, with no window involved. Message texts collect
// in messages; changes to read-only, enabled, visible and focus state are dropped, and the browse
// and open dialogs return false with their output untouched. Changing the current directory is
// real and affects the whole process.
class MemorySurface : public ControlSurface {
  public:
    explicit MemorySurface(std::string programFile) : m_programFile(std::move(programFile)) {}

    bool getText(int id, std::string& text) override {
        // An id not seen before gains an empty entry here, so an unset control reads as "" and
        // still reports success.
        text = m_text[id];
        return true;
    }
    void setText(int id, const std::string& text) override { m_text[id] = text; }
    int getCheck(int id) override { return m_check[id]; }
    void setCheck(int id, int checked) override { m_check[id] = checked; }

    void resetList(int id) override {
        m_lists[id].clear();
        m_selection[id] = -1;
    }
    void addListEntry(int id, const std::string& text) override { m_lists[id].push_back(text); }
    int getSelection(int id) override {
        auto it = m_selection.find(id);
        return it == m_selection.end() ? -1 : it->second;
    }
    void setSelection(int id, int index) override {
        // Entries must be added before one is selected: with three entries, 0 to 2 are kept, while
        // 3 or -1 stores -1, no selection.
        const bool named = index >= 0 && index < static_cast<int>(m_lists[id].size());
        m_selection[id] = named ? index : -1;
    }

    void setReadOnly(int, bool) override {}
    void setEnabled(int, bool) override {}
    void setVisible(int, bool) override {}
    void focusControl(int) override {}

    void messageBox(const std::string& text) override { messages.push_back(text); }
    void showAbout() override {}
    bool browseFolder(const std::string&, std::string&) override { return false; }
    bool openFile(const std::vector<FileFilter>&, const std::string&, std::string&) override {
        return false;
    }

    bool setCurrentDirectory(const std::string& dir) override { return chdir(dir.c_str()) == 0; }
    std::string programFilePath() override { return m_programFile; }

    // Every message box shown, oldest first.
    std::vector<std::string> messages;

  private:
    std::string m_programFile;
    std::map<int, std::string> m_text;
    std::map<int, int> m_check;
    std::map<int, std::vector<std::string>> m_lists;
    std::map<int, int> m_selection;
};
