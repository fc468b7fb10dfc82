// The texts of a save's outcome, in the operator's words (GBK).
#include "savetexts.h"

#include "mfilelock.h"
#include "mgbk.h"

#include <cstddef>
#include <cstdio>

// Turns the results of saves and restores into message texts by switching over their outcome
// enums, picking fixed sentences or filling printf formats. An empty string tells the caller there
// is nothing to show. saveOutcomeText and restoreOutcomeText word a finished operation and share
// savedFilesText for the file list, which takes each reason from fateText. The questions asked
// during a save build on the same reasons, through lockReason for the lock and fateText for the
// history. Nothing is kept between calls, so they need no order.
const char* const kSavedMessage = "保存设定成功!";
const char* const kNotSavedMessage = "保存设定失败!";

namespace {

const char* const kOverwriteIntro = "以下文件在本程序读取后已被其他程序修改：\n\n";
const char* const kOverwriteAsk =
    "\n保存将覆盖其他程序所做的这些修改。是否覆盖？\n\n选“否”则不保存任何文件。";
const char* const kLockBusyWithId =
    "另一个设定程序（进程 %u）正在保存设定，本次未保存任何文件。请稍后再试。";
const char* const kLockBusy = "另一个设定程序正在保存设定，本次未保存任何文件。请稍后再试。";
const char* const kRestored = "已恢复到此次保存之前的版本。";
const char* const kUnchanged = "文件已是此次保存之前的版本，未写入任何文件。";
const char* const kRestoreFailed = "恢复失败!";
const char* const kNotFound = "该历史记录已不存在。";
const char* const kEntryDamaged = "该历史记录已损坏，无法恢复。";
const char* const kUnrestorable = "此次保存时无法读取文件 %s，无法恢复。";
const char* const kForeignEntry = "该历史记录含有转码机设置文件以外的文件 %s，不会恢复任何文件。";
const char* const kBusy = "另一个设定程序正在保存设定，未恢复任何文件。请稍后再试。";
const char* const kMoved = "文件在恢复过程中被其他程序修改，未覆盖：";

// Takes two strings, the path first and then the reason; historyUnwritableQuestion must pass them
// in that order.
const char* const kUnwritable = "无法写入历史记录（%s：%s）。\n\n"
                                "是否不保留历史记录而继续保存？\n\n选“否”则不保存任何文件。";

const char* const kNoLock = "无法锁定文件 %s（%s）";
const char* const kIsLink = "该位置是链接";
// Opens with a comma because it continues the line made from kNoLock, which for that reason ends
// without a full stop.
const char* const kNoLockAsk = "，其他设定程序可能正在同时保存此目录。\n\n"
                               "是否不加锁而继续保存？\n\n选“否”则不保存任何文件。";

// The cast prints a negative code as its bit pattern: -1 gives 0xFFFFFFFF.
std::string codeText(MRESULT code) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Why the lock file could not be taken, in the operator's words.
std::string lockReason(const LockFailure& failure) {
    // Tested before fileFate, because none of the fates handled below says that the place is a
    // link.
    if (failure.code == MLOCK_ERR_LINK)
        return kIsLink;
    switch (fileFate(failure.code, failure.path)) {
    case FileFate::NotRegular:
        return "该位置是文件夹或特殊文件";
    case FileFate::NoPermission:
        return "没有访问权限";
    case FileFate::ReadOnly:
        return "文件夹或磁盘为只读";
    case FileFate::NoFolder:
        return "所在文件夹不存在";
    case FileFate::DiskFull:
        return "磁盘空间已满";
    // These fates give no reason for a lock that was not taken, so the text falls back to the
    // numeric code.
    case FileFate::Written:
    case FileFate::Changed:
    case FileFate::NotReached:
    case FileFate::Failed:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "错误代码 0x%08X", static_cast<unsigned>(failure.code));
    return text;
}

// path with the separators of this platform ("\\" within a GBK character stays).
std::string nativePath(std::string path) {
#ifndef _WIN32
    // Steps by whole characters, since the second byte of a GBK pair can be 0x5C, the code of a
    // backslash: in 0x81 0x5C a bytewise replacement would destroy the character. The loop relies
    // on each step being at least 1.
    for (std::size_t i = 0; i < path.size(); i += MGbkCharLength(path.data(), i, path.size())) {
        if (path[i] == '\\')
            path[i] = '/';
    }
#endif
    return path;
}

} // namespace

std::string fateText(const FileReport& file) {
    switch (file.fate) {
    case FileFate::Written:
        return "";
    case FileFate::NoFolder:
        return "所在文件夹不存在，且无法创建";
    case FileFate::NoPermission:
        return "没有写入权限";
    case FileFate::ReadOnly:
        return "文件或磁盘为只读";
    case FileFate::DiskFull:
        return "磁盘空间已满";
    case FileFate::NotRegular:
        return "该位置是文件夹或特殊文件";
    case FileFate::Changed:
        return "已被其他程序修改，未覆盖";
    case FileFate::NotReached:
        return "保存在此之前已停止，未保存";
    case FileFate::Failed:
        // A code of 0 carries no information, so the number is left out.
        return file.code ? "写入失败，错误代码" + codeText(file.code) : "写入失败";
    }
    return "";
}

std::string savedFilesText(const std::vector<FileReport>& files) {
    std::string written;
    std::string failed;
    for (const FileReport& file : files) {
        if (file.fate == FileFate::Written)
            written += "\n  " + file.path;
        else
            failed += "\n  " + file.path + "：" + fateText(file);
    }
    // An empty list ends here too, leaving the caller's heading alone.
    if (failed.empty())
        return "";
    if (written.empty())
        return "\n\n未保存任何文件：" + failed;
    return "\n\n已保存：" + written + "\n未保存：" + failed;
}

std::string historyUnwritableQuestion(const HistoryKept& failure) {
    const FileReport report = {failure.path, fileFate(failure.code, failure.path), failure.code};
    // A history folder that is a link is refused as such, not as the folder it leads to.
    const std::string reason = failure.code == MLOCK_ERR_LINK ? kIsLink : fateText(report);
    char text[1024];
    std::snprintf(text, sizeof text, kUnwritable, nativePath(failure.path).c_str(), reason.c_str());
    return text;
}

std::string lockUnavailableText(const LockFailure& failure) {
    char text[1024];
    std::snprintf(text, sizeof text, kNoLock, failure.path.c_str(), lockReason(failure).c_str());
    return text;
}

std::string lockUnavailableQuestion(const LockFailure& failure) {
    return lockUnavailableText(failure) + kNoLockAsk;
}

std::string overwriteQuestion(const std::vector<std::string>& files) {
    std::string text = kOverwriteIntro;
    for (const std::string& file : files)
        text += file + "\n";
    return text + kOverwriteAsk;
}

std::string saveOutcomeText(const SaveOutcome& outcome) {
    switch (outcome.stop) {
    case SaveStop::None:
        return kSavedMessage;
    case SaveStop::Refused:
    case SaveStop::Declined:
        return std::string(); // the operator said no: nothing to report
    case SaveStop::Busy: {
        // A holder of 0 means no process number to name, so the wording without one is used.
        if (outcome.lockHolder == 0)
            return std::string(kNotSavedMessage) + "\n" + kLockBusy;
        char busy[256];
        std::snprintf(busy, sizeof busy, kLockBusyWithId,
                      static_cast<unsigned>(outcome.lockHolder));
        return std::string(kNotSavedMessage) + "\n" + busy;
    }
    case SaveStop::NoLock:
        return std::string(kNotSavedMessage) + "\n" + lockUnavailableText(outcome.lockFailure);
    case SaveStop::NoFolder:
    case SaveStop::Unreadable:
    case SaveStop::NoHistory:
    case SaveStop::ChangedMeanwhile:
    case SaveStop::WriteFailed:
        break;
    }
    return kNotSavedMessage + savedFilesText(outcome.files);
}

std::string restoreOutcomeText(const RestoreResult& result) {
    switch (result.outcome) {
    case RestoreOutcome::Saved:
        break;
    case RestoreOutcome::NotFound:
        return std::string(kRestoreFailed) + "\n" + kNotFound;
    case RestoreOutcome::Damaged:
        return std::string(kRestoreFailed) + "\n" + kEntryDamaged;
    case RestoreOutcome::Unrestorable:
    // Both formats take exactly one string, the path, so one call serves either.
    case RestoreOutcome::Foreign: {
        char text[1024];
        std::snprintf(text, sizeof text,
                      result.outcome == RestoreOutcome::Foreign ? kForeignEntry : kUnrestorable,
                      result.path.c_str());
        return std::string(kRestoreFailed) + "\n" + text;
    }
    }
    const SaveOutcome& save = result.save;
    std::string moved;
    for (const std::string& file : save.moved)
        moved += file + "\n";
    switch (save.stop) {
    case SaveStop::None:
        // A save can succeed without writing, when the files already hold the earlier version.
        return save.wrote() ? kRestored : kUnchanged;
    case SaveStop::Refused:
    case SaveStop::Declined:
    // Unlike saveOutcomeText, which reports these two stops, a restore stays silent on them.
    case SaveStop::NoHistory:
    case SaveStop::NoLock:
        return std::string(); // the operator said no: nothing to report
    case SaveStop::Busy:
        return std::string(kRestoreFailed) + "\n" + kBusy;
    case SaveStop::ChangedMeanwhile:
        return std::string(kRestoreFailed) + "\n" + kMoved + "\n" + moved;
    case SaveStop::NoFolder:
    case SaveStop::Unreadable:
        return std::string(kRestoreFailed) + "\n" + save.stoppedAt;
    case SaveStop::WriteFailed:
        break;
    }
    return kRestoreFailed + savedFilesText(save.files);
}
