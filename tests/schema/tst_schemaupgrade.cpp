// The tool's schema upgrade on embedded databases: from the suite's schema alone to the
// latest version, twice in a row, two workstations at once, and a step that other
// connections keep from running.

#include "TestDatabase.h"

#include "schema/SchemaUpgrade.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void latestDatabaseIsUpToDate()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        const SchemaStatus s = readSchemaStatus(db.connection());
        QVERIFY(s.upToDate());
        QCOMPARE(s.version, latestSchemaVersion());
        // What every room reads as the latest version is the last step's.
        QCOMPARE(kLatestSchemaVersion, latestSchemaVersion());
        QVERIFY(s.versionTable);
        QVERIFY(s.itemRowColumn);
        QVERIFY(s.productIndex);
        QVERIFY(s.tagPrintedTable);
        QVERIFY(s.shelfTagTable);
        QCOMPARE(s.database, db.path());
    }

    void upgradeFromTheSuiteSchemaAndAgain()
    {
        TestDatabase db(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SchemaStatus s = readSchemaStatus(db.connection());
        QVERIFY(!s.upToDate());
        QCOMPARE(s.version, 0);
        QVERIFY(!s.versionTable);
        QVERIFY(!s.itemRowColumn);
        QVERIFY(!s.productIndex);
        // Rows saved before the upgrade stay as they are.
        db.exec(
            "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PSALE_PRICE) VALUES ('B1', '1001', 77)");

        QList<int> applied;
        UpgradeResult r = upgradeSchema(
            db.connection(), [&](const SchemaStep &step) { applied << step.version; });
        QCOMPARE(r.before, 0);
        QCOMPARE(r.after, latestSchemaVersion());
        QCOMPARE(applied.size(), int(schemaSteps().size()));
        s = readSchemaStatus(db.connection());
        QVERIFY(s.upToDate());
        QVERIFY(s.tagPrintedTable);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM TP_TAG_PRINTED"), "0");
        QVERIFY(s.shelfTagTable);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM TP_SHELF_TAG"), "0");
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
                           "('TP_PSALE_SUB_END', 'TP_SHELF_TAG_DOWN', 'TP_SHELF_TAG_PRODUCT')"),
            "3");
        QCOMPARE(db.scalar("SELECT PSALE_PRICE FROM PSALE_SUB WHERE PROD_ID = '1001'"), "77");
        QCOMPARE(db.scalar("SELECT COALESCE(TP_ITEM_ROW, -1) FROM PSALE_SUB"), "-1");

        applied.clear();
        r = upgradeSchema(
            db.connection(), [&](const SchemaStep &step) { applied << step.version; });
        QCOMPARE(r.before, latestSchemaVersion());
        QCOMPARE(r.after, latestSchemaVersion());
        QVERIFY(applied.isEmpty());
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM TP_SCHEMA"), "1");
    }

    // A store upgraded before its code was kept: still a store, its code unknown until
    // the next delivery stamps it.
    void storeFromBeforeItsCode()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        // As a store at that step was: no code, no marks of changed bills.
        db.exec("DROP TRIGGER TP_PSALE_SUB_CHANGED");
        db.exec("DROP TRIGGER TP_PSALE_MASTER_CHANGED");
        db.exec("DROP TABLE TP_CHAIN_CHANGED");
        db.exec("ALTER TABLE TP_CHAIN_SITE DROP STORE_CODE");
        db.exec("UPDATE TP_SCHEMA SET VERSION = 11");
        db.exec("INSERT INTO TP_CHAIN_SITE (ID, KIND) VALUES (1, 'S')");
        SchemaStatus s = readSchemaStatus(db.connection());
        QVERIFY(!s.upToDate());
        QVERIFY(!s.chainStoreCode);
        QCOMPARE(s.chainKind, SchemaStatus::ChainKind::Store);
        QList<int> applied;
        const UpgradeResult r = upgradeSchema(
            db.connection(), [&](const SchemaStep &step) { applied << step.version; });
        QCOMPARE(r.before, 11);
        QCOMPARE(applied, (QList<int> { 12, 13, 14, 15 }));
        s = readSchemaStatus(db.connection());
        QVERIFY(s.upToDate());
        QCOMPARE(s.chainKind, SchemaStatus::ChainKind::Store);
        QCOMPARE(s.storeCode, QString());
        db.exec("UPDATE TP_CHAIN_SITE SET STORE_CODE = 'S01'");
        QCOMPARE(readSchemaStatus(db.connection()).storeCode, QStringLiteral("S01"));
    }

    // Two workstations upgrade at once: one applies each step, the other finds it done.
    void twoAtOnce()
    {
        TestDatabase db(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        std::atomic<int> appliedSteps { 0 };
        QString errors[2];
        std::unique_ptr<QThread> workers[2];
        for (int i = 0; i < 2; ++i) {
            workers[i].reset(QThread::create([&, i] {
                try {
                    SqlConnection c;
                    c.setParams(db.params());
                    c.open();
                    upgradeSchema(c, [&](const SchemaStep &) { ++appliedSteps; });
                } catch (const DbError &e) {
                    errors[i] = e.message();
                }
            }));
            workers[i]->start();
        }
        for (auto &w : workers)
            QVERIFY(w->wait(60000));
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        QCOMPARE(appliedSteps.load(), int(schemaSteps().size()));
        QVERIFY(readSchemaStatus(db.connection()).upToDate());
    }

    // A step that other connections keep from running: a plain message, the database
    // left at the last complete step, and the upgrade goes through once they are gone.
    void stepRefusedWhileTheTableIsInUse()
    {
        TestDatabase db(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlConnection other;
        other.setParams(db.params());
        other.open();
        other.startTransaction();
        SqlQuery lock(&other);
        // Another workstation in the middle of a save: it has written rows of PSALE_SUB
        // that are not committed yet, and reads the table through an open statement. A
        // new column goes in beside it; the index of the next step cannot.
        lock.setText("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID) VALUES ('B1', '1001')");
        lock.execute();
        SqlQuery cursor(&other);
        cursor.setText("SELECT * FROM PSALE_SUB");
        cursor.open();

        QString message;
        try {
            ConnectionParams p = db.params();
            p.lockTimeoutSeconds = 1;
            SqlConnection c;
            c.setParams(p);
            c.open();
            upgradeSchema(c);
        } catch (const DbError &e) {
            message = e.message();
        }
        cursor.close();
        other.rollback();
        other.close();
        QVERIFY2(!message.isEmpty(), "the index was built beside uncommitted rows");
        QVERIFY2(message.contains("請關閉其他工作站"), qPrintable(message));
        QVERIFY(message.contains("close the tool on the other workstations and run it again"));
        // Every step before the refused one is complete and recorded.
        const SchemaStatus s = readSchemaStatus(db.connection());
        QVERIFY(s.version < latestSchemaVersion());
        QCOMPARE(s.itemRowColumn, s.version >= 1);
        QVERIFY(!s.productIndex);
        QVERIFY(upgradeSchema(db.connection()).after == latestSchemaVersion());
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
