// File lock: flock on POSIX, LockFileEx on Windows, and the holder's process id in the file.
#include "mfilelock.h"

#include "mfile.h"
#include "mfilebackend.h"
#include "mgbk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// What opening the lock file found.
struct Opened {
    bool created = false;    // made by this open
    bool writable = false;   // open for writing
    bool singleName = false; // a regular file of one link
    bool ownedHere = false;  // owned by this process's user or the folder's owner
    MRESULT failure = 0;     // not opened as the lock: a link or not a regular file
};

#if defined(_WIN32)
const intptr_t kInvalid = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
// The locked byte lies far past the process id, so a waiter can still read the id.
constexpr DWORD kLockOffsetHigh = 1;

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Opens the lock file for reading and writing, created when missing, or else for reading only
// (a read handle holds the lock too). A link or a folder at the path is not opened.
intptr_t OpenLockFile(const MString& path, Opened& opened) {
    opened = Opened();
    std::wstring wide;
    if (!MGbkToWide(path.c_str(), static_cast<size_t>(path.GetLength()), wide))
        return kInvalid;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                OPEN_ALWAYS, flags, nullptr);
    opened.writable = handle != INVALID_HANDLE_VALUE;
    opened.created = opened.writable && GetLastError() != ERROR_ALREADY_EXISTS;
    if (handle == INVALID_HANDLE_VALUE)
        handle =
            CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return kInvalid;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(handle, &info)) {
        const DWORD why = GetLastError();
        CloseHandle(handle);
        SetLastError(why);
        return kInvalid;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        opened.failure = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                             ? MLOCK_ERR_LINK
                             : MFILE_ERR_NOT_REGULAR;
        return kInvalid;
    }
    // A file of several names would carry the id into the others.
    opened.singleName = info.nNumberOfLinks == 1;
    opened.ownedHere = true;
    return reinterpret_cast<intptr_t>(handle);
}

// A new lock file keeps the folder's inherited access list: nothing to give.
void GiveNewLockFile(intptr_t, const MString&) {}

MRESULT OpenFailure() {
    return MSystemError(GetLastError());
}

bool TryLock(intptr_t handle) {
    OVERLAPPED at = {};
    // The byte sits at offset 1 * 2^32 = 4294967296. Windows allows locking past the end of a
    // file, and doing so does not make it grow.
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(Handle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != 0;
}

void CloseLockFile(intptr_t handle) {
    CloseHandle(Handle(handle));
}

void Release(intptr_t handle) {
    // UnlockFileEx must name the same offset and length that TryLock locked.
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(Handle(handle), 0, 1, 0, &at);
    CloseLockFile(handle);
}

int ReadAt0(intptr_t handle, char* buffer, int size) {
    // The zeroed OVERLAPPED makes the read start at offset 0, wherever the file position is.
    OVERLAPPED at = {};
    DWORD got = 0;
    if (!ReadFile(Handle(handle), buffer, static_cast<DWORD>(size), &got, &at))
        return 0;
    return static_cast<int>(got);
}

void WriteId(intptr_t handle, const char* text, int length) {
    OVERLAPPED at = {};
    DWORD put = 0;
    if (WriteFile(Handle(handle), text, static_cast<DWORD>(length), &put, &at) &&
        SetFilePointer(Handle(handle), length, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        SetEndOfFile(Handle(handle));
}

uint32_t ProcessId() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}
#else
constexpr intptr_t kInvalid = -1;

int OpenRetrying(const std::string& native, int flags) {
    int fd;
    do {
        fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder that holds the lock file.
bool FolderOf(const std::string& native, struct stat& folder) {
    const std::string::size_type slash = native.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
    return ::stat(dir.c_str(), &folder) == 0;
}

// Opens the lock file for reading and writing, created when missing, or else for reading only
// (flock holds on a read-only descriptor, so another user's file readable to this one still
// locks). A link is not followed, and only a regular file is kept open; O_NONBLOCK keeps a FIFO
// from blocking the open.
intptr_t OpenLockFile(const MString& path, Opened& opened) {
    opened = Opened();
    const std::string native = MFileNativePath(path);
    int fd = -1;
    // A lock file removed between the two opens is made again.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = OpenRetrying(native, O_RDWR | O_CREAT | O_EXCL);
        opened.created = fd >= 0;
        if (fd >= 0 || errno != EEXIST)
            break;
        fd = OpenRetrying(native, O_RDWR);
        if (fd < 0 && errno != ELOOP && errno != ENOENT) {
            const int why = errno;
            fd = OpenRetrying(native, O_RDONLY);
            if (fd < 0 && errno != ENOENT)
                errno = why;
        }
        if (fd >= 0 || errno != ENOENT)
            break;
    }
    if (fd < 0) {
        if (errno == ELOOP)
            opened.failure = MLOCK_ERR_LINK;
        return kInvalid;
    }
    opened.writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return kInvalid;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        opened.failure = MFILE_ERR_NOT_REGULAR;
        return kInvalid;
    }
    // A file of several names would carry the id into the others; one of a stranger is not ours
    // to write into.
    opened.singleName = info.st_nlink == 1;
    struct stat folder;
    opened.ownedHere =
        info.st_uid == ::geteuid() || (FolderOf(native, folder) && info.st_uid == folder.st_uid);
    return fd;
}

// A lock file just made is readable by every user who may save, whatever the umask; made by
// root, it belongs to the folder's owner and group, so that the owner can take it later.
void GiveNewLockFile(intptr_t handle, const MString& path) {
    const int fd = static_cast<int>(handle);
    static_cast<void>(::fchmod(fd, 0644));
    struct stat folder;
    if (::geteuid() == 0 && FolderOf(MFileNativePath(path), folder))
        static_cast<void>(::fchown(fd, folder.st_uid, folder.st_gid));
}

// Reads errno as the failed open left it, so no other system call may come in between.
MRESULT OpenFailure() {
    return MSystemError(static_cast<uint32_t>(errno));
}

bool TryLock(intptr_t handle) {
    int locked;
    do {
        // flock belongs to the open file description, so two MFileLock objects in one process
        // exclude each other too.
        locked = ::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

void CloseLockFile(intptr_t handle) {
    ::close(static_cast<int>(handle));
}

void Release(intptr_t handle) {
    ::flock(static_cast<int>(handle), LOCK_UN);
    CloseLockFile(handle);
}

int ReadAt0(intptr_t handle, char* buffer, int size) {
    const ssize_t got = ::pread(static_cast<int>(handle), buffer, static_cast<size_t>(size), 0);
    return got < 0 ? 0 : static_cast<int>(got);
}

void WriteId(intptr_t handle, const char* text, int length) {
    // Written first and cut afterwards: "42\n" over "123456\n" gives "42\n456\n" until ftruncate
    // shortens it to 3 bytes. A failure is ignored, because the id only informs waiters and the
    // lock holds without it.
    if (::pwrite(static_cast<int>(handle), text, static_cast<size_t>(length), 0) == length)
        static_cast<void>(::ftruncate(static_cast<int>(handle), length));
}

uint32_t ProcessId() {
    return static_cast<uint32_t>(::getpid());
}
#endif

// The process id a holder wrote, 0 when there is none to read. An id of a process that has
// ended was left by an earlier holder: the one holding the lock now could not write its own.
uint32_t HolderOf(intptr_t handle) {
    char text[16] = {};
    const int got = ReadAt0(handle, text, static_cast<int>(sizeof text) - 1);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    const unsigned long id = std::strtoul(text, nullptr, 10);
    if (id == 0 || id > 0xFFFFFFFFul || MFileProcessEnded(static_cast<uint32_t>(id)))
        return 0;
    return static_cast<uint32_t>(id);
}
} // namespace

MFileLock::MFileLock() : m_Handle(kInvalid) {}

MFileLock::~MFileLock() {
    Unlock();
}

MRESULT MFileLock::Lock(MString path, int32_t waitMs, uint32_t* holder) {
    Unlock();
    if (holder)
        *holder = 0;
    Opened opened;
    const intptr_t handle = OpenLockFile(path, opened);
    if (handle == kInvalid)
        return opened.failure != 0 ? opened.failure : OpenFailure();
    if (opened.created)
        GiveNewLockFile(handle, path);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!TryLock(handle)) {
        if (std::chrono::steady_clock::now() >= until) {
            // A file of several names may hold anything: no id is read from it.
            if (holder && opened.singleName)
                *holder = HolderOf(handle);
            CloseLockFile(handle);
            return MLOCK_ERR_BUSY;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (opened.singleName && opened.ownedHere && opened.writable) {
        char text[16];
        const int length =
            std::snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(ProcessId()));
        WriteId(handle, text, length);
    }
    m_Handle = handle;
    return 1;
}

void MFileLock::Unlock() {
    if (m_Handle == kInvalid)
        return;
    // The id text stays in the file, so finding an id there does not mean that the lock is held.
    Release(m_Handle);
    m_Handle = kInvalid;
}

bool MFileLock::IsLocked() const {
    return m_Handle != kInvalid;
}
