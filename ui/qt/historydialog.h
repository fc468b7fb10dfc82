// The history window of the Qt front end: the saves kept, one save's diff, and the restore.
#pragma once

#include "historybrowser.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Modal over the form. It only draws what its presenter, the browser, says (the rows, the diff,
// restore enabled) and reports the operator's selection and the restore button to it. Its
// message boxes and questions go through the form's dialogs (tests answer them).
class HistoryDialog : public QDialog, public HistorySurface {
    Q_OBJECT
  public:
    using Message = std::function<void(const QString& text)>;
    using Question = std::function<bool(const QString& text)>;

    HistoryDialog(HistoryBrowser& browser, Message message, Question question,
                  QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QPlainTextEdit* diffView() const { return m_diff; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* closeButton() const { return m_close; }

    // HistorySurface: the boxes through the form's dialogs, over this window.
    void messageBox(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void showRows(const std::vector<HistoryRow>& rows, int selected) override;
    void showDiff(const std::string& text) override;
    void enableRestore(bool enabled) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void selectionChanged();

    HistoryBrowser& m_browser;
    Message m_message;
    Question m_question;
    bool m_loaded = false;
    QTableWidget* m_table;
    QLabel* m_diffLabel;
    QPlainTextEdit* m_diff;
    QPushButton* m_restore;
    QPushButton* m_close;
};
