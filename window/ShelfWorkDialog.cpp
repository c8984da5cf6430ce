/*
 * Shows one day's shelf-tag work as a table and lets the user scan products done and print tags.
 * m_day holds the day last read, and the table's rows mirror m_day.lines index for index; rowOf()
 * and print() both rely on this. Scanning and printing call the supplied marker and printer and
 * then reload() to show the new states. Database errors are shown in a label and never close the
 * dialog.
 */
#include "window/ShelfWorkDialog.h"

#include "controls/Prompter.h"

#include "db/DbError.h"
#include "db/Conversions.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

// Columns is the count of the columns before it; it sizes the table and each row's cell array.
enum Column { Place, Product, Name, Action, Shows, Must, State, Columns };

// A line with no face gets an empty cell.
QString faceCell(const std::optional<TagFace> &face)
{
    return face ? face->text() : QString();
}

} // namespace

ShelfWorkDialog::ShelfWorkDialog(Reader read, Marker mark, Printer printer, const QDate &day,
    const QDate &today, QWidget *parent)
    : QDialog(parent)
    , m_read(std::move(read))
    , m_mark(std::move(mark))
    , m_printer(std::move(printer))
    , m_today(today)
{
    setWindowTitle(QStringLiteral("標籤工作"));
    setObjectName(QStringLiteral("ShelfWorkDialog"));
    resize(980, 560);

    m_date = new QDateEdit(day, this);
    m_date->setObjectName(QStringLiteral("ShelfDate"));
    m_date->setDisplayFormat(kDayFormat);
    m_date->setCalendarPopup(true);
    auto *dateLabel = new QLabel(QStringLiteral("日期(&D)"), this);
    dateLabel->setBuddy(m_date);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("ShelfCounts"));
    QFont bold = m_counts->font();
    bold.setBold(true);
    m_counts->setFont(bold);

    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("ShelfLines"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("儲位"), QStringLiteral("品號"),
        QStringLiteral("品名"), QStringLiteral("動作"), QStringLiteral("貨架上"),
        QStringLiteral("應顯示"), QStringLiteral("狀態") });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    // Only the two face columns stretch; reload() sizes the others to their contents after each
    // fill.
    m_table->horizontalHeader()->setSectionResizeMode(Shows, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(Must, QHeaderView::Stretch);

    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("ShelfScan"));
    m_scan->setMaxLength(40);
    m_scan->setPlaceholderText(QStringLiteral("掃描或輸入條碼、品號後按 Enter"));
    auto *scanLabel = new QLabel(QStringLiteral("掃描(&S)"), this);
    scanLabel->setBuddy(m_scan);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("ShelfStatus"));

    m_print = new QPushButton(QStringLiteral("列印標籤(&P)"), this);
    m_print->setObjectName(QStringLiteral("ShelfPrint"));
    m_print->setAutoDefault(false);
    m_printChosen = new QPushButton(QStringLiteral("列印選取(&R)"), this);
    m_printChosen->setObjectName(QStringLiteral("ShelfPrintChosen"));
    m_printChosen->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(dateLabel);
    top->addWidget(m_date);
    top->addSpacing(16);
    top->addWidget(m_counts, 1);
    auto *scanRow = new QHBoxLayout;
    scanRow->addWidget(scanLabel);
    scanRow->addWidget(m_scan, 1);
    scanRow->addWidget(m_status, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_print);
    buttons->addWidget(m_printChosen);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(scanRow);
    layout->addLayout(buttons);

    connect(m_date, &QDateEdit::dateChanged, this, [this] { reload(); });
    connect(m_scan, &QLineEdit::returnPressed, this, [this] { scanned(); });
    connect(m_print, &QPushButton::clicked, this, [this] { print(false); });
    connect(m_printChosen, &QPushButton::clicked, this, [this] { print(true); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The table is filled before the dialog is shown, and the scan box starts with the focus so a
    // scanner can be used right away.
    reload();
    m_scan->setFocus();
}

QString ShelfWorkDialog::dayWord(const QDate &day, const QDate &today)
{
    // Tomorrow is tested first; a day that is neither today nor the day after gets no word.
    if (day == today.addDays(1))
        return QStringLiteral("明日");
    if (day == today)
        return QStringLiteral("今日");
    return {};
}

void ShelfWorkDialog::reload()
{
    // Runs on every date change and after each mark or print, rebuilding every row from a fresh
    // read.
    const QString date = dayText(m_date->date());
    try {
        m_day = m_read(date);
    } catch (const DbError &e) {
        // After a failed read m_day is emptied but keeps the chosen date, so a later scan still
        // marks that day; the counts label shows the error instead.
        m_day = ShelfDay();
        m_day.date = date;
        m_counts->setText(e.message());
        m_table->setRowCount(0);
        return;
    }
    m_counts->setText(m_day.summary(dayWord(m_date->date(), m_today)));
    m_table->setRowCount(int(m_day.lines.size()));
    for (int row = 0; row < int(m_day.lines.size()); ++row) {
        const ShelfLine &l = m_day.lines[size_t(row)];
        // The name gets the size appended after a space when one is given, and the action gets "
        // 重疊 " and the overlapping bills, separated by spaces, when the line overlaps.
        const QString cells[Columns]
            = { l.place, l.product, l.size.isEmpty() ? l.name : l.name + QLatin1Char(' ') + l.size,
                  actionCaption(l.due.action)
                      + (l.overlap() ? QStringLiteral(" 重疊 ") + l.bills.join(QLatin1Char(' '))
                                     : QString()),
                  faceCell(l.shows()), faceCell(l.must), stateCaption(l.due.state) };
        for (int c = 0; c < Columns; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // The tooltip repeats the whole text, since a cell may be cut off.
            item->setToolTip(cells[c]);
            // Every cell of a done line is drawn green.
            if (l.due.done())
                item->setForeground(QColor(0, 128, 0));
            m_table->setItem(row, c, item);
        }
    }
    m_table->resizeColumnToContents(Place);
    m_table->resizeColumnToContents(Product);
    m_table->resizeColumnToContents(Name);
    m_table->resizeColumnToContents(Action);
    m_table->resizeColumnToContents(State);
}

int ShelfWorkDialog::rowOf(const QString &product) const
{
    // Linear search that returns the first matching line; the result is a table row only because
    // reload() builds the rows in m_day.lines order.
    for (int row = 0; row < int(m_day.lines.size()); ++row)
        if (m_day.lines[size_t(row)].product == product)
            return row;
    return -1;
}

void ShelfWorkDialog::scanned()
{
    const QString code = m_scan->text().trimmed();
    // The box is emptied before anything else, so the next scan starts clean even when this one
    // fails.
    m_scan->clear();
    if (code.isEmpty())
        return;
    ShelfMark mark;
    try {
        mark = m_mark(m_day.date, code);
    } catch (const DbError &e) {
        m_status->setText(e.message());
        return;
    }
    m_status->setText(mark.text());
    // For these two outcomes the status text is the only change; the list is not reloaded.
    if (mark.outcome == ShelfMarkOutcome::NotOnList
        || mark.outcome == ShelfMarkOutcome::NoSuchProduct)
        return;
    reload();
    // The row is found by the product the marker returns, not by the scanned code, which may be a
    // barcode.
    const int row = rowOf(mark.product);
    if (row >= 0) {
        m_table->setCurrentCell(row, Product);
        m_table->scrollToItem(m_table->item(row, Product));
    }
    m_scan->setFocus();
}

void ShelfWorkDialog::print(bool chosen)
{
    std::set<int> rows;
    // Selected row numbers index m_day.lines directly, as the table rows mirror it.
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
        rows.insert(i.row());
    std::vector<ShelfLine> lines;
    for (int row = 0; row < int(m_day.lines.size()); ++row) {
        const ShelfLine &l = m_day.lines[size_t(row)];
        // "Chosen" prints exactly the selected rows whatever their state; otherwise only lines not
        // yet printed or due to come down go out.
        if (chosen ? rows.count(row) != 0
                   : l.due.state == ShelfState::Unprinted || l.due.state == ShelfState::ToTakeDown)
            lines.push_back(l);
    }
    if (lines.empty()) {
        m_status->setText(QStringLiteral("沒有要列印的標籤"));
        return;
    }
    // The list is reloaded only when the printer reports that something went out.
    if (m_printer(m_day, lines))
        reload();
    m_scan->setFocus();
}
