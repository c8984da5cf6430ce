/*
 * Writes a batch of promotion items into one bill in a single transaction, and reads back what a
 * bill holds. writeItemBatch first builds a BatchWriter, whose constructor builds and checks every
 * item's rows. It then finds the period's bill or opens one. A newly opened bill is filled inside
 * createPeriodBill's callback. An existing bill is filled inside runOnLockedBill, after an
 * optional stillAsPlanned check. BatchWriter::writeAll puts the bill and period into each item's
 * rows and hands them to replaceItemRows. billStateOf and billProductNumbers give a bill's
 * fingerprint and its set of products.
 */
#include "batch/ItemBatch.h"

#include "store/ChangeEvents.h"
#include "store/ChangeStamp.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PeriodBill.h"
#include "item/StoredItem.h"
#include "item/SaleState.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"
#include "db/Conversions.h"

#include <QDate>
#include <QSet>

namespace {

class BatchWriter
{
public:
    BatchWriter(SqlConnection &connection, const std::vector<PromotionItem> &items,
        const BatchOptions &options)
        : m_delete(&connection)
        , m_insert(&connection)
        , m_history(&connection)
        , m_items(items)
        , m_options(options)
    {
        // Every item's rows built and checked before anything runs: what the store
        // refuses is refused then.
        m_rows.reserve(items.size());
        for (const PromotionItem &item : items) {
            m_rows.push_back(itemRows(item, options.clock, options.withRowMark));
            checkItemRows(m_rows.back());
        }
    }

    // Writes every item into bill (inside the open transaction); held: the products
    // the bill holds already.
    void writeAll(const QString &billId, const QString &start, const QString &end,
        const QSet<QString> &held, BatchResult *result)
    {
        result->written = 0;
        result->skipped.clear();
        const bool record = !m_options.historyKind.isEmpty();
        // The stamp is taken once, before the loop, so every item of the batch shares it. No stamp
        // is taken for an empty batch or when there is no history kind.
        const ChangeStamp stamp
            = record && !m_items.empty() ? ChangeStamp::take(m_history) : ChangeStamp();
        for (size_t i = 0; i < m_items.size(); ++i) {
            const QString &product = m_items[i].productNumber;
            const bool inBill = held.contains(product);
            if (inBill && !m_options.replace) {
                result->skipped << product;
                continue;
            }
            // The rows as built and checked, in this bill and its period.
            std::vector<ItemRow> &rows = m_rows[i];
            // The rows are changed in place, so a later writeAll call overwrites the bill and
            // period set here.
            for (ItemRow &row : rows) {
                row.set(QStringLiteral("MASTERBILLID"), billId);
                row.set(QStringLiteral("INI_DATE"), start);
                row.set(QStringLiteral("END_DATE"), end);
            }
            ItemRowsWrite how;
            how.mayExist = inBill;
            how.historyKind = m_options.historyKind;
            how.stamp = record ? &stamp : nullptr;
            replaceItemRows(m_delete, m_insert, m_history, billId, product, rows, how);
            ++result->written;
            // Called only for written items, with the item's index among all items, so skipped
            // products leave gaps in the indices.
            if (m_options.afterItem)
                m_options.afterItem(int(i));
        }
    }

private:
    SqlQuery m_delete;
    SqlQuery m_insert;
    SqlQuery m_history;
    const std::vector<PromotionItem> &m_items;
    const BatchOptions &m_options;
    std::vector<std::vector<ItemRow>> m_rows;
};

} // namespace

BatchOptions siteBatchOptions(
    const QString &billPrefix, int numberMode, bool recordHistory, const char *kind)
{
    BatchOptions o;
    o.today = dayText(QDate::currentDate());
    o.billPrefix = billPrefix;
    o.numberMode = numberMode;
    // An empty kind means no history: writeAll then takes no stamp and passes none to
    // replaceItemRows.
    o.historyKind = recordHistory ? QString::fromLatin1(kind) : QString();
    return o;
}

BatchResult writeItemBatch(SqlConnection &connection, const BatchTarget &target,
    const std::vector<PromotionItem> &items, const BatchOptions &options)
{
    // Built before any statement runs, so a row the store would refuse throws before a bill is
    // looked up or opened.
    BatchWriter writer(connection, items, options);
    BatchResult result;
    SqlQuery q(&connection);
    QString billId = target.billId.trimmed();
    if (billId.isEmpty()) {
        billId = periodBillNumber(q, target.periodStart, target.periodEnd);
    }
    if (billId.isEmpty()) {
        SqlQuery counter(&connection);
        const PeriodBill opened = createPeriodBill(counter, target.periodStart, target.periodEnd,
            options.today, options.billPrefix, options.numberMode, [&](const QString &bill) {
                // A new bill holds no products, so held is empty and no item is skipped.
                writer.writeAll(bill, target.periodStart, target.periodEnd, {}, &result);
                SqlQuery post(counter.connection());
                postBillChange(post, bill);
            });
        result.billId = opened.number;
        result.billCreated = opened.created;
        if (opened.created)
            return result;
        billId = opened.number; // another workstation had just opened the period
    }
    result.billId = billId;
    // An empty type, thrown only to leave runOnLockedBill from inside the lambda before anything
    // is written.
    struct PlanChanged
    {
    };
    try {
        runOnLockedBill(q, billId, [&] {
            if (options.stillAsPlanned && !options.stillAsPlanned(billId))
                throw PlanChanged {};
            QString start, end;
            // For an existing bill, the rows get the bill's stored period, not target.periodStart
            // and target.periodEnd.
            readBillPeriod(q, billId, &start, &end);
            writer.writeAll(billId, start, end, billProductNumbers(q, billId), &result);
            return result.written;
        });
    } catch (const PlanChanged &) {
        // Rolled back: nothing written, no change posted.
        result.written = 0;
        result.skipped.clear();
        result.planChanged = true;
    }
    return result;
}

QString billStateOf(SqlQuery &q, const QString &billId)
{
    if (billId.trimmed().isEmpty())
        return {};
    // The third column counts rows that fail runningCondition (stopped ones). For example, 3 rows
    // with 1 stopped give "3|<newest KEYINTIME>|1".
    q.open(QStringLiteral("SELECT COUNT(*), MAX(KEYINTIME), SUM(IIF(") + runningCondition(QString())
        + QStringLiteral(", 0, 1)) FROM PSALE_SUB WHERE MASTERBILLID = ")
        + sqlQuote(billId.trimmed()));
    const QString state
        = QStringLiteral("%1|%2|%3").arg(q.asString(0), q.asString(1), q.asString(2));
    q.close();
    return state;
}

QSet<QString> billProductNumbers(SqlQuery &q, const QString &billId)
{
    // Closed and cleared first because the query passed in may still hold another statement, as q
    // does in writeItemBatch.
    q.close();
    q.clear();
    // DISTINCT is needed because one product has several rows: its own row, selling units and
    // buy-N rows.
    q.setText(QStringLiteral("SELECT DISTINCT PROD_ID FROM PSALE_SUB WHERE MASTERBILLID = ")
        + sqlQuote(billId));
    QSet<QString> products;
    for (q.open(); !q.eof(); q.next())
        products.insert(q.asString(0));
    q.close();
    return products;
}
