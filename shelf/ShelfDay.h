#pragma once

#include "shelf/ShelfDue.h"
#include "shelf/ShelfTag.h"
#include "shelf/TagFace.h"

#include "db/SqlStatement.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class DatabaseCapabilities;
class SqlConnection;

// The shelf's work of a day, computed (never kept): for every product whose shelf must
// change that day, or whose change for that day is done, what the shelf shows and what
// it must show (ShelfDue). Nothing is stored but the tags printed, hung and taken down
// (ShelfRecord): an undo, a merge, a roll-forward, an import and a whole-bill stop
// change the list without any step of their own.
//
// What the shelf must show on a day: the promotion in effect by the rule of the prices
// in effect (pricesInEffect): the running items of kind "B" whose effective dates hold
// the day. Two bills in effect: the tag of the lower price for one unit (the first by
// start on a tie), and the line names both (重疊). A product gone from the catalogue
// has no tag to show.

struct ShelfLine
{
    QString product; // PROD_ID
    QString name; // PROD_NAME
    QString size; // PROD_SCALE
    QString place; // PUT_IT, the shelf place
    QString barcode; // PROD_BARCODE
    QString secondCode; // PROD_ID2
    ShelfDue due;
    std::optional<ShelfTag> tag; // the tag it must show
    std::optional<TagFace> must; // its face
    QStringList bills; // the bills in effect (more than one: 重疊)

    bool overlap() const { return bills.size() > 1; }
    // The face the shelf shows (the tag up; for a take-down, the tag printed and never
    // hung when none is up), if any.
    std::optional<TagFace> shows() const;
};

struct ShelfCounts
{
    int added = 0; // 新上
    int changed = 0; // 變價
    int down = 0; // 撤下
    int unprinted = 0; // 未列印
    int unhung = 0; // 待上架
    int pending = 0; // lines not done
};

struct ShelfDay
{
    QString date;
    std::vector<ShelfLine> lines; // by place (empty last), then product

    ShelfCounts counts() const;
    // "2026/12/14: 新上 37 變價 5 撤下 12, 未列印 42, 待上架 8", day word before it
    // when given ("明日").
    QString summary(const QString &dayWord = {}) const;
    // The line of a product (its number), or nullptr.
    const ShelfLine *line(const QString &product) const;
};

// The day's list of every product, or of one product (product: its number), on a
// database of the capabilities can. Throws DbError with shelfRecordMissingMessage()
// before the upgrade, or when the database refuses. day is a complete day "YYYY/MM/DD".
ShelfDay readShelfDay(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &day, const QString &product = {});
// The same, the database's capabilities read first.
ShelfDay readShelfDay(SqlConnection &connection, const QString &day, const QString &product = {});

// The statements readShelfDay runs before the products' facts, in order: the rows of the
// bills whose period holds the day, the rows whose own dates hold it in the other bills,
// the tags on record that are up or waiting or taken down for the day.
// Their values bound (DAY, PROD_ID).
QList<SqlStatement> shelfDayStatements(
    const QString &day, bool withRowMark, const QString &product = {});
// The products' facts readShelfDay reads, for up to kShelfProductsAtOnce products, each
// a parameter.
SqlStatement shelfProductsSelect(const QStringList &products);
inline constexpr int kShelfProductsAtOnce = 1000;

QString shelfRecordMissingMessage();
