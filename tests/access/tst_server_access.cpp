// Who may do what, kept by the engine: people logged in on a private Firebird server with
// the tool's roles write straight into the tables (no tool in between), and the grants and
// triggers of the upgrade refuse what each role may not do with the tool's own texts.

#include "FirebirdServer.h"
#include "PromotionCatalogue.h"

#include "access/AccessRights.h"
#include "access/AccessSchema.h"
#include "schema/SchemaUpgrade.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

#include <memory>

namespace {

// All test users share this password.
constexpr const char *kPassword = "pass-1";

// A bill of its own and a product without an item in it.
constexpr const char *kBill = "PM202612150001";

// One row of kBill, not stopped. The price and member price, set against the cost, decide whether
// the below-cost refusal applies.
QString rowInsert(const QString &product, double price, double member, double cost)
{
    return QStringLiteral("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PSALE_PRICE, VIP_PRICE, "
                          "VNEW_COST, STOP_SALE) VALUES ('%1', '%2', %3, %4, %5, 'N')")
        .arg(QLatin1String(kBill), product)
        .arg(price)
        .arg(member)
        .arg(cost);
}

// A history row that is fixed apart from the change id, product, kind, undone change and claimed
// DB user. undoes goes in unquoted, so it is either "NULL" or a change id. The fixed 2001
// timestamp lets a time stamped by the engine be told apart from it.
QString historyInsert(qint64 change, const QString &product, const QString &kind,
    const QString &undoes = QStringLiteral("NULL"), const QString &dbUser = QStringLiteral("X"))
{
    return QStringLiteral("INSERT INTO TP_ITEM_HISTORY (CHANGE_ID, MASTERBILLID, PROD_ID, "
                          "ITEM_ROW, FIELD_NAME, OLD_VALUE, NEW_VALUE, CHANGE_KIND, OS_USER, "
                          "WORKSTATION, DB_USER, CHANGED_AT, UNDOES) VALUES (%1, '%2', '%3', "
                          "'item', 'NOTE', 'a', 'b', '%4', 'os', 'ws', '%5', "
                          "TIMESTAMP '2001-01-01 00:00:00', %6)")
        .arg(change)
        .arg(QLatin1String(kBill), product, kind, dbUser, undoes);
}

} // namespace

class TestServerAccess : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    qint64 m_adminChange = 0;

    // An empty user keeps the login from FirebirdServer::params, used here as the administrator;
    // the role is passed as given, empty for none.
    std::unique_ptr<SqlConnection> as(const QString &user, const QString &role = {})
    {
        ConnectionParams p = FirebirdServer::params(m_database);
        if (!user.isEmpty()) {
            p.userName = user;
            p.password = QLatin1String(kPassword);
        }
        p.roleName = role;
        auto c = std::make_unique<SqlConnection>();
        c->setParams(p);
        c->open();
        return c;
    }

    // Runs the statements in one transaction and rolls it back: "" when the engine took
    // them all, else the text of its refusal.
    static QString attempt(SqlConnection &c, const QStringList &statements)
    {
        // Rolling back on both paths leaves the tables as they were, so every data row starts from
        // the same state.
        c.startTransaction();
        try {
            for (const QString &sql : statements) {
                SqlQuery q(&c);
                q.setText(sql);
                q.execute();
            }
        } catch (const DbError &e) {
            c.rollback();
            // Refusals by rights come back as the tool's texts, to compare exactly; any other
            // database error gets an "other: " prefix, so it can never match an expected text.
            return isRightsRefusal(e) ? refusalText(e) : QStringLiteral("other: ") + e.message();
        }
        c.rollback();
        return {};
    }

    static QString scalar(SqlConnection &c, const QString &sql)
    {
        SqlQuery q(&c);
        q.setText(sql);
        q.open();
        // Trimmed of surrounding blanks so that padded values compare equal; no row gives an empty
        // string.
        const QString v = q.eof() ? QString() : q.asString(0).trimmed();
        q.close();
        return v;
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        auto admin = as({});
        loadPromotionCatalogue(*admin);
        // Each test user is named after its role; PLAIN1 gets none and is used later as a login
        // without a role.
        for (const auto &[user, role] :
            { std::pair { "CLERK1", kClerkRole }, std::pair { "BUYER1", kBuyerRole },
                std::pair { "MANAGER1", kManagerRole }, std::pair { "PLAIN1", "" } }) {
            admin->executeImmediate(QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp")
                                        .arg(QLatin1String(user), QLatin1String(kPassword)));
            // An empty C string means no role to grant.
            if (*role)
                admin->executeImmediate(
                    QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(role), QLatin1String(user)));
        }
        // SYSDBA may take the clerk's role: the triggers still do not limit it.
        admin->executeImmediate(
            QStringLiteral("GRANT %1 TO SYSDBA").arg(QLatin1String(kClerkRole)));
        // A change of the administrator's, on record.
        m_adminChange = scalar(
            *admin, QStringLiteral("SELECT NEXT VALUE FOR TP_CHANGE_SEQ FROM RDB$DATABASE"))
                            .toLongLong();
        admin->executeImmediate(
            historyInsert(m_adminChange, QStringLiteral("1003"), QStringLiteral("save")));
    }

    void upgradeAgainChangesNothing()
    {
        auto admin = as({});
        // Checks that the access roles are in place, then that upgrading a database already at the
        // latest version leaves it there.
        QVERIFY(readSchemaStatus(*admin).accessRoles);
        const UpgradeResult r = upgradeSchema(*admin);
        QCOMPARE(r.before, latestSchemaVersion());
        QCOMPARE(r.after, latestSchemaVersion());
    }

    void roleByAction_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("refusal"); // "" allowed, "no-privilege" by the grants

        // Arguments are price, member price and cost: 5 is below the cost of 6, a member price of
        // 6 equals it, and 9 and 8 are both above it.
        const QString below = rowInsert(QStringLiteral("1003"), 5, 5, 6);
        const QString belowMember = rowInsert(QStringLiteral("1003"), 9, 6, 6);
        const QString fine = rowInsert(QStringLiteral("1003"), 9, 8, 6);
        const QString second = rowInsert(QStringLiteral("3001"), 25, 25, 6);
        const QString import = historyInsert(900001, QStringLiteral("1003"), "import");
        // Both stop rows share change 900002, so together they are one change covering two items.
        const QString billStop1 = historyInsert(900002, QStringLiteral("1003"), "stop");
        const QString billStop2 = historyInsert(900002, QStringLiteral("3001"), "stop");
        const QString undoOthers
            = historyInsert(900003, QStringLiteral("1003"), "undo", QString::number(m_adminChange));
        const QString noPrivilege = QStringLiteral("no-privilege");

        const QString b = belowCostRefusalText(), w = wholeBillRefusalText(),
                      u = undoOthersRefusalText();
        // Each case gives the expected outcome for the clerk, buyer and manager, in that order,
        // with {} for allowed. Below cost is refused to the clerk and buyer but allowed to the
        // manager. A whole-bill change is refused only to the clerk.
        const std::vector<std::tuple<const char *, QStringList, QString, QString, QString>> cases {
            { "save above cost", { fine }, {}, {}, {} },
            { "save at or below cost", { below }, b, b, {} },
            { "member price at cost", { belowMember }, b, b, {} },
            { "two items in one transaction", { fine, second }, w, {}, {} },
            { "import on record", { import }, w, {}, {} },
            { "stop of two items as one change", { billStop1, billStop2 }, w, {}, {} },
            { "stop of one item", { billStop1 }, {}, {}, {} },
            { "undo of another's change", { undoOthers }, u, u, {} },
            { "change a product", { QStringLiteral("UPDATE PRODUCT SET PROD_NAME = 'x'") },
                noPrivilege, noPrivilege, noPrivilege },
            { "change the history",
                { QStringLiteral("UPDATE TP_ITEM_HISTORY SET NEW_VALUE = 'forged'") }, noPrivilege,
                noPrivilege, noPrivilege },
            { "delete the history", { QStringLiteral("DELETE FROM TP_ITEM_HISTORY") }, noPrivilege,
                noPrivilege, noPrivilege },
        };
        // Each action gives four rows: one for each role, and one for SYSDBA under the clerk role,
        // which expects no refusal.
        for (const auto &[action, statements, clerk, buyer, manager] : cases) {
            for (const auto &[role, refusal] : { std::pair { kClerkRole, clerk },
                     std::pair { kBuyerRole, buyer }, std::pair { kManagerRole, manager } })
                QTest::addRow("%s %s", role, action)
                    << QString::fromLatin1(role) << statements << refusal;
            // SYSDBA, even under a limited role, is not limited by the triggers.
            QTest::addRow("SYSDBA as clerk %s", action)
                << QStringLiteral("SYSDBA") << statements << QString();
        }
    }

    void roleByAction()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, statements);
        QFETCH(QString, refusal);
        std::unique_ptr<SqlConnection> c;
        if (role == QLatin1String("SYSDBA"))
            c = as({}, QLatin1String(kClerkRole));
        else
            c = as(QString(role).replace(QLatin1String("TP_"), QString()) + QLatin1Char('1'), role);
        const AccessRights rights = AccessRights::read(*c);
        // Confirms that the connection really runs under the expected role before testing what it
        // may do.
        QCOMPARE(rights.roleName(), role == QLatin1String("SYSDBA") ? QString(kClerkRole) : role);
        const QString got = attempt(*c, statements);
        // Refusals by the grants are matched on the engine's "no permission" wording, not on an
        // exact text.
        if (refusal == QLatin1String("no-privilege"))
            QVERIFY2(got.contains(QLatin1String("no permission")), qPrintable(got));
        else
            QCOMPARE(got, refusal);
    }

    // The history's user and time are the engine's, whatever the client sends.
    void historyStampedByTheEngine()
    {
        auto c = as(QStringLiteral("CLERK1"), QLatin1String(kClerkRole));
        // The clerk claims MANAGER1 and a 2001 time; the checks below expect the stored row to
        // show CLERK1 and a later year.
        c->executeImmediate(historyInsert(
            910001, QStringLiteral("1003"), "save", QStringLiteral("NULL"), "MANAGER1"));
        QCOMPARE(
            scalar(
                *c, QStringLiteral("SELECT DB_USER FROM TP_ITEM_HISTORY WHERE CHANGE_ID = 910001")),
            QStringLiteral("CLERK1"));
        QVERIFY(scalar(*c,
                    QStringLiteral("SELECT EXTRACT(YEAR FROM CHANGED_AT) FROM TP_ITEM_HISTORY "
                                   "WHERE CHANGE_ID = 910001"))
                    .toInt()
            > 2001);
        // Its own change the clerk may undo.
        QCOMPARE(attempt(*c,
                     { historyInsert(
                         910002, QStringLiteral("1003"), "undo", QStringLiteral("910001")) }),
            QString());
    }

    // A role revoked while the person is connected: the next write is refused, though the
    // engine keeps the connection's rights.
    void roleRevokedWhileConnected()
    {
        auto admin = as({});
        // A user of its own, so revoking its role leaves CLERK1 as the other tests expect it.
        admin->executeImmediate(
            QStringLiteral("CREATE USER CLERK2 PASSWORD '%1'").arg(QLatin1String(kPassword)));
        admin->executeImmediate(
            QStringLiteral("GRANT %1 TO CLERK2").arg(QLatin1String(kClerkRole)));
        auto clerk = as(QStringLiteral("CLERK2"), QLatin1String(kClerkRole));
        QCOMPARE(attempt(*clerk, { rowInsert(QStringLiteral("1003"), 9, 8, 6) }), QString());
        admin->executeImmediate(
            QStringLiteral("REVOKE %1 FROM CLERK2").arg(QLatin1String(kClerkRole)));
        // Same connection and same insert, now refused with the revoked-role text rather than the
        // engine's "no permission".
        QCOMPARE(attempt(*clerk, { rowInsert(QStringLiteral("1003"), 9, 8, 6) }),
            roleRevokedRefusalText());
        // A new connection has no rights left.
        auto again = as(QStringLiteral("CLERK2"), QLatin1String(kClerkRole));
        // A fresh connection after the revoke is refused by the grants themselves.
        QVERIFY(attempt(*again, { rowInsert(QStringLiteral("1003"), 9, 8, 6) })
                    .contains(QLatin1String("no permission")));
    }

    // A person logged in without naming a role connects with the one granted.
    void grantedRoleNamedAtConnect()
    {
        ConnectionParams p = FirebirdServer::params(m_database);
        // A lowercase name and a role that is not granted: openWithGrantedRole is expected to
        // connect under the buyer role that is granted.
        p.userName = QStringLiteral("buyer1");
        p.password = QLatin1String(kPassword);
        p.roleName = QStringLiteral("RoleName");
        SqlConnection c;
        c.setParams(p);
        openWithGrantedRole(c);
        const AccessRights rights = AccessRights::read(c);
        QCOMPARE(rights.role(), StaffRole::Buyer);
        // The caption shows the user's name in capitals, though it was typed in lowercase.
        QCOMPARE(rights.caption(), QStringLiteral("BUYER1 (採購)"));
        QVERIFY(rights.may(StaffAction::WholeBill));
        QVERIFY(!rights.may(StaffAction::BelowCost));
        QVERIFY(!rights.administers());

        // No role granted: connected as is, unlimited by the triggers but with no rights.
        p.userName = QStringLiteral("plain1");
        SqlConnection plain;
        plain.setParams(p);
        openWithGrantedRole(plain);
        // Unlimited means the triggers do not restrict it, yet the grants still refuse its insert.
        QCOMPARE(AccessRights::read(plain).role(), StaffRole::Unlimited);
        QVERIFY(attempt(plain, { rowInsert(QStringLiteral("1003"), 9, 8, 6) })
                    .contains(QLatin1String("no permission")));
    }
};

QTEST_GUILESS_MAIN(TestServerAccess)
#include "tst_server_access.moc"
