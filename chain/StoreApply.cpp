/*
 * Makes one head-office bill at a store equal to a delivered version, takes a bill away from a
 * store, and reads back what a store holds of its bills. apply and remove both hand their work to
 * retrying, which runs it in a fresh transaction per attempt and decides from the outcome whether
 * to commit. Both lock the store's site row through lockSite first, then consult TP_CHAIN_ARRIVED
 * before writing anything. A product's rows travel as encoded value strings grouped by product and
 * sorted (ProductRows), so comparing an item is comparing two lists. mismatchedProducts checks a
 * read-back holding against a version with the same stop rules apply uses.
 */
#include "chain/StoreApply.h"

#include "chain/ChainSchema.h"

#include "item/PeriodBill.h"
#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"
#include "store/ChangeStamp.h"
#include "store/HistoryWriter.h"
#include "store/ItemDiff.h"
#include "store/RowValues.h"
#include "store/ItemSave.h"

#include "db/Conversions.h"
#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/EngineRefusal.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Transactions retrying opens for one piece of work; a lock conflict in the 50th attempt is
// rethrown instead of retried.
constexpr int kAttempts = 50;

using ProductRows = std::map<QString, QStringList>; // product -> rows' values, sorted

// Sorting each product's list makes the grouping independent of input order: rows (P1,"b"),
// (P2,"x"), (P1,"a") give P1 -> [a, b] and P2 -> [x], the same shape readStoreRows produces, so
// the two compare directly.
ProductRows byProduct(const std::vector<VersionRow> &rows)
{
    ProductRows out;
    for (const VersionRow &r : rows)
        out[r.product] << r.values;
    for (auto &[p, list] : out)
        list.sort();
    return out;
}

// A value that cannot be decoded throws DbError, which retrying answers by rolling the whole
// transaction back.
StoredRow decoded(const QString &values)
{
    StoredRow row;
    if (!RowValues::decode(values, &row))
        throw DbError(QStringLiteral("版本的資料列無法讀取 (a row of the version cannot be "
                                     "read)"));
    return row;
}

// The rows with STOP_SALE "Y".
QStringList stopped(const QStringList &rows)
{
    // Only STOP_SALE is changed, the stamps and other columns are kept; the list is sorted again
    // because the re-encoded strings may order differently.
    QStringList out;
    for (const QString &values : rows) {
        StoredRow row = decoded(values);
        row.values[size_t(psaleSubColumnIndex("STOP_SALE"))] = QStringLiteral("Y");
        out << RowValues::encode(row);
    }
    out.sort();
    return out;
}

// The rows as a stop leaves them, its stamps aside: a local stop compared with the
// version's rows.
QStringList stopNormalized(const QStringList &rows)
{
    QStringList out;
    for (const QString &values : rows) {
        StoredRow row = decoded(values);
        // Clearing CHG_DATE and CHG_USER as well lets a row the store stopped, carrying the
        // store's own stamps, equal the version's row once both are stop-normalized.
        row.values[size_t(psaleSubColumnIndex("STOP_SALE"))] = QStringLiteral("Y");
        row.values[size_t(psaleSubColumnIndex("CHG_DATE"))] = QVariant();
        row.values[size_t(psaleSubColumnIndex("CHG_USER"))] = QVariant();
        out << RowValues::encode(row);
    }
    out.sort();
    return out;
}

bool allStopped(const QStringList &rows)
{
    // True for an empty list, as std::all_of is.
    return std::all_of(rows.begin(), rows.end(),
        [](const QString &v) { return decoded(v).text("STOP_SALE") == QLatin1String("Y"); });
}

void bindRow(SqlQuery &q, const StoredRow &row, const QString &keyInTime)
{
    // Parameter names and their column kinds are computed once per process; a name psaleSubColumn
    // does not know is bound as an integer.
    static const QStringList names = psaleSubInsertParamNames(true);
    static const std::vector<ColumnKind> kinds = [] {
        std::vector<ColumnKind> out;
        for (const QString &name : names) {
            const PsaleSubColumn *c = psaleSubColumn(name);
            out.push_back(c ? c->kind : ColumnKind::Integer);
        }
        return out;
    }();
    // The row's values are taken by the same position as the parameter names, so both must follow
    // one column order.
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        // KEYINTIME always gets the delivery's time, never the row's own value.
        if (name == QLatin1String("KEYINTIME")) {
            q.setParamText(name, keyInTime);
            continue;
        }
        const QVariant v = i < int(row.values.size()) ? row.values[size_t(i)] : QVariant();
        // A value past the row's end, invalid or null is bound as NULL.
        if (!v.isValid() || v.isNull()) {
            q.setParamNull(name);
            continue;
        }
        switch (kinds[size_t(i)]) {
        case ColumnKind::Text:
            q.setParamText(name, v.toString());
            break;
        case ColumnKind::Integer:
            q.setParamInteger(name, v.toLongLong());
            break;
        case ColumnKind::Number:
            q.setParamNumber(name, v.toDouble());
            break;
        }
    }
}

// Decodes every row into an item, for the history's diff of before and after.
StoredItem storedItem(const QStringList &rows)
{
    std::vector<StoredRow> list;
    for (const QString &v : rows)
        list.push_back(decoded(v));
    return StoredItem(std::move(list));
}

QString headOfficeHereText()
{
    return QStringLiteral("此資料庫是總部, 不收配送 (the database is head office, not a store)");
}

// Locks the store's site row (written 'S'), and names the store there: its code is
// written when it is not the one given (the first delivery; a database copied from
// another store's). Empty: locked; otherwise why the database takes no delivery.
QString lockSite(SqlQuery &q, const QString &code, bool *named)
{
    // The update touches row 1 only when it is not 'H', and rewriting KIND even when it is already
    // 'S' takes the row's lock, so a second delivery to the same store waits here until the first
    // commits.
    q.clear();
    q.setText(QStringLiteral("UPDATE TP_CHAIN_SITE SET KIND = 'S' WHERE ID = 1 AND KIND "
                             "IS DISTINCT FROM 'H'"));
    // No row updated means either head office or no site row at all; the select tells the two
    // apart.
    if (q.execute() == 0) {
        q.open(QStringLiteral("SELECT KIND FROM TP_CHAIN_SITE WHERE ID = 1"));
        const bool exists = !q.eof();
        q.close();
        if (exists)
            return headOfficeHereText();
        q.clear();
        // A database without a site row becomes a store with the given code, which counts as
        // naming it.
        q.setText(QStringLiteral("INSERT INTO TP_CHAIN_SITE (ID, KIND, STORE_CODE) VALUES (1, "
                                 "'S', :C)"));
        q.setParamText(QStringLiteral("C"), code);
        q.execute();
        *named = true;
        return {};
    }
    q.clear();
    // IS DISTINCT FROM makes the update report a row only when the code actually changes (a NULL
    // code included), so named is true only when a code was written.
    q.setText(QStringLiteral("UPDATE TP_CHAIN_SITE SET STORE_CODE = :C WHERE ID = 1 AND "
                             "STORE_CODE IS DISTINCT FROM :C"));
    q.setParamText(QStringLiteral("C"), code);
    *named = q.execute() > 0;
    return {};
}

// Reads the bill's rows as the store holds them now, grouped by PROD_ID and sorted like byProduct,
// so they compare with the target item by item.
ProductRows readStoreRows(SqlQuery &q, const QString &billId)
{
    q.clear();
    q.setText(QStringLiteral("SELECT ") + psaleSubSelectList(true)
        + QStringLiteral(" FROM PSALE_SUB WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId);
    ProductRows out;
    for (q.open(); !q.eof(); q.next()) {
        const StoredRow row = StoredRow::read(q, 37);
        out[row.text("PROD_ID")] << RowValues::encode(row);
    }
    q.close();
    for (auto &[p, list] : out)
        list.sort();
    return out;
}

void writeMaster(SqlQuery &q, const QString &masterValues)
{
    // The master arrives as a JSON object; each column of masterColumns is upserted by
    // MASTERBILLID.
    const QJsonObject master = QJsonDocument::fromJson(masterValues.toUtf8()).object();
    QStringList params;
    for (const QString &c : masterColumns())
        params << QLatin1Char(':') + c;
    q.clear();
    q.setText(QStringLiteral("UPDATE OR INSERT INTO PSALE_MASTER (")
        + masterColumns().join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
        + params.join(QLatin1Char(',')) + QStringLiteral(") MATCHING (MASTERBILLID)"));
    for (const QString &c : masterColumns()) {
        const QJsonValue v = master.value(c);
        // An absent or null value binds NULL; a JSON number binds as an integer, its fraction cut
        // by the cast (12.7 becomes 12); anything else binds as text.
        if (v.isUndefined() || v.isNull())
            q.setParamNull(c);
        else if (v.isDouble())
            q.setParamInteger(c, qint64(v.toDouble()));
        else
            q.setParamText(c, v.toString());
    }
    q.execute();
}

// The store's marks of the bill taken away in the delivery's transaction: its rows are
// the version's now, and a change after this one marks them again. A mark of a change
// not committed yet is not seen, and stays. A store upgraded to before the delivery may
// take them keeps them (no permission): its board reads the bill back as before.
void clearMarks(SqlQuery &q, const QString &billId)
{
    q.clear();
    q.setText(QStringLiteral("DELETE FROM TP_CHAIN_CHANGED WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId);
    try {
        q.execute();
    } catch (const DbError &e) {
        // Only a lack of rights is passed over; any other refusal rethrows so the delivery rolls
        // back.
        if (EngineRefusal::of(e).reason() != EngineRefusal::Reason::NoRights)
            throw;
    }
}

QString joined(const QStringList &products)
{
    // The LEFT_OUT column gets the products comma-joined, cut to the first 2000 characters.
    return products.join(QLatin1Char(',')).left(2000);
}

template<typename Work> ApplyOutcome retrying(SqlConnection &connection, Work work)
{
    // Every attempt runs the whole work again from its start in a new transaction, so nothing from
    // a failed attempt carries over.
    for (int attempt = 1;; ++attempt) {
        connection.startTransaction();
        try {
            ApplyOutcome out = work();
            // Done commits; Already commits only when lockSite wrote the store's code, so a copied
            // database keeps its new name even when the bill was already there. Refused and a
            // plain Already roll back.
            if (out.kind == ApplyOutcome::Kind::Done
                || (out.kind == ApplyOutcome::Kind::Already && out.storeNamed))
                connection.commit();
            else
                connection.rollback();
            return out;
        } catch (const DbError &e) {
            rollbackQuietly(connection);
            // A lock conflict is rolled back, waited on by conflictBackOff and retried; any other
            // DbError, or the last conflict, is rethrown after the rollback.
            if (!isLockConflict(e) || attempt >= kAttempts)
                throw;
            conflictBackOff(attempt);
        } catch (...) {
            // Any other exception, one from beforeCommit included, also rolls back before it
            // propagates.
            rollbackQuietly(connection);
            throw;
        }
    }
}

} // namespace

StoreApply::StoreApply(SqlConnection &store, const QString &code)
    : m_connection(store)
    , m_code(code)
{ }

ApplyOutcome StoreApply::apply(const BillVersion &version, const std::vector<VersionRow> &rows,
    const std::function<void()> &beforeCommit)
{
    const QString &bill = version.billId;
    // The lambda captures by reference and builds a fresh outcome each time, so a retried attempt
    // starts clean.
    return retrying(m_connection, [&]() -> ApplyOutcome {
        ApplyOutcome out;
        SqlQuery q(&m_connection);
        out.reason = lockSite(q, m_code, &out.storeNamed);
        if (!out.reason.isEmpty())
            return out;
        q.clear();
        q.setText(QStringLiteral("SELECT VERSION, CHECKSUM FROM TP_CHAIN_ARRIVED WHERE "
                                 "MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("B"), bill);
        q.open();
        // No arrived row reads as version 0. Held 3 against version 3 is Already with the held
        // checksum; held 4 against 3 is refused; held 0 or 2 against 3 goes on to write.
        const int held = q.eof() ? 0 : int(q.asInteger(0));
        const QString heldChecksum = q.eof() ? QString() : q.asString(1).trimmed();
        q.close();
        if (held == version.version) {
            out.kind = ApplyOutcome::Kind::Already;
            out.checksum = heldChecksum;
            return out;
        }
        if (held > version.version) {
            out.reason = QStringLiteral("門市已有較新的版本 %1, 拒收版本 %2 (the store holds a "
                                        "newer version)")
                             .arg(held)
                             .arg(version.version);
            return out;
        }
        // With nothing arrived, a bill of that number already there belongs to the store itself
        // and is refused.
        if (held == 0) {
            if (billExists(q, bill)) {
                out.reason = QStringLiteral("門市已有同號的促銷單 %1 (a bill of the store's own "
                                            "has that number)")
                                 .arg(bill);
                return out;
            }
        }
        // What the store should hold: the version's rows it carries, its own stops kept.
        ProductRows target = byProduct(rows);
        QStringList stops; // the items the store stopped itself, kept stopped
        q.clear();
        q.setText(QStringLiteral("SELECT 1 FROM PRODUCT WHERE PROD_ID = :P"));
        // One prepared catalogue query is reused per product. A product the catalogue lacks leaves
        // the target and joins leftOut; rows the store already has of it are in current but not in
        // target, so the loop below deletes them.
        for (auto it = target.begin(); it != target.end();) {
            q.setParamText(QStringLiteral("P"), it->first);
            q.open();
            const bool carried = !q.eof();
            q.close();
            if (carried) {
                ++it;
            } else {
                out.leftOut << it->first;
                it = target.erase(it);
            }
        }
        q.clear();
        // Under the stop rule the store's own stops are read; the loop walks a copy because
        // matching entries are removed from stops inside it. A locally stopped product the version
        // lacks is skipped and stays in stops.
        if (version.localRule == LocalRule::Stop) {
            q.setText(
                QStringLiteral("SELECT PROD_ID FROM TP_CHAIN_LOCAL_STOP WHERE MASTERBILLID = :B"));
            q.setParamText(QStringLiteral("B"), bill);
            for (q.open(); !q.eof(); q.next())
                stops << q.asString(0);
            q.close();
            for (const QString &p : QStringList(stops)) {
                auto it = target.find(p);
                if (it == target.end())
                    continue;
                // When every row of the version is already stopped the local-stop record is
                // dropped; otherwise the target rows are stopped so the store's stop survives the
                // delivery.
                if (allStopped(it->second)) {
                    stops.removeAll(p);
                    // Head office stopped it too: the store's stop is no longer its own.
                    q.clear();
                    q.setText(QStringLiteral("DELETE FROM TP_CHAIN_LOCAL_STOP WHERE "
                                             "MASTERBILLID = :B AND PROD_ID = :P"));
                    q.setParamText(QStringLiteral("B"), bill);
                    q.setParamText(QStringLiteral("P"), p);
                    q.execute();
                } else {
                    it->second = stopped(it->second);
                }
            }
        } else {
            // Under any other rule all of the bill's local stops are deleted and stops stays
            // empty, so nothing is kept stopped.
            q.setText(QStringLiteral("DELETE FROM TP_CHAIN_LOCAL_STOP WHERE MASTERBILLID = :B"));
            q.setParamText(QStringLiteral("B"), bill);
            q.execute();
        }
        // Read after the local-stop changes, and before any row is written, so it is the store's
        // state before the delivery.
        const ProductRows current = readStoreRows(q, bill);
        QSet<QString> products;
        for (const auto &[p, list] : target)
            products.insert(p);
        for (const auto &[p, list] : current)
            products.insert(p);
        // Every product on either side, sorted so items are written in a fixed order.
        QStringList ordered(products.begin(), products.end());
        ordered.sort();
        const QString keyInTime = keyInTimeText(QDateTime::currentDateTime());
        // The stamp is taken on the first item actually written and shared by all later ones, so
        // the whole delivery is recorded as one change; a delivery that writes no item takes none.
        std::optional<ChangeStamp> stamp;
        // Each statement of the loop its own, prepared once for every product.
        SqlQuery history(&m_connection), del(&m_connection), ins(&m_connection);
        del.setText(
            QStringLiteral("DELETE FROM PSALE_SUB WHERE MASTERBILLID = :B AND PROD_ID = :P"));
        del.setParamText(QStringLiteral("B"), bill);
        ins.setLines(psaleSubInsertLines(true));
        for (const QString &p : ordered) {
            const QStringList before = current.count(p) ? current.at(p) : QStringList();
            const QStringList after = target.count(p) ? target.at(p) : QStringList();
            // Skipped: an unchanged item, or a locally stopped one that differs only in stop and
            // stamps, so the store's own stamps stay. An item head office dropped (after empty) is
            // removed even when the store stopped it.
            if (before == after
                || (stops.contains(p) && !after.isEmpty()
                    && stopNormalized(before) == stopNormalized(after)))
                continue;
            // The item is replaced whole: all its rows deleted, then the target's inserted; an
            // empty target leaves it removed.
            del.setParamText(QStringLiteral("P"), p);
            del.execute();
            for (const QString &values : after) {
                bindRow(ins, decoded(values), keyInTime);
                ins.execute();
            }
            if (!stamp)
                stamp = ChangeStamp::take(history);
            HistoryWriter::record(history, QStringLiteral("deliver"), bill, p,
                ItemDiff::recorded(storedItem(before), storedItem(after)), &*stamp);
        }
        writeMaster(q, version.masterValues);
        // The checksum is computed from the master and the target rows, not read back from the
        // tables.
        std::vector<VersionRow> held2;
        for (const auto &[p, list] : target)
            for (const QString &v : list)
                held2.push_back({ p, v });
        out.checksum = snapshotChecksum(version.masterValues, held2);
        q.clear();
        q.setText(QStringLiteral(
            "UPDATE OR INSERT INTO TP_CHAIN_ARRIVED (MASTERBILLID, VERSION, CHECKSUM, "
            "LOCAL_RULE, LEFT_OUT, ARRIVED_AT, ARRIVED_BY) VALUES (:B, :V, :C, :R, :L, "
            "CURRENT_TIMESTAMP, CURRENT_USER) MATCHING (MASTERBILLID)"));
        q.setParamText(QStringLiteral("B"), bill);
        q.setParamInteger(QStringLiteral("V"), version.version);
        q.setParamText(QStringLiteral("C"), out.checksum);
        q.setParamText(QStringLiteral("R"), localRuleText(version.localRule));
        q.setParamText(QStringLiteral("L"), joined(out.leftOut));
        q.execute();
        // The marks go in the same transaction, after every write of the bill.
        clearMarks(q, bill);
        // Runs inside the open transaction; if it throws, retrying rolls everything back.
        if (beforeCommit)
            beforeCommit();
        out.kind = ApplyOutcome::Kind::Done;
        return out;
    });
}

// Takes a head-office bill away in one transaction of the store. A bill with no arrived row is
// Already, and commits only when lockSite named the store.
ApplyOutcome StoreApply::remove(const QString &billId)
{
    return retrying(m_connection, [&]() -> ApplyOutcome {
        ApplyOutcome out;
        SqlQuery q(&m_connection);
        out.reason = lockSite(q, m_code, &out.storeNamed);
        if (!out.reason.isEmpty())
            return out;
        q.clear();
        q.setText(QStringLiteral("SELECT 1 FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("B"), billId);
        q.open();
        const bool held = !q.eof();
        q.close();
        if (!held) {
            out.kind = ApplyOutcome::Kind::Already;
            return out;
        }
        const ProductRows current = readStoreRows(q, billId);
        SqlQuery history(&m_connection);
        std::optional<ChangeStamp> stamp;
        // Each product's removal is recorded as its rows going to an empty item, all under one
        // stamp.
        for (const auto &[p, rows] : current) {
            if (!stamp)
                stamp = ChangeStamp::take(history);
            HistoryWriter::record(history, QStringLiteral("deliver"), billId, p,
                ItemDiff::recorded(storedItem(rows), StoredItem()), &*stamp);
        }
        // Rows, arrival record, local stops and master are deleted for the bill; a master is
        // reached here only for a bill that arrived from head office.
        for (const char *sql : { "DELETE FROM PSALE_SUB WHERE MASTERBILLID = :B",
                 "DELETE FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B",
                 "DELETE FROM TP_CHAIN_LOCAL_STOP WHERE MASTERBILLID = :B",
                 "DELETE FROM PSALE_MASTER WHERE MASTERBILLID = :B" }) {
            q.clear();
            q.setText(QLatin1String(sql));
            q.setParamText(QStringLiteral("B"), billId);
            q.execute();
        }
        clearMarks(q, billId);
        out.kind = ApplyOutcome::Kind::Done;
        return out;
    });
}

// Every read of one bill runs in one snapshot. A bill that never arrived gives a default holding:
// version 0, no rows, rowsRead true.
StoreHolding StoreApply::readBack(const QString &billId)
{
    StoreHolding h;
    inReadSnapshot(m_connection, [&] {
        SqlQuery q(&m_connection);
        q.setText(QStringLiteral("SELECT VERSION, CHECKSUM, LOCAL_RULE, LEFT_OUT, ARRIVED_AT "
                                 "FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("B"), billId);
        q.open();
        if (q.eof()) {
            q.close();
            return;
        }
        h.version = int(q.asInteger(0));
        h.stampedChecksum = q.asString(1).trimmed();
        // A LOCAL_RULE text localRuleOf does not know reads back as the stop rule.
        h.localRule = localRuleOf(q.asString(2).trimmed()).value_or(LocalRule::Stop);
        // Empty parts are skipped, so an empty LEFT_OUT gives an empty list.
        h.leftOut = q.asString(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        h.arrivedAt = storedStampText(q.value(4));
        q.close();
        const std::optional<BillSnapshot> snapshot = readBillSnapshot(q, billId);
        // Without a snapshot of the bill, rows and rowsChecksum stay empty.
        if (snapshot) {
            h.rowsChecksum = snapshot->checksum();
            h.rows = byProduct(snapshot->rows);
        }
        q.clear();
        q.setText(QStringLiteral("SELECT PROD_ID, STOPPED_BY, STOPPED_AT FROM "
                                 "TP_CHAIN_LOCAL_STOP WHERE MASTERBILLID = :B ORDER BY 1"));
        q.setParamText(QStringLiteral("B"), billId);
        for (q.open(); !q.eof(); q.next())
            h.localStops.push_back(
                { q.asString(0), q.asString(1).trimmed(), storedStampText(q.value(2)) });
        q.close();
    });
    return h;
}

// Reads every arrived bill in one snapshot with a fixed number of statements, keyed by trimmed
// bill id; an empty store returns an empty map after the first one.
std::map<QString, StoreHolding> StoreApply::readBackAll()
{
    std::map<QString, StoreHolding> out;
    inReadSnapshot(m_connection, [&] {
        SqlQuery q(&m_connection);
        for (q.open(QStringLiteral("SELECT MASTERBILLID, VERSION, CHECKSUM, LOCAL_RULE, "
                                   "LEFT_OUT, ARRIVED_AT FROM TP_CHAIN_ARRIVED"));
             !q.eof(); q.next()) {
            StoreHolding &h = out[q.asString(0).trimmed()];
            h.version = int(q.asInteger(1));
            h.stampedChecksum = q.asString(2).trimmed();
            h.localRule = localRuleOf(q.asString(3).trimmed()).value_or(LocalRule::Stop);
            h.leftOut = q.asString(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
            h.arrivedAt = storedStampText(q.value(5));
        }
        q.close();
        if (out.empty())
            return;
        // Every holding starts unread; only bills with a TP_CHAIN_CHANGED mark get their rows and
        // checksum read below.
        for (auto &[bill, h] : out)
            h.rowsRead = false;
        for (const auto &[bill, snapshot] : readBillSnapshots(q,
                 QStringLiteral("SELECT A.MASTERBILLID FROM TP_CHAIN_ARRIVED A WHERE EXISTS "
                                "(SELECT 1 FROM TP_CHAIN_CHANGED C WHERE C.MASTERBILLID = "
                                "A.MASTERBILLID)"))) {
            const auto it = out.find(bill);
            if (it == out.end())
                continue;
            it->second.rowsRead = true;
            it->second.rowsChecksum = snapshot.checksum();
            it->second.rows = byProduct(snapshot.rows);
        }
        q.clear();
        for (q.open(QStringLiteral("SELECT MASTERBILLID, PROD_ID, STOPPED_BY, STOPPED_AT FROM "
                                   "TP_CHAIN_LOCAL_STOP ORDER BY 1, 2"));
             !q.eof(); q.next()) {
            // Local stops of a bill that has no arrival record are ignored.
            const auto it = out.find(q.asString(0).trimmed());
            if (it != out.end())
                it->second.localStops.push_back(
                    { q.asString(1), q.asString(2).trimmed(), storedStampText(q.value(3)) });
        }
        q.close();
    });
    return out;
}

QStringList mismatchedProducts(const StoreHolding &holding, const std::vector<VersionRow> &rows)
{
    // Left-out products are not expected, so a store row of one still counts as a mismatch.
    ProductRows expected = byProduct(rows);
    for (const QString &p : holding.leftOut)
        expected.erase(p);
    QSet<QString> locallyStopped;
    for (const StoreHolding::LocalStop &s : holding.localStops)
        locallyStopped.insert(s.product);
    QSet<QString> products;
    for (const auto &[p, list] : expected)
        products.insert(p);
    // A holding whose rows were not read has an empty map, so every expected product counts as
    // mismatched.
    for (const auto &[p, list] : holding.rows)
        products.insert(p);
    QStringList out;
    for (const QString &p : products) {
        const QStringList want = expected.count(p) ? expected.at(p) : QStringList();
        const QStringList have = holding.rows.count(p) ? holding.rows.at(p) : QStringList();
        if (want == have)
            continue;
        // The same exemption apply uses: a locally stopped item under the stop rule passes when it
        // differs from the version only in stop and stamps.
        if (holding.localRule == LocalRule::Stop && locallyStopped.contains(p) && !want.isEmpty()
            && stopNormalized(want) == stopNormalized(have))
            continue;
        out << p;
    }
    // Sorted, as the set's order is unspecified.
    out.sort();
    return out;
}
