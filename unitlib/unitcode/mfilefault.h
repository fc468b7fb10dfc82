// Fault-injection and recording seam of the file backend, for tests only: nothing in the product
// sets either hook.
#pragma once

#include <cstdint>
#include <string>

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

// A change a backend operation made on the disk, told to the record hook right after the
// operation succeeded, in the order they happen.
struct MFileChange {
    // Open (a file opened for writing), Create, Write, Truncate, Flush, Permissions, Delete,
    // MakeDirectory, Rename, FlushDirectory.
    MFileOp op = MFileOp::Open;
    intptr_t handle = -1; // the open file's handle (descriptor or HANDLE); -1 for a path operation
    // The file opened, created, removed, made (a directory) or whose permissions were set by
    // path; the target of Rename; the directory flushed. Native bytes, as given to the system.
    std::string path;
    std::string from;   // Rename: the file renamed
    int64_t offset = 0; // Write: where the bytes went; Truncate: the new size
    std::string bytes;  // Write: the bytes written
    // Create, MakeDirectory, Permissions: the mode bits, owner and group the file has now
    // (POSIX; 0 on Windows).
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};
typedef void (*MFileRecordHook)(const MFileChange& change);

// Installs hook (null removes it). Not thread-safe; tests set it around the code under test.
// The POSIX backend tells it every change; the Windows backend tells it nothing (the crash-state
// test runs on POSIX and models how Windows carries out the same calls).
void MFileSetRecordHook(MFileRecordHook hook);
