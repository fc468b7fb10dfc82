// Start-up checks: the program file the form stands for, the message-box caption, the
// translations and the font configuration read ahead.
#include "startup.h"

#include "gbktext.h"
#include "mgbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string>

#ifdef ROVEX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {
StartupResult failure(const QString& message) {
    StartupResult result;
    result.message = message;
    return result;
}

QString usage(const QString& executable) {
    return QStringLiteral("用法：%1 [转码机程序所在的文件夹]")
        .arg(QFileInfo(executable).fileName());
}
} // namespace

StartupResult resolveProgramFile(const QStringList& arguments, const QString& executable) {
    if (!MGbkAvailable())
        return failure(QStringLiteral("此系统缺少GBK编码表，无法读写转码机的设定文件。"));
    if (arguments.size() > 1)
        return failure(usage(executable));

    QString programFile = QFileInfo(executable).absoluteFilePath();
    if (arguments.size() == 1) {
        const QFileInfo dir(arguments.front());
        if (arguments.front().isEmpty() || !dir.isDir())
            return failure(
                QStringLiteral("找不到文件夹：%1\n%2").arg(arguments.front(), usage(executable)));
        programFile = QDir(dir.absoluteFilePath()).filePath(QFileInfo(executable).fileName());
    }

    // The core keeps the program directory as GBK bytes and makes it current at every
    // exchange; a directory it cannot name would silently leave the wrong one current.
    std::string bytes;
    if (!toGbk(programFile, bytes))
        return failure(QStringLiteral("文件夹路径含有GBK编码无法表示的字符：%1")
                           .arg(QDir::toNativeSeparators(QFileInfo(programFile).absolutePath())));

    StartupResult result;
    result.ok = true;
    result.programFile = programFile;
    return result;
}

QString messageCaption(const QString& programFile) {
    return QFileInfo(programFile).completeBaseName();
}

bool installChineseTranslations() {
    // The application owns the translator; it lives as long as the application.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QLocale::setDefault(chinese);
    return QCoreApplication::installTranslator(translator);
}

std::thread warmFontConfiguration() {
#ifdef ROVEX_HAVE_FONTCONFIG
    // FcInit is safe against a concurrent call: Qt's own, if it came first, finds the
    // configuration loaded or loads one of its own.
    return std::thread([] { FcInit(); });
#else
    return {};
#endif
}
