// File of the unit library: one open operating-system file and a few path operations.
#pragma once

#include "mobject.h"
#include "mstring.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Open flags, combined by bitwise or.
constexpr int32_t MFILE_READ = 1;
constexpr int32_t MFILE_WRITE = 2;
constexpr int32_t MFILE_SHARE_READ = 4;  // others may read while it is open
constexpr int32_t MFILE_SHARE_WRITE = 8; // others may write while it is open

// Error codes of MFile (messages in its unit's error table).
constexpr MRESULT MFILE_ERR_NOT_REGULAR = MErrorCode(0xA0000032u); // a directory, FIFO, device
constexpr MRESULT MFILE_ERR_TOO_LARGE = MErrorCode(0xA0000033u);   // over MFILE_MAX_READ bytes

// The largest file that is read whole (a settings file, a file's stamp): 64 MiB. A settings file
// of the transcoder holds a few kilobytes; a larger one is no settings file, and reading it would
// cost its size in memory several times over.
constexpr int64_t MFILE_MAX_READ = 64 * 1024 * 1024;

// What a failure code means to an operator, the same on both platforms (MFile::FailureKind).
constexpr int32_t MFILE_FAILURE_OTHER = 0;
constexpr int32_t MFILE_FAILURE_NO_FOLDER = 1;     // a folder of the path is missing or a file
constexpr int32_t MFILE_FAILURE_NO_PERMISSION = 2; // access denied
constexpr int32_t MFILE_FAILURE_READ_ONLY = 3;     // a read-only file system or medium
constexpr int32_t MFILE_FAILURE_DISK_FULL = 4;     // no space left (or over the quota)
constexpr int32_t MFILE_FAILURE_NOT_REGULAR =
    5; // a directory, FIFO or device (MFILE_ERR_NOT_REGULAR)
constexpr int32_t MFILE_FAILURE_TOO_LARGE = 6; // MFILE_ERR_TOO_LARGE
// One entry of a directory listing (MFile::List).
struct MFileEntry {
    std::string m_Name; // GBK bytes (POSIX: the UTF-8 name converted; a name that is no
                        // UTF-8 text is given as its bytes)
    bool m_Directory;   // a directory (not followed when it is a link)
    int64_t m_Size;     // bytes of a regular file; 0 for anything else
};

// Seek origins.
constexpr int32_t MFILE_BEGIN = 0;
constexpr int32_t MFILE_CURRENT = 1;
constexpr int32_t MFILE_END = 2;

// Every failure is 0x80000000 plus the system's error number (GetLastError on Windows, errno
// on POSIX, so a missing file is 0x80000002 on both). Paths are GBK bytes; "\" and "/" both
// separate. On POSIX the share flags are accepted and not enforced (no locks are taken).
class MFile : public MObject {
  public:
    MFile();
    ~MFile() override; // Close
    MClassInfo* GetClassInfo() const override;
    static MClassInfo s_ClassInfo;

    // Closes any open file, then opens the existing regular file with the access and sharing of
    // flags. Never waits for a writer or a device: a FIFO, a device or a socket is refused
    // after opening (MFILE_ERR_NOT_REGULAR on both platforms), a directory as the system refuses
    // it (POSIX EISDIR, Windows ERROR_ACCESS_DENIED). 1, or an error code (the object is then
    // closed).
    MRESULT Open(MString path, int32_t flags);
    // Closes any open file, then creates a new empty file for reading and writing; fails when
    // the file exists (it is left untouched). 1, or an error code.
    MRESULT Create(MString path);
    // Create, for the bytes that are to replace target: before any byte is in it the new file is
    // open to nobody more than target is. POSIX: no access for group and others, the owner's
    // bits at most those of target (0600 for a missing target); CopyPermissionsFrom gives it
    // target's bits once it is complete. Windows: target's security descriptor (owner, group,
    // access list), the directory's inherited one for a missing target. 1, or an error code.
    MRESULT CreateFor(MString path, MString target);
    // Creates a new file (failing when one exists) for bytes taken from every file of sources:
    // before any byte is in it, it is open to nobody more than each source that exists. POSIX:
    // read and write for the owner, the group and other bits that every source grants (group
    // bits only when the sources share one group); the owner and group the sources share, where
    // the process can give them, else its own. With no source there: 0600, with the owner and
    // group of the directory model where the process can give them. Windows: the sources' access
    // list when they share one, else one that lets this user alone in; with no source there,
    // the access list the directory hands down. 1, or an error code.
    MRESULT CreatePrivate(MString path, const std::vector<std::string>& sources, MString model);
    // Closes the file if one is open.
    void Close();
    bool IsOpen() const;

    // The new position, or an error code. origin is MFILE_BEGIN, MFILE_CURRENT or MFILE_END.
    MRESULT Seek(int32_t offset, int32_t origin);
    // Bytes read (fewer at the end of the file, 0 at the end), or an error code.
    MRESULT Read(void* buffer, int32_t count);
    // Bytes written, or an error code. A short count is not a failure; callers compare.
    MRESULT Write(const void* buffer, int32_t count);
    // Writes every byte at the file's position. 1, or the code of the first failed write (a
    // write that makes no progress is a full disk).
    MRESULT WriteAll(const void* data, size_t size);
    // Ends the file at the current position. 1, or an error code.
    MRESULT Truncate();
    // Commits the written bytes to the disk (fsync / FlushFileBuffers). 1, or an error code.
    MRESULT Flush();
    // Gives the open file the permission bits of the file at path (POSIX mode bits, owner and
    // group; Windows keeps the attributes it inherits). When no file is at path, the bits a newly
    // created file gets (POSIX: 0666 less the umask; made by root, the owner and group of its
    // folder). 1, or an error code.
    MRESULT CopyPermissionsFrom(MString path);

    // The permissions of the file at path as a text for ApplyPermissions: POSIX "mode:uid:gid"
    // (mode in octal); empty when there is no file, and on Windows (where a file made for bytes
    // takes its access list from a file, CreateFor).
    static std::string PermissionsOf(MString path);
    // Gives the file at path the permissions record holds (PermissionsOf), no others' bits that
    // the file cap lacks: owner and group where the process can give them (else no group bits),
    // then the mode. 1 also for an empty or unknown record (nothing changes) and on Windows; an
    // error code when the mode cannot be set or flushed (it is flushed with the file, so a crash
    // after the save keeps it).
    static MRESULT ApplyPermissions(MString path, const std::string& record, MString cap);
    // Deletes a file. 1, or an error code.
    static MRESULT Delete(MString path);
    // Creates one directory whose parent exists. 1, or an error code (also when it exists).
    static MRESULT MakeDirectory(MString path);
    // MakeDirectory for a directory of the program's own inside the directory model: no more
    // open than model and, where the process can give them (POSIX, as root), with model's owner
    // and group, so that model's owner can use it after an administrator made it. Windows: the
    // access list model hands down. 1, or an error code (also when it exists).
    static MRESULT MakeDirectoryLike(MString path, MString model);
    // Creates every missing directory of path, top down, each one flushed in its parent (as a
    // rename is), ignoring failures. Always 1.
    static MRESULT MakeDirectoryPath(MString path);
    // True when a file or directory of that name exists (existence only, not access).
    static bool Exists(MString path);
    // True when path names a directory (a link to one included).
    static bool IsDirectory(MString path);
    // True when path itself is a link (POSIX a symbolic link; Windows any reparse point, a
    // junction included), whatever it leads to.
    static bool IsLink(MString path);
    // True when a and b name one file however they spell it: both there and one file to the
    // system (POSIX device and inode, Windows volume and file index: through a link, a hard
    // link or another route through the folders); or, where either is missing, the same last
    // name (Windows: ASCII letters in either case) in one folder so identified.
    static bool IsSameFile(MString a, MString b);
    // The MFILE_FAILURE_* kind of a code of this class (system codes of this platform, or
    // MFILE_ERR_*); MFILE_FAILURE_OTHER for any other code.
    static int32_t FailureKind(MRESULT code);
    // True when path names a file that must not be written: POSIX, no write bit for anyone
    // (whoever runs the program, root included); Windows, the read-only attribute. False for a
    // missing file.
    static bool IsReadOnly(MString path);
    // Puts from in the place of to in one step. 1, or an error code; on failure to is untouched
    // (Windows refuses while another process holds to open without delete sharing). Windows: an
    // existing to hands its attributes and security descriptor on to the new file (ReplaceFileW);
    // a missing one is moved to with write-through. POSIX: rename(2), refused for a symbolic
    // link or a file with several hard links (renaming would cut the link). Refused on both for
    // a to that is no regular file (a FIFO or a device is never put aside).
    static MRESULT Replace(MString from, MString to);
    // Makes the last rename into the directory of path durable: POSIX flushes the directory
    // (a file system that cannot flush directories counts as done); Windows moves with
    // write-through already. 1, or an error code.
    static MRESULT FlushDirectoryOf(MString path);

    // The entries of directory dir, "." and ".." left out, in no particular order. 1, or an error
    // code (a missing directory is 0x80000002); entries is then empty. measure, when given, says
    // which names need their size (on POSIX each costs a call of its own): the others get size
    // -1 (Windows lists every size at once and gives them all).
    static MRESULT List(MString dir, std::vector<MFileEntry>& entries,
                        const std::function<bool(const std::string& name)>& measure = nullptr);

    // Temporary files of a save are named "<file>.<pid>.<tag>.tmp" beside the file: the decimal
    // id of the process that made it (no leading zero) and the tag as eight lowercase hex
    // digits, so two saves never share a name and a leftover tells whose it is.
    static std::string TemporaryPath(const std::string& path, uint32_t tag);
    // Removes the temporary files that processes which no longer run left beside path (a save
    // killed before its rename). Only names of exactly that form for this file are looked at;
    // the files of a running process (this one included) and every other file stay.
    static void RemoveStaleTemporaries(MString path);

  protected:
    intptr_t m_Handle; // file descriptor or HANDLE; the invalid value while closed
};
