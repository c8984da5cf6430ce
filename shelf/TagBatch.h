#pragma once

#include "shelf/ShelfTag.h"

#include <QString>
#include <QStringList>

#include <vector>

class DatabaseCapabilities;
class SqlConnection;
class StoredItem;
struct RegularPrices;

// The shelf tags of a promotion bill and its print queue. Each item's tag is read from
// its stored rows (the single-item row, its buy-N rows) and its product (name, size,
// barcode, today's store price). The queue is TP_TAG_PRINTED (a schema upgrade step):
// per item, when its tag was last printed and the latest change on record
// (TP_ITEM_HISTORY.CHANGE_ID) that the printed tag shows. An item is "changed since last
// print" when it was never printed or has a later change on record: every save, stop
// and resume of this tool records one in the same transaction as the change itself.

enum class TagChoice {
    All, // every item of the bill
    Item, // one product's item
    Changed, // the items changed since their last print
};

struct TagBatch
{
    QString billId;
    QString periodStart;
    QString periodEnd;
    std::vector<ShelfTag> tags; // the chosen running items, by product number
    std::vector<ShelfTag> takeDown; // the chosen stopped items: their tags come down
    bool queue = false; // the database keeps the print queue (upgraded)
    bool shelfRecord = false; // the database keeps the record of the tags on the shelf
    int waiting = 0; // items of the whole bill changed since their last print
    int items = 0; // items of the whole bill

    bool isEmpty() const { return tags.empty() && takeDown.empty(); }
};

// Reads the bill's tags in one read-only snapshot and keeps those chosen (product names
// the item of TagChoice::Item). Without the queue (a database not yet upgraded) every
// item counts as changed. Throws DbError when the bill does not exist
// (noSuchBillMessage) or the database refuses.
TagBatch readTagBatch(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &billId, TagChoice choice, const QString &product = {});

// Records every item of the batch (tags and take-down) as printed now (the server's
// clock) with the change its tag shows, in one transaction. Nothing without the queue.
// Call it only once the tags went to the printer or the PDF file was written. The tags
// also go on the record of the shelf (TP_SHELF_TAG) as printed to printedTo, waiting to
// be hung.
void markTagsPrinted(
    SqlConnection &connection, const TagBatch &batch, const QString &printedTo = {});

// The product's name, size and barcode as a tag prints them.
struct TagProduct
{
    QString name;
    QString size;
    QString barcode;
};

// The tag of a stored item of the period periodStart..periodEnd (the product's facts
// when it still exists, else the item's own).
ShelfTag shelfTagOf(const StoredItem &stored, const QString &periodStart, const QString &periodEnd,
    const RegularPrices &prices, const TagProduct *product);

// The statements readTagBatch runs, in order: the bill's period, its rows, its products,
// and with the queue the items' latest changes and their last prints.
QStringList tagBatchStatements(const QString &billId, bool withRowMark, bool withQueue);

// What is said when the queue is asked for on a database without it.
QString tagQueueMissingMessage();
