// rovexset: the settings editor of the ROVEX Level-2 transcoder, Qt front end.
#include "dialoglook.h"
#include "formwindow.h"
#include "startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The font configuration is read on a second core while QApplication connects to the
    // display; the form's first font would wait for it otherwise.
    std::thread fontConfiguration = warmFontConfiguration();
    QApplication app(argc, argv);
    if (fontConfiguration.joinable())
        fontConfiguration.join();
    QApplication::setWindowIcon(programIcon());
    installChineseTranslations();

    const StartupResult start =
        resolveProgramFile(QApplication::arguments().mid(1), QApplication::applicationFilePath());
    if (!start.ok) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(start.message));
        FormDialogs::platform().message(
            nullptr, messageCaption(QApplication::applicationFilePath()), start.message);
        return kStartupFailureExitCode;
    }

    // The form is modal; it ends only through its cancel command, and nothing is written then.
    // Shown at once, it is mapped while its controls are built and the settings loaded.
    FormWindow window(start.programFile, FormDialogs::platform(), nullptr,
                      FormWindow::Showing::AtOnce);
    window.exec();
    return 0;
}
