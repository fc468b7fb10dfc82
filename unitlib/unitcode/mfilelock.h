// File lock of the unit library: an advisory lock on a lock file, so that cooperating writers
// take turns.
#pragma once

#include "mobject.h"
#include "mstring.h"

#include <cstdint>

// Error code of MFileLock: the lock stayed taken for the whole wait.
constexpr MRESULT MLOCK_ERR_BUSY = MErrorCode(0xA0000034u);
// Error code of MFileLock: the lock file is a link (symbolic; on Windows any reparse point).
constexpr MRESULT MLOCK_ERR_LINK = MErrorCode(0xA0000035u);

// An exclusive advisory lock of one lock file (POSIX flock, Windows LockFileEx on a byte far
// past the file's text). Only writers that take the same lock wait for each other; other
// programs are not held back. The lock ends with Unlock, the object, or the process (a killed
// holder frees it).
//
// The lock file is opened for reading and writing, or, when this user may only read it, for
// reading: a read-only descriptor holds the lock as well. A link (symbolic; on Windows any
// reparse point), a folder or another special file at the path is never opened as the lock.
// The holder writes its process id into the file, so that a waiter can name it, only when the
// file is a regular file of exactly one link (a hard link would carry the id into another file)
// owned by this process's user or by the folder's owner (Windows: one link), and this process
// may write it; otherwise the lock is held all the same and nothing is written, and a waiter
// learns no id. A lock file this call makes gets mode 0644 whatever the umask, and when made by
// root, the owner and group of its folder, so that the folder's owner can take it later.
class MFileLock {
  public:
    MFileLock();
    ~MFileLock(); // Unlock
    MFileLock(const MFileLock&) = delete;
    MFileLock& operator=(const MFileLock&) = delete;

    // Opens path (created when missing) and takes its lock, trying again every few milliseconds
    // for up to waitMs. 1 when held; MLOCK_ERR_BUSY when another holder kept it for the whole
    // wait (its process id in *holder when given; 0 when it cannot be read, or names a process
    // that has ended: an earlier holder's id, left by one that could not write its own);
    // otherwise the code why no lock can be taken there: the system's when the lock file cannot
    // be made (a read-only folder) or opened (another user's private file; on Windows also a
    // folder), MLOCK_ERR_LINK for a link, MFILE_ERR_NOT_REGULAR for a folder or another special
    // file.
    MRESULT Lock(MString path, int32_t waitMs, uint32_t* holder = nullptr);
    // Releases the lock and closes the file; the file stays (removing it would let two writers
    // hold locks of two different files of one name).
    void Unlock();
    bool IsLocked() const;

  private:
    intptr_t m_Handle; // file descriptor or HANDLE; the invalid value while unlocked
};
