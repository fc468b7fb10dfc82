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

// Modal over the form. It only adapts: the rows, the diff, the questions and the restore are the
// browser's. Its message boxes and questions go through the form's dialogs (tests answer them).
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

    // HistorySurface: through the form's dialogs, over this window.
    void messageBox(const std::string& text) override;
    bool askYesNo(const std::string& text) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fill();
    void showSelected();
    void restoreSelected();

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
