#include "chain/BillVersions.h"

#include "chain/ChainRefusal.h"
#include "chain/ChainRetry.h"
#include "chain/ChainStores.h"

#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"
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

const QString kVersionColumns = QStringLiteral(
    "SELECT MASTERBILLID, VERSION, CHECKSUM, LOCAL_RULE, MASTER_VALUES, MADE_AT FROM "
    "TP_CHAIN_VERSION ");

} // namespace

const QStringList &masterColumns()
{
    static const QStringList columns { "MASTERBILLID", "BILL_DATE", "INI_DATE", "END_DATE",
        "REASON", "CHG_DATE", "OVER_AMT", "PINI_DATE", "PEND_DATE", "BILL_TYPE", "BILL_KIND" };
    return columns;
}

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
    QJsonObject master;
    for (int i = 0; i < masterColumns().size(); ++i)
        if (!q.isNull(i))
            master.insert(masterColumns().at(i), QJsonValue::fromVariant(q.value(i)));
    q.close();
    s.masterValues = QString::fromUtf8(QJsonDocument(master).toJson(QJsonDocument::Compact));
    q.clear();
    q.setText(QStringLiteral("SELECT ") + psaleSubSelectList(true)
        + QStringLiteral(" FROM PSALE_SUB WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId);
    for (q.open(); !q.eof(); q.next()) {
        const StoredRow row = StoredRow::read(q, 37);
        s.rows.push_back({ row.text("PROD_ID"), RowValues::encode(row) });
    }
    q.close();
    std::sort(s.rows.begin(), s.rows.end(), [](const VersionRow &a, const VersionRow &b) {
        return a.product != b.product ? a.product < b.product : a.values < b.values;
    });
    return s;
}

QString localRuleText(LocalRule rule)
{
    return rule == LocalRule::Stop ? QStringLiteral("stop") : QStringLiteral("none");
}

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
    retryingChainWork(m_connection, [&] {
        ChainStores stores(m_connection);
        SqlQuery q(&m_connection);
        q.open(QStringLiteral("SELECT KIND FROM TP_CHAIN_SITE WHERE ID = 1"));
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
        for (const QString &g : audience.groups)
            if (stores.group(g).isEmpty())
                throw ChainRefusal(
                    QStringLiteral("群組沒有門市 (the group has no stores): %1").arg(g));
        // The bill's master locked: saves and batches of the bill wait, the version is
        // the bill as it stands.
        q.setText(QStringLiteral(
            "SELECT MASTERBILLID FROM PSALE_MASTER WHERE MASTERBILLID = :B WITH LOCK"));
        q.setParamText(QStringLiteral("B"), billId);
        q.open();
        const bool found = !q.eof();
        while (!q.eof())
            q.next();
        q.close();
        if (!found)
            throw ChainRefusal(QStringLiteral("總部沒有此促銷單 (head office has no bill %1)")
                                   .arg(billId.left(40)));
        const std::optional<BillSnapshot> snapshot = readBillSnapshot(q, billId);
        q.clear();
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
        for (const QString &g : QSet<QString>(audience.groups.begin(), audience.groups.end()))
            add("G", g);
        for (const QString &s : QSet<QString>(audience.stores.begin(), audience.stores.end()))
            add("S", s);
        result.version = makeVersion(billId, *snapshot, rule, &result.made);
        result.stores = storesOf(billId);
    });
    return result;
}

QStringList BillVersions::refresh()
{
    QStringList made;
    for (const QString &bill : publishedBills()) {
        retryingChainWork(m_connection, [&] {
            SqlQuery q(&m_connection);
            const std::optional<BillVersion> last = latest(bill);
            const std::optional<BillSnapshot> snapshot = readBillSnapshot(q, bill);
            if (!last || !snapshot || snapshot->checksum() == last->checksum)
                return;
            bool fresh = false;
            makeVersion(bill, *snapshot, last->localRule, &fresh);
            if (fresh)
                made << bill;
        });
    }
    return made;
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

Audience BillVersions::audience(const QString &billId)
{
    SqlQuery q(&m_connection);
    q.setText(QStringLiteral(
        "SELECT KIND, NAME FROM TP_CHAIN_AUDIENCE WHERE MASTERBILLID = :B ORDER BY 1, 2"));
    q.setParamText(QStringLiteral("B"), billId);
    Audience a;
    for (q.open(); !q.eof(); q.next()) {
        const QString kind = q.asString(0).trimmed();
        const QString name = q.asString(1).trimmed();
        if (kind == QLatin1String("A"))
            a.all = true;
        else if (kind == QLatin1String("G"))
            a.groups << name;
        else
            a.stores << name;
    }
    q.close();
    return a;
}

QStringList BillVersions::storesOf(const QString &billId)
{
    const Audience a = audience(billId);
    QStringList codes;
    for (const ChainStore &s : ChainStores(m_connection).list())
        if (a.all || a.stores.contains(s.code)
            || std::any_of(s.groups.begin(), s.groups.end(),
                [&](const QString &g) { return a.groups.contains(g); }))
            codes << s.code;
    return codes;
}

BillAudiences BillVersions::audiences()
{
    BillAudiences out;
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
        const auto flush = [&] {
            if (!bill.isEmpty())
                out.setStores(bill, stores);
        };
        q.setText(QStringLiteral(
            "SELECT MASTERBILLID, KIND, NAME FROM TP_CHAIN_AUDIENCE ORDER BY MASTERBILLID"));
        for (q.open(); !q.eof(); q.next()) {
            const QString b = q.asString(0).trimmed();
            if (b != bill) {
                flush();
                bill = b;
                stores.clear();
            }
            const QString kind = q.asString(1).trimmed();
            const QString name = q.asString(2).trimmed();
            if (kind == QLatin1String("A"))
                stores = everyStore; // shared, not copied, until another adds to it
            else if (kind == QLatin1String("G"))
                stores.unite(groups.value(name));
            else if (everyStore.contains(name))
                stores.insert(name);
        }
        q.close();
        flush();
    });
    return out;
}
