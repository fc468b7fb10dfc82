// File unit, POSIX backend: descriptors, errno as the system error number, "\" as a separator.
#include "mfile.h"

#include "mfilebackend.h"
#include "mgbk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr intptr_t kInvalid = -1;

// The program names files the Windows way ("..\syscfg\cfg\l2.ini"): "\" becomes "/". The second
// byte of a GBK character may be 0x5C and stays as it is. Names on Linux are UTF-8 (as Qt and
// the desktop take them), while the program's paths are GBK like its files: a name with GBK
// characters is converted, so a driver folder named in Chinese resolves. Bytes that are not GBK
// are passed on unchanged.
std::string NativePathOf(const MString& path) {
    std::string native = path.c_str();
    bool ascii = true;
    for (size_t i = 0; i < native.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(native[i]);
        if (c >= 0x80)
            ascii = false;
        if (MGbkCharLength(native.data(), i, native.size()) == 2) {
            ++i;
            continue;
        }
        if (c == '\\')
            native[i] = '/';
    }
    if (ascii)
        return native;
    std::string utf8;
    if (!MGbkToUtf8(native.data(), native.size(), utf8))
        return native;
    return utf8;
}

std::string NativePath(const MString& path) {
    return NativePathOf(path);
}

MRESULT Failure(int error) {
    return MSystemError(static_cast<uint32_t>(error));
}

MRESULT LastFailure() {
    return Failure(errno);
}

int Fd(intptr_t handle) {
    return static_cast<int>(handle);
}

// Gives a file owner and group through change (fchown or chown of it): both where the process
// may (root), else the group alone where it may (a member of that group). false when the group
// could not be given, and its bits must then go: they would be another group's. A group of -1
// is never given.
bool GiveOwnerAndGroup(const std::function<int(uid_t, gid_t)>& change, uid_t owner, gid_t group) {
    if (change(owner, group) == 0)
        return group != static_cast<gid_t>(-1);
    return group != static_cast<gid_t>(-1) && change(static_cast<uid_t>(-1), group) == 0;
}

// Tells the record hook about op on the open file handle (-1: on path); with permissions, the
// bits, owner and group the file has now. Costs nothing without a hook.
void Record(MFileOp op, intptr_t handle, const std::string& path, bool permissions = false) {
    if (!MFileRecording())
        return;
    MFileChange change;
    change.op = op;
    change.handle = handle;
    change.path = path;
    struct stat st;
    if (permissions && (handle >= 0 ? ::fstat(Fd(handle), &st) : ::lstat(path.c_str(), &st)) == 0) {
        change.mode = static_cast<uint32_t>(st.st_mode & 07777);
        change.owner = static_cast<uint32_t>(st.st_uid);
        change.group = static_cast<uint32_t>(st.st_gid);
    }
    MFileRecord(change);
}

// Opens path for reading with flags and flushes it to the disk: 0, or the error number of the
// open or of the flush.
int FlushPath(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    const int flushed = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return flushed == 0 ? 0 : error;
}

// Opens with the fault hook asked first; retries when interrupted. -1 with errno set on failure.
int OpenFd(MFileOp op, const std::string& path, int flags, mode_t mode) {
    int fault = MFileFault(op, path.c_str());
    if (fault != 0) {
        errno = fault;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

MFile::MFile() : m_Handle(kInvalid) {}

MRESULT MFile::Open(MString path, int32_t flags) {
    Close();
    int access = O_RDONLY;
    if ((flags & MFILE_READ) && (flags & MFILE_WRITE))
        access = O_RDWR;
    else if (flags & MFILE_WRITE)
        access = O_WRONLY;
    // Share flags: nothing to enforce here; POSIX takes no locks, others may open freely.
    // O_NONBLOCK: opening a FIFO must not wait for its writer; the type is checked right after,
    // and on a regular file the flag changes nothing.
    int fd = OpenFd(MFileOp::Open, NativePath(path), access | O_NONBLOCK, 0);
    if (fd < 0)
        return LastFailure();
    // A directory opens for reading on POSIX but is no file (Windows refuses it as well); a
    // FIFO would block the first read, and a device never ends (/dev/zero) or is empty for
    // ever (/dev/null).
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const MRESULT failed = LastFailure();
        ::close(fd);
        return failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? Failure(EISDIR) : MFILE_ERR_NOT_REGULAR;
    }
    m_Handle = fd;
    if (flags & MFILE_WRITE)
        Record(MFileOp::Open, m_Handle, NativePath(path));
    return 1;
}

MRESULT MFile::Create(MString path) {
    Close();
    int fd = OpenFd(MFileOp::Create, NativePath(path), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return LastFailure();
    m_Handle = fd;
    Record(MFileOp::Create, m_Handle, NativePath(path), true);
    return 1;
}

MRESULT MFile::CreateFor(MString path, MString target) {
    Close();
    // The owner's bits of the target at most, nothing for group and others: the temporary file
    // is never more open than the file it replaces, even for a moment.
    mode_t mode = 0600;
    struct stat st;
    if (::stat(NativePath(target).c_str(), &st) == 0)
        mode &= st.st_mode;
    int fd = OpenFd(MFileOp::Create, NativePath(path), O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd < 0)
        return LastFailure();
    m_Handle = fd;
    Record(MFileOp::Create, m_Handle, NativePath(path), true);
    return 1;
}

MRESULT MFile::CreatePrivate(MString path, const std::vector<std::string>& sources, MString model) {
    Close();
    // What every source allows: a group's bits count only when all sources are that group's.
    bool any = false;
    bool oneOwner = true;
    bool oneGroup = true;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t shared = 0077;
    for (const std::string& source : sources) {
        struct stat st;
        if (::stat(NativePath(source.c_str()).c_str(), &st) != 0)
            continue;
        if (any) {
            oneOwner = oneOwner && st.st_uid == owner;
            oneGroup = oneGroup && st.st_gid == group;
        }
        owner = st.st_uid;
        group = st.st_gid;
        shared &= st.st_mode;
        any = true;
    }
    if (!any) {
        struct stat st;
        if (::stat(NativePath(model).c_str(), &st) == 0) {
            owner = st.st_uid;
            group = st.st_gid;
        } else {
            oneOwner = false;
            oneGroup = false;
        }
        shared = 0;
    }
    if (!oneGroup)
        shared &= 0007;
    int fd = OpenFd(MFileOp::Create, NativePath(path), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return LastFailure();
    m_Handle = fd;
    Record(MFileOp::Create, m_Handle, NativePath(path), true);
    if (int fault = MFileFault(MFileOp::Permissions, nullptr)) {
        Close();
        ::unlink(NativePath(path).c_str());
        return Failure(fault);
    }
    const uid_t toOwner = oneOwner ? owner : static_cast<uid_t>(-1);
    const gid_t toGroup = oneGroup ? group : static_cast<gid_t>(-1);
    if (!GiveOwnerAndGroup([fd](uid_t u, gid_t g) { return ::fchown(fd, u, g); }, toOwner, toGroup))
        shared &= 0007;
    if (::fchmod(fd, 0600 | (shared & 0077)) != 0) {
        const MRESULT failed = LastFailure();
        Close();
        ::unlink(NativePath(path).c_str());
        Record(MFileOp::Delete, -1, NativePath(path));
        return failed;
    }
    Record(MFileOp::Permissions, m_Handle, NativePath(path), true);
    return 1;
}

void MFile::Close() {
    if (m_Handle == kInvalid)
        return;
    ::close(Fd(m_Handle));
    m_Handle = kInvalid;
}

bool MFile::IsOpen() const {
    return m_Handle != kInvalid;
}

MRESULT MFile::Seek(int32_t offset, int32_t origin) {
    if (int fault = MFileFault(MFileOp::Seek, nullptr))
        return Failure(fault);
    int whence = origin == MFILE_END ? SEEK_END : origin == MFILE_CURRENT ? SEEK_CUR : SEEK_SET;
    off_t position = ::lseek(Fd(m_Handle), offset, whence);
    if (position < 0)
        return LastFailure();
    // Positions are 32-bit results; a larger one cannot be reported.
    if (position > INT32_MAX)
        return Failure(EOVERFLOW);
    return static_cast<MRESULT>(position);
}

MRESULT MFile::Read(void* buffer, int32_t count) {
    if (int fault = MFileFault(MFileOp::Read, nullptr))
        return Failure(fault);
    if (count < 0)
        return Failure(EINVAL);
    // read() may return less than asked before the end; gather until the end or an error.
    char* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t got = ::read(Fd(m_Handle), out + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? done : LastFailure();
        if (got == 0)
            break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

MRESULT MFile::Write(const void* buffer, int32_t count) {
    if (int fault = MFileFault(MFileOp::Write, nullptr))
        return Failure(fault);
    if (count < 0)
        return Failure(EINVAL);
    const char* in = static_cast<const char*>(buffer);
    const off_t at = MFileRecording() ? ::lseek(Fd(m_Handle), 0, SEEK_CUR) : 0;
    int32_t done = 0;
    while (done < count) {
        ssize_t put = ::write(Fd(m_Handle), in + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return done > 0 ? done : LastFailure();
        if (put == 0)
            break;
        done += static_cast<int32_t>(put);
    }
    if (MFileRecording() && done > 0) {
        MFileChange change;
        change.op = MFileOp::Write;
        change.handle = m_Handle;
        change.offset = static_cast<int64_t>(at);
        change.bytes.assign(in, static_cast<size_t>(done));
        MFileRecord(change);
    }
    return done;
}

MRESULT MFile::Truncate() {
    if (int fault = MFileFault(MFileOp::Truncate, nullptr))
        return Failure(fault);
    off_t position = ::lseek(Fd(m_Handle), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(Fd(m_Handle), position) != 0)
        return LastFailure();
    if (MFileRecording()) {
        MFileChange change;
        change.op = MFileOp::Truncate;
        change.handle = m_Handle;
        change.offset = static_cast<int64_t>(position);
        MFileRecord(change);
    }
    return 1;
}

MRESULT MFile::Flush() {
    if (int fault = MFileFault(MFileOp::Flush, nullptr))
        return Failure(fault);
    if (::fsync(Fd(m_Handle)) != 0)
        return LastFailure();
    Record(MFileOp::Flush, m_Handle, std::string());
    return 1;
}

MRESULT MFile::CopyPermissionsFrom(MString path) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::Permissions, native.c_str()))
        return Failure(fault);
    struct stat source;
    struct stat own;
    if (::stat(native.c_str(), &source) != 0) {
        if (errno != ENOENT)
            return LastFailure();
        // No file to copy from: the bits a new file gets. The umask can only be read by
        // setting it; the program has one thread.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        // Made by root in another user's folder, it is that user's, so that the folder's owner
        // can still save it after an administrator did.
        const std::string::size_type slash = native.rfind('/');
        struct stat folder;
        if (::geteuid() == 0 &&
            ::stat(slash == std::string::npos ? "." : native.substr(0, slash + 1).c_str(),
                   &folder) == 0 &&
            ::fchown(Fd(m_Handle), folder.st_uid, folder.st_gid) != 0)
            return LastFailure();
        if (::fchmod(Fd(m_Handle), 0666 & ~mask) != 0)
            return LastFailure();
        Record(MFileOp::Permissions, m_Handle, std::string(), true);
        return 1;
    }
    if (::fstat(Fd(m_Handle), &own) != 0)
        return LastFailure();
    // Owner and group first (changing them may clear set-id bits), then the mode. A file that
    // cannot take the owner and group would lock another user (the transcoder) out.
    if ((own.st_uid != source.st_uid || own.st_gid != source.st_gid) &&
        ::fchown(Fd(m_Handle), source.st_uid, source.st_gid) != 0)
        return LastFailure();
    if (::fchmod(Fd(m_Handle), source.st_mode & 07777) != 0)
        return LastFailure();
    Record(MFileOp::Permissions, m_Handle, std::string(), true);
    return 1;
}

std::string MFile::PermissionsOf(MString path) {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0)
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%04o:%lu:%lu", static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<unsigned long>(st.st_uid), static_cast<unsigned long>(st.st_gid));
    return text;
}

MRESULT MFile::ApplyPermissions(MString path, const std::string& record, MString cap) {
    unsigned mode = 0;
    unsigned long owner = 0;
    unsigned long group = 0;
    char end = 0;
    if (std::sscanf(record.c_str(), "%o:%lu:%lu%c", &mode, &owner, &group, &end) != 3)
        return 1;
    const std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::Permissions, native.c_str()))
        return Failure(fault);
    mode &= 0777;
    struct stat limit;
    if (::stat(NativePath(cap).c_str(), &limit) == 0)
        mode &= 0770 | (limit.st_mode & 0007);
    else
        mode &= 0770;
    if (!GiveOwnerAndGroup([&native](uid_t u, gid_t g) { return ::chown(native.c_str(), u, g); },
                           static_cast<uid_t>(owner), static_cast<gid_t>(group)))
        mode &= 0707;
    if (::chmod(native.c_str(), mode) != 0)
        return LastFailure();
    Record(MFileOp::Permissions, -1, native, true);
    // Flushed with the file: a crash after the save that gave them keeps them, and the file does
    // not stay closed to the readers it was given back to.
    if (int fault = MFileFault(MFileOp::Flush, native.c_str()))
        return Failure(fault);
    if (const int error = FlushPath(native, O_NONBLOCK))
        return Failure(error);
    Record(MFileOp::Flush, -1, native);
    return 1;
}

MRESULT MFile::Delete(MString path) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::Delete, native.c_str()))
        return Failure(fault);
    if (::unlink(native.c_str()) != 0)
        return LastFailure();
    Record(MFileOp::Delete, -1, native);
    return 1;
}

MRESULT MFile::MakeDirectory(MString path) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::MakeDirectory, native.c_str()))
        return Failure(fault);
    if (::mkdir(native.c_str(), 0777) != 0)
        return LastFailure();
    Record(MFileOp::MakeDirectory, -1, native, true);
    return 1;
}

MRESULT MFile::MakeDirectoryLike(MString path, MString model) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::MakeDirectory, native.c_str()))
        return Failure(fault);
    struct stat st;
    if (::stat(NativePath(model).c_str(), &st) != 0)
        return LastFailure();
    // Made closed, then opened as far as model and the umask allow.
    if (::mkdir(native.c_str(), 0700) != 0)
        return LastFailure();
    const mode_t mask = ::umask(022);
    ::umask(mask);
    mode_t mode = st.st_mode & 0777 & ~mask;
    if (!GiveOwnerAndGroup([&native](uid_t u, gid_t g) { return ::chown(native.c_str(), u, g); },
                           st.st_uid, st.st_gid))
        mode &= 0707;
    if (::chmod(native.c_str(), mode) != 0)
        return LastFailure();
    Record(MFileOp::MakeDirectory, -1, native, true);
    return 1;
}

bool MFile::Exists(MString path) {
    return ::access(NativePath(path).c_str(), F_OK) != -1;
}

bool MFileIdentity(const MString& path, uint64_t& volume, uint64_t& index) {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0)
        return false;
    volume = static_cast<uint64_t>(st.st_dev);
    index = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool MFile::IsLink(MString path) {
    struct stat st;
    return ::lstat(NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MFile::IsDirectory(MString path) {
    struct stat st;
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const MFileErrorKind MFileErrorKinds[] = {
    {ENOENT, MFILE_FAILURE_NO_FOLDER},
    {ENOTDIR, MFILE_FAILURE_NO_FOLDER},
    {EACCES, MFILE_FAILURE_NO_PERMISSION},
    {EPERM, MFILE_FAILURE_NO_PERMISSION},
    {EROFS, MFILE_FAILURE_READ_ONLY},
    {ENOSPC, MFILE_FAILURE_DISK_FULL},
    {EDQUOT, MFILE_FAILURE_DISK_FULL},
    {EISDIR, MFILE_FAILURE_NOT_REGULAR},
    {0, -1},
};

MRESULT MFile::Replace(MString from, MString to) {
    std::string source = NativePath(from);
    std::string target = NativePath(to);
    if (int fault = MFileFault(MFileOp::Rename, target.c_str()))
        return Failure(fault);
    // Renaming over a symbolic link or one name of a hard-linked file would cut the link; the
    // caller then rewrites the file in place instead, through the link.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return Failure(ELOOP);
        if (st.st_nlink > 1)
            return Failure(EMLINK);
        if (!S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? Failure(EISDIR) : MFILE_ERR_NOT_REGULAR;
    }
    if (::rename(source.c_str(), target.c_str()) != 0)
        return LastFailure();
    if (MFileRecording()) {
        MFileChange change;
        change.op = MFileOp::Rename;
        change.path = target;
        change.from = source;
        MFileRecord(change);
    }
    return 1;
}

bool MFile::IsReadOnly(MString path) {
    struct stat st;
    return ::stat(NativePath(path).c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

MRESULT MFile::FlushDirectoryOf(MString path) {
    const std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::FlushDirectory, native.c_str()))
        return Failure(fault);
    // A rename is an entry of the directory: until the directory is flushed, a power loss may
    // bring the old file back.
    const size_t slash = native.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : native.substr(0, slash);
    // Some file systems cannot flush a directory (EINVAL); their renames are as durable as
    // they get.
    const int error = FlushPath(dir, O_DIRECTORY);
    if (error != 0 && error != EINVAL && error != ENOTSUP)
        return Failure(error);
    Record(MFileOp::FlushDirectory, -1, dir);
    return 1;
}

MRESULT MFile::List(MString dir, std::vector<MFileEntry>& entries,
                    const std::function<bool(const std::string& name)>& measure) {
    entries.clear();
    const std::string native = NativePath(dir);
    if (int fault = MFileFault(MFileOp::List, native.c_str()))
        return Failure(fault);
    DIR* listing = ::opendir(native.empty() ? "." : native.c_str());
    if (listing == nullptr)
        return LastFailure();
    const int fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        MFileEntry found;
        // The program's names are GBK; Linux gives UTF-8, converted back where it is text (an
        // ASCII name is both).
        const size_t length = std::strlen(name);
        const bool ascii = std::all_of(name, name + length,
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii || !MGbkFromUtf8(name, length, found.m_Name))
            found.m_Name = name;
        // The kind from the listing where the file system gives it; the size takes a call.
        const bool sized = !measure || measure(found.m_Name);
        struct stat st;
        const bool known = (sized || entry->d_type == DT_UNKNOWN) &&
                           ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        found.m_Directory = known ? S_ISDIR(st.st_mode) : entry->d_type == DT_DIR;
        found.m_Size = !sized                         ? -1
                       : known && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size)
                                                      : 0;
        entries.push_back(found);
    }
    ::closedir(listing);
    return 1;
}

std::string MFileNativePath(const MString& path) {
    return NativePathOf(path);
}

uint32_t MFileProcessId() {
    return static_cast<uint32_t>(::getpid());
}

bool MFileProcessEnded(uint32_t pid) {
    return pid <= static_cast<uint32_t>(INT_MAX) && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
}

void MFile::RemoveStaleTemporaries(MString path) {
    const std::string native = NativePath(path);
    const size_t slash = native.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : native.substr(0, slash);
    const std::string prefix = native.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> stale; // what follows "<file>." in each name
    while (const dirent* entry = ::readdir(listing)) {
        uint32_t pid = 0;
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 ||
            !MFileTemporaryOwner(entry->d_name + prefix.size(), pid))
            continue;
        // Only a process that certainly does not exist.
        if (pid == MFileProcessId() || !MFileProcessEnded(pid))
            continue;
        stale.push_back(entry->d_name + prefix.size());
    }
    ::closedir(listing);
    for (const std::string& rest : stale) {
        const std::string file = native + "." + rest;
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (MFileFault(MFileOp::Delete, file.c_str()) == 0 && ::unlink(file.c_str()) == 0)
            Record(MFileOp::Delete, -1, file);
    }
}
