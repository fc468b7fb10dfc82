// Saves a picture of the settings form (and the About form) loaded from a program directory.
// Usage: qt_formshot <program dir> <form.png> [about.png]; runs on any platform, offscreen too.
#include "aboutdialog.h"
#include "formwindow.h"
#include "startup.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: qt_formshot <program dir> <form.png> [about.png]\n");
        return 2;
    }
    const StartupResult start = resolveProgramFile({args[1]}, QApplication::applicationFilePath());
    if (!start.ok) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(start.message));
        return 2;
    }
    // The form makes the program directory current: name the pictures before it exists.
    const QString formPicture = QFileInfo(args[2]).absoluteFilePath();
    const QString aboutPicture =
        args.size() > 3 ? QFileInfo(args[3]).absoluteFilePath() : QString();
    FormWindow window(start.programFile);
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(formPicture))
        return 1;
    if (args.size() > 3) {
        AboutDialog about(&window);
        about.show();
        QApplication::processEvents();
        if (!about.grab().save(aboutPicture))
            return 1;
    }
    return 0;
}
