// What the Qt form's dialogs were asked and how they answer, for the Qt front end's tests.
#pragma once

#include "formwindow.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the form's dialogs were asked and how they answer.
struct Answers {
    std::vector<QString> captions;
    std::vector<QString> messages;

    bool folderChosen = false;
    QString folder;
    int folderCalls = 0;
    QString folderTitle;
    QString folderRoot;

    bool fileChosen = false;
    QString file;
    int fileCalls = 0;
    QStringList fileFilters;
    QString fileInitialDir;

    int aboutCalls = 0;

    // Yes/No questions: the front answer is taken (No when none is left).
    std::vector<bool> yesNo;
    std::vector<QString> questions;
};

// Dialogs that record what they are asked in answers and answer from it.
FormDialogs answering(Answers& answers);

// Closes a pop-up or modal window a failed expectation left open, so the test ends.
void closeStray();
