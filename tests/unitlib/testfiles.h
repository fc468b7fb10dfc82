// Test helpers of the unit library: a scratch directory per test and whole-file byte access.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testfiles {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    // The path of name inside the directory, as narrow text for MString.
    std::string File(const std::string& name) const;
    // Names of the entries in the directory, sorted.
    std::vector<std::string> List() const;

  private:
    std::filesystem::path m_Path;
};

// Makes dir the current directory until destruction.
class CurrentDir {
  public:
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();

  private:
    std::filesystem::path m_Previous;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// The bytes of a file under tests/fixtures.
std::string Fixture(const std::string& name);

} // namespace testfiles
