// File unit, Win32 backend: wide-character file calls, GetLastError as the system error number.
#include "mfile.h"

#include "mfilebackend.h"
#include "mgbk.h"

#include <windows.h>

#include <io.h>

#include <climits>
#include <string>
#include <vector>

namespace {
const intptr_t kInvalid = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);

MRESULT Failure(DWORD error) {
    return MSystemError(static_cast<uint32_t>(error));
}

MRESULT LastFailure() {
    return Failure(GetLastError());
}

// Paths are GBK bytes, decoded through code page 936 whatever the system's locale. false (last
// error ERROR_NO_UNICODE_TRANSLATION) for bytes that are no GBK text.
bool WidePath(const MString& path, std::wstring& wide) {
    return MGbkToWide(path.c_str(), static_cast<size_t>(path.GetLength()), wide);
}

// Makes path absolute, against the current directory.
bool FullPath(std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return false;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    if (written == 0 || written >= length)
        return false;
    full.resize(written);
    path.swap(full);
    return true;
}

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Opens with the fault hook asked first. INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE OpenHandle(MFileOp op, const MString& path, DWORD access, DWORD share, DWORD disposition,
                  SECURITY_ATTRIBUTES* security = nullptr) {
    if (int fault = MFileFault(op, path.c_str())) {
        SetLastError(static_cast<DWORD>(fault));
        return INVALID_HANDLE_VALUE;
    }
    std::wstring wide;
    if (!WidePath(path, wide))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), access, share, security, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
} // namespace

MFile::MFile() : m_Handle(kInvalid) {}

MRESULT MFile::Open(MString path, int32_t flags) {
    Close();
    DWORD access = 0;
    if (flags & MFILE_READ)
        access |= GENERIC_READ;
    if (flags & MFILE_WRITE)
        access |= GENERIC_WRITE;
    DWORD share = 0;
    if (flags & MFILE_SHARE_READ)
        share |= FILE_SHARE_READ;
    if (flags & MFILE_SHARE_WRITE)
        share |= FILE_SHARE_WRITE;
    HANDLE handle = OpenHandle(MFileOp::Open, path, access, share, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return LastFailure();
    // A pipe or a device (a console, NUL, a serial port) is no settings file: reading it may
    // block or never end.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return MFILE_ERR_NOT_REGULAR;
    }
    m_Handle = reinterpret_cast<intptr_t>(handle);
    return 1;
}

MRESULT MFile::Create(MString path) {
    Close();
    HANDLE handle = OpenHandle(MFileOp::Create, path, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE)
        return LastFailure();
    m_Handle = reinterpret_cast<intptr_t>(handle);
    return 1;
}

MRESULT MFile::CreateFor(MString path, MString target) {
    Close();
    // The target's access list goes on the new file as it is created, so its bytes are never
    // readable by anyone the target keeps out. Only the access list: an owner other than this
    // user could not be set without privileges, and the replace hands the rest on.
    std::wstring wide;
    if (!WidePath(target, wide))
        return LastFailure();
    std::vector<unsigned char> descriptor;
    DWORD needed = 0;
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    if (!GetFileSecurityW(wide.c_str(), what, nullptr, 0, &needed)) {
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_FILE_NOT_FOUND &&
            error != ERROR_PATH_NOT_FOUND)
            return Failure(error);
    }
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (needed > 0) {
        descriptor.resize(needed);
        if (!GetFileSecurityW(wide.c_str(), what, descriptor.data(), needed, &needed))
            return LastFailure();
        security.lpSecurityDescriptor = descriptor.data();
    }
    HANDLE handle = OpenHandle(MFileOp::Create, path, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW,
                               needed > 0 ? &security : nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastFailure();
    m_Handle = reinterpret_cast<intptr_t>(handle);
    return 1;
}

namespace {

// The access list of the file at path (self-relative). false when there is no file.
bool AccessListOf(const MString& path, std::vector<unsigned char>& descriptor) {
    std::wstring wide;
    if (!WidePath(path, wide))
        return false;
    DWORD needed = 0;
    GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    descriptor.resize(needed);
    return GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                            &needed) != 0;
}

// A protected access list that lets this process's user alone in.
struct OwnOnly {
    std::vector<unsigned char> user;
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor;

    bool Make() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size > 0 ? size : 1);
        const bool got =
            size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
        CloseHandle(token);
        if (!got)
            return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        acl.resize(aclSize);
        PACL list = reinterpret_cast<PACL>(acl.data());
        return InitializeAcl(list, aclSize, ACL_REVISION) &&
               AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
               InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
               SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
};

} // namespace

MRESULT MFile::CreatePrivate(MString path, const std::vector<std::string>& sources, MString model) {
    Close();
    // The directory hands its access list down; nothing of model is needed here.
    static_cast<void>(model);
    std::vector<unsigned char> shared;
    bool any = false;
    bool same = true;
    for (const std::string& source : sources) {
        std::vector<unsigned char> descriptor;
        if (!AccessListOf(source.c_str(), descriptor))
            continue;
        same = same && (!any || descriptor == shared);
        shared.swap(descriptor);
        any = true;
    }
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    OwnOnly own;
    if (any && same) {
        security.lpSecurityDescriptor = shared.data();
    } else if (any) {
        if (!own.Make())
            return LastFailure();
        security.lpSecurityDescriptor = &own.descriptor;
    }
    HANDLE handle =
        OpenHandle(MFileOp::Create, path, GENERIC_READ | GENERIC_WRITE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW, any ? &security : nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastFailure();
    m_Handle = reinterpret_cast<intptr_t>(handle);
    return 1;
}

void MFile::Close() {
    if (m_Handle == kInvalid)
        return;
    CloseHandle(Handle(m_Handle));
    m_Handle = kInvalid;
}

bool MFile::IsOpen() const {
    return m_Handle != kInvalid;
}

MRESULT MFile::Seek(int32_t offset, int32_t origin) {
    if (int fault = MFileFault(MFileOp::Seek, nullptr))
        return Failure(static_cast<DWORD>(fault));
    if (m_Handle == kInvalid)
        return Failure(ERROR_INVALID_HANDLE);
    // Without a high part the result is the whole position, INVALID_SET_FILE_POINTER on failure.
    const DWORD position =
        SetFilePointer(Handle(m_Handle), offset, nullptr, static_cast<DWORD>(origin));
    if (position == INVALID_SET_FILE_POINTER)
        return LastFailure();
    // Positions are 32-bit results: one past 2 GiB would read as an error code.
    if (position > static_cast<DWORD>(INT32_MAX))
        return Failure(ERROR_ARITHMETIC_OVERFLOW);
    return static_cast<MRESULT>(position);
}

MRESULT MFile::Read(void* buffer, int32_t count) {
    if (int fault = MFileFault(MFileOp::Read, nullptr))
        return Failure(static_cast<DWORD>(fault));
    if (m_Handle == kInvalid)
        return Failure(ERROR_INVALID_HANDLE);
    if (count < 0)
        return Failure(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    if (!ReadFile(Handle(m_Handle), buffer, static_cast<DWORD>(count), &done, nullptr))
        return done > 0 ? static_cast<MRESULT>(done) : LastFailure();
    return static_cast<MRESULT>(done);
}

MRESULT MFile::Write(const void* buffer, int32_t count) {
    if (int fault = MFileFault(MFileOp::Write, nullptr))
        return Failure(static_cast<DWORD>(fault));
    if (m_Handle == kInvalid)
        return Failure(ERROR_INVALID_HANDLE);
    if (count < 0)
        return Failure(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    if (!WriteFile(Handle(m_Handle), buffer, static_cast<DWORD>(count), &done, nullptr))
        return done > 0 ? static_cast<MRESULT>(done) : LastFailure();
    return static_cast<MRESULT>(done);
}

MRESULT MFile::Truncate() {
    if (int fault = MFileFault(MFileOp::Truncate, nullptr))
        return Failure(static_cast<DWORD>(fault));
    if (m_Handle == kInvalid)
        return Failure(ERROR_INVALID_HANDLE);
    if (!SetEndOfFile(Handle(m_Handle)))
        return LastFailure();
    return 1;
}

MRESULT MFile::Flush() {
    if (int fault = MFileFault(MFileOp::Flush, nullptr))
        return Failure(static_cast<DWORD>(fault));
    if (m_Handle == kInvalid)
        return Failure(ERROR_INVALID_HANDLE);
    if (!FlushFileBuffers(Handle(m_Handle)))
        return LastFailure();
    return 1;
}

MRESULT MFile::CopyPermissionsFrom(MString path) {
    if (int fault = MFileFault(MFileOp::Permissions, path.c_str()))
        return Failure(static_cast<DWORD>(fault));
    // A new file inherits its directory's access rights, which is what the transcoder's files
    // have; only the source must exist and this file be open.
    // A missing source leaves the file with what it inherited, as a new file has.
    std::wstring wide;
    if (!WidePath(path, wide))
        return LastFailure();
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return Failure(error);
    }
    if (m_Handle == kInvalid)
        return Failure(ERROR_INVALID_HANDLE);
    return 1;
}

MRESULT MFile::Delete(MString path) {
    if (int fault = MFileFault(MFileOp::Delete, path.c_str()))
        return Failure(static_cast<DWORD>(fault));
    std::wstring wide;
    if (!WidePath(path, wide) || !DeleteFileW(wide.c_str()))
        return LastFailure();
    return 1;
}

MRESULT MFile::MakeDirectory(MString path) {
    if (int fault = MFileFault(MFileOp::MakeDirectory, path.c_str()))
        return Failure(static_cast<DWORD>(fault));
    std::wstring wide;
    if (!WidePath(path, wide) || !CreateDirectoryW(wide.c_str(), nullptr))
        return LastFailure();
    return 1;
}

std::string MFile::PermissionsOf(MString) {
    return std::string();
}

MRESULT MFile::ApplyPermissions(MString, const std::string&, MString) {
    return 1;
}

MRESULT MFile::MakeDirectoryLike(MString path, MString model) {
    // The new folder inherits what model hands down.
    static_cast<void>(model);
    return MakeDirectory(path);
}

bool MFile::Exists(MString path) {
    std::wstring wide;
    return WidePath(path, wide) && !wide.empty() && _waccess(wide.c_str(), 0) != -1;
}

bool MFileIdentity(const MString& path, uint64_t& volume, uint64_t& index) {
    std::wstring wide;
    if (!WidePath(path, wide) || wide.empty())
        return false;
    // No access asked: a file another process holds open, or one this user may not read, has an
    // identity all the same. A folder needs backup semantics to be opened at all.
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known)
        return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool MFile::IsLink(MString path) {
    std::wstring wide;
    if (!WidePath(path, wide) || wide.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MFile::IsDirectory(MString path) {
    std::wstring wide;
    if (!WidePath(path, wide) || wide.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const MFileErrorKind MFileErrorKinds[] = {
    {ERROR_FILE_NOT_FOUND, MFILE_FAILURE_NO_FOLDER},
    {ERROR_PATH_NOT_FOUND, MFILE_FAILURE_NO_FOLDER},
    {ERROR_DIRECTORY, MFILE_FAILURE_NO_FOLDER},
    {ERROR_ACCESS_DENIED, MFILE_FAILURE_NO_PERMISSION},
    {ERROR_WRITE_PROTECT, MFILE_FAILURE_READ_ONLY},
    {ERROR_DISK_FULL, MFILE_FAILURE_DISK_FULL},
    {ERROR_HANDLE_DISK_FULL, MFILE_FAILURE_DISK_FULL},
    {0, -1},
};

MRESULT MFile::Replace(MString from, MString to) {
    if (int fault = MFileFault(MFileOp::Rename, to.c_str()))
        return Failure(static_cast<DWORD>(fault));
    std::wstring source;
    std::wstring target;
    if (!WidePath(from, source) || !WidePath(to, target))
        return LastFailure();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE))
        return MFILE_ERR_NOT_REGULAR;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Nothing to carry over: one step that returns only once the move is on the disk.
        if (!MoveFileExW(source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return LastFailure();
        return 1;
    }
    // The platform's replace keeps what the file carries besides its bytes: attributes (hidden,
    // system, ...), security descriptor, creation time, streams. It is given full paths: wine's
    // fails for a name without a directory.
    if (!FullPath(target) || !FullPath(source))
        return LastFailure();
    if (!ReplaceFileW(target.c_str(), source.c_str(), nullptr, 0, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        // Without a backup name this error means the old file is gone and the new one kept its
        // own name: finish the move, so the file is never missing.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
            GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
            MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return 1;
        return Failure(error);
    }
    // Some implementations hand on the bytes and the security descriptor but not every
    // attribute; the file's own attributes are put back (read-only files are never replaced).
    if (GetFileAttributesW(target.c_str()) != attributes)
        SetFileAttributesW(target.c_str(), attributes);
    // The replace is not written through: flushing the file commits it (NTFS journals the
    // rename with the file's metadata). Best effort; the bytes were flushed before.
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(handle);
        CloseHandle(handle);
    }
    return 1;
}

bool MFile::IsReadOnly(MString path) {
    std::wstring wide;
    if (!WidePath(path, wide) || wide.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

MRESULT MFile::FlushDirectoryOf(MString path) {
    if (int fault = MFileFault(MFileOp::FlushDirectory, path.c_str()))
        return Failure(static_cast<DWORD>(fault));
    // Replace writes its moves through; there is no directory to flush on Windows.
    return 1;
}

uint32_t MFileProcessId() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}

bool MFileProcessEnded(uint32_t pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

MRESULT MFile::List(MString dir, std::vector<MFileEntry>& entries,
                    const std::function<bool(const std::string& name)>&) {
    entries.clear();
    if (int fault = MFileFault(MFileOp::List, dir.c_str()))
        return Failure(static_cast<DWORD>(fault));
    std::wstring wide;
    if (!WidePath(dir, wide))
        return LastFailure();
    if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/')
        wide += L'\\';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty directory still lists "." and "..": no match at all means no directory,
        // given as a missing file like on POSIX.
        return Failure(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        MFileEntry entry;
        if (!MGbkFromWide(name.c_str(), name.size(), entry.m_Name))
            continue; // a name GBK cannot hold cannot be opened by the program either
        entry.m_Directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.m_Size =
            entry.m_Directory
                ? 0
                : static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) |
                                       found.nFileSizeLow);
        entries.push_back(entry);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 1;
}

void MFile::RemoveStaleTemporaries(MString path) {
    std::wstring wide;
    if (!WidePath(path, wide) || wide.empty())
        return;
    const size_t slash = wide.find_last_of(L"\\/");
    const std::wstring prefix = wide.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide + L".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> stale; // what follows "<file>." in each name
    do {
        // The search ignores letter case and matches short names too: the name itself must
        // begin with the file's name exactly, and the rest be ASCII of the temporary form.
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest;
        bool ascii = true;
        for (size_t i = prefix.size(); i < name.size() && ascii; ++i) {
            ascii = name[i] > 0 && name[i] < 0x80;
            rest += static_cast<char>(name[i]);
        }
        uint32_t pid = 0;
        if (ascii && MFileTemporaryOwner(rest.c_str(), pid) && pid != MFileProcessId() &&
            MFileProcessEnded(pid))
            stale.push_back(rest);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::string& rest : stale) {
        const std::string file = std::string(path.c_str()) + "." + rest;
        if (MFileFault(MFileOp::Delete, file.c_str()) == 0)
            DeleteFileW((wide + L"." + std::wstring(rest.begin(), rest.end())).c_str());
    }
}
