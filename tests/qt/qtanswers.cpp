// The recording dialogs of the Qt front end's tests.
#include "qtanswers.h"

#include <QApplication>

// The lambdas capture the answers by reference, so the object must outlive the returned dialogs
// and stay at the same address. A test may still change the prepared answers after the form is
// built, since they are read at the time of the call.
FormDialogs answering(Answers& answers) {
    FormDialogs dialogs;
    dialogs.message = [&answers](QWidget*, const QString& caption, const QString& text) {
        answers.captions.push_back(caption);
        answers.messages.push_back(text);
    };
    dialogs.folder = [&answers](QWidget*, const QString& title, const QString& root,
                                QString& folder) {
        ++answers.folderCalls;
        answers.folderTitle = title;
        answers.folderRoot = root;
        folder = answers.folder;
        return answers.folderChosen;
    };
    dialogs.openFile = [&answers](QWidget*, const QStringList& filters, const QString& initialDir,
                                  QString& file) {
        ++answers.fileCalls;
        answers.fileFilters = filters;
        answers.fileInitialDir = initialDir;
        file = answers.file;
        return answers.fileChosen;
    };
    dialogs.about = [&answers](QWidget*) { ++answers.aboutCalls; };
    dialogs.question = [&answers](QWidget*, const QString&, const QString& text) {
        answers.questions.push_back(text);
        // An unexpected question is therefore answered No and still recorded, so the test can
        // count it. With {true, false} queued, the first question gets Yes, the second No and a
        // third No again.
        if (answers.yesNo.empty())
            return false;
        const bool yes = answers.yesNo.front();
        answers.yesNo.erase(answers.yesNo.begin());
        return yes;
    };
    return dialogs;
}

// The pop-up goes first: while it is open it holds the input in front of the modal window.
void closeStray() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}
