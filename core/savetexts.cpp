// The texts of a save's outcome, in the operator's words (GBK).
#include "savetexts.h"

#include "mfilelock.h"
#include "mgbk.h"

#include <cstddef>
#include <cstdio>

namespace {

const char* const kUnwritable = "无法写入历史记录（%s：%s）。\n\n"
                                "是否不保留历史记录而继续保存？\n\n选“否”则不保存任何文件。";

const char* const kNoLock = "无法锁定文件 %s（%s）";
const char* const kNoLockAsk = "，其他设定程序可能正在同时保存此目录。\n\n"
                               "是否不加锁而继续保存？\n\n选“否”则不保存任何文件。";

std::string codeText(MRESULT code) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Why the lock file could not be taken, in the operator's words.
std::string lockReason(const LockFailure& failure) {
    if (failure.code == MLOCK_ERR_LINK)
        return "该位置是链接";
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
    if (failed.empty())
        return "";
    if (written.empty())
        return "\n\n未保存任何文件：" + failed;
    return "\n\n已保存：" + written + "\n未保存：" + failed;
}

std::string historyUnwritableQuestion(const HistoryKept& failure) {
    const FileReport report = {failure.path, fileFate(failure.code, failure.path), failure.code};
    char text[1024];
    std::snprintf(text, sizeof text, kUnwritable, nativePath(failure.path).c_str(),
                  fateText(report).c_str());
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
