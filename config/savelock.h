// The lock our own writers take for a program directory, so that the form and rovexctl never
// save over each other.
#pragma once

#include "mfilelock.h"

#include <cstdint>
#include <string>

// The lock file, in the program directory. The transcoder reads no file of that name.
extern const char* const kSaveLockFile; // "rovexset.lock"
// How long a save waits for another writer's lock by default: 10 seconds. A save of the form
// or of rovexctl holds it for milliseconds.
constexpr int32_t kSaveLockWaitMs = 10000;

enum class SaveLockState {
    Held,        // the lock is held: no other writer of ours saves until it is released
    Busy,        // another writer held it for the whole wait: nothing may be written
    Unavailable, // no lock can be taken here (failure() says why): the lock file cannot be
                 // made (a read-only folder) or opened (another user's private file), or is a
                 // link, a folder or another special file. A save stops unless the operator
                 // chose to go on without the lock.
};

// Why no save lock could be taken: the lock file (as the save names it, relative to the program
// directory) and the code (SaveLock::failure). code 0: the lock was taken.
struct LockFailure {
    std::string path;
    MRESULT code = 0;
};

// The save lock of the current directory (the program directory), held from take to release or
// the end of the object: around the whole read, check and write of a save.
class SaveLock {
  public:
    SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // Takes the lock, waiting up to waitMs for another writer. Held (also when already held),
    // Busy (holder() names the other writer's process, 0 when unknown) or Unavailable.
    SaveLockState take(int32_t waitMs = kSaveLockWaitMs);
    void release();
    bool held() const { return m_lock.IsLocked(); }
    // The process id of the writer that kept the lock, after take said Busy.
    uint32_t holder() const { return m_holder; }
    // The system's code why no lock could be taken, after take said Unavailable (mfilelock.h).
    MRESULT failure() const { return m_failure; }

  private:
    MFileLock m_lock;
    uint32_t m_holder = 0;
    MRESULT m_failure = 0;
};
