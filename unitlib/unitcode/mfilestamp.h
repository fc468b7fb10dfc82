// File stamp of the unit library: which version of a file was read, to tell later whether
// another program has written it since.
#pragma once

#include "mobject.h"
#include "mstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A file's size, last-modification time and a hash of its bytes, all taken through one open
// handle. A stamp is unknown (nothing taken, or the file could not be read), missing (no such
// file) or present. Two stamps name the same version when both are missing, or both are present
// with equal size, time and hash; an unknown stamp names no version, not even its own.
class MFileStamp {
  public:
    MFileStamp(); // unknown

    // Takes the stamp of path, reading every byte (a copy goes to bytes when given). 1 when the
    // file was read, and also when it does not exist (the stamp is then missing, bytes empty).
    // The file layer's code when it exists but cannot be opened or read (MFILE_ERR_NOT_REGULAR
    // for a FIFO or a device, MFILE_ERR_TOO_LARGE past MFILE_MAX_READ bytes); the stamp is then
    // unknown. Never writes.
    MRESULT Take(MString path, std::string* bytes = nullptr);
    // Makes the stamp unknown again.
    void Forget();
    // The stamp of a file holding exactly bytes (no time: only content comparisons apply), and
    // the stamp of a missing file; for versions known by their bytes rather than read.
    static MFileStamp OfBytes(const std::string& bytes);
    static MFileStamp Missing();

    bool IsKnown() const { return m_State != kUnknown; }
    bool IsMissing() const { return m_State == kMissing; }
    // Both known and naming the same version (see the class).
    bool IsSameVersion(const MFileStamp& other) const;
    // Both known and holding the same bytes (both missing, or equal size and hash), whatever
    // the times: a file written again with the same bytes has lost nothing.
    bool IsSameContent(const MFileStamp& other) const;
    // Present and holding exactly these bytes (size and hash; the time is not compared).
    bool HoldsBytes(const std::string& bytes) const;

    int64_t GetSize() const { return m_Size; }
    // Last modification in the platform's units (POSIX: nanoseconds since 1970; Windows: 100
    // nanoseconds since 1601); only compared, never shown.
    int64_t GetTime() const { return m_Time; }
    uint64_t GetHash() const { return m_Hash; }

    // The hash of a stamp: 64-bit FNV-1a of the bytes.
    static uint64_t Hash(const void* bytes, size_t length);

  private:
    enum : int32_t { kUnknown, kMissing, kPresent };

    int32_t m_State;
    int64_t m_Size;
    int64_t m_Time;
    uint64_t m_Hash;
};
