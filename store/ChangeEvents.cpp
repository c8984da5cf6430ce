/*
 * Posts the events a write sends on commit and reads back from the history what changed.
 * postBillChange replaces a query's text inside the writer's open transaction. ChangeReader keeps
 * the highest change number it has seen and the numbers already returned near it, so each read
 * returns only changes not returned before, even those committing out of number order. start must
 * come first; otherwise the highest is 0 and the first read returns every change on record.
 */
#include "store/ChangeEvents.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Conversions.h"

#include <map>

QString billChangeEvent(const QString &billId)
{
    return QStringLiteral("TP_BILL_") + billId.trimmed();
}

void postBillChange(SqlQuery &query, const QString &billId)
{
    SqlConnection *connection = query.connection();
    // Nothing is posted without a connection or on a database the embedded engine opened.
    if (!connection || !connection->params().onServer())
        return;
    query.close();
    query.clear();
    // The bill's event as a variable of the block: an event name is at most 127 bytes.
    query.setText(QStringLiteral("EXECUTE BLOCK (BILL_EVENT VARCHAR(127) CHARACTER SET UTF8 = "
                                 ":BILL_EVENT) AS BEGIN POST_EVENT '%1'; POST_EVENT :BILL_EVENT; "
                                 "END")
                      .arg(QLatin1String(kChangeEvent)));
    query.setParamText(QStringLiteral("BILL_EVENT"), billChangeEvent(billId));
    query.execute();
}

ChangeReader::ChangeReader(QString billId)
    : m_billId(std::move(billId))
{ }

void ChangeReader::start(SqlQuery &query)
{
    // GEN_ID with step 0 reads the sequence's current value without taking a number.
    query.open(QStringLiteral("SELECT GEN_ID(TP_CHANGE_SEQ, 0) FROM RDB$DATABASE"));
    m_highest = query.asInteger(0);
    query.close();
    m_seen.clear();
    // What has committed so far is old news; a change whose number was taken before now
    // but that commits later is not.
    read(query);
}

std::vector<ChangeSummary> ChangeReader::read(SqlQuery &query)
{
    // Example: highest 500 gives floor 436, so changes from 437 up are read again and filtered
    // through m_seen; the floor never goes below 0.
    const qint64 floor = std::max<qint64>(0, m_highest - kLookBack);
    QString sql = QStringLiteral(
        "SELECT CHANGE_ID, MIN(CHANGE_KIND), MASTERBILLID, PROD_ID, MIN(IIF(DB_USER IS NULL OR "
        "DB_USER = '' OR DB_USER = 'SYSDBA', OS_USER, DB_USER)), "
        "MIN(WORKSTATION), MIN(CHANGED_AT) FROM TP_ITEM_HISTORY WHERE CHANGE_ID > %1")
                      .arg(floor);
    if (!m_billId.isEmpty())
        sql += QStringLiteral(" AND MASTERBILLID = :MASTERBILLID");
    sql += QStringLiteral(" GROUP BY CHANGE_ID, MASTERBILLID, PROD_ID ORDER BY CHANGE_ID, "
                          "MASTERBILLID, PROD_ID");
    query.close();
    query.clear();
    query.setText(sql);
    if (!m_billId.isEmpty())
        query.setParamText(QStringLiteral("MASTERBILLID"), m_billId.trimmed());
    std::map<qint64, ChangeSummary> found;
    for (query.open(); !query.eof(); query.next()) {
        const qint64 change = query.asInteger(0);
        // A change already returned is skipped for each of its rows, one per product.
        if (m_seen.count(change))
            continue;
        ChangeSummary &c = found[change];
        // The first row of a change fills the summary; each row then adds its product, in product
        // order from the ORDER BY.
        if (c.change == 0) {
            c.change = change;
            c.kind = query.asString(1);
            c.billId = query.asString(2);
            c.who = query.asString(4);
            c.workstation = query.asString(5);
            c.when = storedStampText(query.value(6));
        }
        c.products << query.asString(3);
    }
    query.close();
    std::vector<ChangeSummary> out;
    // found is ordered by change number, so the result is oldest first and m_highest ends at the
    // largest number read.
    for (auto &[change, summary] : found) {
        m_seen.insert(change);
        m_highest = std::max(m_highest, change);
        out.push_back(std::move(summary));
    }
    // What lies below the margin is not looked at again.
    const qint64 keepFrom = std::max<qint64>(0, m_highest - kLookBack);
    // Numbers below the new floor are dropped, since the next query no longer returns them.
    m_seen.erase(m_seen.begin(), m_seen.lower_bound(keepFrom));
    return out;
}

QString productList(const QStringList &products, int max)
{
    // Example: ten products with max 8 show the first eight and " …"; exactly eight show none.
    QStringList shown = products.mid(0, max);
    QString text = shown.join(QStringLiteral(", "));
    if (products.size() > max)
        text += QStringLiteral(" …");
    return text;
}
