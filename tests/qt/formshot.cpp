// Saves a picture of the settings form (and the About form, and the history window after two
// saves) loaded from a program directory.
// Usage: qt_formshot <program dir> <form.png> [about.png [history.png]]; runs on any platform,
// offscreen too. The history picture saves into the directory: give it a copy.
#include "aboutdialog.h"
#include "formwindow.h"
#include "historydialog.h"
#include "startup.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: qt_formshot <program dir> <form.png> [about.png [history.png]]\n");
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
    const QString historyPicture =
        args.size() > 4 ? QFileInfo(args[4]).absoluteFilePath() : QString();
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
    if (args.size() > 4) {
        // Two saves as an operator makes them: a port, then a user and a password.
        SettingsForm& form = window.form();
        form.fields.servicePort = "7710";
        form.saveSettings();
        form.fields.l1User = "\xC9\xCF\xBA\xA3\xD0\xD0\xC7\xE9"; // 上海行情, GBK
        form.fields.l1Password = "newpass";
        form.saveSettings();
        HistoryBrowser browser(form.session, nullptr);
        HistoryDialog history(
            browser, [](const QString&) {}, [](const QString&) { return false; }, &window);
        history.show();
        QApplication::processEvents();
        if (!history.grab().save(historyPicture))
            return 1;
    }
    return 0;
}
