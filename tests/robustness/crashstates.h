// The crash-state explorer: a recording of every change a writing operation makes on the disk,
// and every state a crash after any prefix of those changes may leave, under a model of what a
// file system keeps (docs/saving.md, "What a crash keeps").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One file or directory as it stands on the disk.
struct DiskNode {
    bool directory = false;
    std::string bytes;
    uint32_t mode = 0; // permission bits
    uint32_t owner = 0;
    uint32_t group = 0;
};
// Path relative to a root ('/' separating) -> node, every file and directory below the root.
typedef std::map<std::string, DiskNode> DiskState;

// Every file and directory below root (links are not followed).
DiskState readDisk(const std::string& root);
// Makes root hold exactly state: root must not exist; it is made with state's directories and
// files, their modes and (as root) their owners.
void writeDisk(const std::string& root, const DiskState& state);

enum class ChangeKind {
    Create,
    Write,
    Truncate,
    Flush,
    Permissions,
    Delete,
    MakeDirectory,
    Rename,
    FlushDirectory,
};
const char* changeName(ChangeKind kind);

// One change the backend reported, its paths relative to the recording's root.
struct Change {
    ChangeKind kind = ChangeKind::Create;
    int inode = -1;   // the file or directory it acts on; -1 for FlushDirectory
    std::string path; // the file; Rename: the new name; FlushDirectory: the directory ("" the root)
    std::string from; // Rename: the old name
    int64_t offset = 0;
    std::string bytes;
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};

struct Recording {
    DiskState before;                  // the disk when the operation began
    std::map<std::string, int> inodes; // the inode of each path of before
    std::vector<Change> changes;       // in order
    DiskState after;                   // the disk when it ended
    bool succeeded = false;            // what the operation said of itself
};

// Records what body does below root: the disk before and after, and every change between as
// the file backend reports it. body runs in a child process that ends after it: the files named
// after its process id are then a dead process's, as after a crash. failure says what went wrong
// with the recording itself (empty when it worked).
Recording recordOperation(const std::string& root, const std::function<bool()>& body,
                          std::string& failure);

enum class CrashModel {
    Ext4Ordered, // Linux, ext4 data=ordered (and any POSIX file system as commonly mounted)
    Ntfs,        // Windows, NTFS, as the Windows backend carries each change out
};
const char* modelName(CrashModel model);

struct ExploreBounds {
    // The bytes at which an unflushed write may be cut, besides none and all: every byte of a
    // write of up to cuts bytes, else cuts points spread evenly over it and the last byte but
    // one; 0 for every byte of every write.
    std::size_t cuts = 64;
    // The most combinations of optional changes tried after one prefix; beyond it the optional
    // changes are taken all, none, and all but or only one or two of them.
    std::size_t combinationsPerPrefix = 1u << 12;
    // The most states built after one prefix.
    std::size_t statesPerPrefix = 1u << 18;
};

// Calls visit with every state the model lets a crash after the first prefix changes leave (the
// same state may come more than once; the caller deduplicates). false when the bounds cut the
// states short.
bool crashStates(const Recording& recording, std::size_t prefix, CrashModel model,
                 const ExploreBounds& bounds, const std::function<void(const DiskState&)>& visit);

// A 128-bit digest of a state, for deduplication.
struct StateKey {
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator<(const StateKey& other) const { return a != other.a ? a < other.a : b < other.b; }
};
StateKey stateKey(const DiskState& state);
