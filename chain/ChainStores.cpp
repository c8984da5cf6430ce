/*
 * Checks what a person enters for a store (code, name, database, delivery person, groups) and
 * keeps head office's stores in TP_CHAIN_STORE and TP_CHAIN_GROUP. The free functions return a
 * refusal text, which is empty when the input passes. ChainStores throws that text as ChainRefusal
 * before opening a transaction. Each ChainStores call runs in one transaction on the given
 * connection. setGroups and remove first require the site row to read 'H', and only add writes
 * that row.
 */
#include "chain/ChainStores.h"

#include "chain/ChainRefusal.h"

#include "access/StaffAccounts.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <algorithm>
#include <map>

namespace {

// Each width matches its column: CODE VARCHAR(10), GROUP_NAME VARCHAR(31), NAME VARCHAR(50),
// DATABASE_NAME VARCHAR(255).
constexpr int kCodeWidth = 10;
constexpr int kGroupWidth = 31;
constexpr int kNameWidth = 50;
constexpr int kDatabaseWidth = 255;

// Accepts 1 to width characters of upper-case A-Z, 0-9 and _. "STORE_01" passes; "store01", "A-1"
// and an 11-character store code do not.
bool plainCode(const QString &text, int width)
{
    const auto plain = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    };
    return !text.isEmpty() && text.size() <= width && std::all_of(text.begin(), text.end(), plain);
}

bool oneLine(const QString &text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QChar(0));
}

// Replaces the store's groups as a whole: the old rows are deleted, then one row is written per
// distinct name. The set drops repeats that would break the (GROUP_NAME, CODE) key, so ["N", "N",
// "S"] writes two rows, and an empty list leaves the store in no group.
void writeGroups(SqlConnection &connection, const QString &code, const QStringList &groups)
{
    SqlQuery q(&connection);
    q.setText(QStringLiteral("DELETE FROM TP_CHAIN_GROUP WHERE CODE = :C"));
    q.setParamText(QStringLiteral("C"), code);
    q.execute();
    q.clear();
    q.setText(QStringLiteral("INSERT INTO TP_CHAIN_GROUP (GROUP_NAME, CODE) VALUES (:G, :C)"));
    for (const QString &g : QSet<QString>(groups.begin(), groups.end())) {
        q.setParamText(QStringLiteral("G"), g);
        q.setParamText(QStringLiteral("C"), code);
        q.execute();
    }
}

void checkGroups(const QStringList &groups)
{
    for (const QString &g : groups)
        if (const QString problem = groupNameProblem(g); !problem.isEmpty())
            throw ChainRefusal(problem);
}

} // namespace

QString storeCodeProblem(const QString &code)
{
    if (plainCode(code, kCodeWidth))
        return {};
    return QStringLiteral("門市代號只能是 1 到 %1 個 A-Z、0-9 或 _ (a store's code is 1 to %1 "
                          "of A-Z, 0-9 and _): \"%2\"")
        .arg(kCodeWidth)
        .arg(code.left(40));
}

QString groupNameProblem(const QString &name)
{
    if (plainCode(name, kGroupWidth))
        return {};
    return QStringLiteral("群組名稱只能是 1 到 %1 個 A-Z、0-9 或 _ (a group's name is 1 to %1 "
                          "of A-Z, 0-9 and _): \"%2\"")
        .arg(kGroupWidth)
        .arg(name.left(40));
}

// Checks run in order and the first problem found is returned. The name's length is measured
// before trimming, though add stores the name trimmed: 49 characters with a space on each side are
// refused.
QString storeProblem(const ChainStore &store)
{
    if (QString p = storeCodeProblem(store.code); !p.isEmpty())
        return p;
    if (store.name.trimmed().isEmpty() || store.name.size() > kNameWidth || !oneLine(store.name))
        return QStringLiteral("門市名稱為 1 到 %1 個字的一行 (a store's name is one line of 1 to "
                              "%1 characters)")
            .arg(kNameWidth);
    // Beyond the length and the single line, the only part of HOST:PATH that is checked is the
    // colon.
    if (store.database.trimmed().isEmpty() || store.database.size() > kDatabaseWidth
        || !oneLine(store.database) || !store.database.contains(QLatin1Char(':')))
        return QStringLiteral("門市資料庫為 主機:路徑 (the store's database is HOST:PATH, at "
                              "most %1 characters)")
            .arg(kDatabaseWidth);
    if (QString p = staffNameProblem(store.deliveryUser); !p.isEmpty())
        return QStringLiteral("配送人員 (the delivery person): ") + p;
    for (const QString &g : store.groups)
        if (QString p = groupNameProblem(g); !p.isEmpty())
            return p;
    return {};
}

QString unknownStoreMessage(const QString &code)
{
    return QStringLiteral("不明的門市 (unknown store): %1").arg(code.left(40));
}

QString notHeadOfficeMessage()
{
    return QStringLiteral("此資料庫不是總部 (this database is not head office: it has no "
                          "stores; add one with tarn-promo store add)");
}

ChainStores::ChainStores(SqlConnection &headOffice)
    : m_connection(headOffice)
{ }

// A missing site row reads as an empty kind and is refused, just like 'S'.
void ChainStores::requireHeadOffice()
{
    SqlQuery q(&m_connection);
    q.open(QStringLiteral("SELECT KIND FROM TP_CHAIN_SITE WHERE ID = 1"));
    const QString kind = q.eof() ? QString() : q.asString(0).trimmed();
    q.close();
    if (kind != QLatin1String("H"))
        throw ChainRefusal(notHeadOfficeMessage());
}

// CODE and DELIVERY_USER are trimmed as read; NAME and DATABASE_NAME are not. Groups for all
// stores come from one query, sorted by name, and are attached by code. Groups of stores filtered
// out by withRemoved are dropped.
std::vector<ChainStore> ChainStores::list(bool withRemoved)
{
    std::vector<ChainStore> out;
    inTransaction(m_connection, [&] {
        SqlQuery q(&m_connection);
        q.open(QStringLiteral("SELECT CODE, NAME, DATABASE_NAME, DELIVERY_USER, REMOVED FROM "
                              "TP_CHAIN_STORE ORDER BY CODE"));
        for (; !q.eof(); q.next()) {
            ChainStore s { q.asString(0).trimmed(), q.asString(1), q.asString(2),
                q.asString(3).trimmed(), {}, q.asString(4) == QLatin1String("Y") };
            if (withRemoved || !s.removed)
                out.push_back(s);
        }
        q.close();
        // Every store's groups in one statement.
        std::map<QString, QStringList> groups;
        for (q.open(QStringLiteral("SELECT CODE, GROUP_NAME FROM TP_CHAIN_GROUP ORDER BY 1, 2"));
             !q.eof(); q.next())
            groups[q.asString(0).trimmed()] << q.asString(1).trimmed();
        q.close();
        for (ChainStore &s : out)
            if (const auto it = groups.find(s.code); it != groups.end())
                s.groups = it->second;
    });
    return out;
}

// Searches removed stores as well and needs an exact match on the code; returns nullopt when no
// store has it.
std::optional<ChainStore> ChainStores::find(const QString &code)
{
    for (ChainStore &s : list(true))
        if (s.code == code)
            return s;
    return std::nullopt;
}

void ChainStores::add(const ChainStore &store)
{
    if (const QString problem = storeProblem(store); !problem.isEmpty())
        throw ChainRefusal(problem);
    inTransaction(m_connection, [&] {
        SqlQuery q(&m_connection);
        // The LEFT JOIN on RDB$DATABASE always yields one row, with an empty kind when there is no
        // site row. A database holding any arrived bill is refused even without a site row.
        q.open(QStringLiteral("SELECT KIND, (SELECT COUNT(*) FROM TP_CHAIN_ARRIVED) FROM "
                              "RDB$DATABASE LEFT JOIN TP_CHAIN_SITE ON ID = 1"));
        const QString kind = q.asString(0).trimmed();
        const qint64 arrived = q.asInteger(1);
        q.close();
        if (kind == QLatin1String("S") || arrived > 0)
            throw ChainRefusal(QStringLiteral("此資料庫是門市, 已收到總部的促銷單, 不能做總部 "
                                              "(this database is a store: it holds bills "
                                              "delivered from head office)"));
        // Removed stores are included in this check, so a code stays taken while its row is kept.
        q.setText(QStringLiteral("SELECT 1 FROM TP_CHAIN_STORE WHERE CODE = :C"));
        q.setParamText(QStringLiteral("C"), store.code);
        q.open();
        const bool taken = !q.eof();
        q.close();
        if (taken)
            throw ChainRefusal(
                QStringLiteral("門市代號已使用 (the store's code is taken): %1").arg(store.code));
        q.clear();
        // UPDATE OR INSERT creates the 'H' row on the first add and rewrites the same value on
        // every later add.
        q.setText(QStringLiteral("UPDATE OR INSERT INTO TP_CHAIN_SITE (ID, KIND) VALUES (1, 'H') "
                                 "MATCHING (ID)"));
        q.execute();
        q.clear();
        q.setText(QStringLiteral("INSERT INTO TP_CHAIN_STORE (CODE, NAME, DATABASE_NAME, "
                                 "DELIVERY_USER) VALUES (:C, :N, :D, :U)"));
        q.setParamText(QStringLiteral("C"), store.code);
        q.setParamText(QStringLiteral("N"), store.name.trimmed());
        q.setParamText(QStringLiteral("D"), store.database.trimmed());
        q.setParamText(QStringLiteral("U"), store.deliveryUser.toUpper());
        q.execute();
        writeGroups(m_connection, store.code, store.groups);
    });
}

void ChainStores::setGroups(const QString &code, const QStringList &groups)
{
    if (const QString problem = storeCodeProblem(code); !problem.isEmpty())
        throw ChainRefusal(problem);
    checkGroups(groups);
    inTransaction(m_connection, [&] {
        requireHeadOffice();
        SqlQuery q(&m_connection);
        q.setText(QStringLiteral("SELECT 1 FROM TP_CHAIN_STORE WHERE CODE = :C AND REMOVED = 'N'"));
        q.setParamText(QStringLiteral("C"), code);
        q.open();
        const bool known = !q.eof();
        q.close();
        if (!known)
            throw ChainRefusal(unknownStoreMessage(code));
        writeGroups(m_connection, code, groups);
    });
}

bool ChainStores::remove(const QString &code)
{
    if (const QString problem = storeCodeProblem(code); !problem.isEmpty())
        throw ChainRefusal(problem);
    bool marked = false;
    inTransaction(m_connection, [&] {
        requireHeadOffice();
        SqlQuery q(&m_connection);
        // Counts ledger rows with a delivered version. For example, one row with VERSION 3 and
        // DELIVERED_AT set gives 1: the store row stays, marked 'Y', along with its ledger rows.
        // Only pending rows give 0: the store and its ledger rows are deleted. The groups go in
        // both cases.
        q.setText(QStringLiteral("SELECT REMOVED, (SELECT COUNT(*) FROM TP_CHAIN_DELIVERY D "
                                 "WHERE D.CODE = S.CODE AND D.VERSION IS NOT NULL AND "
                                 "D.DELIVERED_AT IS NOT NULL) FROM TP_CHAIN_STORE S WHERE "
                                 "S.CODE = :C"));
        q.setParamText(QStringLiteral("C"), code);
        q.open();
        // An already-removed store is refused as unknown, so removing it a second time fails.
        if (q.eof() || q.asString(0) == QLatin1String("Y")) {
            q.close();
            throw ChainRefusal(unknownStoreMessage(code));
        }
        marked = q.asInteger(1) > 0;
        q.close();
        q.clear();
        q.setText(marked ? QStringLiteral("UPDATE TP_CHAIN_STORE SET REMOVED = 'Y' WHERE CODE = :C")
                         : QStringLiteral("DELETE FROM TP_CHAIN_STORE WHERE CODE = :C"));
        q.setParamText(QStringLiteral("C"), code);
        q.execute();
        q.clear();
        q.setText(QStringLiteral("DELETE FROM TP_CHAIN_GROUP WHERE CODE = :C"));
        q.setParamText(QStringLiteral("C"), code);
        q.execute();
        if (!marked) {
            q.clear();
            q.setText(QStringLiteral("DELETE FROM TP_CHAIN_DELIVERY WHERE CODE = :C"));
            q.setParamText(QStringLiteral("C"), code);
            q.execute();
        }
    });
    return marked;
}

// Only active stores, in code order, with the group name matched exactly.
QStringList ChainStores::group(const QString &name)
{
    QStringList codes;
    for (const ChainStore &s : list())
        if (s.groups.contains(name))
            codes << s.code;
    return codes;
}
