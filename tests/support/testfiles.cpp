// Test helpers for files: scratch directories, whole-file byte access and directory snapshots.
#include "testfiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace testfiles {

namespace {

// A new directory below base, or an empty path when none can be made there.
fs::path makeUnder(const fs::path& base, const std::string& prefix) {
    // Shared by all calls in the process, so two calls with the same stamp still get different
    // names. With prefix "t", stamp 500 and sequence 7 the first candidate is "t-500-7", the next
    // "t-500-8".
    static std::atomic<unsigned> sequence{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            base / (prefix + "-" + std::to_string(stamp) + "-" + std::to_string(sequence++));
        std::error_code error;
        // False without an error means the directory already exists, so the loop goes on to the
        // next number and never adopts a directory it did not create.
        if (fs::create_directory(candidate, error))
            return candidate;
        if (error)
            return fs::path(); // base is missing or cannot be written: not a name clash
    }
    return fs::path();
}

} // namespace

ScratchDir::ScratchDir(const std::string& prefix, Place place) {
    std::error_code ignored;
    if (place == Place::Memory && fs::is_directory("/dev/shm", ignored))
        m_Path = makeUnder("/dev/shm", prefix);
    // An empty m_Path means no directory has been made yet: Temp was asked for, or /dev/shm is
    // missing or refused the new directory.
    if (m_Path.empty())
        m_Path = makeUnder(fs::temp_directory_path(), prefix);
    if (m_Path.empty())
        throw std::runtime_error("no scratch directory for " + prefix);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor; what
    // could not be removed stays on disk.
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
    return (m_Path / name).string();
}

std::vector<std::string> ScratchDir::List() const {
    // The qualified name is needed because the member List hides the free function.
    return testfiles::List(m_Path);
}

// Unlike the destructor, this uses the throwing overloads, so a failed removal reaches the test.
void ScratchDir::Empty() const {
    for (const auto& entry : fs::directory_iterator(m_Path))
        fs::remove_all(entry.path());
}

CurrentDir::CurrentDir() : m_Previous(fs::current_path()) {}

// The old directory is taken in the initializer list, before the change. If the change throws, the
// destructor does not run, and the current directory is still the old one.
CurrentDir::CurrentDir(const fs::path& dir) : m_Previous(fs::current_path()) {
    fs::current_path(dir);
}

CurrentDir::~CurrentDir() {
    std::error_code ignored;
    fs::current_path(m_Previous, ignored);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    // An empty file extracts nothing, which sets failbit on bytes: only in's state counts.
    bytes << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    return bytes.str();
}

std::optional<std::string> ReadBytesIfAny(const fs::path& path) {
    std::error_code error;
    // Only a clear "not there" gives nothing. When the check itself fails, ReadBytes makes the
    // attempt and throws if the file cannot be opened.
    if (!fs::exists(path, error) && !error)
        return std::nullopt;
    return ReadBytes(path);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches an error that shows up
    // only then, such as a full disk. A failed open is caught there too.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteBytesMakingDirs(const fs::path& path, const std::string& bytes) {
    // A bare name such as "a.ini" has no parent path, and there is no folder to make.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    WriteBytes(path, bytes);
}

std::vector<std::string> List(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare the names with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Fixture(const std::string& name) {
    return ReadBytes(std::string(ROVEX_FIXTURES_DIR) + "/" + name);
}

DirState Snapshot(const fs::path& root, const std::vector<std::string>& skipped) {
    DirState state;
    // The loop holds the iterator itself because disable_recursion_pending is called on it, and
    // must be called before the increment would enter the folder.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const auto& entry = *it;
        const std::string name = entry.path().filename().string();
        const bool skip = std::find(skipped.begin(), skipped.end(), name) != skipped.end();
        if (skip && entry.is_directory()) {
            it.disable_recursion_pending();
            continue;
        }
        // Folders get no entry of their own, so adding or removing an empty folder does not change
        // the state.
        if (!entry.is_regular_file() ||
            std::find(skipped.begin(), skipped.end(), name) != skipped.end())
            continue;
        // For root "/tmp/a" the file "/tmp/a/sub/x.ini" is stored as "sub/x.ini", so snapshots of
        // two roots have comparable keys.
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        state.bytes[relative] = ReadBytes(entry.path());
        state.times[relative] = entry.last_write_time();
    }
    return state;
}

#ifndef _WIN32
// The ids are copied out because getpwnam returns a pointer to static storage that later calls may
// overwrite.
std::optional<OtherUser> OtherUserIfRoot() {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        return std::nullopt;
    return OtherUser{nobody->pw_uid, nobody->pw_gid};
}

int RunAs(const OtherUser& user, const std::function<int()>& fn) {
    const pid_t child = ::fork();
    // The child ends through _exit, which skips the exit handlers and the flushing of output
    // buffers copied from the parent.
    if (child == 0) {
        // The groups go first and the user id last, since without root's user id the process may
        // no longer change its groups. Setting the real, effective and saved ids together leaves
        // no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0)
            ::_exit(255);
        ::_exit(fn() & 0xFF);
    }
    int status = 0;
    // A child ended by a signal fails WIFEXITED and gives -1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // 255 is the child's mark for a failed change of user. Other results keep their low eight
    // bits, so 256 from fn comes back as 0.
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}
#else
std::wstring AccessListOf(const std::filesystem::path& path) {
    DWORD needed = 0;
    // This first call has no buffer and serves only to learn the size; needed staying 0 means that
    // nothing can be read.
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    if (needed == 0 || !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                         needed, &needed))
        return std::wstring();
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return std::wstring();
    // The text is copied before LocalFree releases the buffer the conversion allocated.
    std::wstring result = text;
    LocalFree(text);
    return result;
}

bool SetAccessList(const std::filesystem::path& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    // The result is held in a variable so that the descriptor is freed on success and failure
    // alike.
    const bool set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
    LocalFree(descriptor);
    return set;
}
#endif

} // namespace testfiles
