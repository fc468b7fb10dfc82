// Start-up checks of the Qt front end: which program file the form stands for.
#pragma once

#include <QString>
#include <QStringList>

#include <thread>

struct StartupResult {
    bool ok = false;
    // The program file whose directory the form edits (ok only).
    QString programFile;
    // What went wrong, for the operator (not ok only).
    QString message;
};

// Exit status of the program when the start-up checks fail.
constexpr int kStartupFailureExitCode = 2;

// arguments: the command line without the program name. executable: the running program's
// absolute path. Without arguments the program file is the executable. One argument names the
// transcoder's program directory to edit instead; the program file is then that directory
// with the executable's file name. Fails for more than one argument, a name that is not an
// existing directory, a path that GBK cannot hold (the core passes paths as GBK), and a Qt
// without the GBK codec.
StartupResult resolveProgramFile(const QStringList& arguments, const QString& executable);

// The caption of every message box: the program file's name without its extension.
QString messageCaption(const QString& programFile);

// Loads Qt's own Chinese texts (file and folder dialogs, the edits' context menu, standard
// buttons) from Qt's translations folder, whatever the system locale: the form is Chinese.
// false when the catalogue is not installed (Debian: qt6-translations-l10n); Qt then stays
// English.
bool installChineseTranslations();

// Has fontconfig read its configuration and font caches on a thread of its own, so that this
// part of the first font's cost (about 9 ms) runs while QApplication connects to the display.
// Join the thread before the first font is used; doing nothing, where Qt's fonts do not come
// from fontconfig.
std::thread warmFontConfiguration();
