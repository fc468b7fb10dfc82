// The save lock of a program directory.
#include "savelock.h"

const char* const kSaveLockFile = "rovexset.lock";

SaveLockState SaveLock::take(int32_t waitMs) {
    if (m_lock.IsLocked())
        return SaveLockState::Held;
    // Both answers are cleared before the try, so holder() and failure() never repeat an earlier
    // one.
    m_holder = 0;
    m_failure = 0;
    const MRESULT locked = m_lock.Lock(kSaveLockFile, waitMs, &m_holder);
    // Split off before the sign test, so failure() stays 0 after Busy.
    if (locked == MLOCK_ERR_BUSY)
        return SaveLockState::Busy;
    if (locked >= 0)
        return SaveLockState::Held;
    m_failure = locked;
    return SaveLockState::Unavailable;
}

void SaveLock::release() {
    m_lock.Unlock();
}
