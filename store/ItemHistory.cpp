/*
 * Records, reads and shows the history of a promotion item's changes. diffItem and recordedChanges
 * pair an item's rows before and after a change by name and list what differs. recordChanges
 * writes that list into TP_ITEM_HISTORY under a change ID from newChange or a given stamp,
 * batching rows into prepared inserts. readHistory reads it back a page at a time, expanding each
 * row added or removed whole into its fields through decodeRowValues and diffRow, and historyCsv,
 * changeText and kindText turn the entries into text. processAuthor and the set of this process's
 * change IDs persist across calls, the set under a mutex.
 */
#include "store/ItemHistory.h"

#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"

#include "db/Conversions.h"
#include "db/SqlQuery.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_set>

#include <pwd.h>
#include <unistd.h>

namespace {

// The columns of a plain history row; the single-row insert and every arm of the many-row block
// begin with this text.
constexpr const char *kHistoryColumns = "INSERT INTO TP_ITEM_HISTORY (CHANGE_ID, MASTERBILLID, "
                                        "PROD_ID, ITEM_ROW, FIELD_NAME, OLD_VALUE, NEW_VALUE, "
                                        "CHANGE_KIND, OS_USER, WORKSTATION, DB_USER, UNDOES) ";

// Rows of history a statement holds at most when a change has many.
constexpr int kArms = 32;
// Rows added or removed whole a statement holds at most (their values are long).
constexpr int kRowArms = 3;

const QString &oneHistoryRowInsert()
{
    // Its parameters (:CHANGE, :BILL, ...) carry the same names as the inputs the block texts
    // declare, so useInsert binds the shared values of all three texts the same way.
    static const QString text = QLatin1String(kHistoryColumns)
        + QStringLiteral("VALUES (:CHANGE, :BILL, :PROD, :ROW, :FIELD, :OLD, :NEW, :KIND, "
                         ":OS_USER, :WORKSTATION, :DB_USER, :UNDOES)");
    return text;
}

// The inputs every block shares: the change, the item, who.
QStringList sharedBlockInputs()
{
    return { QStringLiteral("CHANGE_ID BIGINT = :CHANGE"),
        QStringLiteral("BILL VARCHAR(20) = :BILL"), QStringLiteral("PROD VARCHAR(20) = :PROD"),
        QStringLiteral("KIND VARCHAR(10) = :KIND"),
        QStringLiteral("OS_USER VARCHAR(64) = :OS_USER"),
        QStringLiteral("WORKSTATION VARCHAR(64) = :WORKSTATION"),
        QStringLiteral("DB_USER VARCHAR(64) = :DB_USER"),
        QStringLiteral("UNDOES BIGINT = :UNDOES") };
}

// Up to kRowArms rows added or removed whole in one block: ROWn, FIELDn (kRowAdded or
// kRowRemoved) and VALSn of each arm, an arm without its ROWn writing nothing.
const QString &wholeRowsInsert()
{
    // Built once: the eight shared inputs plus one ROW, FIELD and VALS triple per arm, each VALS
    // as wide as kRowValuesWidth.
    static const QString text = [] {
        QStringList inputs = sharedBlockInputs();
        QStringList inserts;
        for (int a = 0; a < kRowArms; ++a) {
            inputs << QStringLiteral("ROW%1 VARCHAR(40) = :ROW%1, FIELD%1 VARCHAR(31) = :FIELD%1, "
                                     "VALS%1 VARCHAR(%2) = :VALS%1")
                          .arg(a)
                          .arg(kRowValuesWidth);
            // A whole-row arm fills ROW_VALUES and leaves OLD_VALUE and NEW_VALUE out.
            inserts << QStringLiteral("IF (:ROW%1 IS NOT NULL) THEN INSERT INTO TP_ITEM_HISTORY "
                                      "(CHANGE_ID, MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, "
                                      "ROW_VALUES, CHANGE_KIND, OS_USER, WORKSTATION, DB_USER, "
                                      "UNDOES) VALUES (:CHANGE_ID, :BILL, :PROD, :ROW%1, "
                                      ":FIELD%1, :VALS%1, :KIND, :OS_USER, :WORKSTATION, "
                                      ":DB_USER, :UNDOES);")
                           .arg(a);
        }
        return QStringLiteral("EXECUTE BLOCK (") + inputs.join(QStringLiteral(", "))
            + QStringLiteral(") AS BEGIN ") + inserts.join(QLatin1Char(' '))
            + QStringLiteral(" END");
    }();
    return text;
}

// Up to kArms rows in one block: what they share given once, each row's own values
// (ROWn, FIELDn, OLDn, NEWn) for each arm, an arm without its ROWn writing nothing. One
// prepared text for any number of rows up to kArms.
const QString &manyHistoryRowsInsert()
{
    // Built once: 8 shared inputs plus 4 per arm, so 136 inputs for kArms 32; the text never
    // changes, so one prepare serves every batch of any size.
    static const QString text = [] {
        QStringList inputs = sharedBlockInputs();
        QStringList inserts;
        for (int a = 0; a < kArms; ++a) {
            inputs << QStringLiteral("ROW%1 VARCHAR(40) = :ROW%1, FIELD%1 VARCHAR(31) = :FIELD%1, "
                                     "OLD%1 VARCHAR(200) = :OLD%1, NEW%1 VARCHAR(200) = :NEW%1")
                          .arg(a);
            inserts << QStringLiteral("IF (:ROW%1 IS NOT NULL) THEN ").arg(a)
                    + QLatin1String(kHistoryColumns)
                    + QStringLiteral("VALUES (:CHANGE_ID, :BILL, :PROD, :ROW%1, :FIELD%1, :OLD%1, "
                                     ":NEW%1, :KIND, :OS_USER, :WORKSTATION, :DB_USER, :UNDOES);")
                          .arg(a);
        }
        return QStringLiteral("EXECUTE BLOCK (") + inputs.join(QStringLiteral(", "))
            + QStringLiteral(") AS BEGIN ") + inserts.join(QLatin1Char(' '))
            + QStringLiteral(" END");
    }();
    return text;
}

// The names of the parameters of one row of history: ROW, FIELD, OLD, NEW, with the
// arm's number in the block.
struct RowParams
{
    QString row, field, old, now;
};

const RowParams &rowParams(int arm)
{
    // Slot 0 holds the bare names of the single-row insert and slot a + 1 those of arm a, so
    // rowParams(-1) gives ROW, FIELD, OLD, NEW and rowParams(5) gives ROW5, FIELD5, OLD5, NEW5.
    // Built once so the write loop does not build names per row.
    static const std::vector<RowParams> names = [] {
        std::vector<RowParams> out { { QStringLiteral("ROW"), QStringLiteral("FIELD"),
            QStringLiteral("OLD"), QStringLiteral("NEW") } };
        for (int a = 0; a < kArms; ++a) {
            const QString n = QString::number(a);
            out.push_back({ QStringLiteral("ROW") + n, QStringLiteral("FIELD") + n,
                QStringLiteral("OLD") + n, QStringLiteral("NEW") + n });
        }
        return out;
    }();
    // arm must lie in -1 .. kArms - 1.
    return names[size_t(arm + 1)];
}

} // namespace

// A std::map, so names come back sorted and pairRows visits rows in that order. Rows are added
// single first, then units, then buy-N, so a second unit of pack 6 in item.units() becomes "unit 6
// #2" and a third "unit 6 #3".
std::map<QString, const StoredRow *> itemRowsByName(const StoredItem &item)
{
    std::map<QString, const StoredRow *> out;
    const auto add = [&out](QString name, const StoredRow *row) {
        QString key = name;
        // Counts up from 2 until the key is free.
        for (int n = 2; out.count(key); ++n)
            key = name + QStringLiteral(" #%1").arg(n);
        out[key] = row;
    };
    if (const StoredRow *single = item.single())
        add(QStringLiteral("item"), single);
    for (const StoredRow *row : item.units())
        add(QStringLiteral("unit ") + formatNumber(row->number("PACK_QTY")), row);
    for (const StoredRow *row : item.buyN())
        add(QStringLiteral("buyN ") + formatNumber(row->number("PACK_QTY")), row);
    return out;
}

bool recordedField(const char *column)
{
    // These two columns are written anew by every save, so their change never goes on record.
    return qstrcmp(column, "KEYINTIME") != 0 && qstrcmp(column, "CHG_DATE") != 0;
}

namespace {

// A field of a row added or removed whole that says nothing: one that holds nothing,
// or what every new row of the tool holds (PsaleSubColumns' fresh values: CHG_USER
// "SA", TIME_SALE "N", ...), or the row's bill and product, which the history row
// carries itself. A field left out of such a row held exactly that.
bool saysNothing(const PsaleSubColumn &column, const QString &value)
{
    return value.isEmpty() || (column.fresh && value == QLatin1String(column.fresh))
        || qstrcmp(column.name, "MASTERBILLID") == 0 || qstrcmp(column.name, "PROD_ID") == 0;
}

bool isNull(const StoredRow *row, const char *column)
{
    const QVariant v = row->value(column);
    // A column the row lacks (an invalid variant) counts the same as a stored null.
    return !v.isValid() || v.isNull();
}

// The fields of one row that differ between a and b (either null for a row added or
// removed whole), in the order of the columns; a field of a row added or removed whole
// that says nothing is left out.
void diffRow(
    const QString &name, const StoredRow *a, const StoredRow *b, std::vector<FieldChange> *out)
{
    // A missing row gives null and empty text, so for an added row holding PSALE_PRICE 66 the
    // change reads old null "" and new "66".
    for (const PsaleSubColumn &c : psaleSubColumns()) {
        if (!recordedField(c.name))
            continue;
        FieldChange f;
        f.row = name;
        f.field = QLatin1String(c.name);
        f.oldNull = !a || isNull(a, c.name);
        f.newNull = !b || isNull(b, c.name);
        f.oldValue = a ? a->text(c.name) : QString();
        f.newValue = b ? b->text(c.name) : QString();
        // Same null-ness and same text means no change; a null and a stored empty text still
        // differ through the null flags.
        if (f.oldNull == f.newNull && f.oldValue == f.newValue)
            continue;
        // Only rows added or removed whole drop the fields that say nothing; a row on both sides
        // keeps every change.
        if ((!a && saysNothing(c, f.newValue)) || (!b && saysNothing(c, f.oldValue)))
            continue;
        out->push_back(f);
    }
}

// Every row of before and after by name, before's first: a row in one of them only was
// added or removed whole.
template<typename Visit>
void pairRows(const StoredItem &before, const StoredItem &after, Visit visit)
{
    // Names with " #n" pair by place among rows of one name: removing the first of two "unit 6"
    // rows shows as field changes on "unit 6" and a removal of "unit 6 #2".
    const auto old = itemRowsByName(before);
    const auto now = itemRowsByName(after);
    for (const auto &[name, row] : old) {
        const auto n = now.find(name);
        visit(name, row, n == now.end() ? nullptr : n->second);
    }
    // Then the rows found only after the change, which were added.
    for (const auto &[name, row] : now)
        if (!old.count(name))
            visit(name, nullptr, row);
}

void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
}

// The columns a row's values hold: the insert's but KEYINTIME, then the row mark.
std::vector<const PsaleSubColumn *> rowValueColumns()
{
    // Every column but KEYINTIME in psaleSubColumns order, then the kItemRowColumn column last;
    // decodeRowValues finds each by name and puts the row mark in its last slot.
    std::vector<const PsaleSubColumn *> out;
    for (const PsaleSubColumn &c : psaleSubColumns())
        if (qstrcmp(c.name, "KEYINTIME") != 0)
            out.push_back(&c);
    out.push_back(psaleSubColumn(QLatin1String(kItemRowColumn)));
    return out;
}

} // namespace

std::vector<FieldChange> diffItem(const StoredItem &before, const StoredItem &after)
{
    std::vector<FieldChange> out;
    // Rows added or removed whole come out field by field, with the fields that say nothing left
    // out.
    pairRows(before, after, [&out](const QString &name, const StoredRow *a, const StoredRow *b) {
        diffRow(name, a, b, &out);
    });
    return out;
}

std::vector<FieldChange> recordedChanges(const StoredItem &before, const StoredItem &after)
{
    std::vector<FieldChange> out;
    // A row on both sides gives its field changes; a row on one side only gives one entry holding
    // the whole row instead.
    pairRows(before, after, [&out](const QString &name, const StoredRow *a, const StoredRow *b) {
        if (a && b) {
            diffRow(name, a, b, &out);
            return;
        }
        FieldChange f;
        f.row = name;
        f.field = QLatin1String(a ? kRowRemoved : kRowAdded);
        // encodeRowValues yields at least "{}", so rowValues is non-empty here and wholeRow in
        // recordChanges picks this entry out by it.
        f.oldNull = true;
        f.newNull = true;
        f.rowValues = encodeRowValues(a ? *a : *b);
        out.push_back(std::move(f));
    });
    return out;
}

QString encodeRowValues(const StoredRow &row)
{
    // Built on the first call and kept for the process.
    static const std::vector<const PsaleSubColumn *> columns = rowValueColumns();
    QString out;
    out.reserve(1024);
    out += QLatin1Char('{');
    // Null columns are left out, so decoding leaves them null: a row with text column X holding
    // a"b and number column Y holding 2.5 gives {"X":"a\"b","Y":2.5}.
    for (const PsaleSubColumn *c : columns) {
        const QVariant v = row.value(c->name);
        if (!v.isValid() || v.isNull())
            continue;
        // Anything past the opening brace means a member is already written, so a comma goes
        // first.
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        out += QLatin1String(c->name);
        out += QLatin1String("\":");
        switch (c->kind) {
        case ColumnKind::Text:
            appendJsonString(out, v.toString());
            break;
        case ColumnKind::Integer:
            out += QString::number(v.toLongLong());
            break;
        case ColumnKind::Number:
            // The shortest text that reads back as the same double, so 2.5 stays 2.5.
            out += QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        }
    }
    out += QLatin1Char('}');
    return out;
}

bool decodeRowValues(const QString &text, StoredRow *row)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // On bad JSON or a value that is no object the row is left as it was and the caller gets
    // false.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const auto columns = psaleSubColumns();
    // One slot per column plus a last one for kItemRowColumn; a key missing or null in the text
    // leaves its slot null.
    row->values.assign(columns.size() + 1, QVariant());
    const auto put = [&o](const PsaleSubColumn &c, QVariant *to) {
        const QJsonValue v = o.value(QLatin1String(c.name));
        if (v.isUndefined() || v.isNull())
            return;
        switch (c.kind) {
        case ColumnKind::Text:
            *to = v.isString() ? v.toString() : v.toVariant().toString();
            break;
        case ColumnKind::Integer:
            *to = qint64(v.toDouble());
            break;
        case ColumnKind::Number:
            *to = v.toDouble();
            break;
        }
    };
    for (size_t i = 0; i < columns.size(); ++i)
        put(columns[i], &row->values[i]);
    put(*psaleSubColumn(QLatin1String(kItemRowColumn)), &row->values.back());
    return true;
}

const ChangeAuthor &processAuthor()
{
    static const ChangeAuthor author = [] {
        ChangeAuthor a;
        // Looked up once per process from the effective user; with no password entry the numeric
        // uid is used as the name.
        if (const passwd *pw = getpwuid(geteuid()))
            a.osUser = QString::fromLocal8Bit(pw->pw_name);
        else
            a.osUser = QString::number(geteuid());
        a.workstation = QSysInfo::machineHostName();
        return a;
    }();
    return author;
}

namespace {

// The change IDs newChange took in this process; mutex guards ids for every insert and lookup.
struct ProcessChanges
{
    std::mutex mutex;
    std::unordered_set<qint64> ids;
};

ProcessChanges &processChanges()
{
    static ProcessChanges changes;
    return changes;
}

} // namespace

ChangeStamp newChange(SqlQuery &query)
{
    // One round trip gives both the next change ID from TP_CHANGE_SEQ and the connection's
    // database user; the query is closed so the caller can reuse it for the inserts.
    query.open(
        QStringLiteral("SELECT NEXT VALUE FOR TP_CHANGE_SEQ, CURRENT_USER FROM RDB$DATABASE"));
    ChangeStamp stamp { query.asInteger(0), query.asString(1) };
    query.close();
    ProcessChanges &own = processChanges();
    const std::lock_guard lock(own.mutex);
    // Remembered so changeOfThisProcess can tell this process's changes from those of others.
    own.ids.insert(stamp.id);
    return stamp;
}

bool changeOfThisProcess(qint64 changeId)
{
    ProcessChanges &own = processChanges();
    const std::lock_guard lock(own.mutex);
    return own.ids.count(changeId) > 0;
}

namespace {

// Gives the statement's text insert (prepared anew only when it had another) and the
// values every row of the change shares.
void useInsert(SqlQuery &query, const QString &insert, const QString &kind, const QString &billId,
    const QString &productNumber, qint64 change, const QString &dbUser, qint64 undoes)
{
    // Comparing texts skips a new prepare when the same insert was used last, even for an earlier
    // item.
    if (query.text() != insert) {
        query.clear();
        query.setText(insert);
    }
    const ChangeAuthor &who = processAuthor();
    query.setParamInteger(QStringLiteral("CHANGE"), change);
    query.setParamText(QStringLiteral("BILL"), billId);
    query.setParamText(QStringLiteral("PROD"), productNumber);
    query.setParamText(QStringLiteral("KIND"), kind);
    // Cut to 64 characters to fit the VARCHAR(64) inputs the block texts declare.
    query.setParamText(QStringLiteral("OS_USER"), who.osUser.left(64));
    query.setParamText(QStringLiteral("WORKSTATION"), who.workstation.left(64));
    query.setParamText(QStringLiteral("DB_USER"), dbUser.left(64));
    // Zero or less means the change undoes nothing, written as null.
    if (undoes > 0)
        query.setParamInteger(QStringLiteral("UNDOES"), undoes);
    else
        query.setParamNull(QStringLiteral("UNDOES"));
}

bool wholeRow(const FieldChange &f)
{
    return !f.rowValues.isEmpty();
}

} // namespace

void recordChanges(SqlQuery &query, const QString &kind, const QString &billId,
    const QString &productNumber, const std::vector<FieldChange> &changes, const ChangeStamp *stamp)
{
    if (changes.empty())
        return;
    // With a stamp no new ID is taken, so all items written under one stamp share its CHANGE_ID;
    // without one, UNDOES is always null.
    const ChangeStamp own = stamp ? ChangeStamp() : newChange(query);
    const qint64 change = stamp ? stamp->id : own.id;
    const QString &dbUser = stamp ? stamp->dbUser : own.dbUser;
    const qint64 undoes = stamp ? stamp->undoes : 0;
    std::vector<const FieldChange *> fields, rows;
    // Whole rows and field changes go through different texts, so they are split first, each list
    // keeping the order of changes.
    for (const FieldChange &f : changes)
        (wholeRow(f) ? rows : fields).push_back(&f);

    // Rows added or removed whole: kRowArms a statement.
    for (size_t first = 0; first < rows.size(); first += kRowArms) {
        useInsert(query, wholeRowsInsert(), kind, billId, productNumber, change, dbUser, undoes);
        for (int a = 0; a < kRowArms; ++a) {
            const size_t i = first + size_t(a);
            const QString n = QString::number(a);
            // Arms past the end get a null ROW, so the block's IF skips them: 4 whole rows give
            // two executes, the second with arms 1 and 2 null.
            if (i >= rows.size()) {
                for (const char *name : { "ROW", "FIELD", "VALS" })
                    query.setParamNull(QLatin1String(name) + n);
                continue;
            }
            query.setParamText(QStringLiteral("ROW") + n, rows[i]->row);
            query.setParamText(QStringLiteral("FIELD") + n, rows[i]->field);
            query.setParamText(QStringLiteral("VALS") + n, rows[i]->rowValues);
        }
        query.execute();
    }
    if (fields.empty())
        return;
    // Few changes (a price) go one row a statement; many (a new price on every row)
    // go kArms rows a statement. The same text keeps a statement prepared from one item
    // to the next: once the block is prepared, it takes few changes too.
    const bool many = fields.size() >= 4 || query.text() == manyHistoryRowsInsert();
    // Three field changes under the single-row text are three executes; forty under the block are
    // two, the second filling arms 0 to 7 and nulling 8 to 31. useInsert binds the shared values
    // once for all of them.
    useInsert(query, many ? manyHistoryRowsInsert() : oneHistoryRowInsert(), kind, billId,
        productNumber, change, dbUser, undoes);
    const int arms = many ? kArms : 1;
    for (size_t first = 0; first < fields.size(); first += size_t(arms)) {
        for (int a = 0; a < arms; ++a) {
            const size_t i = first + size_t(a);
            // -1 picks the bare names of the single-row text.
            const RowParams &p = rowParams(many ? a : -1);
            if (i >= fields.size()) {
                for (const QString *name : { &p.row, &p.field, &p.old, &p.now })
                    query.setParamNull(*name);
                continue;
            }
            const FieldChange &f = *fields[i];
            query.setParamText(p.row, f.row);
            query.setParamText(p.field, f.field);
            // A null value is bound as null, not as the empty text FieldChange holds for it.
            if (f.oldNull)
                query.setParamNull(p.old);
            else
                query.setParamText(p.old, f.oldValue);
            if (f.newNull)
                query.setParamNull(p.now);
            else
                query.setParamText(p.now, f.newValue);
        }
        query.execute();
    }
}

std::vector<HistoryEntry> readHistory(SqlQuery &query, const QString &billId,
    const QString &productNumber, const QString &since, int first, int skip)
{
    // A history row gives one entry or more (a row added or removed whole gives its
    // fields): the entries of a page are among the first first + skip rows.
    QString page;
    // first of zero or less reads every row, and a negative skip adds nothing; first 20 with skip
    // 40 asks for FIRST 60 rows.
    if (first > 0)
        page = QStringLiteral("FIRST %1 ").arg(qint64(first) + qMax(skip, 0));
    QString sql = QStringLiteral("SELECT ") + page
        + QStringLiteral("CHANGE_ID, CHANGED_AT, OS_USER, WORKSTATION, DB_USER, CHANGE_KIND, "
                         "MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, OLD_VALUE, NEW_VALUE, "
                         "ROW_VALUES, UNDOES FROM TP_ITEM_HISTORY "
                         "WHERE MASTERBILLID = :MASTERBILLID");
    // A filter and its parameter are added only for a given value, so the text and the bound
    // parameters always match.
    if (!productNumber.isEmpty())
        sql += QStringLiteral(" AND PROD_ID = :PROD_ID");
    if (!since.isEmpty())
        sql += QStringLiteral(" AND CHANGED_AT >= CAST(:SINCE AS TIMESTAMP)");
    // Newest change first; within a change rows come by product, row and field, and the fields of
    // a whole row are sorted by name below to match.
    sql += QStringLiteral(" ORDER BY CHANGE_ID DESC, PROD_ID, ITEM_ROW, FIELD_NAME");
    // The query may still hold a prepared insert text, so it is closed and cleared before the
    // select is set.
    query.close();
    query.clear();
    query.setText(sql);
    query.setParamText(QStringLiteral("MASTERBILLID"), billId);
    if (!productNumber.isEmpty())
        query.setParamText(QStringLiteral("PROD_ID"), productNumber.trimmed());
    if (!since.isEmpty())
        query.setParamText(QStringLiteral("SINCE"), dayStampText(since));
    std::vector<HistoryEntry> out;
    int skipped = 0;
    // skip and first count entries, not history rows: with skip 2 and a whole row giving 3 fields,
    // the first two fields are dropped and the third kept.
    const auto add = [&](const HistoryEntry &e) {
        if (skipped < skip) {
            ++skipped;
            return;
        }
        if (first <= 0 || out.size() < size_t(first))
            out.push_back(e);
    };
    std::vector<FieldChange> fields;
    // Stops reading once the page is full; with first of zero or less it reads to the end.
    for (query.open(); !query.eof() && (first <= 0 || out.size() < size_t(first)); query.next()) {
        HistoryEntry e;
        e.changeId = query.asInteger(0);
        e.when = storedStampText(query.value(1));
        e.osUser = query.asString(2);
        e.workstation = query.asString(3);
        e.dbUser = query.asString(4);
        e.kind = query.asString(5);
        e.billId = query.asString(6);
        e.product = query.asString(7);
        e.row = query.asString(8);
        e.field = query.asString(9);
        // A null UNDOES reads as 0, which kindText shows as no undo.
        e.undoes = query.isNull(13) ? 0 : query.asInteger(13);
        const bool added = e.field == QLatin1String(kRowAdded);
        StoredRow values;
        // A whole row whose values decode becomes one entry per field that says something, the old
        // side null for an added row and the new side for a removed one; one whose ROW_VALUES fail
        // to decode falls through and shows as a single *ADDED or *REMOVED entry.
        if ((added || e.field == QLatin1String(kRowRemoved))
            && decodeRowValues(query.asString(12), &values)) {
            fields.clear();
            diffRow(e.row, added ? nullptr : &values, added ? &values : nullptr, &fields);
            // Sorted by column name to follow the ORDER BY FIELD_NAME the plain rows come in.
            std::sort(fields.begin(), fields.end(),
                [](const FieldChange &a, const FieldChange &b) { return a.field < b.field; });
            for (const FieldChange &f : fields) {
                // e keeps the change's shared values; only the field and its two values change per
                // entry.
                e.field = f.field;
                e.oldValue = f.oldValue;
                e.newValue = f.newValue;
                add(e);
            }
            continue;
        }
        e.oldValue = query.asString(10);
        e.newValue = query.asString(11);
        add(e);
    }
    query.close();
    return out;
}

QByteArray historyCsv(const std::vector<HistoryEntry> &entries, bool byteOrderMark)
{
    // A header row, then one row per entry with every cell as text; the change ID is not written
    // and kind is the bare kind, without kindText's undo number.
    std::vector<SheetRow> rows { CellText::textRow({ QStringLiteral("when"), QStringLiteral("who"),
        QStringLiteral("workstation"), QStringLiteral("db_user"), QStringLiteral("kind"),
        QStringLiteral("product"), QStringLiteral("row"), QStringLiteral("field"),
        QStringLiteral("old"), QStringLiteral("new") }) };
    for (const HistoryEntry &e : entries)
        rows.push_back(CellText::textRow({ e.when, e.osUser, e.workstation, e.dbUser, e.kind,
            e.product, e.row, e.field, e.oldValue, e.newValue }));
    // byteOrderMark goes to the CSV writer as given.
    return SheetWriter::csv(rows, byteOrderMark);
}

QString fieldCaption(const QString &field)
{
    // Built once on the first call; only the columns listed here have a caption of their own.
    static const QHash<QString, QString> captions {
        { QStringLiteral("PSALE_PRICE"), QStringLiteral("促銷售價") },
        { QStringLiteral("VIP_PRICE"), QStringLiteral("會員促銷") },
        { QStringLiteral("NEW_COST"), QStringLiteral("促銷進價") },
        { QStringLiteral("VNEW_COST"), QStringLiteral("包裝促銷進價") },
        { QStringLiteral("OLD_PRICE"), QStringLiteral("原價") },
        { QStringLiteral("PLIMIT_QTY"), QStringLiteral("促銷限購") },
        { QStringLiteral("SEC_DIS"), QStringLiteral("會員續折") },
        { QStringLiteral("PINI_DATE"), QStringLiteral("日期區間起") },
        { QStringLiteral("PEND_DATE"), QStringLiteral("日期區間迄") },
        { QStringLiteral("INI_DATE"), QStringLiteral("生效日期") },
        { QStringLiteral("END_DATE"), QStringLiteral("終止日期") },
        { QStringLiteral("NOTE"), QStringLiteral("備註") },
        { QStringLiteral("PROVIDER_ID"), QStringLiteral("供貨廠商") },
        { QStringLiteral("PROVIDER_NAME"), QStringLiteral("廠商名稱") },
        { QStringLiteral("STOP_SALE"), QStringLiteral("促銷停止") },
        { QStringLiteral("PACK_QTY"), QStringLiteral("包裝數") },
        { QStringLiteral("V_NAME"), QStringLiteral("包裝名稱") },
        { QStringLiteral("PROD_NAME"), QStringLiteral("商品名稱") },
        { QStringLiteral("PROD_BARCODE"), QStringLiteral("單品條碼") },
        { QStringLiteral("TEMPPRODID"), QStringLiteral("促銷條碼") },
        { QStringLiteral("PSALE_FLAG"), QStringLiteral("促銷型態") },
    };
    // Unknown columns, and the whole-row marks *ADDED and *REMOVED, come back as given.
    return captions.value(field, field);
}

QString rowCaption(const QString &row)
{
    // mid(5) drops "unit " or "buyN ": "unit 6 #2" gives "包裝 6 #2 ", its space parting it from the
    // caption, and "item" gives nothing.
    if (row.startsWith(QLatin1String("unit ")))
        return QStringLiteral("包裝 ") + row.mid(5) + QStringLiteral(" ");
    if (row.startsWith(QLatin1String("buyN ")))
        return QStringLiteral("買N ") + row.mid(5) + QStringLiteral(" ");
    return {};
}

QString kindText(const HistoryEntry &e)
{
    // Kind "undo" with undoes 57 gives "undo #57"; zero or less leaves the kind alone.
    if (e.undoes > 0)
        return e.kind + QStringLiteral(" #%1").arg(e.undoes);
    return e.kind;
}

QString changeText(const HistoryEntry &e)
{
    // Row "unit 6", PSALE_PRICE, 77 and 66 give "包裝 6 促銷售價 77 → 66"; a field of an added row has
    // an empty old value, leaving two spaces before the arrow.
    return rowCaption(e.row) + fieldCaption(e.field) + QLatin1Char(' ') + e.oldValue
        + QStringLiteral(" → ") + e.newValue;
}

QString changeText(const FieldChange &f)
{
    // The same text as the entry form, built from a change not yet on record.
    return rowCaption(f.row) + fieldCaption(f.field) + QLatin1Char(' ') + f.oldValue
        + QStringLiteral(" → ") + f.newValue;
}
