// A chain on private Firebird servers, through tarn-promo as head office runs it: head
// office and two stores on one server, a third store on a second server that the test
// stops. Stores and bad input, versions delivered whole and exactly once, a product a
// store does not carry, a store's code stamped by its delivery, a row changed
// behind the tool, the offline store, two deliver runs at once, a delivery cancelled
// between stores, and the engine's refusal of a store person's change of a delivered bill.

#include "FirebirdServer.h"
#include "ProgramRun.h"
#include "PromotionCatalogue.h"

#include "tools/DemoData.h"

#include "access/StaffAccounts.h"
#include "chain/BillVersions.h"
#include "chain/ChainDelivery.h"
#include "item/PsaleSubColumns.h"
#include "service/PromotionSession.h"
#include "item/SchemaStatus.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Head office's bill under test. initTestCase builds it from the catalogue's bill with days
// 2026/12/01 .. 2026/12/14, and every later slot publishes, delivers or changes it, so the slots
// build on the state each one leaves.
const QString kBill = QStringLiteral("HQ202612010001");
// A space and a single quote are in it. It is passed as TARN_DELIVERY_PASSWORD to every
// head-office run and used as the password of every staff account the test creates, including the
// clerk's, so the runs and the direct logins agree.
const QString kPassword = QStringLiteral("deliver 'pw");

using Run = ProgramRun;

// No parameters are used: statements go through executeImmediate as written. Failures surface as
// exceptions; storePeopleCannotChangeIt catches the DbError from here to see the engine's refusal.
void run(SqlConnection &c, const QString &sql)
{
    c.executeImmediate(sql);
}

} // namespace

// QTest runs the private slots in the order they are declared, and each one leans on what the one
// before left. The stores come from storesAndBadInput, version numbers count up from
// versionsDeliveredOnce, the clerk's stop is made in storePeopleCannotChangeIt, and the far server
// is stopped in offlineStoreIsPending. Reordering or skipping a slot changes what later ones find.
class TestServerChain : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    // Only S3's database lives here. offlineStoreIsPending stops it and nothing starts it again,
    // so the store checks and the morning list after that slot see S3 unreachable.
    FirebirdServer m_far; // the third store's server, stopped by a test
    QString m_head;
    // Indexed 0..2 for S1..S3; store(i) and tarnAtStore(i) pick by this index.
    QStringList m_storeDatabases; // S1, S2 on m_server; S3 on m_far
    // Head office's site folder: initTestCase writes a connection file to m_head and a site config
    // of "HQ" into it, and every tarn() and start() run passes it as --site-dir.
    QTemporaryDir m_site;
    std::unique_ptr<SqlConnection> m_hq;

    // Starts tarn-promo without waiting, on head office's site and with the delivery password, so
    // two runs can overlap in twoRunsAtOnce. Closing the write channel gives the child an ended
    // standard input rather than one left open.
    QProcess *start(const QStringList &arguments)
    {
        QProcess *p
            = ProgramRun::start(this, QStringList { "--site-dir", m_site.path() } + arguments,
                { { QStringLiteral("TARN_DELIVERY_PASSWORD"), kPassword } });
        p->closeWriteChannel();
        return p;
    }

    // Runs tarn-promo to completion on head office's site with the delivery password in its
    // environment; the result carries the exit status, standard output and standard error.
    Run tarn(const QStringList &arguments)
    {
        return ProgramRun::of(QStringList { "--site-dir", m_site.path() } + arguments,
            { { QStringLiteral("TARN_DELIVERY_PASSWORD"), kPassword } });
    }

    // Each call opens a fresh connection named S1..S3 from the zero-based index (0 gives "S1"),
    // owned by the returned pointer. The slots take new ones after a run to read what it wrote.
    std::unique_ptr<SqlConnection> store(int i)
    {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("S%1").arg(i + 1));
        c->setParams(FirebirdServer::params(m_storeDatabases.at(i)));
        c->open();
        return c;
    }

    // A store's rows of the bill: product and prices, stop flag, in order.
    QString rowsAt(SqlConnection &c)
    {
        // Rows are ordered by product, then TP_ITEM_ROW, so the same rows always give the same
        // string. Each row reads "product price stop" and rows are joined by ';', for example
        // "1001 7 N;…", which the slots match by substring.
        SqlQuery q(&c);
        q.setText(QStringLiteral("SELECT PROD_ID, PSALE_PRICE, STOP_SALE FROM PSALE_SUB WHERE "
                                 "MASTERBILLID = :B ORDER BY PROD_ID, TP_ITEM_ROW"));
        q.setParamText(QStringLiteral("B"), kBill);
        QStringList rows;
        for (q.open(); !q.eof(); q.next())
            rows << q.asString(0) + QLatin1Char(' ') + q.asString(1) + QLatin1Char(' ')
                    + q.asString(2);
        q.close();
        return rows.join(QLatin1Char(';'));
    }

    // Reads the version the store recorded as arrived for kBill. The ledger's view of the same
    // store comes from ledgerVersion, and the slots compare the two.
    int arrivedVersion(SqlConnection &c)
    {
        return scalarOf(c,
            QStringLiteral("SELECT VERSION FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B"),
            { { "B", kBill } })
            .toInt();
    }

    // Runs the stores board as JSON on 2026/11/01, before the bill's first day, so a store still
    // waiting reads "pending" rather than "late"; offlineStoreIsPending asks on 2026/11/30 for
    // that. The exit status goes out through status, and output that is not a JSON object parses
    // to an empty object.
    QJsonObject board(int *status)
    {
        const Run r = tarn({ "stores", "--date", "2026/11/01", "--format", "json" });
        *status = r.status;
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    // Finds the store by code, then its line for the bill. An empty object comes back when either
    // is missing, which the slots use to show a store holds no line for a bill.
    QJsonObject boardBill(const QJsonObject &b, const QString &code, const QString &bill = kBill)
    {
        for (const QJsonValue &s : b.value("stores").toArray())
            if (s.toObject().value("code").toString() == code)
                for (const QJsonValue &line : s.toObject().value("bills").toArray())
                    if (line.toObject().value("bill").toString() == bill)
                        return line.toObject();
        return {};
    }

    // A bill of head office's own: the catalogue's bill under head office's number.
    void addHeadOfficeBill(const QString &id, const QString &start, const QString &end)
    {
        // The master takes the given first and last days, with a fixed bill date and kind 'B'.
        SqlQuery q(m_hq.get());
        q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, "
                                 "END_DATE, BILL_KIND) VALUES (:B, '2026/11/20', :S, :E, 'B')"));
        q.setParamText(QStringLiteral("B"), id);
        q.setParamText(QStringLiteral("S"), start);
        q.setParamText(QStringLiteral("E"), end);
        q.execute();
        const QString columns = psaleSubSelectList(true);
        q.clear();
        // Every PSALE_SUB row of the catalogue's PM202612010001 is copied under the new number.
        // The first column of the select list is replaced by the parameter, and
        // columns.mid(indexOf(',')) keeps the rest from the first comma on. The CAST gives the
        // bare parameter a type, which Firebird cannot infer for a parameter standing alone in a
        // select list.
        q.setText(QStringLiteral("INSERT INTO PSALE_SUB (%1) SELECT CAST(:B AS VARCHAR(20))%2 "
                                 "FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612010001'")
                      .arg(columns, columns.mid(columns.indexOf(QLatin1Char(',')))));
        q.setParamText(QStringLiteral("B"), id);
        q.execute();
    }

    // tarn-promo run at a store, on the store's own site folder.
    Run tarnAtStore(int i, const QStringList &arguments)
    {
        // The store's site folder lives only for this call, which waits for the run to end. Its
        // config says "PM" where head office's says "HQ", and no delivery password is put in the
        // environment.
        QTemporaryDir site;
        DemoData::writeConnectionFile(site.filePath("dbxconnections.ini"), m_storeDatabases[i]);
        DemoData::writeSiteConfig(site.filePath("Vantor.dat"), QStringLiteral("PM"));
        return ProgramRun::of(QStringList { "--site-dir", site.path() } + arguments);
    }

    // The version the ledger records as delivered to a store (0: none).
    int ledgerVersion(const QString &code)
    {
        // Only a row in state 'delivered' counts, so a store whose row is 'pending' reads as none
        // here even when the ledger holds a row for it.
        return scalarOf(*m_hq,
            QStringLiteral("SELECT VERSION FROM TP_CHAIN_DELIVERY WHERE CODE = :C AND "
                           "MASTERBILLID = :B AND STATE = 'delivered'"),
            { { "C", code }, { "B", kBill } })
            .toInt();
    }

    // The checksum of a store's rows of the bill as they stand.
    QString checksumAt(SqlConnection &c)
    {
        QString out;
        // The snapshot is read inside one read transaction, so the checksum covers one consistent
        // set of rows. With no snapshot of the bill, out stays empty.
        inReadSnapshot(c, [&] {
            SqlQuery q(&c);
            if (const std::optional<BillSnapshot> s = readBillSnapshot(q, kBill))
                out = s->checksum();
        });
        return out;
    }

    // What a store holds of a bill: its rows, its master, what arrived, its record.
    QString holding(SqlConnection &c, const QString &bill)
    {
        // Four counts joined by '/': sub rows, master rows, arrived records, history rows. A store
        // holding a three-row bill with one change reads "3/1/1/1". Slots that compare only the
        // first three take section('/', 0, 2), because the history outlives a removal.
        return scalarOf(c,
            QStringLiteral("SELECT (SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = :B) "
                           "|| '/' || (SELECT COUNT(*) FROM PSALE_MASTER WHERE MASTERBILLID "
                           "= :B) || '/' || (SELECT COUNT(*) FROM TP_CHAIN_ARRIVED WHERE "
                           "MASTERBILLID = :B) || '/' || (SELECT COUNT(*) FROM "
                           "TP_ITEM_HISTORY WHERE MASTERBILLID = :B) FROM RDB$DATABASE"),
            { { "B", bill } });
    }

    // The lines of deliver --format json, by store, for bill.
    static QMap<QString, QJsonObject> linesOf(const Run &r, const QString &bill)
    {
        // Keyed by store code, so if a run printed two lines for one store and bill, the later one
        // wins.
        QMap<QString, QJsonObject> out;
        for (const QJsonValue &l : r.jsonArray())
            if (l.toObject().value("bill").toString() == bill)
                out[l.toObject().value("code").toString()] = l.toObject();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(ProgramRun::tarnPromo()));
        QString error;
        // An empty name means the server or its database did not start, with the cause left in
        // error.
        m_head = m_server.startWithDatabase(&error);
        QVERIFY2(!m_head.isEmpty(), qPrintable(error));
        QVERIFY2(m_far.start(&error), qPrintable(error));
        m_hq = std::make_unique<SqlConnection>(QStringLiteral("HQ"));
        m_hq->setParams(FirebirdServer::params(m_head));
        loadPromotionCatalogue(*m_hq);
        storeItemOf1001(*m_hq);
        // The same days as the catalogue's PM202612010001 (2026/12/01 .. 14), which
        // storeChecksItsOwnBillsWithDelivered needs for the store's own bill and the delivered one
        // to overlap.
        addHeadOfficeBill(kBill, QStringLiteral("2026/12/01"), QStringLiteral("2026/12/14"));
        DemoData::writeConnectionFile(m_site.filePath("dbxconnections.ini"), m_head);
        DemoData::writeSiteConfig(m_site.filePath("Vantor.dat"), QStringLiteral("HQ"));
        for (int i = 0; i < 3; ++i) {
            // Stores 0 and 1 go on the first server and store 2 on m_far, so stopping m_far takes
            // only S3 offline.
            FirebirdServer &server = i < 2 ? m_server : m_far;
            const QString name = server.databaseName(QStringLiteral("store%1.fdb").arg(i + 1));
            DemoData::createDatabase(FirebirdServer::params(name));
            m_storeDatabases << name;
            auto c = store(i);
            loadPromotionCatalogue(*c);
            if (i == 1) // the second store does not carry 1004
                run(*c, QStringLiteral("DELETE FROM PRODUCT WHERE PROD_ID = '1004'"));
            // The first store gets a delivery account and a clerk account. The second, on the same
            // server, is only granted TP_DELIVERY for DELIVER1. The third, on its own server, gets
            // its own delivery account.
            if (i == 0) {
                StaffAccounts(*c).add(QStringLiteral("deliver1"), kPassword, StaffRole::Delivery,
                    QStringLiteral("配送一"));
                StaffAccounts(*c).add(QStringLiteral("clerk1"), kPassword, StaffRole::Clerk, {});
            } else if (i == 1) {
                run(*c, QStringLiteral("GRANT TP_DELIVERY TO USER DELIVER1"));
            } else {
                StaffAccounts(*c).add(
                    QStringLiteral("deliver1"), kPassword, StaffRole::Delivery, {});
            }
        }
    }

    void storesAndBadInput()
    {
        // S1 and S2 go in NORTH and S3 in SOUTH. versionsDeliveredOnce publishes to NORTH plus S3,
        // which reaches all three; storeNumberTakenThenAudienceLeft publishes to NORTH alone,
        // which leaves S3 out.
        const QStringList groups[]
            = { { "--group", "NORTH" }, { "--group", "NORTH" }, { "--group", "SOUTH" } };
        for (int i = 0; i < 3; ++i) {
            const Run r = tarn(QStringList { "store", "add", QStringLiteral("S%1").arg(i + 1),
                                   "--name", QStringLiteral("門市%1").arg(i + 1), "--database",
                                   m_storeDatabases.at(i), "--delivery-user", "deliver1" }
                + groups[i]);
            QVERIFY2(r.status == 0, qPrintable(r.err));
        }
        // Head office's status line counts the three stores just added.
        const Run status = tarn({ "status" });
        QVERIFY2(status.out.contains(QStringLiteral("總部 (head office), 門市 (stores) 3")),
            qPrintable(status.out));
        const QString before = scalarOf(*m_hq,
            QStringLiteral("SELECT (SELECT COUNT(*) FROM TP_CHAIN_STORE) || '/' || (SELECT "
                           "COUNT(*) FROM TP_CHAIN_GROUP) || '/' || (SELECT COUNT(*) FROM "
                           "TP_CHAIN_VERSION) FROM RDB$DATABASE"));
        // Three stores, three group rows (one per store and group, though only two groups are
        // named), and no version yet, since nothing is published.
        QCOMPARE(before, QStringLiteral("3/3/0"));
        // Each of these must exit 2 with a message on standard error. They are codes with a space
        // or a quote, an eleven-letter code, the taken code S1, a database with no server part,
        // the never-added S9, an unknown group, a publish naming no audience, an unknown bill, a
        // local rule of "price", and a --jobs of 0 or of "x".
        const QList<QStringList> bad {
            { "store", "add", "S 4", "--name", "x", "--database", "h:/x.fdb", "--delivery-user",
                "d" },
            { "store", "add", "S'4", "--name", "x", "--database", "h:/x.fdb", "--delivery-user",
                "d" },
            { "store", "add", "ABCDEFGHIJK", "--name", "x", "--database", "h:/x.fdb",
                "--delivery-user", "d" },
            { "store", "add", "S1", "--name", "x", "--database", "h:/x.fdb", "--delivery-user",
                "d" },
            { "store", "add", "S4", "--name", "x", "--database", "nowhere", "--delivery-user",
                "d" },
            { "store", "group", "S9", "NORTH" },
            { "store", "remove", "S9" },
            { "publish", "--bill", kBill, "--store", "S9" },
            { "publish", "--bill", kBill, "--group", "WEST" },
            { "publish", "--bill", kBill },
            { "publish", "--bill", "NOSUCHBILL", "--all" },
            { "publish", "--bill", kBill, "--all", "--local", "price" },
            { "deliver", "--store", "S9" },
            { "deliver", "--jobs", "0" },
            { "stores", "--jobs", "x" },
        };
        for (const QStringList &args : bad) {
            const Run r = tarn(args);
            QVERIFY2(r.status == 2, qPrintable(args.join(' ') + ": " + r.err + r.out));
            QVERIFY2(!r.err.trimmed().isEmpty(), qPrintable(args.join(' ')));
        }
        // None of the refused commands wrote anything: the counts match those read before them.
        QCOMPARE(scalarOf(*m_hq,
                     QStringLiteral("SELECT (SELECT COUNT(*) FROM TP_CHAIN_STORE) || '/' || "
                                    "(SELECT COUNT(*) FROM TP_CHAIN_GROUP) || '/' || (SELECT "
                                    "COUNT(*) FROM TP_CHAIN_VERSION) FROM RDB$DATABASE")),
            before);
        // A store's database is no head office: publishing there is refused.
        auto s1 = store(0);
        QTemporaryDir storeSite;
        DemoData::writeConnectionFile(
            storeSite.filePath("dbxconnections.ini"), m_storeDatabases[0]);
        DemoData::writeSiteConfig(storeSite.filePath("Vantor.dat"), QStringLiteral("PM"));
        // The run uses the first store's own site folder and no delivery password, and publishing
        // from a store's database must exit 2.
        QProcess p;
        p.start(ProgramRun::tarnPromo(),
            { "--site-dir", storeSite.path(), "publish", "--bill", "PM202612010001", "--all" });
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
    }

    void versionsDeliveredOnce()
    {
        // Before any delivery the store's database still reports itself as a shop alone.
        Run r = tarnAtStore(0, { "status" });
        QVERIFY2(r.out.contains(QStringLiteral("單店 (a shop alone)")), qPrintable(r.out));
        r = tarn({ "publish", "--bill", kBill, "--group", "NORTH", "--store", "S3" });
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // The audience resolves to three stores, so three lines are expected, each "done", with
        // two stores worked at once.
        r = tarn({ "deliver", "--jobs", "2", "--format", "json" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        const QJsonArray lines = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(lines.size(), 3);
        for (const QJsonValue &l : lines)
            QCOMPARE(l.toObject().value("state").toString(), QStringLiteral("done"));
        const QString headRows = [&] {
            return scalarOf(*m_hq,
                QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE "
                               "MASTERBILLID = :B"),
                { { "B", kBill } });
        }();
        // Every store holds version 1, and the first delivery stamped its kind and its own code,
        // "S" plus the index plus one.
        for (int i = 0; i < 3; ++i) {
            auto c = store(i);
            QCOMPARE(arrivedVersion(*c), 1);
            QVERIFY(!rowsAt(*c).isEmpty());
            // The first delivery names the store: its code stamped with what arrived.
            const SchemaStatus status = readSchemaStatus(*c);
            QCOMPARE(status.chainKind, SchemaStatus::ChainKind::Store);
            QCOMPARE(status.storeCode, QStringLiteral("S%1").arg(i + 1));
            // One change on the store's record, by the delivery person.
            QCOMPARE(scalarOf(*c,
                         QStringLiteral("SELECT COUNT(DISTINCT CHANGE_ID) || ' ' || "
                                        "MAX(DB_USER) FROM TP_ITEM_HISTORY WHERE MASTERBILLID "
                                        "= :B"),
                         { { "B", kBill } }),
                QStringLiteral("1 DELIVER1"));
        }
        r = tarnAtStore(1, { "status" });
        QVERIFY2(r.out.contains(QStringLiteral("門市 (a store) S2\n")), qPrintable(r.out));
        auto s1 = store(0);
        auto s2 = store(1);
        // S1 carries every product, so it holds exactly as many rows as head office.
        QCOMPARE(
            scalarOf(*s1, QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = :B"),
                { { "B", kBill } }),
            headRows);
        // Not carried by the second store: left out there, the rest delivered.
        QVERIFY(!rowsAt(*s2).contains(QStringLiteral("1004")));
        QVERIFY(rowsAt(*s2).contains(QStringLiteral("1001")));
        // Nothing due: a rerun writes nothing.
        r = tarn({ "deliver" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("nothing due")), qPrintable(r.out));
        int status = -1;
        const QJsonObject b = board(&status);
        QCOMPARE(status, 0);
        // The board names 1004 as not carried at S2, and S1's line reads delivered.
        QCOMPARE(boardBill(b, "S2").value("not_carried").toArray().first().toString(),
            QStringLiteral("1004"));
        QCOMPARE(boardBill(b, "S1").value("state").toString(), QStringLiteral("delivered"));

        // A change at head office: the next version, delivered over the first.
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 7 WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        r = tarn({ "deliver" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        for (int i = 0; i < 3; ++i) {
            auto c = store(i);
            QCOMPARE(arrivedVersion(*c), 2);
            QVERIFY2(rowsAt(*c).contains(QStringLiteral("1001 7 N")), qPrintable(rowsAt(*c)));
        }
    }

    // A store whose database came from another store's (its code the other's) and that
    // head office has not delivered to yet: its first delivery finds every bill there
    // already, writes nothing of them, and names the store.
    void copiedStoreNamedByItsDelivery()
    {
        // Stamping S1's code into S2 makes its database look copied from S1. Deleting head
        // office's ledger rows for S2 makes it look never delivered. The delivery must then find
        // the bill already there in the same state, write nothing ("already"), restamp the code as
        // S2 and bring the ledger level with what arrived, leaving nothing due.
        auto s2 = store(1);
        run(*s2, QStringLiteral("UPDATE TP_CHAIN_SITE SET STORE_CODE = 'S1'"));
        run(*m_hq, QStringLiteral("DELETE FROM TP_CHAIN_DELIVERY WHERE CODE = 'S2'"));
        const QString before = holding(*s2, kBill);
        const Run r = tarn({ "deliver", "--format", "json" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        const QMap<QString, QJsonObject> lines = linesOf(r, kBill);
        QCOMPARE(lines.keys(), QStringList { "S2" });
        QCOMPARE(lines.value("S2").value("state").toString(), QStringLiteral("already"));
        QCOMPARE(holding(*s2, kBill), before);
        QCOMPARE(readSchemaStatus(*s2).storeCode, QStringLiteral("S2"));
        QCOMPARE(ledgerVersion(QStringLiteral("S2")), arrivedVersion(*s2));
        QVERIFY(dueDeliveries(*m_hq).empty());
    }

    void storePeopleCannotChangeIt()
    {
        // A clerk of the store changing a delivered price: the engine's refusal.
        ConnectionParams p = FirebirdServer::params(m_storeDatabases[0]);
        // The clerk logs in as CLERK1 under the TP_CLERK role, so the engine judges the update by
        // that user and role.
        p.userName = QStringLiteral("CLERK1");
        p.password = kPassword;
        p.roleName = QStringLiteral("TP_CLERK");
        SqlConnection clerk(QStringLiteral("clerk"));
        clerk.setParams(p);
        clerk.open();
        // run throws DbError when the engine refuses; QFAIL is reached only if the update went
        // through. The message must name TP_HEAD_OFFICE_BILL.
        try {
            run(clerk,
                QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 6 WHERE MASTERBILLID "
                               "= '%1' AND PROD_ID = '1001'")
                    .arg(kBill));
            QFAIL("a clerk changed a head-office price");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("TP_HEAD_OFFICE_BILL")),
                qPrintable(e.message()));
        }
        // A local stop: allowed under the rule "stop", kept across the next delivery.
        run(clerk,
            QStringLiteral("UPDATE PSALE_SUB SET STOP_SALE = 'Y' WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 6.5 WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        const Run r = tarn({ "deliver" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        auto s1 = store(0);
        QVERIFY2(rowsAt(*s1).contains(QStringLiteral("1001 6.5 Y")), qPrintable(rowsAt(*s1)));
        auto s3 = store(2);
        QVERIFY2(rowsAt(*s3).contains(QStringLiteral("1001 6.5 N")), qPrintable(rowsAt(*s3)));
        int status = -1;
        const QJsonObject b = board(&status);
        QCOMPARE(status, 0);
        // The board lists one local stop at S1, made by CLERK1.
        const QJsonArray stops = boardBill(b, "S1").value("local_stops").toArray();
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.first().toObject().value("by").toString(), QStringLiteral("CLERK1"));
        // The local stop's mark went with the delivery; the stop itself stays on record.
        QCOMPARE(scalarOf(*s1,
                     QStringLiteral("SELECT COUNT(*) FROM TP_CHAIN_CHANGED WHERE "
                                    "MASTERBILLID = '%1'")
                         .arg(kBill))
                     .toInt(),
            0);
    }

    void mismatchShownThenPutRight()
    {
        auto s3 = store(2);
        // A price changed at the store directly, outside the tool, must make the board exit 1 and
        // show S3 as "mismatch" on product 1001.
        run(*s3,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 1 WHERE MASTERBILLID = '%1' "
                           "AND PROD_ID = '1001'")
                .arg(kBill));
        int status = -1;
        QJsonObject b = board(&status);
        QCOMPARE(status, 1);
        QCOMPARE(boardBill(b, "S3").value("state").toString(), QStringLiteral("mismatch"));
        QCOMPARE(boardBill(b, "S3").value("mismatched").toArray().first().toString(),
            QStringLiteral("1001"));
        // One store at a time reads the same board.
        const Run one
            = tarn({ "stores", "--date", "2026/11/01", "--format", "json", "--jobs", "1" });
        // Run one store at a time, the board gives the same exit status and an identical JSON
        // object.
        QCOMPARE(one.status, 1);
        QCOMPARE(QJsonDocument::fromJson(one.out.toUtf8()).object(), b);
        // A new price at head office makes a new version, and its delivery overwrites S3's changed
        // row, so the board is clean again and S3 reads "1001 6 N".
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 6 WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        QCOMPARE(tarn({ "deliver" }).status, 0);
        b = board(&status);
        QCOMPARE(status, 0);
        QVERIFY2(rowsAt(*s3).contains(QStringLiteral("1001 6 N")), qPrintable(rowsAt(*s3)));
        // The delivery took the store's marks of the bill away; a change after it marks
        // the bill again, and the board sees it.
        const QString marks
            = QStringLiteral("SELECT COUNT(*) FROM TP_CHAIN_CHANGED WHERE MASTERBILLID = '%1'")
                  .arg(kBill);
        QCOMPARE(scalarOf(*s3, marks).toInt(), 0);
        // A store change after the delivery writes one mark again, and the board flags the
        // mismatch; setting the price back to the delivered 6 brings the board's status back to 0.
        run(*s3,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 2 WHERE MASTERBILLID = '%1' "
                           "AND PROD_ID = '1001'")
                .arg(kBill));
        QCOMPARE(scalarOf(*s3, marks).toInt(), 1);
        b = board(&status);
        QCOMPARE(status, 1);
        QCOMPARE(boardBill(b, "S3").value("state").toString(), QStringLiteral("mismatch"));
        run(*s3,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 6 WHERE MASTERBILLID = '%1' "
                           "AND PROD_ID = '1001'")
                .arg(kBill));
        b = board(&status);
        QCOMPARE(status, 0);
    }

    void masterChangedBehindTheTool()
    {
        const QString latest
            = QStringLiteral("SELECT MAX(VERSION) FROM TP_CHAIN_VERSION WHERE MASTERBILLID = '%1'")
                  .arg(kBill);
        const int before = scalarOf(*m_hq, latest).toInt();
        // Only the master is changed, by plain SQL. The next deliver must still notice it and make
        // exactly one new version; a second deliver with nothing changed must make none. The board
        // then shows that version at S1.
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_MASTER SET REASON = 'changed in isql' WHERE "
                           "MASTERBILLID = '%1'")
                .arg(kBill));
        QCOMPARE(tarn({ "deliver" }).status, 0);
        QCOMPARE(scalarOf(*m_hq, latest).toInt(), before + 1);
        // Nothing changed since: no version made, nothing due.
        QCOMPARE(tarn({ "deliver" }).status, 0);
        QCOMPARE(scalarOf(*m_hq, latest).toInt(), before + 1);
        int status = -1;
        const QJsonObject b = board(&status);
        QCOMPARE(status, 0);
        QCOMPARE(boardBill(b, "S1").value("version").toInt(), before + 1);
    }

    void twoRunsAtOnce()
    {
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 5.5 WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        // Both runs start before either waits, so they overlap on the same pending version.
        QProcess *a = start({ "deliver", "--format", "json" });
        QProcess *b = start({ "deliver", "--format", "json" });
        QVERIFY(a->waitForFinished(120000));
        QVERIFY(b->waitForFinished(120000));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
        QMap<QString, int> done;
        // Every line of either run must be "done" or "already", and no store may be "done" twice
        // across the two runs, so each store is written at most once. Every store must end at 5.5
        // either way.
        for (QProcess *p : { a, b })
            for (const QJsonValue &l :
                QJsonDocument::fromJson(p->readAllStandardOutput()).array()) {
                const QString state = l.toObject().value("state").toString();
                QVERIFY2(state == QLatin1String("done") || state == QLatin1String("already"),
                    qPrintable(state));
                if (state == QLatin1String("done"))
                    ++done[l.toObject().value("code").toString()];
            }
        for (const QString code : { "S1", "S2", "S3" })
            QVERIFY2(done.value(code) <= 1, qPrintable(code));
        for (int i = 0; i < 3; ++i) {
            auto c = store(i);
            QVERIFY2(rowsAt(*c).contains(QStringLiteral("1001 5.5")), qPrintable(rowsAt(*c)));
        }
    }

    void storeNumberTakenThenAudienceLeft()
    {
        // The second store has a bill of its own under head office's next number.
        const QString second = QStringLiteral("HQ202612150001");
        // Head office gets a second bill, 2026/12/15 .. 28. S2 then gets a master of its own under
        // the same number with no rows, which the delivery must not overwrite.
        addHeadOfficeBill(second, QStringLiteral("2026/12/15"), QStringLiteral("2026/12/28"));
        auto s2 = store(1);
        SqlQuery q(s2.get());
        q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, "
                                 "END_DATE, BILL_KIND) VALUES (:B, '2026/11/25', "
                                 "'2026/12/15', '2026/12/20', 'B')"));
        q.setParamText(QStringLiteral("B"), second);
        q.execute();
        const QString before = holding(*s2, second);
        // all counts the bill's rows at head office. carried leaves out 1004, which S2 does not
        // carry; it is what S2 should hold once delivered.
        const QString all = scalarOf(*m_hq,
            QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = :B"),
            { { "B", second } });
        const QString carried = scalarOf(*m_hq,
            QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = :B AND "
                           "PROD_ID <> '1004'"),
            { { "B", second } });
        Run r = tarn({ "publish", "--bill", second, "--group", "NORTH" });
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // NORTH is S1 and S2. S1 must be "done" and hold all/1/1. S2 must be "pending" with a
        // reason naming the bill and keep exactly what it held, and S3 gets no line, so the run
        // exits 1.
        r = tarn({ "deliver", "--format", "json" });
        QCOMPARE(r.status, 1);
        QMap<QString, QJsonObject> lines = linesOf(r, second);
        QCOMPARE(lines.value("S1").value("state").toString(), QStringLiteral("done"));
        QCOMPARE(lines.value("S2").value("state").toString(), QStringLiteral("pending"));
        QVERIFY2(lines.value("S2").value("reason").toString().contains(second),
            qPrintable(lines.value("S2").value("reason").toString()));
        QCOMPARE(holding(*s2, second), before);
        auto s1 = store(0);
        QCOMPARE(holding(*s1, second).section('/', 0, 2), all + QStringLiteral("/1/1"));
        QVERIFY(!lines.contains("S3")); // not its audience
        // The store's own bill given up: the rerun delivers there.
        q.clear();
        // Once S2's own master is gone, the rerun delivers there: carried rows, one master, one
        // arrived record.
        q.setText(QStringLiteral("DELETE FROM PSALE_MASTER WHERE MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("B"), second);
        q.execute();
        r = tarn({ "deliver", "--format", "json" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        QCOMPARE(linesOf(r, second).value("S2").value("state").toString(), QStringLiteral("done"));
        QCOMPARE(holding(*s2, second).section('/', 0, 2), carried + QStringLiteral("/1/1"));

        // The audience narrowed to the first store: taken from the second, as a delivery.
        r = tarn({ "publish", "--bill", second, "--store", "S1" });
        QVERIFY2(r.status == 0, qPrintable(r.err));
        r = tarn({ "deliver", "--format", "json" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        lines = linesOf(r, second);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.value("S2").value("state").toString(), QStringLiteral("removed"));
        QCOMPARE(holding(*s2, second).section('/', 0, 2), QStringLiteral("0/0/0"));
        // Its record: the delivery and the taking away, each one change.
        QCOMPARE(scalarOf(*s2,
                     QStringLiteral("SELECT COUNT(DISTINCT CHANGE_ID) FROM TP_ITEM_HISTORY "
                                    "WHERE MASTERBILLID = :B"),
                     { { "B", second } }),
            QStringLiteral("2"));
        QCOMPARE(holding(*s1, second).section('/', 0, 2), all + QStringLiteral("/1/1"));
        int status = -1;
        const QJsonObject b = board(&status);
        QCOMPARE(status, 0);
        QCOMPARE(boardBill(b, "S2", second).value("state").toString(), QStringLiteral("removed"));
        QVERIFY(!boardBill(b, "S2", second).value("at").toString().isEmpty());
        QCOMPARE(boardBill(b, "S1", second).value("state").toString(), QStringLiteral("delivered"));
        QVERIFY(boardBill(b, "S3", second).isEmpty());
    }

    // Cancelled while the first of three stores is being written (what the window's
    // "取消" does): that store finishes whole at the new version, the others keep the
    // old one untouched and stay due, the ledger says what each holds; a later run
    // finishes.
    void cancelBetweenStores()
    {
        // The price change gives a version newer than the one every store holds; each store's
        // rows, version and ledger entry are read first to compare after.
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 4.5 WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        QString rowsBefore[3];
        int versionBefore[3];
        for (int i = 0; i < 3; ++i) {
            auto c = store(i);
            rowsBefore[i] = rowsAt(*c);
            versionBefore[i] = arrivedVersion(*c);
            QCOMPARE(ledgerVersion(QStringLiteral("S%1").arg(i + 1)), versionBefore[i]);
        }
        // The delivery runs in this process, not as tarn-promo. beforeStoreCommit fires while the
        // first store is being written and sets the flag that cancelled reports. inFlight ending
        // at 1 shows no second store was started after the flag was set.
        bool cancelled = false;
        int inFlight = 0;
        DeliveryOptions options;
        options.password = kPassword;
        options.cancelled = [&] { return cancelled; };
        options.beforeStoreCommit = [&] {
            ++inFlight;
            cancelled = true; // pressed while the first store is being written
        };
        const std::vector<DeliveryLine> lines
            = deliverChain(FirebirdServer::params(m_head), options);
        QCOMPARE(inFlight, 1);
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(lines.front().store, QStringLiteral("S1"));
        QCOMPARE(lines.front().state, DeliveryLine::State::Done);

        BillVersions versions(*m_hq);
        // The cancelled run still made the new version, one above what S1 held.
        const BillVersion latest = *versions.latest(kBill);
        QCOMPARE(latest.version, versionBefore[0] + 1);
        // The store in flight: the new version whole (its own stop of 1001 kept), its
        // rows read back giving the checksum stamped there and recorded at head office.
        auto s1 = store(0);
        // S1 is whole at the new version, with the clerk's stop from storePeopleCannotChangeIt
        // still 'Y'. Its rows, read back, give the checksum stamped in its TP_CHAIN_ARRIVED and
        // recorded in head office's ledger.
        QCOMPARE(arrivedVersion(*s1), latest.version);
        QVERIFY2(rowsAt(*s1).contains(QStringLiteral("1001 4.5 Y")), qPrintable(rowsAt(*s1)));
        const QString held = checksumAt(*s1);
        QCOMPARE(scalarOf(*s1,
                     QStringLiteral("SELECT CHECKSUM FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID "
                                    "= :B"),
                     { { "B", kBill } }),
            held);
        QCOMPARE(scalarOf(*m_hq,
                     QStringLiteral("SELECT CHECKSUM FROM TP_CHAIN_DELIVERY WHERE CODE = 'S1' "
                                    "AND MASTERBILLID = :B"),
                     { { "B", kBill } }),
            held);
        QCOMPARE(ledgerVersion(QStringLiteral("S1")), latest.version);
        // Exactly S2 and S3 remain due at the new version, in that order, and their rows, versions
        // and ledger entries are as read before the run.
        QStringList due;
        for (const DueDelivery &d : dueDeliveries(*m_hq))
            due << d.store + QLatin1Char(' ') + d.bill + QLatin1Char(' ')
                    + QString::number(d.version);
        QCOMPARE(due,
            QStringList({ QStringLiteral("S2 %1 %2").arg(kBill).arg(latest.version),
                QStringLiteral("S3 %1 %2").arg(kBill).arg(latest.version) }));
        for (int i = 1; i < 3; ++i) {
            auto c = store(i);
            QCOMPARE(rowsAt(*c), rowsBefore[i]);
            QCOMPARE(arrivedVersion(*c), versionBefore[i]);
            QCOMPARE(ledgerVersion(QStringLiteral("S%1").arg(i + 1)), versionBefore[i]);
        }

        // The rerun writes only the two stores left due, after which all three stores and their
        // ledger entries stand at the new version.
        const Run r = tarn({ "deliver", "--format", "json" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        QCOMPARE(linesOf(r, kBill).keys(), QStringList({ "S2", "S3" }));
        for (int i = 0; i < 3; ++i) {
            auto c = store(i);
            QCOMPARE(arrivedVersion(*c), latest.version);
            QCOMPARE(ledgerVersion(QStringLiteral("S%1").arg(i + 1)), latest.version);
        }
    }

    void offlineStoreIsPending()
    {
        // Stopping the far server takes S3 offline; m_far is not started again in any later slot.
        m_far.stop();
        run(*m_hq,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 5 WHERE MASTERBILLID = "
                           "'%1' AND PROD_ID = '1001'")
                .arg(kBill));
        // S3's line must be "pending" with a reason and every other line "done", so the run exits
        // 1 and head office's ledger records S3 as pending.
        const Run r = tarn({ "deliver", "--format", "json" });
        QCOMPARE(r.status, 1);
        for (const QJsonValue &l : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            const QJsonObject o = l.toObject();
            if (o.value("code").toString() == QLatin1String("S3")) {
                QCOMPARE(o.value("state").toString(), QStringLiteral("pending"));
                QVERIFY(!o.value("reason").toString().isEmpty());
            } else {
                QCOMPARE(o.value("state").toString(), QStringLiteral("done"));
            }
        }
        QCOMPARE(scalarOf(*m_hq,
                     QStringLiteral("SELECT STATE FROM TP_CHAIN_DELIVERY WHERE CODE = 'S3'")),
            QStringLiteral("pending"));
        int status = -1;
        QJsonObject b = board(&status);
        QCOMPARE(status, 1);
        QCOMPARE(boardBill(b, "S3").value("state").toString(), QStringLiteral("pending"));
        // On the day before the bill starts, still pending: late.
        const Run late = tarn({ "stores", "--date", "2026/11/30", "--format", "json" });
        QCOMPARE(late.status, 1);
        QCOMPARE(boardBill(QJsonDocument::fromJson(late.out.toUtf8()).object(), "S3")
                     .value("state")
                     .toString(),
            QStringLiteral("late"));
    }

    // At a store its own bills and the delivered ones share its tills: checked together.
    void storeChecksItsOwnBillsWithDelivered()
    {
        auto s2 = store(1);
        // This puts 1001 in S2's own PM202612010001, on the same days as the delivered kBill, so
        // the two share the store's tills.
        storeItemOf1001(*s2); // 1001 in the store's own PM202612010001, 2026/12/01 .. 14
        QTemporaryDir storeSite;
        DemoData::writeConnectionFile(
            storeSite.filePath("dbxconnections.ini"), m_storeDatabases[1]);
        DemoData::writeSiteConfig(storeSite.filePath("Vantor.dat"), QStringLiteral("PM"));
        // The check is run once for each bill on the store's own site. Each must exit 1 with an
        // overlap naming the other bill, and only that bill.
        for (const QString &bill : { QStringLiteral("PM202612010001"), kBill }) {
            const Run r = ProgramRun::of(
                { "--site-dir", storeSite.path(), "check", "--bill", bill, "--format", "json" });
            QVERIFY2(r.status == 1, qPrintable(bill + ": " + r.err + r.out));
            QStringList others;
            for (const QJsonValue &f : r.json().value("findings").toArray())
                if (f.toObject().value("code").toString() == QLatin1String("overlap"))
                    others << f.toObject().value("other_bill").toString();
            QCOMPARE(
                others, QStringList { bill == kBill ? QStringLiteral("PM202612010001") : kBill });
        }
    }

    // Head office's morning list gains the chain: the unreachable store with its reason
    // and its late bill, a store whose rows were changed behind the tool (不符, with the
    // product), a store with tags printed and not hung; without the delivery password the
    // stores are left out and the list says why.
    void morningDigestAtHeadOffice()
    {
        auto s1 = store(0);
        // A price changed behind the tool at S1 should show under S1 as mismatched, with product
        // 1001.
        run(*s1,
            QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = 2 WHERE MASTERBILLID = '%1' "
                           "AND PROD_ID = '1001'")
                .arg(kBill));
        auto s2 = store(1);
        // Tags of every item of the bill are marked printed at S2 and none hung, which should show
        // as a positive unhung count at S2.
        PromotionSession atStore(*s2);
        atStore.readCapabilities();
        atStore.markTagsPrinted(atStore.tagBatch(kBill, TagChoice::All), QStringLiteral("test"));

        // 2026/12/01 is the bill's first day, so S3, unreachable since offlineStoreIsPending and
        // still waiting, must list the bill as late and give a reason. S1 must have no reason but
        // one mismatched bill on 1001. S2 must have unhung tags and nothing mismatched or late.
        Run r = tarn({ "digest", "--date", "2026/12/01", "--format", "json" });
        QCOMPARE(r.status, 1);
        QMap<QString, QJsonObject> stores;
        for (const QJsonValue &s : r.json().value("chain").toObject().value("stores").toArray())
            stores[s.toObject().value("code").toString()] = s.toObject();
        QCOMPARE(stores.keys(), (QList<QString> { "S1", "S2", "S3" }));
        QVERIFY(!stores["S3"].value("reason").toString().isEmpty());
        QCOMPARE(stores["S3"].value("late").toArray(), QJsonArray { kBill });
        const QJsonArray mismatched = stores["S1"].value("mismatched").toArray();
        QCOMPARE(mismatched.size(), 1);
        QCOMPARE(mismatched.first().toObject().value("bill").toString(), kBill);
        QCOMPARE(mismatched.first().toObject().value("products").toArray(),
            QJsonArray { QStringLiteral("1001") });
        QVERIFY(stores["S1"].value("reason").toString().isEmpty());
        QVERIFY(stores["S2"].value("unhung").toInt() > 0);
        QVERIFY(stores["S2"].value("mismatched").toArray().isEmpty());
        QVERIFY(stores["S2"].value("late").toArray().isEmpty());
        // The text form of the same list must carry the 不符 line for the bill and its product.
        r = tarn({ "digest", "--date", "2026/12/01" });
        QVERIFY2(r.out.contains(QStringLiteral("不符 %1: 1001").arg(kBill)), qPrintable(r.out));

        // No password, no terminal: the rest of the list, and why the stores are not in it.
        r = ProgramRun::of(
            { "--site-dir", m_site.path(), "digest", "--date", "2026/12/01", "--format", "json" },
            { { QStringLiteral("TARN_DELIVERY_PASSWORD"), QString() } });
        QCOMPARE(r.status, 1);
        QVERIFY(r.json().contains("starting"));
        QVERIFY(r.json().value("chain").toObject().value("stores").toArray().isEmpty());
        QVERIFY(!r.json().value("chain").toObject().value("reason").toString().isEmpty());
        // A password file others may read: refused, nothing read.
        QFile file(m_site.filePath("open.pw"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPassword.toUtf8());
        file.close();
        // Readable by others as well as the owner, so digest must refuse the file, exit 2 and
        // print nothing on standard output.
        file.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        r = ProgramRun::of(
            { "--site-dir", m_site.path(), "digest", "--password-file", file.fileName() },
            { { QStringLiteral("TARN_DELIVERY_PASSWORD"), QString() } });
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
    }
};

// The application is a QCoreApplication without a GUI, and the slots run in declaration order,
// which the shared state above depends on.
QTEST_GUILESS_MAIN(TestServerChain)
#include "tst_server_chain.moc"
