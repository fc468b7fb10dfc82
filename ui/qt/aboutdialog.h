// The About form (resource 100): program icon, title mark and a "确定" button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    // Built at the dialog font's scale, like the settings form.
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_icon; }
    QLabel* textLabel() const { return m_text; }
    QPushButton* okButton() const { return m_ok; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_ok;
};
