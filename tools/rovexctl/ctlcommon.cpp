// rovexctl's shared pieces: messages and file names.
#include "ctlcommon.h"

#include "configfiles.h"
#include "ctlcommands.h"
#include "ctlsystem.h"
#include "ctltext.h"
#include "mfilelock.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

// The innermost living Complaints, or null when nobody collects; the others are reached through
// m_outer.
Complaints* g_complaints = nullptr;
} // namespace

// The message always goes to standard error. The collected copy lacks the "rovexctl: " prefix and
// the line break, so it can go into a document as it is.
void complain(const std::string& text) {
    writeErr("rovexctl: " + text + "\n");
    if (g_complaints)
        g_complaints->m_messages.push_back(text);
}

// The objects form a stack through m_outer: the constructor puts this one on top and the
// destructor puts the former one back. They must therefore end in the reverse order of their
// creation, as local variables do.
Complaints::Complaints() : m_outer(g_complaints) {
    g_complaints = this;
}

Complaints::~Complaints() {
    g_complaints = m_outer;
}

std::string utf8Of(const std::string& gbk) {
    return gbkForDisplay(gbk);
}

std::string displayPath(const std::string& dir, const std::string& gbkPath) {
    // The conversion has to come before the separators are replaced. The second byte of a GBK
    // character can equal a backslash, and replacing it would break the character; in UTF-8 no
    // byte of a longer character can be mistaken for one.
    std::string path = utf8Of(gbkPath);
    std::replace(path.begin(), path.end(), kSeparator == '/' ? '\\' : '/', kSeparator);
    // An absolute path (a driver's settings file may have one) names the file by itself.
    const bool absolute =
        (!path.empty() && path[0] == kSeparator) || (path.size() > 1 && path[1] == ':');
    // The second character being ':' marks a path with a drive letter, on every platform.
    if (dir.empty() || absolute)
        return path;
    // No second separator is added after one that dir already ends with. Where '/' separates, "a"
    // and "a/" with "b\c.ini" both give "a/b/c.ini".
    return dir.back() == kSeparator || dir.back() == '/' ? dir + path : dir + kSeparator + path;
}

std::string pathList(const std::string& dir, const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
        list += (list.empty() ? "" : ", ") + displayPath(dir, path);
    return list;
}

// The fates with words of their own return at once; Failed leaves the switch and is described by
// its error code.
std::string fateWords(const FileReport& report) {
    switch (report.fate) {
    case FileFate::Written:
        return "written";
    case FileFate::NoFolder:
        return "folder missing";
    case FileFate::NoPermission:
        return "no permission";
    case FileFate::ReadOnly:
        return "read-only";
    case FileFate::DiskFull:
        return "disk full";
    case FileFate::NotRegular:
        return "a folder or special file stands there";
    case FileFate::Changed:
        return "changed by another program; not overwritten";
    case FileFate::NotReached:
        return "not reached: the save stopped before it";
    case FileFate::Failed:
        break;
    }
    // "0x", eight digits and the closing zero take 11 of the 16 bytes. A code of 5 reads "failed,
    // error 0x00000005", while a code of 0 gives just "failed".
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(report.code));
    return report.code ? std::string("failed, error ") + code : std::string("failed");
}

// A failed save, file by file as the form lists it: each file written, and each not with its
// reason; with --json also as the directory's document (files: path, written, reason).
void reportFiles(const std::string& dir, const std::vector<FileReport>& reports, bool json,
                 Json& doc) {
    // Made an array at once, so that an empty list of reports prints as [] and not as null.
    Json files = Json::array();
    for (const FileReport& report : reports) {
        const bool written = report.fate == FileFate::Written;
        const std::string reason = fateWords(report);
        complain(displayPath(dir, report.path) +
                 (written ? ": written" : ": not written (" + reason + ")"));
        Json file;
        // Given without the directory, which the document already names in "dir"; the message
        // above has the full path. A written file has a null reason.
        file["path"] = displayPath(std::string(), report.path);
        file["written"] = written;
        file["reason"] = written ? Json() : Json(reason);
        files.push_back(file);
    }
    if (!json)
        return;
    // Having "exitCode" is what makes runRovexctl add the messages to this document and print it
    // even for a single directory. The value has to equal kExitWriteFailed.
    doc["dir"] = dir;
    doc["exitCode"] = 1; // a file could not be written
    doc["files"] = files;
}

std::string busyText(const std::string& dir, uint32_t holder) {
    return dir + ": another writer" +
           (holder != 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
           " is saving this directory; nothing written, run again";
}

namespace {

// Why the lock file could not be taken, as the operator reads it.
std::string lockReason(const LockFailure& failure) {
    // Tested before fileFate, so that a link is named as the cause instead of being sorted among
    // the general fates.
    if (failure.code == MLOCK_ERR_LINK)
        return "it is a link";
    // The last four fates say nothing about why a lock failed, so they fall through to the bare
    // error code.
    switch (fileFate(failure.code, failure.path)) {
    case FileFate::NotRegular:
        return "it is a folder or special file";
    case FileFate::NoPermission:
        return "permission denied";
    case FileFate::ReadOnly:
        return "read-only file system";
    case FileFate::NoFolder:
        return "its folder does not exist";
    case FileFate::DiskFull:
        return "no space left";
    case FileFate::Written:
    case FileFate::Changed:
    case FileFate::NotReached:
    case FileFate::Failed:
        break;
    }
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08X", static_cast<unsigned>(failure.code));
    return code;
}

} // namespace

// The same reason serves both outcomes; wentOn chooses between a warning about a finished save and
// a refusal that names the option to get past it.
std::string noLockText(const std::string& dir, const LockFailure& failure, bool wentOn) {
    const std::string head = displayPath(dir, failure.path) + (wentOn ? ": warning: " : ": ") +
                             "the save lock cannot be taken (" + lockReason(failure) + ")";
    if (wentOn)
        return head + "; saved without it";
    return head + "; nothing written (--no-lock saves without it)";
}

std::string fileRefusalText(const std::string& dir, const BatchRefusal& refusal) {
    // An empty file gets its own words because it can be read but gives no values; every other
    // kind of refusal is put as unreadable.
    if (refusal.kind == BatchRefusal::Kind::FileEmpty)
        return displayPath(dir, refusal.path) +
               ": is empty (another program writing it?); nothing taken from it";
    return displayPath(dir, refusal.path) + ": cannot be read";
}

std::string historyFailureText(const std::string& dir, const HistoryKept& failure) {
    // Why, in the words of a failed save's list; a history folder that is a link is refused as
    // such.
    const std::string reason =
        failure.code == MLOCK_ERR_LINK
            ? std::string("it is a link")
            : fateWords({failure.path, fileFate(failure.code, failure.path), failure.code});
    return displayPath(dir, failure.path) + ": the history entry cannot be written (" + reason +
           "); nothing written (--no-history saves without it)";
}

int saveStopped(const std::string& dir, const SaveOutcome& save, const SaveWords& words, bool json,
                Json& doc) {
    // A lock failure with any other stop means that the save went on without the lock, so the
    // warning comes first, even for a save that then succeeded. NoLock is left out because its own
    // case below reports the same failure as final.
    if (save.stop != SaveStop::NoLock && save.lockFailure.code != 0)
        complain(noLockText(dir, save.lockFailure, true));
    const std::string changedMeanwhile = ": changed on disk while rovexctl worked; ";
    switch (save.stop) {
    case SaveStop::None:
        return kExitDone;
    case SaveStop::Refused:
        if (!words.refused.empty())
            complain(dir + ": " + words.refused);
        return kExitWriteFailed;
    // One message for each file that moved, so the operator sees all of them in one run.
    case SaveStop::Declined:
        for (const std::string& path : save.moved)
            complain(displayPath(dir, path) + ": " + words.declined);
        return kExitWriteFailed;
    case SaveStop::Busy:
        complain(busyText(dir, save.lockHolder));
        return kExitWriteFailed;
    case SaveStop::NoFolder:
        complain(displayPath(dir, save.stoppedAt) + ": " + words.cannotCreate);
        return kExitWriteFailed;
    case SaveStop::Unreadable:
        complain(displayPath(dir, save.stoppedAt) + ": " + words.cannotRead);
        return kExitWriteFailed;
    case SaveStop::NoHistory:
        complain(historyFailureText(dir, save.historyFailure));
        return kExitWriteFailed;
    case SaveStop::NoLock:
        complain(noLockText(dir, save.lockFailure, false));
        return kExitWriteFailed;
    case SaveStop::ChangedMeanwhile: {
        // Before the writes: the files kept moving; nothing written.
        if (save.plan.empty()) {
            for (const std::string& path : save.moved)
                complain(displayPath(dir, path) + changedMeanwhile + "nothing written, run again");
            return kExitWriteFailed;
        }
        // Empty when no file was written, which turns the summary into "nothing written"; with
        // a.ini done it reads "DIR: written before: a.ini; run again".
        const std::string written = pathList(dir, save.writtenFiles());
        for (const std::string& path : save.moved)
            complain(displayPath(dir, path) + changedMeanwhile + "it was not overwritten");
        complain(dir + (written.empty() ? ": nothing written" : ": written before: " + written) +
                 "; run again");
        reportFiles(dir, save.files, json, doc);
        return kExitWriteFailed;
    }
    case SaveStop::WriteFailed:
        reportFiles(dir, save.files, json, doc);
        return kExitWriteFailed;
    }
    // Reached only by a stop outside the listed ones, which counts as a failure.
    return kExitWriteFailed;
}
