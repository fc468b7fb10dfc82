// Internal seam between the file unit's common part and its platform backends (POSIX, Win32).
#pragma once

#include "mfilefault.h"

#include "mstring.h"

#include <cstdint>
#include <string>

// Asks the installed fault hook about op on path. 0 lets the operation run; otherwise the
// platform error number to fail it with, exactly as if the system had refused it (the caller
// returns MSystemError of it). Every backend call asks this first. path is the operation's
// path: null for an operation on an open file, the target (to) for Rename, the file whose
// permissions are copied for Permissions.
int MFileFault(MFileOp op, const char* path);
// Whether a record hook is installed: only then do backends gather what MFileRecord is told.
bool MFileRecording();
// Tells the installed record hook about change (nothing without one).
void MFileRecord(const MFileChange& change);

// Whether name, the part of a directory entry after "<file>.", is exactly "<pid>.<tag>.tmp" as
// MFile::TemporaryPath makes it; pid then holds the process id (never 0).
bool MFileTemporaryOwner(const char* name, uint32_t& pid);
// The id of this process.
uint32_t MFileProcessId();
// Whether process pid certainly no longer runs. POSIX: kill(pid, 0) finds no such process (it
// fails with EPERM for a running process of another user). Windows: OpenProcess refuses the id
// as an invalid parameter, or the process has ended (access denied means it exists).
bool MFileProcessEnded(uint32_t pid);
// The identity of the file or folder at path (a link followed): the volume and the file's
// number on it. false when there is none.
bool MFileIdentity(const MString& path, uint64_t& volume, uint64_t& index);

// A platform error number and the MFILE_FAILURE_* kind it is; the backend's table ends with a
// row of kind -1.
struct MFileErrorKind {
    uint32_t error;
    int32_t kind;
};
extern const MFileErrorKind MFileErrorKinds[];

#if !defined(_WIN32)
// The name the system takes for a path of the program (GBK bytes, "\" or "/" separating): "/"
// separates, and a name with GBK characters is given in UTF-8.
std::string MFileNativePath(const MString& path);
#endif
