// File unit, POSIX backend: descriptors, errno as the system error number, "\" as a separator.
#include "mfile.h"

#include "mfilebackend.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr intptr_t kInvalid = -1;

// The program names files the Windows way ("..\syscfg\cfg\l2.ini"): "\" becomes "/". The second
// byte of a GBK character may be 0x5C and stays as it is.
std::string NativePath(const MString& path) {
    std::string native = path.c_str();
    for (size_t i = 0; i < native.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(native[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < native.size()) {
            ++i;
            continue;
        }
        if (c == '\\')
            native[i] = '/';
    }
    return native;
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
    int fd = OpenFd(MFileOp::Open, NativePath(path), access, 0);
    if (fd < 0)
        return LastFailure();
    // A directory opens for reading on POSIX but is no file (Windows refuses it as well).
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Failure(EISDIR);
    }
    m_Handle = fd;
    return 1;
}

MRESULT MFile::Create(MString path) {
    Close();
    int fd = OpenFd(MFileOp::Create, NativePath(path), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return LastFailure();
    m_Handle = fd;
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
    return done;
}

MRESULT MFile::Truncate() {
    if (int fault = MFileFault(MFileOp::Truncate, nullptr))
        return Failure(fault);
    off_t position = ::lseek(Fd(m_Handle), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(Fd(m_Handle), position) != 0)
        return LastFailure();
    return 1;
}

MRESULT MFile::Flush() {
    if (int fault = MFileFault(MFileOp::Flush, nullptr))
        return Failure(fault);
    if (::fsync(Fd(m_Handle)) != 0)
        return LastFailure();
    return 1;
}

MRESULT MFile::CopyPermissionsFrom(MString path) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::Permissions, native.c_str()))
        return Failure(fault);
    struct stat source;
    struct stat own;
    if (::stat(native.c_str(), &source) != 0 || ::fstat(Fd(m_Handle), &own) != 0)
        return LastFailure();
    // Owner and group first (changing them may clear set-id bits), then the mode. A file that
    // cannot take the owner and group would lock another user (the transcoder) out.
    if ((own.st_uid != source.st_uid || own.st_gid != source.st_gid) &&
        ::fchown(Fd(m_Handle), source.st_uid, source.st_gid) != 0)
        return LastFailure();
    if (::fchmod(Fd(m_Handle), source.st_mode & 07777) != 0)
        return LastFailure();
    return 1;
}

MRESULT MFile::Delete(MString path) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::Delete, native.c_str()))
        return Failure(fault);
    if (::unlink(native.c_str()) != 0)
        return LastFailure();
    return 1;
}

MRESULT MFile::MakeDirectory(MString path) {
    std::string native = NativePath(path);
    if (int fault = MFileFault(MFileOp::MakeDirectory, native.c_str()))
        return Failure(fault);
    if (::mkdir(native.c_str(), 0777) != 0)
        return LastFailure();
    return 1;
}

bool MFile::Exists(MString path) {
    return ::access(NativePath(path).c_str(), F_OK) != -1;
}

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
    }
    if (::rename(source.c_str(), target.c_str()) != 0)
        return LastFailure();
    return 1;
}
