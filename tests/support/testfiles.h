// Test helpers for files: scratch directories, the current directory, whole-file bytes and
// snapshots of a directory tree. Portable (std::filesystem only); no test framework.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testfiles {

// Where a scratch directory is made.
enum class Place {
    Temp,   // the system's temporary directory (TMPDIR, TEMP)
    Memory, // /dev/shm where it can be written (many fsyncs stay cheap), else as Temp
};

// A fresh directory named prefix-<unique>, removed with everything in it by the destructor.
// Throws std::runtime_error when no directory can be made.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "rovex-test", Place place = Place::Temp);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    // The path of name inside the directory, as narrow text for MString.
    std::string File(const std::string& name) const;
    // Names of the entries in the directory, sorted.
    std::vector<std::string> List() const;
    // Removes everything inside the directory; the directory itself stays.
    void Empty() const;

  private:
    std::filesystem::path m_Path;
};

// Makes dir the current directory until destruction, then returns to the one before (errors
// on return are ignored). Without dir it only brings the current directory back at the end.
class CurrentDir {
  public:
    CurrentDir();
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

  private:
    std::filesystem::path m_Previous;
};

#ifndef _WIN32
// Another user for tests that need one (nobody), when the tests run as root and can become it.
struct OtherUser {
    unsigned uid = 0;
    unsigned gid = 0;
};
std::optional<OtherUser> OtherUserIfRoot();
// Runs fn in a forked child as user (its ids only, no supplementary groups) and returns fn's
// result (0 to 255), or -1 when the child could not become the user or did not end normally.
int RunAs(const OtherUser& user, const std::function<int()>& fn);
#else
// The access list of a file, as SDDL text ("D:P(A;;FA;;;WD)"); empty when it cannot be read.
std::wstring AccessListOf(const std::filesystem::path& path);
// Gives the file the access list of the SDDL text; false when it cannot.
bool SetAccessList(const std::filesystem::path& path, const wchar_t* sddl);
#endif

// Every byte of the file. Throws std::runtime_error when it cannot be opened or read.
std::string ReadBytes(const std::filesystem::path& path);
// Every byte of the file, or nothing when there is no file at path. Throws std::runtime_error
// when one is there but cannot be read.
std::optional<std::string> ReadBytesIfAny(const std::filesystem::path& path);
// Creates or truncates the file and writes bytes into it; its folder must exist. Throws
// std::runtime_error when the file cannot be written.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// As WriteBytes, making the missing folders above the file first.
void WriteBytesMakingDirs(const std::filesystem::path& path, const std::string& bytes);
// Names of the entries in dir, sorted.
std::vector<std::string> List(const std::filesystem::path& dir);
// The bytes of a file under tests/fixtures.
std::string Fixture(const std::string& name);

// Every regular file below a root, by its path relative to the root with '/' separators.
struct DirState {
    std::map<std::string, std::string> bytes;
    std::map<std::string, std::filesystem::file_time_type> times; // last write times
    bool operator==(const DirState& other) const {
        return bytes == other.bytes && times == other.times;
    }
    bool operator!=(const DirState& other) const { return !(*this == other); }
};
// The regular files below root, each read whole, except those named (last component) in
// skipped, and everything in a folder named there: a test passes the save lock's file, which
// holds only the last writer's process id, and the history folder, which holds our own records
// of the saves rather than the transcoder's files. Throws std::runtime_error when a file cannot
// be read.
DirState Snapshot(const std::filesystem::path& root, const std::vector<std::string>& skipped = {});

} // namespace testfiles
