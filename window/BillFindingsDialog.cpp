/*
 * Lists the findings of a BillCheck in a sortable, read-only grid. Each row is built from one
 * finding, with columns that follow the Column enum. pickCurrent, which is reached by a
 * double-click or by Enter through the event filter, reads the product from the current row's cell
 * and accepts the dialog. The CSV button and saveCsv both write findingsCsv of the stored check:
 * the button asks the user for a place, while saveCsv writes to a given path.
 */
#include "window/BillFindingsDialog.h"

#include "controls/SaveFile.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These indices must follow the order of the header labels set on the table below. ColumnCount is
// the number of columns.
enum Column { Severity, Code, Product, Pack, OtherBill, Text, ColumnCount };

// A cell the user reads but does not change.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Only the editable flag is removed, so the cell keeps its default selectable and enabled
    // flags.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

BillFindingsDialog::BillFindingsDialog(const BillCheck &check, QWidget *parent)
    : QDialog(parent)
    , m_check(check)
{
    setWindowTitle(QStringLiteral("檢查本檔期 %1").arg(check.billId));
    auto *layout = new QVBoxLayout(this);
    auto *summary = new QLabel(QStringLiteral("促銷單 %1  %2 ~ %3  品項 %4  發現 %5 項")
                                   .arg(check.billId, check.periodStart, check.periodEnd)
                                   .arg(check.items)
                                   .arg(check.findings.size()),
        this);
    layout->addWidget(summary);

    // The grid has one row per finding. It starts empty and unsorted.
    m_table = new QTableWidget(int(check.findings.size()), ColumnCount, this);
    m_table->setObjectName(QStringLiteral("FindingsGrid"));
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("嚴重度"), QStringLiteral("代碼"), QStringLiteral("商品編號"),
            QStringLiteral("包裝"), QStringLiteral("重疊促銷單"), QStringLiteral("說明") });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->hide();
    for (int r = 0; r < int(check.findings.size()); ++r) {
        const Finding &f = check.findings[size_t(r)];
        m_table->setItem(r, Severity, cell(severityCaption(f.severity)));
        m_table->setItem(r, Code, cell(f.code));
        m_table->setItem(r, Product, cell(f.product));
        m_table->setItem(r, Pack, cell(f.pack));
        m_table->setItem(r, OtherBill, cell(f.otherBill));
        m_table->setItem(r, Text, cell(f.text));
    }
    // Sorting is enabled only after all rows are filled, so setItem does not reorder rows during
    // the loop. Once the user sorts, row r no longer matches findings[r], which is why pickCurrent
    // reads the Product cell instead of indexing the findings.
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->resizeColumnsToContents();
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { pickCurrent(); });
    layout->addWidget(m_table);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *csv
        = buttons->addButton(QStringLiteral("存成CSV(&S)"), QDialogButtonBox::ActionRole);
    QPushButton *close
        = buttons->addButton(QStringLiteral("關閉(&C)"), QDialogButtonBox::RejectRole);
    connect(csv, &QPushButton::clicked, this, &BillFindingsDialog::askAndSaveCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 420);
    // The first row is selected so that Enter picks a product straight away. An empty grid leaves
    // no current row.
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
    m_table->setFocus();
}

void BillFindingsDialog::pickCurrent()
{
    const int row = m_table->currentRow();
    // When there is no current row, nothing is picked and the dialog stays open.
    if (row < 0)
        return;
    // This becomes pickedProduct(). It stays empty when the dialog closes any other way.
    m_picked = m_table->item(row, Product)->text();
    accept();
}

bool BillFindingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter pressed on the table is consumed here and turns into a pick. Every other
    // event goes to QDialog.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool BillFindingsDialog::saveCsv(const QString &path, QString *error) const
{
    // Writes the same CSV as the button does, without asking the user for a path.
    return saveFileAtomically(path, findingsCsv(m_check.findings), error);
}

void BillFindingsDialog::askAndSaveCsv()
{
    ::askAndSaveCsv(
        this, m_check.billId + QStringLiteral("-findings.csv"), findingsCsv(m_check.findings));
}
