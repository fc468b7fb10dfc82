// The crash-state explorer: the recording backend hook, the disk as a tree of nodes, and the
// states each crash model lets a crash keep.
#include "crashstates.h"

#include "mfilefault.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// --- the disk -------------------------------------------------------------------------------

DiskState readDisk(const std::string& root) {
    DiskState state;
    std::error_code error;
    // The error-code forms do not throw. A root that cannot be opened gives an empty state, and an
    // error on the way ends the walk with what has been read so far.
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        struct stat st;
        // lstat describes a symbolic link itself instead of its target. An entry that can no
        // longer be examined is left out.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        DiskNode node;
        node.directory = S_ISDIR(st.st_mode);
        // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
        // type bits.
        node.mode = static_cast<uint32_t>(st.st_mode & 07777);
        node.owner = static_cast<uint32_t>(st.st_uid);
        node.group = static_cast<uint32_t>(st.st_gid);
        // Only regular files are read, since opening something like a pipe could block. Other
        // kinds keep empty bytes.
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            node.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Keys are relative to the root, with '/' between parts: /tmp/r/bin/a under /tmp/r becomes
        // "bin/a". The root itself has no entry; elsewhere in this code the empty path stands for
        // it.
        state[path.lexically_relative(root).generic_string()] = node;
    }
    return state;
}

void writeDisk(const std::string& root, const DiskState& state) {
    // Fails if root already exists, so a state is never mixed with leftovers of an earlier one.
    if (::mkdir(root.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + root);
    // Parents sort before their children; directory modes are set last, so that a directory
    // closed to its owner is filled first.
    for (const auto& [relative, node] : state) {
        const std::string path = root + "/" + relative;
        if (node.directory) {
            if (::mkdir(path.c_str(), 0700) != 0)
                throw std::runtime_error("cannot make " + path);
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("cannot create " + path);
        // A short write counts as a failure and is not continued.
        const bool whole = ::write(fd, node.bytes.data(), node.bytes.size()) ==
                           static_cast<ssize_t>(node.bytes.size());
        // The owner comes before the mode because changing the owner can clear the set-user-ID and
        // set-group-ID bits. Without root rights a refused change of owner is accepted.
        const bool given = ::fchown(fd, node.owner, node.group) == 0 || ::geteuid() != 0;
        const bool moded = ::fchmod(fd, node.mode) == 0;
        ::close(fd);
        if (!whole || !given || !moded)
            throw std::runtime_error("cannot write " + path);
    }
    // Backwards, so that children come before their parents. Once "a" is closed with mode 0, an
    // ordinary user could no longer reach "a/b" to set its mode.
    for (auto it = state.rbegin(); it != state.rend(); ++it) {
        if (!it->second.directory)
            continue;
        const std::string path = root + "/" + it->first;
        if (::geteuid() == 0 && ::chown(path.c_str(), it->second.owner, it->second.group) != 0)
            throw std::runtime_error("cannot give " + path);
        if (::chmod(path.c_str(), it->second.mode) != 0)
            throw std::runtime_error("cannot set the mode of " + path);
    }
}

const char* changeName(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Create:
        return "create";
    case ChangeKind::Write:
        return "write";
    case ChangeKind::Truncate:
        return "truncate";
    case ChangeKind::Flush:
        return "flush";
    case ChangeKind::Permissions:
        return "mode";
    case ChangeKind::Delete:
        return "remove";
    case ChangeKind::MakeDirectory:
        return "mkdir";
    case ChangeKind::Rename:
        return "rename";
    case ChangeKind::FlushDirectory:
        return "flush directory";
    }
    // Reached only by a value outside the enumeration, such as a number cast from a trace. Having
    // no default lets the compiler warn about a kind without a case.
    return "?";
}

const char* modelName(CrashModel model) {
    switch (model) {
    case CrashModel::Ext4Ordered:
        return "ext4";
    case CrashModel::Ntfs:
        return "ntfs";
    }
    return "?";
}

// --- recording ------------------------------------------------------------------------------

namespace {

// What the record hook keeps in the child: the inode behind each name and open handle.
struct Recorder {
    fs::path root;
    // Maps paths relative to the root to inode numbers. The numbers are this code's own, not those
    // of the file system, and continue the ones in Recording::inodes.
    std::map<std::string, int> names;
    // A handle keeps its inode when the name is renamed or deleted, so later writes still reach
    // the right file. Closing is not tracked; a reused handle number is simply bound again at the
    // next open or create.
    std::map<intptr_t, int> handles;
    int nextInode = 0;
    std::vector<Change> changes;
};
// Points at the recorder on the child's stack. It must be set before the hook is installed, since
// the functions below use it unchecked.
Recorder* g_recorder = nullptr;

// Works on the text of the path alone: with root /tmp/r, "/tmp/r/bin/" gives "bin" and "/tmp/r"
// gives "". Links are not resolved, so a path that reaches the root through a link would not match
// the canonical root.
std::string relativeToRoot(const std::string& native) {
    const fs::path full = fs::absolute(native.empty() ? "." : native).lexically_normal();
    std::string relative = full.lexically_relative(g_recorder->root).generic_string();
    if (relative == ".")
        return std::string();
    if (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

// A name met for the first time gets the next free number and keeps it, so an existing file and a
// new one never share a number.
int inodeOf(const std::string& relative) {
    const auto it = g_recorder->names.find(relative);
    if (it != g_recorder->names.end())
        return it->second;
    return g_recorder->names[relative] = g_recorder->nextInode++;
}

// Turns a report about paths and handles into a Change about inodes, which lets crashStates lose a
// rename without losing track of the data written to the file. Reports that change nothing on disk
// return early; the rest are appended in the order they happen.
void recordHook(const MFileChange& reported) {
    Recorder& rec = *g_recorder;
    Change change;
    change.offset = reported.offset;
    change.bytes = reported.bytes;
    change.mode = reported.mode;
    change.owner = reported.owner;
    change.group = reported.group;
    const std::string relative = relativeToRoot(reported.path);
    switch (reported.op) {
    case MFileOp::Open:
        // Opening changes nothing on disk, but later writes come with the handle and need its
        // inode.
        rec.handles[reported.handle] = inodeOf(relative);
        return;
    case MFileOp::Create:
    case MFileOp::MakeDirectory:
        change.kind =
            reported.op == MFileOp::Create ? ChangeKind::Create : ChangeKind::MakeDirectory;
        // Always a new number, even when the name was known before, so the earlier file's history
        // stays separate from the new one's.
        change.inode = rec.nextInode++;
        change.path = relative;
        rec.names[relative] = change.inode;
        // A negative handle is taken to mean that the report carries none.
        if (reported.handle >= 0)
            rec.handles[reported.handle] = change.inode;
        break;
    case MFileOp::Write:
    case MFileOp::Truncate:
    case MFileOp::Flush:
        change.kind = reported.op == MFileOp::Write      ? ChangeKind::Write
                      : reported.op == MFileOp::Truncate ? ChangeKind::Truncate
                                                         : ChangeKind::Flush;
        // Without a handle the path decides. A handle that was never seen gives -1, which no name
        // refers to, so such a change has no visible effect in a crash state.
        change.inode = reported.handle < 0                  ? inodeOf(relative)
                       : rec.handles.count(reported.handle) ? rec.handles[reported.handle]
                                                            : -1;
        break;
    case MFileOp::Permissions:
        change.kind = ChangeKind::Permissions;
        // Unlike a write, a change of permissions through an unknown handle falls back to the
        // path.
        change.inode = reported.handle >= 0 && rec.handles.count(reported.handle)
                           ? rec.handles[reported.handle]
                           : inodeOf(relative);
        break;
    case MFileOp::Delete:
        change.kind = ChangeKind::Delete;
        change.path = relative;
        // Looked up before the name is erased; afterwards inodeOf would hand out a new number.
        change.inode = inodeOf(relative);
        rec.names.erase(relative);
        break;
    case MFileOp::Rename: {
        change.kind = ChangeKind::Rename;
        change.path = relative;
        change.from = relativeToRoot(reported.from);
        // The source is looked up before its name goes, as for a delete. A file that already had
        // the target name just loses it, while its own number stays valid for open handles.
        change.inode = inodeOf(change.from);
        rec.names.erase(change.from);
        rec.names[relative] = change.inode;
        break;
    }
    case MFileOp::FlushDirectory:
        change.kind = ChangeKind::FlushDirectory;
        change.path = relative;
        break;
    case MFileOp::Read:
    case MFileOp::Seek:
    case MFileOp::List:
        return;
    }
    rec.changes.push_back(change);
}

// Eight bytes in the machine's own order, which is enough because the same program writes and
// reads the trace on the same machine.
void putNumber(std::string& out, uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
// The length goes first because the text may be file contents with any bytes, zeros included. "AB"
// takes 10 bytes: 8 for the length and 2 for the text.
void putText(std::string& out, const std::string& text) {
    putNumber(out, text.size());
    out += text;
}
uint64_t takeNumber(const std::string& in, std::size_t& at) {
    uint64_t value = 0;
    // A trace that ends early raises an error instead of giving made-up values. An entirely empty
    // one already fails at the count.
    if (at + sizeof value > in.size())
        throw std::runtime_error("the recording is cut short");
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return value;
}
std::string takeText(const std::string& in, std::size_t& at) {
    const uint64_t size = takeNumber(in, at);
    if (at + size > in.size())
        throw std::runtime_error("the recording is cut short");
    std::string text = in.substr(at, size);
    at += size;
    return text;
}

} // namespace

// Runs body in a forked child with the hook installed and brings its changes back through a trace
// file. What body changes in memory is lost to the caller; only its result, the disk and the trace
// remain. A body that returns false is still a good recording with succeeded false, while failure
// is set only when there is no recording.
Recording recordOperation(const std::string& root, const std::function<bool()>& body,
                          std::string& failure) {
    Recording recording;
    // Throws if root does not exist. The links have to be resolved here because relativeToRoot
    // compares paths as text.
    const fs::path canonicalRoot = fs::canonical(root);
    recording.before = readDisk(canonicalRoot.string());
    int next = 0;
    // Numbers the existing entries in path order: three entries get 0, 1 and 2, and the child's
    // first new file gets 3.
    for (const auto& [relative, node] : recording.before)
        recording.inodes[relative] = next++;
    // Lies beside the root, not in it, so that readDisk does not take it for part of the
    // operation's result.
    const std::string traceFile = canonicalRoot.string() + ".trace";
    const pid_t child = ::fork();
    if (child < 0) {
        failure = "no child";
        return recording;
    }
    if (child == 0) {
        Recorder recorder;
        recorder.root = canonicalRoot;
        recorder.names = recording.inodes;
        recorder.nextInode = next;
        g_recorder = &recorder;
        MFileSetRecordHook(recordHook);
        const bool ok = body();
        MFileSetRecordHook(nullptr);
        std::string out;
        putNumber(out, recorder.changes.size());
        for (const Change& c : recorder.changes) {
            putNumber(out, static_cast<uint64_t>(c.kind));
            // Widened as a signed number first, so that an inode of -1 comes back as -1.
            putNumber(out, static_cast<uint64_t>(static_cast<int64_t>(c.inode)));
            putText(out, c.path);
            putText(out, c.from);
            putNumber(out, static_cast<uint64_t>(c.offset));
            putText(out, c.bytes);
            putNumber(out, c.mode);
            putNumber(out, c.owner);
            putNumber(out, c.group);
        }
        std::ofstream file(traceFile, std::ios::binary | std::ios::trunc);
        file << out;
        // Closed before the stream is tested, because a failed write may show only then. Exit code
        // 0 means body succeeded, 1 that it returned false, 2 that the trace could not be written.
        // _exit keeps the child from flushing output buffers copied from the parent.
        file.close();
        ::_exit(file ? (ok ? 0 : 1) : 2);
    }
    int status = 0;
    // A child killed by a signal and one with exit code 2 both count as failed; code 1 goes on to
    // be read.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        failure = "the recording child failed";
        return recording;
    }
    recording.succeeded = WEXITSTATUS(status) == 0;
    std::ifstream file(traceFile, std::ios::binary);
    const std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    fs::remove(traceFile);
    std::size_t at = 0;
    const uint64_t count = takeNumber(in, at);
    // The fields must be taken in exactly the order in which the child put them; there are no tags
    // to detect a mismatch.
    for (uint64_t i = 0; i < count; ++i) {
        Change c;
        c.kind = static_cast<ChangeKind>(takeNumber(in, at));
        c.inode = static_cast<int>(static_cast<int64_t>(takeNumber(in, at)));
        c.path = takeText(in, at);
        c.from = takeText(in, at);
        c.offset = static_cast<int64_t>(takeNumber(in, at));
        c.bytes = takeText(in, at);
        c.mode = static_cast<uint32_t>(takeNumber(in, at));
        c.owner = static_cast<uint32_t>(takeNumber(in, at));
        c.group = static_cast<uint32_t>(takeNumber(in, at));
        recording.changes.push_back(c);
    }
    recording.after = readDisk(canonicalRoot.string());
    return recording;
}

// --- crash states ---------------------------------------------------------------------------

namespace {

// "bin/a" gives "bin", and "bin" gives the empty path, the root. A walk upwards can therefore stop
// at the empty path.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Entry changes alter the names in a directory, data changes the contents of a file. Permissions
// and the two flushes are neither, and crashStates handles them separately.
bool isEntryChange(ChangeKind kind) {
    return kind == ChangeKind::Create || kind == ChangeKind::Delete ||
           kind == ChangeKind::MakeDirectory || kind == ChangeKind::Rename;
}

bool isDataChange(ChangeKind kind) {
    return kind == ChangeKind::Write || kind == ChangeKind::Truncate;
}

// One way the unflushed data changes of one inode may end: the first whole changes kept, the
// next one cut after cut bytes (a write), the rest lost or, with zeros, read as zero bytes.
struct DataEnd {
    std::size_t whole = 0;
    std::size_t cut = 0;
    bool zeros = false;
};

// Lengths at which a write may be cut, always from 1 to size - 1, because nothing kept and
// everything kept are covered by DataEnd::whole. Size 10 with bounds.cuts 3 gives step 3 and the
// cuts 1, 4, 7 and 9; bounds.cuts 0 tries every length.
std::vector<std::size_t> cutsOf(std::size_t size, const ExploreBounds& bounds) {
    std::set<std::size_t> cuts;
    if (size < 2)
        return {};
    const std::size_t step = bounds.cuts == 0 ? 1 : std::max<std::size_t>(1, size / bounds.cuts);
    for (std::size_t c = 1; c < size; c += step)
        cuts.insert(c);
    cuts.insert(size - 1);
    return std::vector<std::size_t>(cuts.begin(), cuts.end());
}

struct Inode {
    bool directory = false;
    std::string bytes;
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};

// A write past the end fills the gap with zeros: "x" at offset 4 into "ab" gives "ab", two zero
// bytes and "x". The offset must not be negative.
void writeInto(std::string& bytes, int64_t offset, const std::string& data) {
    const std::size_t at = static_cast<std::size_t>(offset);
    if (bytes.size() < at + data.size())
        bytes.resize(at + data.size(), '\0');
    bytes.replace(at, data.size(), data);
}

} // namespace

// Takes the first prefix changes as issued when the crash comes, and calls visit with each disk
// the model allows. It sorts the changes into durable and optional, lists the choices for the
// optional ones, and replays the recording once per combination. The same disk can be visited more
// than once. A result of false means the limit was hit after some states had already been visited.
bool crashStates(const Recording& recording, std::size_t prefix, CrashModel model,
                 const ExploreBounds& bounds, const std::function<void(const DiskState&)>& visit) {
    const std::vector<Change>& changes = recording.changes;
    const std::size_t n = std::min(prefix, changes.size());
    // Which changes the model makes durable before the crash (forced); the others are optional.
    std::vector<bool> forced(n, false);
    if (model == CrashModel::Ext4Ordered) {
        for (std::size_t i = 0; i < n; ++i) {
            const Change& c = changes[i];
            for (std::size_t j = i + 1; j < n && !forced[i]; ++j) {
                const Change& later = changes[j];
                // A name is durable once its directory is flushed later, and a rename only when
                // both names lie in that directory. After Create "bin/a", Write and Flush, the
                // bytes are durable but the name may still be lost until "bin" is flushed.
                if (isEntryChange(c.kind))
                    forced[i] = later.kind == ChangeKind::FlushDirectory &&
                                later.path == parentOf(c.path) &&
                                (c.kind != ChangeKind::Rename || parentOf(c.from) == later.path);
                else if (isDataChange(c.kind) || c.kind == ChangeKind::Permissions)
                    forced[i] = later.kind == ChangeKind::Flush && later.inode == c.inode;
            }
            // Flushes change nothing in the replay. Marking them forced keeps them out of the
            // optional changes, where each would double the number of combinations.
            if (c.kind == ChangeKind::Flush || c.kind == ChangeKind::FlushDirectory)
                forced[i] = true;
        }
    } else {
        // Metadata is logged in order; a flush of a file or a move (written through, or a
        // replace followed by a flush of the file) commits the log up to itself.
        std::size_t committed = 0;
        // Finds the end of the committed log. For Create, Write, Rename, Create it becomes 3: the
        // first Create and the Rename are durable, the last Create is optional, and the Write
        // still needs a flush of its own file.
        for (std::size_t i = 0; i < n; ++i) {
            const ChangeKind kind = changes[i].kind;
            if (kind == ChangeKind::Flush || kind == ChangeKind::Rename)
                committed = i + 1;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Change& c = changes[i];
            // Under this model permissions count as durable wherever they stand; only entry
            // changes depend on committed. Data changes are decided in the else branch by a later
            // flush of the same inode.
            if (isEntryChange(c.kind) || c.kind == ChangeKind::Flush ||
                c.kind == ChangeKind::FlushDirectory || c.kind == ChangeKind::Permissions)
                forced[i] = i < committed || c.kind == ChangeKind::Flush ||
                            c.kind == ChangeKind::FlushDirectory ||
                            c.kind == ChangeKind::Permissions;
            else
                for (std::size_t j = i + 1; j < n && !forced[i]; ++j)
                    forced[i] = changes[j].kind == ChangeKind::Flush && changes[j].inode == c.inode;
        }
    }

    // The choices: optional metadata changes (ext4: each kept or lost on its own; NTFS: a
    // prefix of them in order), and for each inode how its unflushed data ends.
    std::vector<std::size_t> optionalMeta;
    // Per inode, the indexes of its optional data changes in the order they were issued.
    std::map<int, std::vector<std::size_t>> unflushedData;
    for (std::size_t i = 0; i < n; ++i) {
        if (forced[i])
            continue;
        if (isDataChange(changes[i].kind))
            unflushedData[changes[i].inode].push_back(i);
        else
            optionalMeta.push_back(i);
    }
    std::vector<int> dataInodes;
    std::vector<std::vector<DataEnd>> dataEnds;
    for (const auto& [inode, list] : unflushedData) {
        std::vector<DataEnd> ends;
        // Lists the ends for one inode. A single unflushed 4-byte write with bounds.cuts 0 has 5
        // under ext4: lost, cut after 1, 2 or 3 bytes, or whole. Ntfs adds a zero-filled variant
        // to all but the last, which makes 9.
        for (std::size_t whole = 0; whole <= list.size(); ++whole) {
            ends.push_back({whole, 0, false});
            if (model == CrashModel::Ntfs && whole < list.size())
                ends.push_back({whole, 0, true});
            // With everything kept there is no next change to cut, and a truncate happens entirely
            // or not at all.
            if (whole == list.size() || changes[list[whole]].kind != ChangeKind::Write)
                continue;
            for (std::size_t cut : cutsOf(changes[list[whole]].bytes.size(), bounds)) {
                ends.push_back({whole, cut, false});
                if (model == CrashModel::Ntfs)
                    ends.push_back({whole, cut, true});
            }
        }
        dataInodes.push_back(inode);
        dataEnds.push_back(ends);
    }

    // The metadata choices as sets of kept optional changes.
    std::vector<std::vector<bool>> metaChoices;
    const std::size_t m = optionalMeta.size();
    if (model == CrashModel::Ntfs) {
        // The log keeps its order, so a later change cannot survive without the earlier ones.
        // Three optional changes give 4 choices instead of 8.
        for (std::size_t keep = 0; keep <= m; ++keep) {
            std::vector<bool> kept(m, false);
            std::fill(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keep), true);
            metaChoices.push_back(kept);
        }
    } else if (m < 20 && (std::size_t(1) << m) <= bounds.combinationsPerPrefix) {
        // Every subset, with bit k of bits deciding optional change k. The limit on m, tested
        // first, keeps the shift within range.
        for (std::size_t bits = 0; bits < (std::size_t(1) << m); ++bits) {
            std::vector<bool> kept(m);
            for (std::size_t k = 0; k < m; ++k)
                kept[k] = (bits >> k) & 1;
            metaChoices.push_back(kept);
        }
    } else {
        // All, none, and every set that differs from either in one or two changes.
        for (bool base : {false, true}) {
            metaChoices.push_back(std::vector<bool>(m, base));
            for (std::size_t x = 0; x < m; ++x) {
                // Starting y at x covers the sets that differ in one change. For 20 optional
                // changes this makes 2 * (1 + 210) = 422 choices instead of over a million.
                for (std::size_t y = x; y < m; ++y) {
                    std::vector<bool> kept(m, base);
                    kept[x] = !base;
                    kept[y] = !base;
                    metaChoices.push_back(kept);
                }
            }
        }
    }

    // One digit per inode with unflushed data, an index into its list of ends. Together the digits
    // run through every combination of ends for each metadata choice.
    std::vector<std::size_t> odometer(dataEnds.size(), 0);
    std::size_t combinations = 0;
    for (const std::vector<bool>& metaKept : metaChoices) {
        std::fill(odometer.begin(), odometer.end(), 0);
        for (;;) {
            // Counted over all metadata choices of this prefix. With a limit of 100, the 101st
            // combination returns false before it is visited.
            if (++combinations > bounds.statesPerPrefix)
                return false;
            // What each change does in this state: 0 lost, 1 kept, 2 cut (a write).
            std::vector<int> fate(n, 1);
            std::vector<std::size_t> cutAt(n, 0);
            std::vector<bool> zeroed(n, false);
            for (std::size_t k = 0; k < m; ++k)
                fate[optionalMeta[k]] = metaKept[k] ? 1 : 0;
            for (std::size_t d = 0; d < dataInodes.size(); ++d) {
                const std::vector<std::size_t>& list = unflushedData[dataInodes[d]];
                const DataEnd& end = dataEnds[d][odometer[d]];
                for (std::size_t k = 0; k < list.size(); ++k) {
                    // Set for the whole list, but it matters only for writes that are lost or cut;
                    // the kept ones ignore it.
                    zeroed[list[k]] = end.zeros;
                    if (k < end.whole)
                        continue;
                    // With three writes and an end of whole 1 and cut 5, the fates are 1, 2 and 0:
                    // kept, cut after 5 bytes, lost.
                    fate[list[k]] = k == end.whole && end.cut > 0 ? 2 : 0;
                    cutAt[list[k]] = end.cut;
                }
            }

            std::map<int, Inode> inodes;
            std::map<std::string, int> names;
            // Each combination starts again from the disk before the operation, so nothing carries
            // over from the previous state.
            for (const auto& [relative, node] : recording.before) {
                const int id = recording.inodes.at(relative);
                inodes[id] = {node.directory, node.bytes, node.mode, node.owner, node.group};
                names[relative] = id;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const Change& c = changes[i];
                // The inode is set up even when its entry is lost. If the Create of "a.tmp" is
                // lost but its rename to "a" is kept, "a" must still find the file with its mode
                // and data.
                if (c.kind == ChangeKind::Create || c.kind == ChangeKind::MakeDirectory)
                    inodes[c.inode] = {c.kind == ChangeKind::MakeDirectory, std::string(), c.mode,
                                       c.owner, c.group};
                // A lost write with zeros is still replayed, because the file keeps its new length
                // and reads as zero bytes there.
                if (fate[i] == 0 && !(zeroed[i] && c.kind == ChangeKind::Write))
                    continue;
                Inode& inode = inodes[c.inode];
                switch (c.kind) {
                case ChangeKind::Create:
                case ChangeKind::MakeDirectory:
                    names[c.path] = c.inode;
                    break;
                case ChangeKind::Write: {
                    // For "ABCD" cut at 2, the zeroed variant writes "AB" and two zero bytes, the
                    // plain one only "AB", which leaves the file shorter or its old bytes in
                    // place.
                    std::string data = c.bytes;
                    if (fate[i] == 0)
                        data.assign(data.size(), '\0');
                    else if (fate[i] == 2 && zeroed[i])
                        std::fill(data.begin() + static_cast<std::ptrdiff_t>(cutAt[i]), data.end(),
                                  '\0');
                    else if (fate[i] == 2)
                        data.resize(cutAt[i]);
                    writeInto(inode.bytes, c.offset, data);
                    break;
                }
                case ChangeKind::Truncate:
                    inode.bytes.resize(static_cast<std::size_t>(c.offset), '\0');
                    break;
                case ChangeKind::Permissions:
                    inode.mode = c.mode;
                    inode.owner = c.owner;
                    inode.group = c.group;
                    break;
                case ChangeKind::Delete: {
                    const auto it = names.find(c.path);
                    // The name may mean another file in this state. If the rename that put the
                    // deleted file here was lost, the old file still has the name and stays.
                    if (it != names.end() && it->second == c.inode)
                        names.erase(it);
                    break;
                }
                case ChangeKind::Rename: {
                    // Binding the new name drops whatever file had it. The old name goes only if
                    // it still refers to this inode, for the same reason as in a delete.
                    names[c.path] = c.inode;
                    const auto it = names.find(c.from);
                    if (it != names.end() && it->second == c.inode)
                        names.erase(it);
                    break;
                }
                case ChangeKind::Flush:
                // Their effect is already contained in forced.
                case ChangeKind::FlushDirectory:
                    break;
                }
            }
            // A name shows only below directories that are there themselves.
            DiskState state;
            for (const auto& [relative, id] : names) {
                bool reachable = true;
                for (std::string up = parentOf(relative); reachable && !up.empty();
                     up = parentOf(up)) {
                    // If the directory "new" was lost but the Create of "new/a" was kept, the file
                    // is left out, as no path leads to it.
                    const auto it = names.find(up);
                    reachable = it != names.end() && inodes[it->second].directory;
                }
                if (!reachable)
                    continue;
                const Inode& inode = inodes[id];
                state[relative] = {inode.directory, inode.directory ? std::string() : inode.bytes,
                                   inode.mode, inode.owner, inode.group};
            }
            visit(state);

            std::size_t d = 0;
            // Advances the lowest digit and carries. With 2 and 3 ends the order is (0,0), (1,0),
            // (0,1), (1,1), (0,2), (1,2). A carry out of the last digit ends the loop; with no
            // unflushed data that happens after the first pass.
            while (d < odometer.size() && ++odometer[d] == dataEnds[d].size())
                odometer[d++] = 0;
            if (d == odometer.size())
                break;
        }
    }
    return true;
}

// Runs every field through two 64-bit hashes that differ in their start value and in the high bits
// b feeds back. Equal states give equal keys because the map is walked in sorted order; different
// states could in principle share one.
StateKey stateKey(const DiskState& state) {
    StateKey key{1469598103934665603ull, 0x9E3779B97F4A7C15ull};
    const auto mix = [&key](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            key.a = (key.a ^ bytes[i]) * 1099511628211ull;
            key.b = (key.b ^ bytes[i]) * 0x100000001B3ull + (key.b >> 29);
        }
    };
    for (const auto& [relative, node] : state) {
        const uint64_t size = node.bytes.size();
        // Includes the terminating zero, so that the end of the name is part of the key and cannot
        // blur into the fields after it.
        mix(relative.data(), relative.size() + 1);
        mix(&node.directory, sizeof node.directory);
        mix(&node.mode, sizeof node.mode);
        mix(&node.owner, sizeof node.owner);
        mix(&node.group, sizeof node.group);
        // The length goes in before the contents, so the bytes of one file cannot be confused with
        // the name of the next entry.
        mix(&size, sizeof size);
        mix(node.bytes.data(), node.bytes.size());
    }
    return key;
}
