/*
 * Keeps numbered versions of a bill at head office. Each version is the master's values as compact
 * JSON plus each PSALE_SUB row encoded, with a SHA-256 checksum over both, so an unchanged bill
 * with an unchanged rule gets no new number. publish checks the audience and that this database is
 * head office, locks the bill's master, takes its change marks, rewrites TP_CHAIN_AUDIENCE and
 * then makes the version. refresh versions bills marked in TP_CHAIN_CHANGED whose content moved,
 * keeping their last local rule. The remaining readers return versions, their rows, audiences and
 * the stores those audiences resolve to.
 */
#include "chain/BillVersions.h"

#include "chain/ChainRefusal.h"
#include "chain/ChainRetry.h"
#include "chain/ChainStores.h"

#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"
#include "store/ItemStore.h"
#include "store/RowValues.h"

#include "db/Conversions.h"
#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Expects a query opened on kVersionColumns' order and reads only the current row. An unrecognised
// local rule reads as Stop.
std::optional<BillVersion> readVersion(SqlQuery &q)
{
    if (q.eof())
        return std::nullopt;
    BillVersion v;
    v.billId = q.asString(0).trimmed();
    v.version = int(q.asInteger(1));
    v.checksum = q.asString(2).trimmed();
    v.localRule = localRuleOf(q.asString(3).trimmed()).value_or(LocalRule::Stop);
    v.masterValues = q.asString(4);
    v.madeAt = storedStampText(q.value(5));
    return v;
}

// Ends with a space, so a WHERE clause can be appended directly.
const QString kVersionColumns = QStringLiteral(
    "SELECT MASTERBILLID, VERSION, CHECKSUM, LOCAL_RULE, MASTER_VALUES, MADE_AT FROM "
    "TP_CHAIN_VERSION ");

// In the open transaction: the bill's master locked (saves, batches, a publish and another
// run's refresh of the bill wait), then the bill's change marks that it sees deleted. Read
// committed, before the bill's rows are read: every change behind a deleted mark was
// committed before the read, and a change committed later keeps a mark of its own. False:
// head office has no such bill (its marks are left).
bool takeChangeMarks(SqlQuery &q, const QString &billId)
{
    // The marks are deleted only after the bill's row is locked. When lockBillRow returns false,
    // nothing is deleted.
    if (!lockBillRow(q, billId))
        return false;
    q.clear();
    q.setText(QStringLiteral("DELETE FROM TP_CHAIN_CHANGED WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId);
    q.execute();
    q.clear();
    return true;
}

} // namespace

// This order sets both the SELECT's column order and the index masterValuesOf reads each column
// from.
const QStringList &masterColumns()
{
    static const QStringList columns { "MASTERBILLID", "BILL_DATE", "INI_DATE", "END_DATE",
        "REASON", "CHG_DATE", "OVER_AMT", "PINI_DATE", "PEND_DATE", "BILL_TYPE", "BILL_KIND" };
    return columns;
}

// The rows are taken by value and sorted by product, then by encoded values, so the order they
// were read in cannot change the result. The master's text is hashed first, then each row preceded
// by a newline. The result is 64 hex characters.
QString snapshotChecksum(const QString &masterValues, std::vector<VersionRow> rows)
{
    std::sort(rows.begin(), rows.end(), [](const VersionRow &a, const VersionRow &b) {
        return a.product != b.product ? a.product < b.product : a.values < b.values;
    });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(masterValues.toUtf8());
    for (const VersionRow &r : rows) {
        hash.addData(QByteArrayView("\n"));
        hash.addData(r.values.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString BillSnapshot::checksum() const
{
    return snapshotChecksum(masterValues, rows);
}

namespace {

// Reads masterColumns().size() columns starting at index first. Null columns are left out of the
// JSON. QJsonObject keeps its keys sorted, so the same values always give the same text.
QString masterValuesOf(SqlQuery &q, int first)
{
    QJsonObject master;
    for (int i = 0; i < masterColumns().size(); ++i)
        if (!q.isNull(first + i))
            master.insert(masterColumns().at(i), QJsonValue::fromVariant(q.value(first + i)));
    return QString::fromUtf8(QJsonDocument(master).toJson(QJsonDocument::Compact));
}

// The same order snapshotChecksum uses, so the ROW_NO order stored by makeVersion matches the
// checksum's order.
void sortRows(std::vector<VersionRow> &rows)
{
    std::sort(rows.begin(), rows.end(), [](const VersionRow &a, const VersionRow &b) {
        return a.product != b.product ? a.product < b.product : a.values < b.values;
    });
}

} // namespace

// With no master row, returns nullopt without reading rows. A master with no items gives a
// snapshot with empty rows.
std::optional<BillSnapshot> readBillSnapshot(SqlQuery &q, const QString &billId)
{
    q.clear();
    q.setText(QStringLiteral("SELECT ") + masterColumns().join(QLatin1Char(','))
        + QStringLiteral(" FROM PSALE_MASTER WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId);
    q.open();
    if (q.eof()) {
        q.close();
        return std::nullopt;
    }
    BillSnapshot s;
    s.masterValues = masterValuesOf(q, 0);
    q.close();
    q.clear();
    q.setText(QStringLiteral("SELECT ") + psaleSubSelectList(true)
        + QStringLiteral(" FROM PSALE_SUB WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId);
    for (q.open(); !q.eof(); q.next()) {
        const StoredRow row = StoredRow::read(q, 37);
        s.rows.push_back({ row.text("PROD_ID"), RowValues::encode(row) });
    }
    q.close();
    sortRows(s.rows);
    return s;
}

// bills is inserted as SQL text into IN (…), so the caller passes an already quoted list. Item
// rows whose bill has no master row are dropped.
std::map<QString, BillSnapshot> readBillSnapshots(SqlQuery &q, const QString &bills)
{
    std::map<QString, BillSnapshot> out;
    q.clear();
    q.setText(QStringLiteral("SELECT ") + masterColumns().join(QLatin1Char(','))
        + QStringLiteral(" FROM PSALE_MASTER WHERE MASTERBILLID IN (%1)").arg(bills));
    for (q.open(); !q.eof(); q.next())
        out[q.asString(0).trimmed()].masterValues = masterValuesOf(q, 0);
    q.close();
    q.clear();
    q.setText(QStringLiteral("SELECT ") + psaleSubSelectList(true)
        + QStringLiteral(" FROM PSALE_SUB WHERE MASTERBILLID IN (%1)").arg(bills));
    for (q.open(); !q.eof(); q.next()) {
        const StoredRow row = StoredRow::read(q, 37);
        const auto it = out.find(row.text("MASTERBILLID").trimmed());
        if (it != out.end())
            it->second.rows.push_back({ row.text("PROD_ID"), RowValues::encode(row) });
    }
    q.close();
    for (auto &[bill, snapshot] : out)
        sortRows(snapshot.rows);
    return out;
}

// Any rule other than Stop is written as "none".
QString localRuleText(LocalRule rule)
{
    return rule == LocalRule::Stop ? QStringLiteral("stop") : QStringLiteral("none");
}

// Only the exact lowercase words match. Any other text gives nullopt, so each caller picks its own
// default.
std::optional<LocalRule> localRuleOf(const QString &text)
{
    if (text == QLatin1String("stop"))
        return LocalRule::Stop;
    if (text == QLatin1String("none"))
        return LocalRule::None;
    return std::nullopt;
}

BillVersions::BillVersions(SqlConnection &headOffice)
    : m_connection(headOffice)
{ }

// made is cleared first. A matching checksum and rule return the last number without writing
// anything. Otherwise the number is last + 1, or 1 for a first version: last version 3 with a new
// checksum gives 4. A change of rule alone also makes a new version.
int BillVersions::makeVersion(
    const QString &billId, const BillSnapshot &snapshot, LocalRule rule, bool *made)
{
    const QString checksum = snapshot.checksum();
    const std::optional<BillVersion> last = latest(billId);
    *made = false;
    if (last && last->checksum == checksum && last->localRule == rule)
        return last->version;
    const int number = last ? last->version + 1 : 1;
    SqlQuery q(&m_connection);
    q.setText(QStringLiteral("INSERT INTO TP_CHAIN_VERSION (MASTERBILLID, VERSION, CHECKSUM, "
                             "LOCAL_RULE, MASTER_VALUES, MADE_BY) VALUES (:B, :V, :C, :R, :M, "
                             "CURRENT_USER)"));
    q.setParamText(QStringLiteral("B"), billId);
    q.setParamInteger(QStringLiteral("V"), number);
    q.setParamText(QStringLiteral("C"), checksum);
    q.setParamText(QStringLiteral("R"), localRuleText(rule));
    q.setParamText(QStringLiteral("M"), snapshot.masterValues);
    q.execute();
    q.clear();
    // One statement is re-executed for each row. ROW_NO counts from 1 in the snapshot's sorted
    // order, which BillVersions::rows reads back.
    q.setText(QStringLiteral("INSERT INTO TP_CHAIN_VERSION_ROW (MASTERBILLID, VERSION, ROW_NO, "
                             "PROD_ID, ROW_VALUES) VALUES (:B, :V, :N, :P, :R)"));
    int n = 0;
    for (const VersionRow &r : snapshot.rows) {
        q.setParamText(QStringLiteral("B"), billId);
        q.setParamInteger(QStringLiteral("V"), number);
        q.setParamInteger(QStringLiteral("N"), ++n);
        q.setParamText(QStringLiteral("P"), r.product);
        q.setParamText(QStringLiteral("R"), r.values);
        q.execute();
    }
    *made = true;
    return number;
}

PublishResult BillVersions::publish(const QString &billId, const Audience &audience, LocalRule rule)
{
    // These checks need no database and run before any chain work starts.
    if (audience.empty())
        throw ChainRefusal(QStringLiteral("請指定對象 --all, --group 或 --store (the audience "
                                          "names nobody: --all, --group or --store)"));
    for (const QString &g : audience.groups)
        if (const QString p = groupNameProblem(g); !p.isEmpty())
            throw ChainRefusal(p);
    for (const QString &s : audience.stores)
        if (const QString p = storeCodeProblem(s); !p.isEmpty())
            throw ChainRefusal(p);
    PublishResult result;
    // Every check and write that touches the database runs inside the lambda given to
    // retryingChainWork. result is filled at its end.
    retryingChainWork(m_connection, [&] {
        ChainStores stores(m_connection);
        SqlQuery q(&m_connection);
        q.open(QStringLiteral("SELECT KIND FROM TP_CHAIN_SITE WHERE ID = 1"));
        // Only a TP_CHAIN_SITE row 1 with KIND 'H' counts as head office; a missing row is refused
        // as well.
        const bool head = !q.eof() && q.asString(0).trimmed() == QLatin1String("H");
        q.close();
        if (!head)
            throw ChainRefusal(notHeadOfficeMessage());
        const std::vector<ChainStore> all = stores.list();
        QStringList codes;
        for (const ChainStore &s : all)
            codes << s.code;
        for (const QString &s : audience.stores)
            if (!codes.contains(s))
                throw ChainRefusal(unknownStoreMessage(s));
        // A group is accepted only when ChainStores::group returns at least one store for it.
        for (const QString &g : audience.groups)
            if (stores.group(g).isEmpty())
                throw ChainRefusal(
                    QStringLiteral("群組沒有門市 (the group has no stores): %1").arg(g));
        // The bill's master locked: saves and batches of the bill wait, the version is
        // the bill as it stands.
        if (!lockBillRow(q, billId))
            throw ChainRefusal(QStringLiteral("總部沒有此促銷單 (head office has no bill %1)")
                                   .arg(billId.left(40)));
        // The return value is not needed, because the lock was already taken just above.
        takeChangeMarks(q, billId);
        const std::optional<BillSnapshot> snapshot = readBillSnapshot(q, billId);
        q.clear();
        // The audience is replaced as a whole: every old row is deleted, then the new ones are
        // inserted.
        q.setText(QStringLiteral("DELETE FROM TP_CHAIN_AUDIENCE WHERE MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("B"), billId);
        q.execute();
        q.clear();
        q.setText(QStringLiteral(
            "INSERT INTO TP_CHAIN_AUDIENCE (MASTERBILLID, KIND, NAME) VALUES (:B, :K, :N)"));
        const auto add = [&](const char *kind, const QString &name) {
            q.setParamText(QStringLiteral("B"), billId);
            q.setParamText(QStringLiteral("K"), QLatin1String(kind));
            q.setParamText(QStringLiteral("N"), name);
            q.execute();
        };
        if (audience.all)
            add("A", QStringLiteral("*"));
        // The QSet drops duplicate names, so each group or store is inserted once.
        for (const QString &g : QSet<QString>(audience.groups.begin(), audience.groups.end()))
            add("G", g);
        for (const QString &s : QSet<QString>(audience.stores.begin(), audience.stores.end()))
            add("S", s);
        // made stays false when the snapshot and rule match the last version. The stores are read
        // after the audience is rewritten, so they reflect the new audience.
        result.version = makeVersion(billId, *snapshot, rule, &result.made);
        result.stores = storesOf(billId);
    });
    return result;
}

QStringList BillVersions::refresh()
{
    QStringList marked;
    {
        SqlQuery q(&m_connection);
        // Only bills that already have a version are collected; marks on never-published bills are
        // left in place.
        for (q.open(QStringLiteral("SELECT DISTINCT C.MASTERBILLID FROM TP_CHAIN_CHANGED C "
                                   "WHERE EXISTS (SELECT 1 FROM TP_CHAIN_VERSION V WHERE "
                                   "V.MASTERBILLID = C.MASTERBILLID)"));
             !q.eof(); q.next())
            marked << q.asString(0).trimmed();
        q.close();
    }
    QStringList made;
    for (const QString &bill : marked) {
        retryingChainWork(m_connection, [&] {
            SqlQuery q(&m_connection);
            // The marks are taken under the bill's lock before the snapshot is read. A save
            // committed after this leaves a fresh mark for the next refresh.
            if (!takeChangeMarks(q, bill))
                return;
            const std::optional<BillVersion> last = latest(bill);
            const std::optional<BillSnapshot> snapshot = readBillSnapshot(q, bill);
            // A bill that is gone, was never versioned, or whose checksum is unchanged gets no
            // version; its marks are still removed by the step above.
            if (!last || !snapshot || snapshot->checksum() == last->checksum)
                return;
            bool fresh = false;
            // The last version's local rule is reused, so a refresh versions content changes only.
            makeVersion(bill, *snapshot, last->localRule, &fresh);
            if (fresh)
                made << bill;
        });
    }
    return made;
}

std::map<QString, int> BillVersions::latestVersions()
{
    std::map<QString, int> out;
    SqlQuery q(&m_connection);
    // Maps each bill to its highest version number.
    for (q.open(QStringLiteral(
             "SELECT MASTERBILLID, MAX(VERSION) FROM TP_CHAIN_VERSION GROUP BY MASTERBILLID"));
         !q.eof(); q.next())
        out[q.asString(0).trimmed()] = int(q.asInteger(1));
    q.close();
    return out;
}

QStringList BillVersions::publishedBills()
{
    SqlQuery q(&m_connection);
    QStringList bills;
    for (q.open(QStringLiteral("SELECT DISTINCT MASTERBILLID FROM TP_CHAIN_VERSION ORDER BY 1"));
         !q.eof(); q.next())
        bills << q.asString(0).trimmed();
    q.close();
    return bills;
}

std::optional<BillVersion> BillVersions::latest(const QString &billId)
{
    SqlQuery q(&m_connection);
    // DESC with ROWS 1 picks the highest version. A bill with no versions gives nullopt.
    q.setText(
        kVersionColumns + QStringLiteral("WHERE MASTERBILLID = :B ORDER BY VERSION DESC ROWS 1"));
    q.setParamText(QStringLiteral("B"), billId);
    q.open();
    std::optional<BillVersion> v = readVersion(q);
    q.close();
    return v;
}

std::optional<BillVersion> BillVersions::version(const QString &billId, int number)
{
    SqlQuery q(&m_connection);
    q.setText(kVersionColumns + QStringLiteral("WHERE MASTERBILLID = :B AND VERSION = :V"));
    q.setParamText(QStringLiteral("B"), billId);
    q.setParamInteger(QStringLiteral("V"), number);
    q.open();
    std::optional<BillVersion> v = readVersion(q);
    q.close();
    return v;
}

std::vector<VersionRow> BillVersions::rows(const QString &billId, int number)
{
    SqlQuery q(&m_connection);
    q.setText(QStringLiteral("SELECT PROD_ID, ROW_VALUES FROM TP_CHAIN_VERSION_ROW WHERE "
                             "MASTERBILLID = :B AND VERSION = :V ORDER BY ROW_NO"));
    q.setParamText(QStringLiteral("B"), billId);
    q.setParamInteger(QStringLiteral("V"), number);
    std::vector<VersionRow> out;
    for (q.open(); !q.eof(); q.next())
        out.push_back({ q.asString(0), q.asString(1) });
    q.close();
    return out;
}

namespace {

// Kind A sets all, G adds a group, and any other kind is treated as a store code.
void addToAudience(Audience &a, const QString &kind, const QString &name)
{
    if (kind == QLatin1String("A"))
        a.all = true;
    else if (kind == QLatin1String("G"))
        a.groups << name;
    else
        a.stores << name;
}

} // namespace

Audience BillVersions::audience(const QString &billId)
{
    SqlQuery q(&m_connection);
    q.setText(QStringLiteral(
        "SELECT KIND, NAME FROM TP_CHAIN_AUDIENCE WHERE MASTERBILLID = :B ORDER BY 1, 2"));
    q.setParamText(QStringLiteral("B"), billId);
    Audience a;
    for (q.open(); !q.eof(); q.next())
        addToAudience(a, q.asString(0).trimmed(), q.asString(1).trimmed());
    q.close();
    return a;
}

std::map<QString, Audience> BillVersions::audienceByBill()
{
    SqlQuery q(&m_connection);
    std::map<QString, Audience> out;
    for (q.open(QStringLiteral(
             "SELECT MASTERBILLID, KIND, NAME FROM TP_CHAIN_AUDIENCE ORDER BY 1, 2, 3"));
         !q.eof(); q.next())
        addToAudience(
            out[q.asString(0).trimmed()], q.asString(1).trimmed(), q.asString(2).trimmed());
    q.close();
    return out;
}

// Removed stores are never included. A store qualifies through all, its own code, or any one of
// its groups: an audience of group north includes every non-removed store listed in north.
QStringList audienceStores(const Audience &a, const std::vector<ChainStore> &stores)
{
    QStringList codes;
    for (const ChainStore &s : stores)
        if (!s.removed
            && (a.all || a.stores.contains(s.code)
                || std::any_of(s.groups.begin(), s.groups.end(),
                    [&](const QString &g) { return a.groups.contains(g); })))
            codes << s.code;
    return codes;
}

QStringList BillVersions::storesOf(const QString &billId)
{
    return audienceStores(audience(billId), ChainStores(m_connection).list());
}

BillAudiences BillVersions::audiences()
{
    BillAudiences out;
    // All three reads share one read snapshot, so the stores, groups and audiences agree with each
    // other. Here a store named directly counts only if it is not removed, and groups resolve only
    // to non-removed stores.
    inReadSnapshot(m_connection, [&] {
        SqlQuery q(&m_connection);
        QSet<QString> everyStore;
        q.setText(QStringLiteral("SELECT CODE FROM TP_CHAIN_STORE WHERE REMOVED = 'N'"));
        for (q.open(); !q.eof(); q.next())
            everyStore.insert(q.asString(0).trimmed());
        q.close();
        QHash<QString, QSet<QString>> groups;
        q.setText(QStringLiteral("SELECT G.GROUP_NAME, G.CODE FROM TP_CHAIN_GROUP G JOIN "
                                 "TP_CHAIN_STORE S ON S.CODE = G.CODE WHERE S.REMOVED = 'N'"));
        for (q.open(); !q.eof(); q.next())
            groups[q.asString(0).trimmed()].insert(q.asString(1).trimmed());
        q.close();
        // A bill's rows in order: all of them read before its stores are set.
        QString bill;
        QSet<QString> stores;
        // Skips the empty id held before the first row, so no entry is made for it.
        const auto flush = [&] {
            if (!bill.isEmpty())
                out.setStores(bill, stores);
        };
        q.setText(QStringLiteral(
            "SELECT MASTERBILLID, KIND, NAME FROM TP_CHAIN_AUDIENCE ORDER BY MASTERBILLID"));
        // Ordered by bill, so each bill's rows are contiguous. Its set is stored when the id
        // changes, and once more after the loop.
        for (q.open(); !q.eof(); q.next()) {
            const QString b = q.asString(0).trimmed();
            if (b != bill) {
                flush();
                bill = b;
                stores.clear();
            }
            const QString kind = q.asString(1).trimmed();
            const QString name = q.asString(2).trimmed();
            // Every other row only adds stores that are already in everyStore, so an A row gives
            // all stores whichever order it comes in.
            if (kind == QLatin1String("A"))
                stores = everyStore; // shared, not copied, until another adds to it
            else if (kind == QLatin1String("G"))
                stores.unite(groups.value(name));
            else if (everyStore.contains(name))
                stores.insert(name);
        }
        q.close();
        // Stores the last bill's set. Bills without audience rows get no entry.
        flush();
    });
    return out;
}
