/*
 * Builds a day's shelf list from the database and answers questions about it. readShelfDay runs
 * the three statements of shelfDayStatements inside one inReadSnapshot call, grouping bill rows
 * and tag records by product number, then fetches catalogue facts in batches through
 * shelfProductsSelect. For each product it builds a price timeline, lets pricesInEffect pick the
 * bills in effect, and turns the lowest-priced one into the tag the shelf must show. It passes
 * that tag and the product's records to shelfDue, and drops lines with nothing due. counts,
 * summary and line only read the finished lines.
 */
#include "shelf/ShelfDay.h"

#include "item/BillCheck.h"
#include "item/BillKind.h"
#include "item/DatabaseCapabilities.h"
#include "item/ItemChecks.h"
#include "schedule/PricesInEffect.h"
#include "schedule/ProductTimeline.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/SchemaStatus.h"
#include "item/StoredItem.h"
#include "shelf/TagBatch.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"
#include "db/Transactions.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

namespace {

struct Product
{
    QString name;
    QString size;
    QString barcode;
    QString secondCode;
    QString place;
    RegularPrices prices;
};

} // namespace

// The hung tag is preferred; a waiting tag is reported only on a take-down line, so a new or
// changed line with nothing hung shows nothing.
std::optional<TagFace> ShelfLine::shows() const
{
    if (due.shelf)
        return due.shelf->face;
    // A tag to take down that was printed and never hung.
    if (due.action == ShelfAction::Down && due.waiting)
        return due.waiting->face;
    return std::nullopt;
}

ShelfCounts ShelfDay::counts() const
{
    ShelfCounts c;
    // Each bool adds 0 or 1, and every kept line has an action, so added + changed + down equals
    // the number of lines, while unprinted and unhung count only those states.
    for (const ShelfLine &l : lines) {
        c.added += l.due.action == ShelfAction::New;
        c.changed += l.due.action == ShelfAction::Change;
        c.down += l.due.action == ShelfAction::Down;
        c.unprinted += l.due.state == ShelfState::Unprinted;
        c.unhung += l.due.state == ShelfState::Unhung;
        c.pending += !l.due.done();
    }
    return c;
}

QString ShelfDay::summary(const QString &dayWord) const
{
    const ShelfCounts c = counts();
    // With an empty dayWord the text starts at the date; otherwise the word and one space come
    // first.
    return (dayWord.isEmpty() ? QString() : dayWord + QLatin1Char(' ')) + date
        + QStringLiteral(": 新上 %1 變價 %2 撤下 %3, 未列印 %4, 待上架 %5")
              .arg(c.added)
              .arg(c.changed)
              .arg(c.down)
              .arg(c.unprinted)
              .arg(c.unhung);
}

const ShelfLine *ShelfDay::line(const QString &product) const
{
    // The argument is trimmed to match the numbers readShelfDay stores trimmed; the first matching
    // line is returned.
    for (const ShelfLine &l : lines)
        if (l.product == product.trimmed())
            return &l;
    return nullptr;
}

QString shelfRecordMissingMessage()
{
    return upgradeMessage()
        + QStringLiteral(" (the record of the tags on the shelf needs the upgrade)");
}

QList<SqlStatement> shelfDayStatements(const QString &day, bool withRowMark, const QString &product)
{
    const QString d = QStringLiteral(":DAY");
    // An empty product adds no filter, so every statement covers every product.
    const QString one = product.isEmpty() ? QString() : QStringLiteral(" AND S.PROD_ID = :PROD_ID");
    const QString rows = otherBillRowsSelect(withRowMark)
        + QStringLiteral(" FROM PSALE_MASTER M JOIN PSALE_SUB S ON S.MASTERBILLID = "
                         "M.MASTERBILLID WHERE ")
        + promotionBillCondition(QStringLiteral("M")) + QStringLiteral(" AND ")
        + runningCondition(QStringLiteral("S")) + one;
    // A bill whose INI_DATE to END_DATE holds the day gives all its running rows in the first
    // statement.
    const QString periodHolds = QStringLiteral("M.INI_DATE <= %1 AND M.END_DATE >= %1").arg(d);
    // The second statement takes rows whose own PINI_DATE to PEND_DATE hold the day, only in bills
    // the first statement did not take, so no row is read twice. COALESCE turns a null master date
    // into '', so a null END_DATE fails the period test and its bill is read here instead. The
    // third statement takes tags not taken down, or taken down for the day; with a product, the OR
    // is parenthesised so the product filter covers both.
    QList<SqlStatement> out {
        SqlStatement(rows + QStringLiteral(" AND ") + periodHolds),
        SqlStatement(rows
            + QStringLiteral(" AND S.PEND_DATE >= %1 AND S.PINI_DATE <= %1 AND NOT "
                             "(COALESCE(M.INI_DATE, '') <= %1 AND COALESCE(M.END_DATE, '') >= %1)")
                  .arg(d)),
        SqlStatement(ShelfRecordTable::select()
            + (product.isEmpty() ? QStringLiteral(" WHERE T.DOWN_AT IS NULL OR T.DOWN_FOR = ") + d
                                 : QStringLiteral(" WHERE T.PROD_ID = :PROD_ID AND (T.DOWN_AT IS "
                                                  "NULL OR T.DOWN_FOR = ")
                        + d + QLatin1Char(')'))),
    };
    // DAY is bound on every statement; PROD_ID only when a product is given.
    for (SqlStatement &s : out) {
        s.bind(QStringLiteral("DAY"), day);
        if (!product.isEmpty())
            s.bind(QStringLiteral("PROD_ID"), product.trimmed());
    }
    return out;
}

SqlStatement shelfProductsSelect(const QStringList &products)
{
    // A parameter a product; their count rounded up to a power of two (the last number
    // repeated), so that the lists of a day's reading share few statement texts.
    qsizetype places = 16;
    // With 3 products, places stays 16: P0 to P2 get the three numbers and P3 to P15 repeat the
    // third. With 1000 products it doubles 16, 32 and so on up to 1024.
    while (places < products.size())
        places *= 2;
    QStringList marks;
    SqlStatement select;
    for (qsizetype i = 0; i < places && !products.isEmpty(); ++i) {
        const QString name = QStringLiteral("P%1").arg(i);
        marks << QLatin1Char(':') + name;
        select.bind(name, products.at(qMin(i, products.size() - 1)));
    }
    // An empty list binds nothing and the select reads IN (NULL), which matches no row.
    if (marks.isEmpty())
        marks << QStringLiteral("NULL");
    select.line(QStringLiteral("SELECT PROD_ID, PROD_NAME, PROD_SCALE, PROD_BARCODE, PROD_ID2, "
                               "PUT_IT, PSALE_PRICE, VIP_PRICE FROM PRODUCT WHERE PROD_ID IN (")
        + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    return select;
}

ShelfDay readShelfDay(SqlConnection &connection, const QString &day, const QString &product)
{
    return readShelfDay(connection, DatabaseCapabilities::of(connection), day, product);
}

ShelfDay readShelfDay(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &day, const QString &product)
{
    // The list needs TP_SHELF_TAG, so a database without the shelf record fails before any read.
    if (!can.shelfRecord())
        throw DbError(shelfRecordMissingMessage());
    const QList<SqlStatement> statements = shelfDayStatements(day, can.rowMarks(), product);
    const int columns = int(psaleSubInsertParamNames(can.rowMarks()).size());

    // Ordered maps keep the product numbers sorted, which the set_union below relies on.
    std::map<QString, std::vector<OtherBillItem>> items; // by product
    std::map<QString, std::vector<ShelfRecord>> records;
    std::map<QString, Product> products;

    SqlQuery q(&connection);
    inReadSnapshot(connection, [&] {
        // The first two statements both yield bill items; each item is filed under the trimmed
        // PROD_ID of its first row.
        for (int s = 0; s < 2; ++s) {
            q.open(statements[s]);
            for (OtherBillItem &item : readOtherBillItems(q, columns)) {
                const QString id = item.rows.front().text("PROD_ID").trimmed();
                items[id].push_back(std::move(item));
            }
        }
        for (q.open(statements[2]); !q.eof(); q.next()) {
            ShelfRecord r = ShelfRecordTable::read(q);
            records[r.product].push_back(std::move(r));
        }
        q.close();
        // The products to look up: each one with bill rows, then those with tags only, each listed
        // once.
        QStringList ids;
        for (const auto &[id, list] : items)
            ids << id;
        for (const auto &[id, list] : records)
            if (!items.count(id))
                ids << id;
        // A number missing from PRODUCT simply gets no entry in products.
        for (qsizetype at = 0; at < ids.size(); at += kShelfProductsAtOnce) {
            for (q.open(shelfProductsSelect(ids.mid(at, kShelfProductsAtOnce))); !q.eof();
                 q.next()) {
                // The key is trimmed so it matches the trimmed numbers in items and records.
                Product &p = products[q.asString(0).trimmed()];
                p.name = q.asString(1);
                p.size = q.asString(2);
                p.barcode = q.asString(3).trimmed();
                p.secondCode = q.asString(4).trimmed();
                p.place = q.asString(5).trimmed();
                p.prices.productFound = true;
                p.prices.storePrice = q.asNumber(6);
                p.prices.memberPrice = q.asNumber(7);
            }
        }
        q.close();
    });

    ShelfDay out;
    out.date = day;
    // Every product with rows or tags (the two lists' numbers merged), in the list's
    // order: by place (empty last), then number. The lines are made in place in that
    // order: a line is large to move about.
    std::vector<QString> withRows, withTags, ids;
    for (const auto &[id, list] : items)
        withRows.push_back(id);
    for (const auto &[id, list] : records)
        withTags.push_back(id);
    ids.reserve(withRows.size() + withTags.size());
    // Both inputs are sorted map keys, so the union is sorted and free of duplicates.
    std::set_union(withRows.begin(), withRows.end(), withTags.begin(), withTags.end(),
        std::back_inserter(ids));
    struct Entry
    {
        // Points into ids, which is not changed after this, so the pointer stays valid through the
        // loop.
        const QString *id;
        const Product *facts; // nullptr: gone from the catalogue
        QString place;
    };
    std::vector<Entry> all;
    all.reserve(ids.size());
    for (const QString &id : ids) {
        const auto found = products.find(id);
        const Product *facts = found == products.end() ? nullptr : &found->second;
        all.push_back({ &id, facts, facts ? facts->place : QString() });
    }
    // false sorts before true, so products with a place come first, by place then number, and
    // unplaced ones follow by number.
    std::sort(all.begin(), all.end(), [](const Entry &a, const Entry &b) {
        const bool aUnplaced = a.place.isEmpty(), bUnplaced = b.place.isEmpty();
        return std::tie(aUnplaced, a.place, *a.id) < std::tie(bUnplaced, b.place, *b.id);
    });
    // Shared empty record list for products with no tags on record.
    static const std::vector<ShelfRecord> none;
    out.lines.reserve(all.size());
    for (const auto &[id, facts, place] : all) {
        // The line is built in place and removed again at the end when nothing is due; the reserve
        // above means earlier lines never move.
        ShelfLine &line = out.lines.emplace_back();
        line.product = *id;
        // Without catalogue facts the line keeps only its number and gets no tag, so shelfDue can
        // at most ask for a take-down.
        if (facts) {
            line.name = facts->name;
            line.size = facts->size;
            line.place = facts->place;
            line.barcode = facts->barcode;
            line.secondCode = facts->secondCode;
        }
        const auto bills = items.find(*id);
        if (facts && bills != items.end()) {
            // The prices in effect on the day, as a customer meets them.
            ProductTimeline timeline;
            timeline.found = true;
            timeline.product = *id;
            timeline.name = facts->name;
            timeline.regularPrice = facts->prices.storePrice;
            timeline.regularMemberPrice = facts->prices.memberPrice;
            // Each bill's rows told apart once, for its timeline item and its tag.
            std::vector<std::pair<const OtherBillItem *, StoredItem>> told;
            for (OtherBillItem &b : bills->second) {
                // The rows are moved into StoredItem; b keeps its billId and period, which are
                // read later through the pointer in told.
                StoredItem stored(std::move(b.rows));
                // A bill for which timelineItemOf gives nothing is left out of both the timeline
                // and told.
                if (std::optional<TimelineItem> item
                    = timelineItemOf(stored, b.billId, b.periodStart, b.periodEnd)) {
                    timeline.items.push_back(std::move(*item));
                    told.emplace_back(&b, std::move(stored));
                }
            }
            // Sorted by start, period start and bill, so pricesInEffect sees the items in a fixed
            // order.
            std::sort(timeline.items.begin(), timeline.items.end(),
                [](const TimelineItem &a, const TimelineItem &b) {
                    return std::tie(a.start, a.periodStart, a.billId)
                        < std::tie(b.start, b.periodStart, b.billId);
                });
            const PricesOnDay prices = pricesInEffect(timeline, day, false, 1, WayText::TotalOnly);
            const BillInEffect *lowest = nullptr;
            // Every bill in effect is named on the line. The strict < keeps the earlier one on an
            // equal total: totals 89, 79, 79 pick the second.
            for (const BillInEffect &b : prices.inEffect) {
                line.bills << b.item.billId;
                if (!lowest || b.way.total < lowest->way.total)
                    lowest = &b;
            }
            // No bill in effect leaves lowest null, so nothing is found and must stays empty,
            // which turns a tag still up into a take-down.
            const auto chosen = std::find_if(told.begin(), told.end(),
                [&](const auto &t) { return lowest && t.first->billId == lowest->item.billId; });
            if (chosen != told.end()) {
                const auto &[b, stored] = *chosen;
                const TagProduct tagProduct { facts->name, facts->size, facts->barcode };
                // The tag carries the catalogue name, size and barcode; faceOf then gives the face
                // compared with the tags on record.
                line.tag
                    = shelfTagOf(stored, b->periodStart, b->periodEnd, facts->prices, &tagProduct);
                line.must = faceOf(*line.tag, b->billId);
            }
        }
        const auto rec = records.find(*id);
        line.due = shelfDue(line.must, rec == records.end() ? none : rec->second, day);
        // A line with no action is dropped.
        if (!line.due.due())
            out.lines.pop_back();
    }
    return out;
}
