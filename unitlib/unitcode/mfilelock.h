// File lock of the unit library: an advisory lock on a lock file, so that cooperating writers
// take turns.
#pragma once

#include "mobject.h"
#include "mstring.h"

#include <cstdint>

// Error code of MFileLock: the lock stayed taken for the whole wait.
constexpr MRESULT MLOCK_ERR_BUSY = MErrorCode(0xA0000034u);

// An exclusive advisory lock of one lock file (POSIX flock, Windows LockFileEx on a byte far
// past the file's text). Only writers that take the same lock wait for each other; other
// programs are not held back. The holder writes its process id into the file, so that a waiter
// can name it. The lock ends with Unlock, the object, or the process (a killed holder frees it).
class MFileLock {
  public:
    MFileLock();
    ~MFileLock(); // Unlock
    MFileLock(const MFileLock&) = delete;
    MFileLock& operator=(const MFileLock&) = delete;

    // Opens path (created when missing) and takes its lock, trying again every few milliseconds
    // for up to waitMs. 1 when held; MLOCK_ERR_BUSY when another holder kept it for the whole
    // wait (its process id in *holder when given, 0 when it cannot be read); the file layer's
    // code when the lock file cannot be made or opened (a read-only directory).
    MRESULT Lock(MString path, int32_t waitMs, uint32_t* holder = nullptr);
    // Releases the lock and closes the file; the file stays (removing it would let two writers
    // hold locks of two different files of one name).
    void Unlock();
    bool IsLocked() const;

  private:
    intptr_t m_Handle; // file descriptor or HANDLE; the invalid value while unlocked
};
