// File unit, the part common to every platform: class record, directory paths, fault hook.
#include "mfile.h"

#include "mfilebackend.h"
#include "mgbk.h"
#include "munit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {
MObject* CreateMFile() {
    // Out of memory gives a null pointer here, not an exception.
    return new (std::nothrow) MFile;
}

const MErrorEntry s_FileErrors[] = {
    {0xA0000032u, "MFile", "打开文件发生错误[不是普通文件]"},
    {0xA0000033u, "MFile", "读取文件发生错误[文件超过64MB]"},
    {0xA0000034u, "MFileLock", "保存文件发生错误[另一个程序正在保存]"},
    MERROR_TABLE_END,
};

MFileFaultHook s_FaultHook = nullptr;
MFileRecordHook s_RecordHook = nullptr;
} // namespace

MClassInfo MFile::s_ClassInfo MUNIT_INIT(MUNIT_MFILE_CLASS)("MFile", sizeof(MFile), CreateMFile,
                                                            &MObject::s_ClassInfo);
static MErrorTable s_FileTable MUNIT_INIT(MUNIT_MFILE_TABLE)(s_FileErrors);

// Runs whether or not the owner closed the file already, so Close must stay harmless on a closed
// file.
MFile::~MFile() {
    Close();
}

MClassInfo* MFile::GetClassInfo() const {
    return &s_ClassInfo;
}

MRESULT MFile::WriteAll(const void* data, size_t size) {
#ifdef _WIN32
    constexpr uint32_t kDiskFull = 112; // ERROR_DISK_FULL
#else
    constexpr uint32_t kDiskFull = ENOSPC;
#endif
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Write takes a signed 32-bit count, so a larger block goes out in parts of at most 1 GiB:
        // 2.5 GiB takes three calls if each writes its part in full.
        const int32_t part = static_cast<int32_t>(std::min<size_t>(size, 1u << 30));
        const MRESULT written = Write(bytes, part);
        if (written < 0)
            return written;
        // Nothing written without an error would repeat this loop for ever, so it is reported as a
        // full disk.
        if (written == 0)
            return MSystemError(kDiskFull);
        // A short write is no failure: the next round goes on behind the bytes that were taken.
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 1;
}

MRESULT MFile::MakeDirectoryPath(MString path) {
    // Each level from the top down; existing levels just fail. A separator right after "." or
    // ":" ends ".", ".." or a drive, which are never created. The second byte of a GBK
    // character may be "\" and is not a separator.
    const std::string full = path.c_str();
    const size_t length = full.size();
    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(full[i]);
        if (MGbkCharLength(full.data(), i, length) == 2) {
            i += 2;
            continue;
        }
        // For "a/b/c" the loop makes "a" and "a/b", and the call after it makes the whole path.
        // The test i > 0 keeps a leading separator, the root, from giving an empty name.
        if (i > 0 && (c == '\\' || c == '/') && full[i - 1] != '.' && full[i - 1] != ':' &&
            MakeDirectory(full.substr(0, i).c_str()) >= 0)
            FlushDirectoryOf(full.substr(0, i).c_str());
        ++i;
    }
    // Each new directory is an entry of its parent, flushed: a file made durable in it later
    // then survives a crash with the directories above it.
    if (MakeDirectory(full.c_str()) >= 0)
        FlushDirectoryOf(full.c_str());
    // The result is 1 even if no level could be made; a caller learns of that when it uses the
    // directory.
    return 1;
}

namespace {
// The folder and the last name of path ("." for a bare name); a GBK trail byte is no separator.
void SplitLastName(const std::string& path, std::string& folder, std::string& name) {
    size_t nameStart = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (MGbkCharLength(path.data(), i, path.size()) == 2) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/')
            nameStart = i + 1;
    }
    // The folder keeps its separator: "a/b.txt" gives "a/" and "b.txt", and "/x" gives the root
    // "/", not an empty string. A path ending in a separator has an empty name.
    folder = nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
    name = path.substr(nameStart);
}

bool SameName(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // The sizes are compared first because std::equal reads b for the whole length of a. Only the
    // letters A to Z are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
#else
    return a == b;
#endif
}
} // namespace

bool MFile::IsSameFile(MString a, MString b) {
    uint64_t volumeA = 0, indexA = 0, volumeB = 0, indexB = 0;
    const bool hasA = MFileIdentity(a, volumeA, indexA);
    const bool hasB = MFileIdentity(b, volumeB, indexB);
    // If both files can be identified, volume and index decide, whatever the spelling of the
    // paths. Otherwise, as for a file not yet created, the last names must match and the folders
    // must be the same directory.
    if (hasA && hasB)
        return volumeA == volumeB && indexA == indexB;
    std::string folderA, nameA, folderB, nameB;
    SplitLastName(a.c_str(), folderA, nameA);
    SplitLastName(b.c_str(), folderB, nameB);
    // These names stand for a directory, not for an entry in the folder before them, so comparing
    // them as names would prove nothing.
    if (nameA.empty() || nameA == "." || nameA == ".." || !SameName(nameA, nameB))
        return false;
    return MFileIdentity(folderA.c_str(), volumeA, indexA) &&
           MFileIdentity(folderB.c_str(), volumeB, indexB) && volumeA == volumeB &&
           indexA == indexB;
}

std::string MFile::TemporaryPath(const std::string& path, uint32_t tag) {
    char suffix[32];
    // For process 1234 and tag 0x2a, "x.cfg" becomes "x.cfg.1234.0000002a.tmp", in the same folder
    // as path. MFileTemporaryOwner reads this form back, so the two must change together.
    std::snprintf(suffix, sizeof suffix, ".%lu.%08lx.tmp",
                  static_cast<unsigned long>(MFileProcessId()), static_cast<unsigned long>(tag));
    return path + suffix;
}

bool MFileTemporaryOwner(const char* name, uint32_t& pid) {
    // Decimal without a leading zero, at most ten digits and within 32 bits.
    if (*name < '1' || *name > '9')
        return false;
    // Ten digits reach 9999999999, more than 32 bits hold, so the range is tested on a 64-bit
    // value.
    uint64_t value = 0;
    int digits = 0;
    for (; *name >= '0' && *name <= '9'; ++name) {
        if (++digits > 10)
            return false;
        value = value * 10 + static_cast<uint64_t>(*name - '0');
    }
    if (value > 0xFFFFFFFFu || *name++ != '.')
        return false;
    // Exactly eight lower-case hex digits, as "%08lx" writes them. The closing null is no hex
    // digit, so a short name stops here and is not read past its end.
    for (int i = 0; i < 8; ++i, ++name) {
        const bool hex = (*name >= '0' && *name <= '9') || (*name >= 'a' && *name <= 'f');
        if (!hex)
            return false;
    }
    if (std::strcmp(name, ".tmp") != 0)
        return false;
    // Set only after the whole name has matched; on false, pid keeps the caller's value.
    pid = static_cast<uint32_t>(value);
    return true;
}

void MFileSetFaultHook(MFileFaultHook hook) {
    s_FaultHook = hook;
}

int MFileFault(MFileOp op, const char* path) {
    // Without a hook the answer is 0, no fault.
    if (s_FaultHook == nullptr)
        return 0;
    return s_FaultHook(op, path);
}

void MFileSetRecordHook(MFileRecordHook hook) {
    s_RecordHook = hook;
}

bool MFileRecording() {
    return s_RecordHook != nullptr;
}

void MFileRecord(const MFileChange& change) {
    if (s_RecordHook != nullptr)
        s_RecordHook(change);
}

int32_t MFile::FailureKind(MRESULT code) {
    if (code == MFILE_ERR_NOT_REGULAR)
        return MFILE_FAILURE_NOT_REGULAR;
    if (code == MFILE_ERR_TOO_LARGE)
        return MFILE_FAILURE_TOO_LARGE;
    // The rows hold system error numbers, so each is turned into a result code before it is
    // compared. A row with a negative kind ends the table and must stay last.
    for (const MFileErrorKind* row = MFileErrorKinds; row->kind >= 0; ++row) {
        if (code == MSystemError(row->error))
            return row->kind;
    }
    return MFILE_FAILURE_OTHER;
}
