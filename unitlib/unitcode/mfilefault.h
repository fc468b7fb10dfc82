// Fault-injection seam of the file backend, for tests only: nothing in the product sets it.
#pragma once

// The backend operations that can be made to fail.
enum class MFileOp {
    Open,
    Create,
    Read,
    Write,
    Flush,
    Rename,
    Truncate,
    Delete,
    MakeDirectory,
    Seek,           // moving the position (also measuring the size)
    Permissions,    // reading the target's permission bits and giving them to the open file
    FlushDirectory, // making a rename durable (path: the renamed file)
    List,           // reading a directory's entries (path: the directory)
};

// Called before each backend operation with the operation and its path (null for operations on
// an open file). Returns 0 to let the operation run, or a platform error number (ENOSPC, EIO,
// EACCES, ...) to fail it with that error instead, as if the system had refused it.
typedef int (*MFileFaultHook)(MFileOp op, const char* path);

// Installs hook (null removes it). Not thread-safe; tests set it around the code under test.
void MFileSetFaultHook(MFileFaultHook hook);
