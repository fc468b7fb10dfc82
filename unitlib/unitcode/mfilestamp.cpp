// File stamp: size, modification time and hash of a file, read through one open handle.
#include "mfilestamp.h"

#include "mfile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

namespace {
// The file unit's handle of an open file, for the one query MFile has no operation for.
class MStampFile : public MFile {
  public:
    intptr_t GetHandle() const { return m_Handle; }
};

// Modification time of the open file. 1, or the system's failure.
MRESULT ModificationTime(const MStampFile& file, int64_t& time) {
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(file.GetHandle()), &info))
        return MSystemError(GetLastError());
    time = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
#else
    struct stat st;
    if (::fstat(static_cast<int>(file.GetHandle()), &st) != 0)
        return MSystemError(static_cast<uint32_t>(errno));
    time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return 1;
}

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t HashMore(uint64_t hash, const unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}
} // namespace

MFileStamp::MFileStamp() : m_State(kUnknown), m_Size(0), m_Time(0), m_Hash(0) {}

void MFileStamp::Forget() {
    *this = MFileStamp();
}

MFileStamp MFileStamp::OfBytes(const std::string& bytes) {
    MFileStamp stamp;
    stamp.m_State = kPresent;
    stamp.m_Size = static_cast<int64_t>(bytes.size());
    stamp.m_Hash = Hash(bytes.data(), bytes.size());
    return stamp;
}

MFileStamp MFileStamp::Missing() {
    MFileStamp stamp;
    stamp.m_State = kMissing;
    return stamp;
}

MRESULT MFileStamp::Take(MString path, std::string* bytes) {
    Forget();
    if (bytes)
        bytes->clear();
    MStampFile file;
    const MRESULT opened = file.Open(path, MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE);
    if (opened < 0) {
        // Only a file that is not there at all is missing; one that is there but refuses to be
        // read says nothing about its version.
        if (MFile::Exists(path))
            return opened;
        m_State = kMissing;
        return 1;
    }
    // The time first: a writer that changes the file while it is read changes the time after
    // it, so a mixed read never passes for a version of its own.
    int64_t time = 0;
    const MRESULT timed = ModificationTime(file, time);
    if (timed < 0)
        return timed;
    uint64_t hash = kFnvOffset;
    int64_t size = 0;
    unsigned char block[16384];
    for (;;) {
        const MRESULT read = file.Read(block, static_cast<int32_t>(sizeof block));
        if (read < 0)
            return read;
        if (read == 0)
            break;
        // Settings files are small; a huge one is refused before it fills the memory.
        if (size + read > MFILE_MAX_READ)
            return MFILE_ERR_TOO_LARGE;
        hash = HashMore(hash, block, static_cast<size_t>(read));
        if (bytes)
            bytes->append(reinterpret_cast<const char*>(block), static_cast<size_t>(read));
        size += read;
    }
    m_State = kPresent;
    m_Size = size;
    m_Time = time;
    m_Hash = hash;
    return 1;
}

bool MFileStamp::IsSameVersion(const MFileStamp& other) const {
    if (m_State == kUnknown || other.m_State == kUnknown || m_State != other.m_State)
        return false;
    if (m_State == kMissing)
        return true;
    return m_Size == other.m_Size && m_Time == other.m_Time && m_Hash == other.m_Hash;
}

bool MFileStamp::IsSameContent(const MFileStamp& other) const {
    if (m_State == kUnknown || other.m_State == kUnknown || m_State != other.m_State)
        return false;
    return m_State == kMissing || (m_Size == other.m_Size && m_Hash == other.m_Hash);
}

bool MFileStamp::HoldsBytes(const std::string& bytes) const {
    return m_State == kPresent && m_Size == static_cast<int64_t>(bytes.size()) &&
           m_Hash == Hash(bytes.data(), bytes.size());
}

uint64_t MFileStamp::Hash(const void* bytes, size_t length) {
    return HashMore(kFnvOffset, static_cast<const unsigned char*>(bytes), length);
}
