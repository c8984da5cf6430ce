/*
 * Builds the shelf tags of one promotion bill and keeps its print queue. readTagBatch runs the
 * statements of tagBatchStatements in one read snapshot and gathers rows, product facts, latest
 * changes and last prints into maps keyed by product number. It then turns each item with a
 * single-item row into a ShelfTag with shelfTagOf and files it under tags or takeDown by the
 * choice. markTagsPrinted later writes, in one transaction, the change each chosen tag shows into
 * TP_TAG_PRINTED and, with the shelf record, puts the running tags on that record. The counts
 * items and waiting cover every such item of the bill, chosen or not.
 */
#include "shelf/TagBatch.h"

#include "item/BillCheck.h"
#include "item/ItemChecks.h"
#include "store/ChangeAuthor.h"
#include "item/PsaleSubColumns.h"
#include "item/DatabaseCapabilities.h"
#include "item/SchemaStatus.h"
#include "shelf/ShelfRecord.h"
#include "item/StoredItem.h"
#include "item/SaleState.h"

#include "db/DbError.h"
#include "db/Transactions.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"
#include "db/Conversions.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace {

// The last print of one item as TP_TAG_PRINTED keeps it: the change the printed tag showed and
// when it was printed.
struct PrintMark
{
    qint64 lastChange = 0;
    QString printedAt;
};

} // namespace

ShelfTag shelfTagOf(const StoredItem &stored, const QString &periodStart, const QString &periodEnd,
    const RegularPrices &prices, const TagProduct *product)
{
    const PromotionItem item = itemFromStored(stored, periodStart, periodEnd, prices);
    ShelfTag tag;
    tag.productNumber = item.productNumber;
    // The product's name wins only when it is non-empty; the size comes only from the product, so
    // an item whose product is gone prints no size.
    tag.name = product && !product->name.isEmpty() ? product->name : item.productName;
    tag.size = product ? product->size : QString();
    // A product barcode of only spaces falls back to the item's, and the chosen one is trimmed
    // before ean13() checks it.
    tag.barcode = (product && !product->barcode.trimmed().isEmpty() ? product->barcode
                                                                    : item.productBarcode)
                      .trimmed();
    tag.promotionPrice = item.promotionPrice;
    tag.regularPrice = item.storePrice;
    tag.memberPromotion = item.memberPromotion;
    // Both item dates must be complete days; one incomplete date sends both back to the period, so
    // a tag never mixes an item's start with the period's end.
    const bool ownDates = isCompleteDate(item.itemStart) && isCompleteDate(item.itemEnd);
    tag.start = ownDates ? item.itemStart : periodStart;
    tag.end = ownDates ? item.itemEnd : periodEnd;
    tag.limit = item.limitQty;
    // Packs without a positive quantity are dropped; the stable sort keeps stored order among
    // equal quantities, e.g. packs 6, 3a, 3b become 3a, 3b, 6.
    for (const PromotionPack &p : item.buyN)
        if (p.quantity > 0)
            tag.deals.push_back({ p.quantity, p.promotionPrice });
    std::stable_sort(tag.deals.begin(), tag.deals.end(),
        [](const BuyNDeal &a, const BuyNDeal &b) { return a.quantity < b.quantity; });
    // stored.single() is dereferenced, so callers must pass only items that have a single-item
    // row, as readTagBatch does.
    tag.stopped = !isRunning(stored.single()->text("STOP_SALE"));
    return tag;
}

QString tagQueueMissingMessage()
{
    return upgradeMessage() + QStringLiteral(" (the print queue needs the upgrade)");
}

QStringList tagBatchStatements(const QString &billId, bool withRowMark, bool withQueue)
{
    // The bill number is quoted into the text; statements 3 and 4 exist only with the queue, and
    // readTagBatch indexes them in exactly this order.
    const QString bill = sqlQuote(billId);
    QStringList out {
        billPeriodSelect(billId),
        billRowsSelect(billId, withRowMark),
        QStringLiteral("SELECT P.PROD_ID, P.PROD_NAME, P.PROD_SCALE, P.PROD_BARCODE, "
                       "P.PSALE_PRICE, P.VIP_PRICE FROM "
                       "(SELECT DISTINCT PROD_ID FROM PSALE_SUB WHERE MASTERBILLID = ")
            + bill + QStringLiteral(") B JOIN PRODUCT P ON P.PROD_ID = B.PROD_ID"),
    };
    if (withQueue) {
        out << QStringLiteral("SELECT PROD_ID, MAX(CHANGE_ID) FROM TP_ITEM_HISTORY "
                              "WHERE MASTERBILLID = ")
                + bill + QStringLiteral(" GROUP BY PROD_ID")
            << QStringLiteral("SELECT PROD_ID, LAST_CHANGE, PRINTED_AT FROM TP_TAG_PRINTED "
                              "WHERE MASTERBILLID = ")
                + bill;
    }
    return out;
}

TagBatch readTagBatch(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &billId, TagChoice choice, const QString &product)
{
    const SchemaStatus &schema = can.schema();
    TagBatch batch;
    batch.billId = billId;
    batch.queue = can.tagRecord();
    batch.shelfRecord = can.shelfRecord();
    // schema.itemRowColumn decides both the rows statement and the column count read below, so the
    // two stay in step.
    const QStringList statements = tagBatchStatements(billId, schema.itemRowColumn, batch.queue);

    std::map<QString, std::vector<StoredRow>> rows;
    std::map<QString, RegularPrices> prices;
    std::map<QString, TagProduct> products;
    std::map<QString, qint64> lastChanges;
    std::map<QString, PrintMark> marks;

    SqlQuery q(&connection);
    // Every statement reads the same snapshot, so rows, products, latest changes and last prints
    // agree with one another.
    inReadSnapshot(connection, [&] {
        q.open(statements[0]);
        // No period row means no such bill; the throw leaves before any tag is built.
        if (q.eof())
            throw DbError(noSuchBillMessage(billId));
        batch.periodStart = q.asString(0);
        batch.periodEnd = q.asString(1);

        // StoredRow::read takes this many columns from each row; column 1 is the product number
        // the rows are grouped by.
        const int columns = int(psaleSubInsertParamNames(schema.itemRowColumn).size());
        for (q.open(statements[1]); !q.eof(); q.next())
            rows[q.asString(1)].push_back(StoredRow::read(q, columns));
        for (q.open(statements[2]); !q.eof(); q.next()) {
            const QString id = q.asString(0);
            products[id] = { q.asString(1), q.asString(2), q.asString(3) };
            RegularPrices &p = prices[id];
            // Only products found here get productFound set; prices[id] below default-constructs
            // an entry for the rest, leaving it false.
            p.productFound = true;
            p.storePrice = q.asNumber(4);
            p.memberPrice = q.asNumber(5);
        }
        if (batch.queue) {
            for (q.open(statements[3]); !q.eof(); q.next())
                lastChanges[q.asString(0)] = q.asInteger(1);
            for (q.open(statements[4]); !q.eof(); q.next())
                marks[q.asString(0)] = { q.asInteger(1), storedStampText(q.value(2)) };
        }
        q.close();
    });

    // Only TagChoice::Item uses wanted; both it and the id are trimmed, so padded product numbers
    // still match.
    const QString wanted = product.trimmed();
    for (auto &[id, productRows] : rows) {
        const StoredItem stored(std::move(productRows));
        // An item without a single-item row gets no tag and counts in neither items nor waiting.
        if (!stored.single())
            continue;
        const auto facts = products.find(id);
        ShelfTag tag = shelfTagOf(stored, batch.periodStart, batch.periodEnd, prices[id],
            facts == products.end() ? nullptr : &facts->second);
        const auto change = lastChanges.find(id);
        // Without the queue, or with no history row, lastChange stays 0.
        tag.lastChange = change == lastChanges.end() ? 0 : change->second;
        const auto mark = marks.find(id);
        if (mark != marks.end()) {
            tag.printedAt = mark->second.printedAt;
            // Example: printed showing change 120, latest 135 gives changed; latest 120 gives not.
            // Never printed keeps the default true, and without the queue marks is empty, so every
            // item counts as changed.
            tag.changed = tag.lastChange > mark->second.lastChange;
        }
        ++batch.items;
        if (tag.changed)
            ++batch.waiting;
        const bool chosen = choice == TagChoice::All
            || (choice == TagChoice::Item && id.trimmed() == wanted)
            || (choice == TagChoice::Changed && tag.changed);
        if (chosen)
            (tag.stopped ? batch.takeDown : batch.tags).push_back(std::move(tag));
    }
    return batch;
}

void markTagsPrinted(SqlConnection &connection, const TagBatch &batch, const QString &printedTo)
{
    // Without the queue nothing is written, the shelf record included; an empty batch touches
    // nothing.
    if (!batch.queue || batch.isEmpty())
        return;
    SqlQuery q(&connection);
    // MATCHING keeps one row per bill and product, overwriting the previous print; PRINTED_AT is
    // the server's CURRENT_TIMESTAMP.
    q.setText(QStringLiteral(
        "UPDATE OR INSERT INTO TP_TAG_PRINTED (MASTERBILLID, PROD_ID, LAST_CHANGE, PRINTED_AT, "
        "OS_USER, WORKSTATION) VALUES (:BILL, :PROD, :CHANGE, CURRENT_TIMESTAMP, :OS_USER, "
        ":WORKSTATION) MATCHING (MASTERBILLID, PROD_ID)"));
    const ChangeAuthor &who = ChangeAuthor::ofProcess();
    inTransaction(connection, [&] {
        // Take-down tags are marked too, so a stopped item's printed take-down also leaves the
        // Changed choice.
        for (const auto *list : { &batch.tags, &batch.takeDown }) {
            for (const ShelfTag &tag : *list) {
                q.setParamText(QStringLiteral("BILL"), batch.billId);
                q.setParamText(QStringLiteral("PROD"), tag.productNumber);
                q.setParamInteger(QStringLiteral("CHANGE"), tag.lastChange);
                q.setParamText(QStringLiteral("OS_USER"), who.osUser.left(64));
                q.setParamText(QStringLiteral("WORKSTATION"), who.workstation.left(64));
                q.execute();
            }
        }
        // Only running tags go on the shelf record, with no list day or action, as a bill's print;
        // the record joins this transaction, so queue and record commit or fail together.
        if (batch.shelfRecord) {
            std::vector<PrintedTag> printed;
            for (const ShelfTag &tag : batch.tags)
                printed.push_back({ tag.productNumber, faceOf(tag, batch.billId), {}, {} });
            recordPrintedTags(connection, printed, printedTo);
        }
    });
}
