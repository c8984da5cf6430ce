#include "store/HistoryWriter.h"

#include "store/ChangeAuthor.h"
#include "store/ChangeStamp.h"
#include "store/RowValues.h"

#include "db/SqlQuery.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr const char *kHistoryColumns = "INSERT INTO TP_ITEM_HISTORY (CHANGE_ID, MASTERBILLID, "
                                        "PROD_ID, ITEM_ROW, FIELD_NAME, OLD_VALUE, NEW_VALUE, "
                                        "CHANGE_KIND, OS_USER, WORKSTATION, DB_USER, UNDOES) ";

// Rows of history a statement holds at most when a change has many.
constexpr int kArms = 32;
// Rows added or removed whole a statement holds at most (their values are long).
constexpr int kRowArms = 3;

const QString &oneHistoryRowInsert()
{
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

// A row's values as most rows' take at most (characters): a block whose values all fit
// declares them so, and the engine moves a quarter of the bytes for each.
constexpr int kShortRowValues = 1000;

// Up to kRowArms rows added or removed whole in one block: ROWn, FIELDn (kRowAdded or
// kRowRemoved) and VALSn of each arm, an arm without its ROWn writing nothing; the
// values declared width characters wide.
QString wholeRowsBlock(int width)
{
    QStringList inputs = sharedBlockInputs();
    QStringList inserts;
    for (int a = 0; a < kRowArms; ++a) {
        inputs << QStringLiteral("ROW%1 VARCHAR(40) = :ROW%1, FIELD%1 VARCHAR(31) = :FIELD%1, "
                                 "VALS%1 VARCHAR(%2) = :VALS%1")
                      .arg(a)
                      .arg(width);
        inserts << QStringLiteral("IF (:ROW%1 IS NOT NULL) THEN INSERT INTO TP_ITEM_HISTORY "
                                  "(CHANGE_ID, MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, "
                                  "ROW_VALUES, CHANGE_KIND, OS_USER, WORKSTATION, DB_USER, "
                                  "UNDOES) VALUES (:CHANGE_ID, :BILL, :PROD, :ROW%1, "
                                  ":FIELD%1, :VALS%1, :KIND, :OS_USER, :WORKSTATION, "
                                  ":DB_USER, :UNDOES);")
                       .arg(a);
    }
    return QStringLiteral("EXECUTE BLOCK (") + inputs.join(QStringLiteral(", "))
        + QStringLiteral(") AS BEGIN ") + inserts.join(QLatin1Char(' ')) + QStringLiteral(" END");
}

// The block for rows whose values are all at most kShortRowValues characters long, and
// the one for any.
const QString &wholeRowsInsert(bool shortValues)
{
    static const QString shortText = wholeRowsBlock(kShortRowValues);
    static const QString anyText = wholeRowsBlock(kRowValuesWidth);
    return shortValues ? shortText : anyText;
}

// Up to kArms rows in one block: what they share given once, each row's own values
// (ROWn, FIELDn, OLDn, NEWn) for each arm, an arm without its ROWn writing nothing. One
// prepared text for any number of rows up to kArms.
const QString &manyHistoryRowsInsert()
{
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
    return names[size_t(arm + 1)];
}

// Gives the statement's text insert (prepared anew only when it had another) and the
// values every row of the change shares.
void useInsert(SqlQuery &query, const QString &insert, const QString &kind, const QString &billId,
    const QString &productNumber, qint64 change, const QString &dbUser, qint64 undoes)
{
    if (query.text() != insert) {
        query.clear();
        query.setText(insert);
    }
    const ChangeAuthor &who = ChangeAuthor::ofProcess();
    query.setParamInteger(QStringLiteral("CHANGE"), change);
    query.setParamText(QStringLiteral("BILL"), billId);
    query.setParamText(QStringLiteral("PROD"), productNumber);
    query.setParamText(QStringLiteral("KIND"), kind);
    query.setParamText(QStringLiteral("OS_USER"), who.osUser.left(64));
    query.setParamText(QStringLiteral("WORKSTATION"), who.workstation.left(64));
    query.setParamText(QStringLiteral("DB_USER"), dbUser.left(64));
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

void HistoryWriter::record(SqlQuery &query, const QString &kind, const QString &billId,
    const QString &productNumber, const std::vector<FieldChange> &changes, const ChangeStamp *stamp)
{
    if (changes.empty())
        return;
    const ChangeStamp own = stamp ? ChangeStamp() : ChangeStamp::take(query);
    const qint64 change = stamp ? stamp->id : own.id;
    const QString &dbUser = stamp ? stamp->dbUser : own.dbUser;
    const qint64 undoes = stamp ? stamp->undoes : 0;
    std::vector<const FieldChange *> fields, rows;
    for (const FieldChange &f : changes)
        (wholeRow(f) ? rows : fields).push_back(&f);

    // Rows added or removed whole: kRowArms a statement. The short block while every
    // row's values fit it; once the wide one is prepared, it stays (a prepare costs more
    // than the bytes).
    const bool shortValues = query.text() != wholeRowsInsert(false)
        && std::all_of(rows.begin(), rows.end(),
            [](const FieldChange *f) { return f->rowValues.size() <= kShortRowValues; });
    for (size_t first = 0; first < rows.size(); first += kRowArms) {
        useInsert(query, wholeRowsInsert(shortValues), kind, billId, productNumber, change, dbUser,
            undoes);
        for (int a = 0; a < kRowArms; ++a) {
            const size_t i = first + size_t(a);
            const QString n = QString::number(a);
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
    useInsert(query, many ? manyHistoryRowsInsert() : oneHistoryRowInsert(), kind, billId,
        productNumber, change, dbUser, undoes);
    const int arms = many ? kArms : 1;
    for (size_t first = 0; first < fields.size(); first += size_t(arms)) {
        for (int a = 0; a < arms; ++a) {
            const size_t i = first + size_t(a);
            const RowParams &p = rowParams(many ? a : -1);
            if (i >= fields.size()) {
                for (const QString *name : { &p.row, &p.field, &p.old, &p.now })
                    query.setParamNull(*name);
                continue;
            }
            const FieldChange &f = *fields[i];
            query.setParamText(p.row, f.row);
            query.setParamText(p.field, f.field);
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
