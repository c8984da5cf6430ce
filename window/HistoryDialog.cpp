/*
 * Shows a change history in a table that is fed one page at a time. reload reads the first kPage
 * entries through the loader with the typed filters, and HistoryModel shows rows straight out of
 * the dialog's own vector. When the view scrolls to the end, Qt calls canFetchMore and fetchMore,
 * which run readMore to append the next page and tell the model it grew. Later pages reuse the
 * filters of the first read, even if the boxes were retyped. Saving CSV first reads every
 * remaining entry in one call.
 */
#include "window/HistoryDialog.h"

#include "access/AccessRights.h"
#include "changes/HistoryReader.h"

#include "controls/ErrorReport.h"
#include "controls/Prompter.h"
#include "controls/SaveFile.h"

#include "item/ItemChecks.h"
#include "item/Period.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {

// The order matches both the data switch and the header titles; ColumnCount is the number of
// columns.
enum Column { When, Who, Workstation, Kind, Product, Change, ColumnCount };

// Kinds not listed here are shown as stored.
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

// The entries as rows, texts made when a cell is shown: a bill's history of tens of
// thousands of changes is shown at once.
class HistoryModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // more reads the next page into the entries; it runs when the view reaches the end.
    void setEntries(const std::vector<HistoryEntry> *entries, std::function<bool()> hasMore,
        std::function<void()> more)
    {
        // A reset is needed because the pointer and the row count change together.
        beginResetModel();
        m_entries = entries;
        m_hasMore = std::move(hasMore);
        m_more = std::move(more);
        // A null vector gives zero rows.
        m_shown = entries ? int(entries->size()) : 0;
        endResetModel();
    }
    // Shows the entries that were added to the vector.
    void grown()
    {
        // m_shown trails the vector. Only appended rows are announced: with 1000 shown and a page
        // of 1000 added, rows 1000 to 1999 are inserted. An empty page announces nothing.
        const int now = int(m_entries->size());
        if (now <= m_shown)
            return;
        beginInsertRows({}, m_shown, now - 1);
        m_shown = now;
        endInsertRows();
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        // Only the top level has rows, and m_hasMore may be unset.
        return !parent.isValid() && m_hasMore && m_hasMore();
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!parent.isValid() && m_more)
            m_more();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Rows count as m_shown, not the vector's size, so new entries appear only after grown or
        // a reset.
        return parent.isValid() || !m_entries ? 0 : m_shown;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const HistoryEntry &e = (*m_entries)[size_t(index.row())];
        switch (index.column()) {
        case When:
            return e.when;
        case Who:
            return historyPerson(e.dbUser, e.osUser);
        case Workstation:
            return e.workstation + QStringLiteral(" (") + e.osUser + QLatin1Char(')');
        case Kind:
            // An undo names the change it took back.
            return e.undoes > 0 ? QStringLiteral("還原 #%1").arg(e.undoes) : kindCaption(e.kind);
        case Product:
            return e.product;
        case Change:
            return e.changeText();
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString titles[ColumnCount]
            = { QStringLiteral("時間"), QStringLiteral("人員"), QStringLiteral("工作站"),
                  QStringLiteral("異動"), QStringLiteral("商品編號"), QStringLiteral("內容") };
        // Vertical headers and sections out of range fall back to the base class.
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0
            && section < ColumnCount)
            return titles[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const std::vector<HistoryEntry> *m_entries = nullptr;
    std::function<bool()> m_hasMore;
    std::function<void()> m_more;
    int m_shown = 0;
};

HistoryDialog::HistoryDialog(
    const QString &title, const QString &product, bool filters, Loader load, QWidget *parent)
    : QDialog(parent)
    , m_load(std::move(load))
    , m_fixedProduct(product)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    // Without filters, both boxes stay null, and reload uses the fixed product with no first day.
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
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("HistoryGrid"));
    m_model = new HistoryModel(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    // The button box is kept so setUndo can add its button later.
    auto *buttons = m_buttons = new QDialogButtonBox(this);
    QPushButton *csv
        = buttons->addButton(QStringLiteral("存成CSV(&S)"), QDialogButtonBox::ActionRole);
    QPushButton *close
        = buttons->addButton(QStringLiteral("關閉(&C)"), QDialogButtonBox::RejectRole);
    // With auto default off, Enter in a filter box reloads and does not press a button.
    csv->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(csv, &QPushButton::clicked, this, &HistoryDialog::askAndSaveCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 420);
    // The first page is read before the dialog shows; a refusal leaves the list empty.
    reload();
    m_table->setFocus();
}

void HistoryDialog::setUndo(Undo undo)
{
    m_undo = std::move(undo);
    // A second call only replaces the callback; no second button is added.
    if (m_undoButton)
        return;
    m_undoButton
        = m_buttons->addButton(QStringLiteral("還原此異動(&U)..."), QDialogButtonBox::ActionRole);
    m_undoButton->setObjectName(QStringLiteral("HistoryUndo"));
    m_undoButton->setAutoDefault(false);
    connect(m_undoButton, &QPushButton::clicked, this, &HistoryDialog::undoCurrent);
}

void HistoryDialog::undoCurrent()
{
    const int row = m_table->currentIndex().row();
    // The row is -1 when nothing is current.
    if (!m_undo || row < 0 || size_t(row) >= m_entries.size()) {
        Prompter::current().message(QStringLiteral("請先選擇要還原的異動..!"));
        return;
    }
    // Success closes the list; otherwise the list stays open and the table gets focus back.
    if (m_undo(m_entries[size_t(row)].changeId))
        accept();
    else
        m_table->setFocus();
}

void HistoryDialog::reload()
{
    const QString product = m_product ? m_product->text().trimmed() : m_fixedProduct;
    const QString since = m_since ? m_since->text().trimmed() : QString();
    // An empty first day means all days; a partial date is refused before anything is read.
    if (!since.isEmpty() && !isCompleteDate(since)) {
        Prompter::current().message(badDateMessage());
        return;
    }
    // A refusal of the database is reported; the list stays as it was.
    std::vector<HistoryEntry> first;
    // On a refusal, the entries, the filters read and the model are left untouched.
    if (!ErrorReport::guard([&] { first = m_load(product, since, kPage, 0); }))
        return;
    m_entries = std::move(first);
    m_productRead = product;
    m_sinceRead = since;
    // A full page means more may remain: 1000 entries read means more, 999 means none. With
    // exactly 1000 in all, one further read returns nothing and ends the paging.
    m_more = int(m_entries.size()) == kPage;
    m_model->setEntries(
        &m_entries, [this] { return m_more; }, [this] { readMore(); });
    // Widths from the first rows only: sizing to every row of a long history would read
    // each of them.
    for (int c = 0; c < ColumnCount - 1; ++c)
        m_table->setColumnWidth(c, c == Workstation ? 150 : c == When ? 140 : 90);
}

QAbstractItemModel *HistoryDialog::model() const
{
    return m_model;
}

bool HistoryDialog::readRest(int first)
{
    // With nothing left to read, this succeeds without a read.
    if (!m_more)
        return true;
    std::vector<HistoryEntry> page;
    if (!ErrorReport::guard(
            [&] { page = m_load(m_productRead, m_sinceRead, first, int(m_entries.size())); })) {
        m_more = false; // said once; the list keeps what it has
        return false;
    }
    // first of 0 reads all that remain, so nothing is left afterwards; a short page also ends the
    // paging.
    m_more = first > 0 && int(page.size()) == first;
    m_entries.insert(m_entries.end(), std::make_move_iterator(page.begin()),
        std::make_move_iterator(page.end()));
    m_model->grown();
    return true;
}

bool HistoryDialog::saveCsv(const QString &path, QString *error)
{
    if (!readAll()) {
        if (error)
            *error = QStringLiteral("異動紀錄無法讀取");
        return false;
    }
    return saveFileAtomically(path, HistoryReader::csv(m_entries), error);
}

void HistoryDialog::askAndSaveCsv()
{
    // A failed read has already been reported by the guard, so nothing more is said here.
    if (readAll())
        ::askAndSaveCsv(this, QStringLiteral("history.csv"), HistoryReader::csv(m_entries));
}
