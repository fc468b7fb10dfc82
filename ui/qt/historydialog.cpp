// The Qt history window: a table of the saves, the selected save's diff, restore and close.
#include "historydialog.h"

#include "dialoglook.h"
#include "gbktext.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Removed lines red, added lines green, hunk heads grey, as diff viewers show them.
class DiffHighlighter : public QSyntaxHighlighter {
  public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

  protected:
    // Called for each text block, that is, each line of the diff. The three-character prefixes are
    // tested first because "+++ b" also starts with "+" and would otherwise turn green.
    void highlightBlock(const QString& text) override {
        QColor color;
        if (text.startsWith(QStringLiteral("+++")) || text.startsWith(QStringLiteral("---")) ||
            text.startsWith(QStringLiteral("@@")))
            color = QColor(0x60, 0x60, 0x60);
        else if (text.startsWith(QLatin1Char('+')))
            color = QColor(0x00, 0x80, 0x00);
        else if (text.startsWith(QLatin1Char('-')))
            color = QColor(0xC0, 0x00, 0x00);
        // A default QColor is invalid, so context lines keep the view's normal text colour.
        if (color.isValid())
            setFormat(0, static_cast<int>(text.size()), color);
    }
};

} // namespace

// Builds the widgets but loads nothing; the rows come when showEvent opens the browser. The
// browser is held by reference and must outlive the dialog. CustomizeWindowHint switches off the
// default title bar hints, so each wanted one is listed.
HistoryDialog::HistoryDialog(HistoryBrowser& browser, Message message, Question question,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      m_browser(browser), m_message(std::move(message)), m_question(std::move(question)) {
    // Set before the children exist and before font() is measured for the size below.
    setFont(dialogFont());
    setWindowTitle(fromGbk(kHistoryCaption));
    setWindowIcon(programIcon());

    // The five columns are filled in the order of the texts array in showRows, so kHistoryColumns
    // has to follow that order.
    m_table = new QTableWidget(0, 5, this);
    QStringList headers;
    for (const char* column : kHistoryColumns)
        headers << fromGbk(column);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of moving from cell to cell, which the tab order set below
    // relies on.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);

    m_diffLabel = new QLabel(fromGbk(kHistoryDiffLabel), this);
    m_diff = new QPlainTextEdit(this);
    m_diff->setReadOnly(true);
    m_diff->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_diff->setTabChangesFocus(true);
    m_diffLabel->setBuddy(m_diff);
    // The document is the highlighter's parent and deletes it; each new diff text is coloured
    // without a further call.
    new DiffHighlighter(m_diff->document());

    m_restore = new QPushButton(fromGbk(kHistoryRestoreLabel), this);
    m_close = new QPushButton(fromGbk(kHistoryCloseLabel), this);
    // Enter never restores by itself: only the button, or its mnemonic, does.
    m_restore->setAutoDefault(false);
    m_close->setDefault(true);
    connect(m_restore, &QPushButton::clicked, this, [this] { m_browser.restoreSelected(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Also fires when showRows selects a row, so the browser hears of that selection as it does of
    // a click.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::selectionChanged);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    // The stretch factors 2 and 3 give the table two fifths of the height shared with the diff.
    layout->addWidget(m_table, 2);
    layout->addWidget(m_diffLabel);
    layout->addWidget(m_diff, 3);
    layout->addLayout(buttons);

    const QFontMetrics metrics(font());
    // No larger than the work area, which the dialog then opens inside.
    resize(QSize(metrics.horizontalAdvance(QLatin1Char('x')) * 130, metrics.height() * 36)
               .boundedTo(clientRoom(this, workArea(parent))));
    setTabOrder(m_table, m_diff);
    setTabOrder(m_diff, m_restore);
    setTabOrder(m_restore, m_close);
}

void HistoryDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    keepInsideWorkArea(this);
    // A show event can come more than once in the dialog's life; the browser is opened at the
    // first only.
    if (m_loaded)
        return;
    // Set before open, which may run a message box with its own event loop; a show event arriving
    // there must not open the browser again.
    m_loaded = true;
    // Once the window stands: a message about skipped files then shows over it.
    m_browser.open(*this);
    m_table->setFocus();
}

void HistoryDialog::showRows(const std::vector<HistoryRow>& rows, int selected) {
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const HistoryRow& row = rows[static_cast<std::size_t>(r)];
        const std::string texts[] = {row.time, row.source, row.user, row.files, row.summary};
        for (int c = 0; c < 5; ++c) {
            // The table takes ownership of the item in setItem and deletes it when it is replaced
            // or cleared.
            auto* item = new QTableWidgetItem(fromGbk(texts[c]));
            item->setToolTip(item->text());
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    // A negative index selects nothing here.
    if (selected >= 0)
        m_table->selectRow(selected);
}

void HistoryDialog::showDiff(const std::string& text) {
    m_diff->setPlainText(fromGbk(text));
}

void HistoryDialog::enableRestore(bool enabled) {
    m_restore->setEnabled(enabled);
}

void HistoryDialog::selectionChanged() {
    // The current row can outlast the selection: with row 2 current but nothing selected, the
    // browser must get -1, not 2.
    const int row = m_table->currentRow();
    m_browser.select(row >= 0 && !m_table->selectedItems().isEmpty() ? row : -1);
}

void HistoryDialog::messageBox(const std::string& text) {
    // Calling an empty std::function would throw, so without a handler the message is dropped.
    if (m_message)
        m_message(fromGbk(text));
}

bool HistoryDialog::askYesNo(const std::string& text) {
    // Without a handler the answer is no.
    return m_question && m_question(fromGbk(text));
}
