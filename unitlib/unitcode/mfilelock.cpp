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
#include <unistd.h>
#endif

namespace {
#if defined(_WIN32)
const intptr_t kInvalid = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
// The locked byte lies far past the process id, so a waiter can still read the id.
constexpr DWORD kLockOffsetHigh = 1;

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// OPEN_ALWAYS creates a missing file but does not empty an existing one, so a waiter's open leaves
// the holder's id in place. The share flags let several processes have the file open at once;
// contention then shows up in TryLock, not as a failed open.
intptr_t OpenLockFile(const MString& path) {
    std::wstring wide;
    if (!MGbkToWide(path.c_str(), static_cast<size_t>(path.GetLength()), wide))
        return kInvalid;
    return reinterpret_cast<intptr_t>(
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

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

intptr_t OpenLockFile(const MString& path) {
    const std::string native = MFileNativePath(path);
    int fd;
    do {
        // No O_TRUNC, since the file may hold the current holder's id. O_CLOEXEC keeps the
        // descriptor out of programs started by exec, where an inherited copy would keep the flock
        // alive after this process ends. O_NOFOLLOW fails the open when the last path component is
        // a symbolic link.
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    // Another user's lock file may be read-only to this one: a read-only descriptor locks too.
    if (fd < 0 && errno == EACCES) {
        do {
            fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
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

// The process id a holder wrote, 0 when there is none to read.
uint32_t HolderOf(intptr_t handle) {
    char text[16] = {};
    const int got = ReadAt0(handle, text, static_cast<int>(sizeof text) - 1);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    // Parsing stops at the newline, so "4321\n" gives 4321; text without leading digits gives 0.
    const unsigned long id = std::strtoul(text, nullptr, 10);
    return id > 0xFFFFFFFFul ? 0 : static_cast<uint32_t>(id);
}
} // namespace

MFileLock::MFileLock() : m_Handle(kInvalid) {}

MFileLock::~MFileLock() {
    Unlock();
}

MRESULT MFileLock::Lock(MString path, int32_t waitMs, uint32_t* holder) {
    // A lock already held is given up first, even if taking the new one then fails.
    Unlock();
    if (holder)
        *holder = 0;
    const intptr_t handle = OpenLockFile(path);
    if (handle == kInvalid)
        return OpenFailure();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The try comes before the deadline check, so a waitMs of 0 still makes one attempt. The last
    // sleep may run a little past the deadline.
    while (!TryLock(handle)) {
        if (std::chrono::steady_clock::now() >= until) {
            if (holder)
                *holder = HolderOf(handle);
            CloseLockFile(handle);
            return MLOCK_ERR_BUSY;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char text[16];
    const int length =
        std::snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(ProcessId()));
    // Written only once the lock is held, so a waiter never overwrites the holder's id.
    WriteId(handle, text, length);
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
