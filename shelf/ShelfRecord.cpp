/*
 * Defines the TP_SHELF_TAG table, which records printed tags and their hanging and take-down.
 * kColumns gives each column's name, SQL type and width once. createStatements, select and the
 * width cuts are all built from it, and read takes values by Field position. recordPrintedTags
 * inserts one row per printed tag, with faces cut by stored, the same cut shelfDue applies to the
 * face it compares.
 */
#include "shelf/ShelfRecord.h"

#include "store/ChangeAuthor.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"
#include "db/Conversions.h"

#include <QDateTime>

#include <array>

namespace {

// Text columns are cut to width, Stamp columns are read through storedStampText, and Key is the
// numeric id.
enum class Kind { Text, Stamp, Key };

struct Column
{
    const char *name;
    const char *type;
    Kind kind;
    int width; // VARCHAR's width (0: not text)
};

// In the order select() reads them.
constexpr std::array<Column, 20> kColumns { {
    { "TAG_ID", "BIGINT NOT NULL", Kind::Key, 0 },
    { "PROD_ID", "VARCHAR(20) NOT NULL", Kind::Text, 20 },
    { "MASTERBILLID", "VARCHAR(20) NOT NULL", Kind::Text, 20 },
    { "TAG_PRICE", "VARCHAR(20)", Kind::Text, 20 },
    { "TAG_MEMBER", "VARCHAR(20)", Kind::Text, 20 },
    { "TAG_REGULAR", "VARCHAR(20)", Kind::Text, 20 },
    { "TAG_DEALS", "VARCHAR(200)", Kind::Text, 200 },
    { "TAG_LIMIT", "VARCHAR(40)", Kind::Text, 40 },
    { "TAG_DATES", "VARCHAR(40)", Kind::Text, 40 },
    { "FOR_DATE", "VARCHAR(10)", Kind::Text, 10 },
    { "TAG_ACTION", "VARCHAR(10)", Kind::Text, 10 },
    { "PRINTED_AT", "TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL", Kind::Stamp, 0 },
    { "PRINTED_BY", "VARCHAR(64)", Kind::Text, 64 },
    { "PRINTED_WORKSTATION", "VARCHAR(64)", Kind::Text, 64 },
    { "PRINTED_TO", "VARCHAR(255)", Kind::Text, 255 },
    { "HUNG_AT", "TIMESTAMP", Kind::Stamp, 0 },
    { "HUNG_BY", "VARCHAR(64)", Kind::Text, 64 },
    { "DOWN_AT", "TIMESTAMP", Kind::Stamp, 0 },
    { "DOWN_BY", "VARCHAR(64)", Kind::Text, 64 },
    { "DOWN_FOR", "VARCHAR(10)", Kind::Text, 10 },
} };

// Field must list the columns in kColumns order: read uses each value as a result column index of
// select(), and cut uses it to index kColumns.
enum Field {
    TagId,
    ProdId,
    Bill,
    Price,
    Member,
    Regular,
    Deals,
    Limit,
    Dates,
    ForDate,
    Action,
    PrintedAt,
    PrintedBy,
    Workstation,
    PrintedTo,
    HungAt,
    HungBy,
    DownAt,
    DownBy,
    DownFor,
};

// Meant for Text fields; a Key or Stamp field has width 0 and would give an empty string.
QString cut(const QString &text, Field field)
{
    return text.left(kColumns[size_t(field)].width);
}

QString stamp(const SqlQuery &q, Field field)
{
    return storedStampText(q.value(int(field)));
}

} // namespace

namespace ShelfRecordTable {

// Run in order: the sequence comes first, as inserts draw TAG_ID from it. The indexes on PROD_ID,
// DOWN_AT and DOWN_FOR match the filters of the day's list and of marking.
QStringList createStatements()
{
    QStringList columns;
    for (const Column &c : kColumns)
        columns << QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.type);
    return {
        QStringLiteral("CREATE SEQUENCE TP_SHELF_TAG_SEQ"),
        QStringLiteral("CREATE TABLE TP_SHELF_TAG (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(", CONSTRAINT PK_TP_SHELF_TAG PRIMARY KEY (TAG_ID))"),
        QStringLiteral("CREATE INDEX TP_SHELF_TAG_PRODUCT ON TP_SHELF_TAG (PROD_ID)"),
        QStringLiteral("CREATE INDEX TP_SHELF_TAG_DOWN ON TP_SHELF_TAG (DOWN_AT)"),
        QStringLiteral("CREATE INDEX TP_SHELF_TAG_DOWN_FOR ON TP_SHELF_TAG (DOWN_FOR)"),
    };
}

// The columns, with alias T and in kColumns order, which read and the T. filters of
// shelfDayStatements rely on.
QString select()
{
    QStringList columns;
    for (const Column &c : kColumns)
        columns << QStringLiteral("T.") + QLatin1String(c.name);
    return QStringLiteral("SELECT ") + columns.join(QLatin1Char(','))
        + QStringLiteral(" FROM TP_SHELF_TAG T");
}

ShelfRecord read(const SqlQuery &q)
{
    ShelfRecord r;
    r.id = q.asInteger(TagId);
    // Product and bill are trimmed to match trimmed numbers elsewhere; the other face texts are
    // kept as stored, so face comparison is exact.
    r.product = q.asString(ProdId).trimmed();
    r.face.bill = q.asString(Bill).trimmed();
    r.face.price = q.asString(Price);
    r.face.member = q.asString(Member);
    r.face.regular = q.asString(Regular);
    r.face.deals = q.asString(Deals);
    r.face.limit = q.asString(Limit);
    r.face.dates = q.asString(Dates);
    r.forDate = q.asString(ForDate);
    r.action = q.asString(Action);
    r.printedAt = stamp(q, PrintedAt);
    r.printedBy = q.asString(PrintedBy);
    r.workstation = q.asString(Workstation);
    r.printedTo = q.asString(PrintedTo);
    r.hungAt = stamp(q, HungAt);
    r.hungBy = q.asString(HungBy);
    r.downAt = stamp(q, DownAt);
    r.downBy = q.asString(DownBy);
    r.downFor = q.asString(DownFor);
    return r;
}

// Cuts a face as the insert does, so a face in memory equals the same face read back from the
// table.
TagFace stored(const TagFace &face)
{
    TagFace s;
    s.bill = cut(face.bill, Bill);
    s.price = cut(face.price, Price);
    s.member = cut(face.member, Member);
    s.regular = cut(face.regular, Regular);
    s.deals = cut(face.deals, Deals);
    s.limit = cut(face.limit, Limit);
    s.dates = cut(face.dates, Dates);
    return s;
}

} // namespace ShelfRecordTable

void recordPrintedTags(
    SqlConnection &connection, const std::vector<PrintedTag> &tags, const QString &printedTo)
{
    // With nothing to record, no transaction is opened.
    if (tags.empty())
        return;
    SqlQuery q(&connection);
    // The text is set once, and the parameters are rebound for each tag. TAG_ID comes from the
    // sequence, and shelfDue treats a higher TAG_ID as the newer tag.
    q.setText(QStringLiteral(
        "INSERT INTO TP_SHELF_TAG (TAG_ID, PROD_ID, MASTERBILLID, TAG_PRICE, TAG_MEMBER, "
        "TAG_REGULAR, TAG_DEALS, TAG_LIMIT, TAG_DATES, FOR_DATE, TAG_ACTION, PRINTED_AT, "
        "PRINTED_BY, PRINTED_WORKSTATION, PRINTED_TO) VALUES (NEXT VALUE FOR TP_SHELF_TAG_SEQ, "
        ":PROD, :BILL, :PRICE, :MEMBER, :REGULAR, :DEALS, :LIMIT, :DATES, :FOR_DATE, :ACTION, "
        "CURRENT_TIMESTAMP, :WHO, :WORKSTATION, :PRINTED_TO)"));
    const ChangeAuthor &who = ChangeAuthor::ofProcess();
    // All tags of one call are inserted within a single inTransaction call.
    inTransaction(connection, [&] {
        for (const PrintedTag &t : tags) {
            const TagFace f = ShelfRecordTable::stored(t.face);
            // The product number is trimmed, then cut to PROD_ID's 20 characters; every text
            // parameter is cut to its column's width.
            q.setParamText(QStringLiteral("PROD"), cut(t.product.trimmed(), ProdId));
            q.setParamText(QStringLiteral("BILL"), f.bill);
            q.setParamText(QStringLiteral("PRICE"), f.price);
            q.setParamText(QStringLiteral("MEMBER"), f.member);
            q.setParamText(QStringLiteral("REGULAR"), f.regular);
            q.setParamText(QStringLiteral("DEALS"), f.deals);
            q.setParamText(QStringLiteral("LIMIT"), f.limit);
            q.setParamText(QStringLiteral("DATES"), f.dates);
            q.setParamText(QStringLiteral("FOR_DATE"), cut(t.forDate, ForDate));
            q.setParamText(QStringLiteral("ACTION"), cut(t.action, Action));
            q.setParamText(QStringLiteral("WHO"), cut(who.osUser, PrintedBy));
            q.setParamText(QStringLiteral("WORKSTATION"), cut(who.workstation, Workstation));
            q.setParamText(QStringLiteral("PRINTED_TO"), cut(printedTo, PrintedTo));
            q.execute();
        }
    });
}
