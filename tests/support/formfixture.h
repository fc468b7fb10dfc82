// A transcoder directory in a temporary folder and a settings form over an in-memory surface.
#pragma once

#include "memorysurface.h"
#include "settingsform.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The platform's error numbers a test's fault hook fails a step with.
#ifdef _WIN32
constexpr int kNoPermission = 5;  // ERROR_ACCESS_DENIED
constexpr int kDiskFull = 112;    // ERROR_DISK_FULL
constexpr int kReadOnlyDisk = 19; // ERROR_WRITE_PROTECT
constexpr int kIoError = 1117;    // ERROR_IO_DEVICE
#else
constexpr int kNoPermission = EACCES;
constexpr int kDiskFull = ENOSPC;
constexpr int kReadOnlyDisk = EROFS;
constexpr int kIoError = EIO;
#endif

// Layout: <root>/prog holds the program and rovex.ini, <root>/syscfg/cfg/l2.ini the gateway
// file; the form is started from <root>/elsewhere, as through a shortcut with another working
// directory.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Files relative to the program directory ("../syscfg/cfg/l2.ini" included). write makes
    // the missing folders and throws when it cannot write; read gives "" for a missing file.
    void write(const std::string& name, const std::string& bytes);
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::filesystem::path at(const std::string& name) const;

    // Constructs the form and runs its initialisation (the loading pass). The messages it shows
    // at start go to startMessages, so surface.messages holds only what comes afterwards.
    SettingsForm& start();
    // A new surface and form over the same directory, as a new start of the program.
    SettingsForm& restart();
    // Clicks "设定".
    void confirm();

    std::filesystem::path root;
    std::filesystem::path prog;
    std::filesystem::path elsewhere;
    MemorySurface surface;
    std::unique_ptr<SettingsForm> form;
    std::vector<std::string> startMessages;

  private:
    std::unique_ptr<testfiles::ScratchDir> m_scratch;
    std::optional<testfiles::CurrentDir> m_elsewhere;
};

// Lines joined and ended with CR LF, as INI files on the transcoder's machine are.
std::string crlf(std::initializer_list<std::string> lines);
