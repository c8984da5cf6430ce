/*
 * Shows the history entries that a caller-supplied loader returns in a read-only six-column grid,
 * and can write the same entries to a CSV file. The constructor builds the optional filter fields,
 * the grid and the buttons, then loads once; pressing Enter in either filter loads again. reload()
 * replaces m_entries and rebuilds the grid from them, and saveCsv() writes m_entries, so a saved
 * file always holds exactly the rows last loaded.
 */
#include "promotion/HistoryDialog.h"

#include "controls/ErrorReport.h"
#include "controls/Prompter.h"

#include "promo/ItemChecks.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and the texts array in reload(); ColumnCount (6) sizes
// the grid and its loops.
enum Column { When, Who, Workstation, Kind, Product, Change, ColumnCount };

// Only the three known kinds get a caption; any other kind is shown as it came.
QString kindCaption(const QString &kind)
{
    if (kind == QLatin1String("save"))
        return QStringLiteral("存檔");
    if (kind == QLatin1String("stop"))
        return QStringLiteral("停止");
    if (kind == QLatin1String("resume"))
        return QStringLiteral("回復");
    return kind;
}

} // namespace

HistoryDialog::HistoryDialog(const QString &title, const QString &product, bool filters,
    Loader load, QWidget *parent)
    : QDialog(parent)
    , m_load(std::move(load))
    , m_fixedProduct(product)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    // Without filters, m_product and m_since stay null, and reload() uses the fixed product and no
    // first day.
    if (filters) {
        auto *form = new QFormLayout;
        m_product = new QLineEdit(this);
        m_product->setObjectName(QStringLiteral("HistoryProduct"));
        m_since = new QLineEdit(this);
        m_since->setObjectName(QStringLiteral("HistorySince"));
        m_since->setPlaceholderText(QStringLiteral("YYYY/MM/DD"));
        form->addRow(QStringLiteral("商品編號(&P)"), m_product);
        form->addRow(QStringLiteral("起始日期(&D)"), m_since);
        layout->addLayout(form);
        connect(m_product, &QLineEdit::returnPressed, this, &HistoryDialog::reload);
        connect(m_since, &QLineEdit::returnPressed, this, &HistoryDialog::reload);
    }
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("HistoryGrid"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("時間"), QStringLiteral("人員"),
        QStringLiteral("工作站"), QStringLiteral("異動"), QStringLiteral("商品編號"),
        QStringLiteral("內容") });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *csv = buttons->addButton(QStringLiteral("存成CSV(&S)"), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("關閉(&C)"), QDialogButtonBox::RejectRole);
    // With no auto-default button, Enter in a filter field only reloads and never also presses a
    // button.
    csv->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(csv, &QPushButton::clicked, this, &HistoryDialog::askAndSaveCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 420);
    // First load, before the dialog is shown.
    reload();
    m_table->setFocus();
}

void HistoryDialog::reload()
{
    const QString product = m_product ? m_product->text().trimmed() : m_fixedProduct;
    const QString since = m_since ? m_since->text().trimmed() : QString();
    // An empty date means all days; anything else must be a complete date, or nothing is loaded
    // and the grid keeps its rows.
    if (!since.isEmpty() && !isCompleteDate(since)) {
        Prompter::current().message(QStringLiteral("日期格式輸入錯誤..!"));
        return;
    }
    // A refusal of the database is reported; the list stays as it was.
    if (!ErrorReport::guard([&] { m_entries = m_load(product, since); }))
        return;
    // Shrinking drops the surplus rows; every remaining cell gets a new item below.
    m_table->setRowCount(int(m_entries.size()));
    for (int r = 0; r < int(m_entries.size()); ++r) {
        const HistoryEntry &e = m_entries[size_t(r)];
        // The workstation column also names the database user, e.g. "WS1 (u1)".
        const QString texts[ColumnCount] = { e.when, e.osUser, e.workstation + QStringLiteral(" (")
                + e.dbUser + QLatin1Char(')'),
            kindCaption(e.kind), e.product, changeText(e) };
        for (int c = 0; c < ColumnCount; ++c)
            m_table->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    m_table->resizeColumnsToContents();
}

bool HistoryDialog::saveCsv(const QString &path, QString *error) const
{
    // QSaveFile replaces the target only on commit(), so a failed write leaves an existing file
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(historyCsv(m_entries)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void HistoryDialog::askAndSaveCsv()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("存成CSV"), QStringLiteral("history.csv"), QStringLiteral("CSV (*.csv)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveCsv(path, &error))
        Prompter::current().message(QStringLiteral("無法寫入 %1: %2").arg(path, error));
}
