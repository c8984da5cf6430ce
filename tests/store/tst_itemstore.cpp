// The promotion item store on real embedded databases: statement texts, all-or-nothing
// saves, awkward bill and product numbers, stop and resume, the bill lock.

#include "ItemFixture.h"
#include "TestDatabase.h"

#include "store/ItemStore.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QDate>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>

using namespace ItemFixture;

namespace {

// Bill number that most tests save under, and the one whose items the awkward-number rows sit
// beside as neighbours.
const QString kBill = QStringLiteral("PM203107040001");

// Gives a bill its master row so that saves, stops and the bill lock have a row to find;
// billWithoutMasterRowStillSaves shows a save does not need it.
void addBill(TestDatabase &db, const QString &bill)
{
    SqlQuery q(&db.connection());
    q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                             "BILL_KIND) VALUES (:B, '2031/08/01', '2031/08/31', 'B')"));
    // The bill is bound as a parameter rather than spliced, so quotes, blanks and Chinese text in
    // awkward bill numbers reach the column unchanged.
    q.setParamText(QStringLiteral("B"), bill);
    q.execute();
}

// Collects the STOP_SALE column of each stored row of one item, in the form stored() renders it;
// the tests compare it against values such as "T:Y".
QStringList stopFlags(TestDatabase &db, const QString &bill, const QString &product)
{
    const int stopSale = columnIndex(QStringLiteral("STOP_SALE"));
    QStringList flags;
    for (const QStringList &r : stored(db.connection(), bill, product))
        flags << r.at(stopSale);
    return flags;
}

} // namespace

// Runs the item store against one shared embedded database; each test starts from empty PSALE_SUB
// and PSALE_MASTER tables.
class TestItemStore : public QObject
{
    Q_OBJECT

    // One database for every test (creating one takes seconds); init() empties the
    // promotion tables.
    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        // A database that cannot be created fails the whole run here, before any test touches
        // m_db.
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    void init()
    {
        // A test that failed or stopped inside a transaction may leave it open; rolling it back
        // first lets the deletes below run outside it.
        if (m_db->connection().inTransaction())
            m_db->connection().rollback();
        m_db->exec("DELETE FROM PSALE_SUB");
        m_db->exec("DELETE FROM PSALE_MASTER");
    }
    void cleanupTestCase() { m_db.reset(); }

    // Pins the exact statement texts: the insert's 13 lines, its 36 parameter names, and how the
    // delete, stop, resume and lock statements splice or bind the numbers.
    void statementTexts()
    {
        const QStringList insert = itemInsertLines();
        QCOMPARE(insert.size(), 13);
        QCOMPARE(insert.first(), "INSERT INTO PSALE_SUB(MASTERBILLID,PROD_ID,PROD_NAME,");
        QCOMPARE(insert.at(6),
            "STOP_SALE,BILL_KIND,PROVIDER_ID,PROVIDER_NAME) VALUES "
            "(:MASTERBILLID,:PROD_ID,:PROD_NAME,");
        QCOMPARE(insert.at(12), ":STOP_SALE,:BILL_KIND,:PROVIDER_ID,:PROVIDER_NAME)");
        const QStringList names = itemInsertParamNames();
        QCOMPARE(names.size(), 36);
        // The parameters follow the column list one for one.
        QString columns = insert.mid(0, 7).join(QString());
        columns = columns.mid(columns.indexOf(QLatin1Char('(')) + 1);
        columns = columns.left(columns.indexOf(QLatin1Char(')')));
        // The split column names must equal the parameter names in the same order, so the
        // parameter list can be bound by name from the columns.
        QCOMPARE(columns.split(QLatin1Char(',')), names);
        QCOMPARE(names.first(), "MASTERBILLID");
        QCOMPARE(names.last(), "PROVIDER_NAME");

        QCOMPARE(itemDeleteLines("PM1", "P01"),
            QStringList({ "DELETE FROM PSALE_SUB ", "  WHERE MASTERBILLID = 'PM1'",
                "  and PROD_ID = 'P01'" }));
        // Spliced literals double each quote: "P'M" becomes 'P''M', and "a''b", which already has
        // two quotes, becomes 'a''''b'.
        QCOMPARE(itemDeleteLines("P'M", "a''b"),
            QStringList({ "DELETE FROM PSALE_SUB ", "  WHERE MASTERBILLID = 'P''M'",
                "  and PROD_ID = 'a''''b'" }));
        // The stop statement keeps leading and trailing blanks of both numbers as given.
        QCOMPARE(stopItemLines("PM1 ", " P'1"),
            QStringList({ "UPDATE PSALE_SUB SET STOP_SALE = 'Y' ", " WHERE MASTERBILLID = 'PM1 '",
                " AND PROD_ID = ' P''1'" }));
        // Resume binds both numbers as parameters instead of splicing them, and sets the flag to
        // 'N'.
        QCOMPARE(stopFlagLines(false),
            QStringList({ "UPDATE PSALE_SUB ", " SET STOP_SALE = 'N' ",
                " WHERE MASTERBILLID = :MASTERBILLID ", " AND PROD_ID = :PROD_ID " }));
        // The lock statement selects the bill's master row WITH LOCK;
        // saveWaitsForTheBillAndRetries takes the same lock from a second connection.
        QCOMPARE(itemLockLines("P'M"),
            QStringList({ "SELECT MASTERBILLID FROM PSALE_MASTER ", " WHERE MASTERBILLID = 'P''M'",
                " WITH LOCK" }));
    }

    // Parameter names in a row are matched without regard to case.
    void rowValues()
    {
        ItemRow r;
        r.set("PROD_ID", QStringLiteral("A"));
        r.set("prod_id", QStringLiteral("B"));
        r.set("PACK_QTY", qint64(3));
        // "prod_id" replaced the value set as "PROD_ID" instead of adding a third entry, so the
        // row holds two parameters.
        QCOMPARE(r.params.size(), size_t(2));
        QCOMPARE(r.value("Prod_Id"), QVariant(QStringLiteral("B")));
        QCOMPARE(r.value("PACK_QTY"), QVariant(qint64(3)));
        // A name never set gives an invalid QVariant rather than an error.
        QVERIFY(!r.value("NOTE").isValid());
    }

    void saveReplacesTheItemWithAllColumns()
    {
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        // The first object takes the delete and the second the insert; the names follow the
        // store's own arguments.
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        // A neighbour in the same bill and the same product in another bill.
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P02", set(kBill, "P02", 7));
        writeItem(SQLQuery3, SQL_UPDATE, "PM203107040002", "P01", set("PM203107040002", "P01", 8));
        // Snapshot of the two neighbours, so later checks can show that saves of P01 leave them
        // alone.
        const QList<QStringList> others = all(db.connection());

        const std::vector<ItemRow> first = set(kBill, "P01", 1);
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", first);
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(first));
        // The fixture's set() gives four rows per item, each rendered with all 36 columns.
        QCOMPARE(stored(db.connection(), kBill, "P01").size(), 4);
        QCOMPARE(stored(db.connection(), kBill, "P01").first().size(), 36);

        // A second save with other rows: the old rows are gone, the new ones exactly so.
        std::vector<ItemRow> second
            = { row(kBill, "P01", Kind::Single, 1, 2), row(kBill, "P01", Kind::BuyN, 5, 2) };
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", second);
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(second));
        // Takes the item's own rows out of the whole table; what is left must be exactly the
        // neighbours from before.
        QList<QStringList> now = all(db.connection());
        for (const QStringList &r : expected(second))
            now.removeOne(r);
        QCOMPARE(now, others);
        // The save has committed its transaction by the time it returns.
        QVERIFY(!db.connection().inTransaction());
        // The statement objects keep the delete's and the insert's texts.
        QCOMPARE(SQLQuery3.lines(), itemDeleteLines(kBill, "P01"));
        QCOMPARE(SQL_UPDATE.lines(), itemInsertLines());

        // No rows: the item is removed.
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", {});
        QVERIFY(stored(db.connection(), kBill, "P01").isEmpty());
        QCOMPARE(all(db.connection()), others);
    }

    void awkwardNumbersTouchOnlyTheirItem_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("product");
        // The last row's two numbers are 200 characters each: 199 'B' plus a quote for the bill,
        // and a quote plus 199 CJK characters for the product.
        QTest::addColumn<bool>("fits"); // both fit the 20-character columns
        QTest::newRow("quote") << "PM'01"
                               << "P'01" << true;
        QTest::newRow("doubled quote") << "PM''01"
                                       << "P''01" << true;
        QTest::newRow("quotes only") << "'"
                                     << "''" << true;
        QTest::newRow("statement") << "x' OR 'a'='a"
                                   << "' OR ''='" << true;
        QTest::newRow("percent") << "PM%"
                                 << "%" << true;
        QTest::newRow("underscore") << "PM_1"
                                    << "P_1" << true;
        QTest::newRow("backslash") << "PM\\'"
                                   << "P\\01\\" << true;
        QTest::newRow("chinese") << "台北店'促銷一"
                                 << "蘋果汁'二" << true;
        QTest::newRow("blanks") << "PM 01"
                                << " P01 " << true;
        QTest::newRow("200 characters") << QString(199, QLatin1Char('B')) + "'"
                                        << "'" + QString(199, QChar(0x4E00)) << false;
    }
    // Each awkward bill and product pair must be saved, stopped, resumed and removed without
    // touching any other item, even when the number holds quotes, LIKE wildcards, backslashes or
    // blanks.
    void awkwardNumbersTouchOnlyTheirItem()
    {
        QFETCH(QString, bill);
        QFETCH(QString, product);
        QFETCH(bool, fits);
        TestDatabase &db = *m_db;
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        // A 200-character bill cannot be stored, so it gets no master row.
        if (fits)
            addBill(db, bill);
        // Neighbours that a broken or widened statement would reach: the same bill with
        // other products, the same product in other bills, texts that match by LIKE.
        const QString likeBill = QString(bill).replace('%', 'X').replace('_', 'Y').left(19);
        const QStringList neighbourBills = { kBill, "PM01", likeBill + "Z", "a", "x" };
        const QStringList neighbourProducts = { "P01", "a", "%", "P01X", "PXY01" };
        // Five bills by five products make 25 one-row neighbours; variant runs from 10 to 34, so
        // no two neighbours have the same row.
        int variant = 10;
        for (const QString &b : neighbourBills)
            for (const QString &p : neighbourProducts)
                writeItem(SQLQuery3, SQL_UPDATE, b, p, { row(b, p, Kind::Single, 1, variant++) });
        // Adds the awkward bill with a plain product and the plain bill with the awkward product,
        // so that each half of the number has a neighbour that shares it.
        if (fits) {
            writeItem(SQLQuery3, SQL_UPDATE, bill, "P01", set(bill, "P01", 3));
            writeItem(SQLQuery3, SQL_UPDATE, kBill, product, set(kBill, product, 4));
        }
        const QList<QStringList> others = all(db.connection());

        const std::vector<ItemRow> mine = set(bill, product, 5);
        if (!fits) {
            // Too long for the columns: the engine's own refusal, nothing changed.
            try {
                writeItem(SQLQuery3, SQL_UPDATE, bill, product, mine);
                QFAIL("a 200-character product number was stored");
            } catch (const DbError &e) {
                // "string right truncation", or "Malformed string" where the cut falls
                // inside a Chinese character.
                QVERIFY2(e.message().startsWith("Dynamic SQL Error"), qPrintable(e.message()));
                std::printf("figure: the engine's refusal of a 200-character value: %s\n",
                    qPrintable(e.message().simplified()));
            }
            // The refused save must roll back, restoring nothing less than the whole table.
            QCOMPARE(all(db.connection()), others);
            QVERIFY(!db.connection().inTransaction());
            // The delete, stop and resume find nothing and refuse nothing.
            writeItem(SQLQuery3, SQL_UPDATE, bill, product, {});
            QCOMPARE(stopItem(SQL_UPDATE, bill, product), 0);
            QCOMPARE(resumeItem(SQL_UPDATE, bill, product), 0);
            QCOMPARE(all(db.connection()), others);
            return;
        }
        writeItem(SQLQuery3, SQL_UPDATE, bill, product, mine);
        QCOMPARE(stored(db.connection(), bill, product), expected(mine));
        // The whole table minus this item's rows, as it is right now.
        auto othersNow = [&] {
            QList<QStringList> now = all(db.connection());
            for (const QStringList &r : stored(db.connection(), bill, product))
                now.removeOne(r);
            return now;
        };
        QCOMPARE(othersNow(), others);

        // The count is the number of rows the stop updated, here all four of the item.
        QCOMPARE(stopItem(SQL_UPDATE, bill, product), 4);
        QCOMPARE(stopFlags(db, bill, product), QStringList(4, "T:Y"));
        QCOMPARE(othersNow(), others);
        // Resume passes the bill number trimmed: the same item.
        QCOMPARE(resumeItem(SQL_UPDATE, bill, product), 4);
        // Resuming restores the same flag a fresh save writes, so the rows compare equal to the
        // saved ones again.
        QCOMPARE(stored(db.connection(), bill, product), expected(mine));
        QCOMPARE(othersNow(), others);

        // Replaced by a save of other rows, then removed by a save of none.
        const std::vector<ItemRow> again = { row(bill, product, Kind::Single, 1, 6) };
        writeItem(SQLQuery3, SQL_UPDATE, bill, product, again);
        QCOMPARE(stored(db.connection(), bill, product), expected(again));
        QCOMPARE(othersNow(), others);
        writeItem(SQLQuery3, SQL_UPDATE, bill, product, {});
        QCOMPARE(all(db.connection()), others);
    }

    // Stop and resume change the flag on every row of one item and on nothing else.
    void stopAndResumeEveryRowOfTheItem()
    {
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection()),
            SQLQuery1(&db.connection());
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 1));
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P02", set(kBill, "P02", 2));
        const QList<QStringList> p02 = stored(db.connection(), kBill, "P02");

        QCOMPARE(stopItem(SQL_UPDATE, kBill, "P01"), 4);
        QCOMPARE(stopFlags(db, kBill, "P01"), QStringList(4, "T:Y"));
        // The stop runs in the object it is given and leaves its own spliced text there.
        QCOMPARE(SQL_UPDATE.lines(), stopItemLines(kBill, "P01"));
        QCOMPARE(stored(db.connection(), kBill, "P02"), p02);
        // Stopping twice rewrites "Y"; an item without rows changes nothing.
        QCOMPARE(stopItem(SQL_UPDATE, kBill, "P01"), 4);
        // An item without rows gives a count of zero and no error.
        QCOMPARE(stopItem(SQL_UPDATE, kBill, "P09"), 0);
        // The stop statement splices the number untrimmed: " P01" is another item.
        QCOMPARE(stopItem(SQL_UPDATE, kBill, " P01"), 0);

        // The bill is padded with blanks on both sides and still finds all four rows, because
        // resume trims the bill; the product is passed unchanged.
        QCOMPARE(resumeItem(SQLQuery1, " " + kBill + " ", "P01"), 4);
        QCOMPARE(stopFlags(db, kBill, "P01"), QStringList(4, "T:N"));
        QCOMPARE(SQLQuery1.lines(), stopFlagLines(false));
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(set(kBill, "P01", 1)));
        QCOMPARE(stored(db.connection(), kBill, "P02"), p02);
        QCOMPARE(resumeItem(SQLQuery1, kBill, "P01"), 4);

        // A save of a stopped item writes it running again.
        stopItem(SQL_UPDATE, kBill, "P01");
        // The new rows carry their own 'N' flag, so saving replaces the stopped rows with running
        // ones.
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 3));
        QCOMPARE(stopFlags(db, kBill, "P01"), QStringList(4, "T:N"));
        QVERIFY(!db.connection().inTransaction());
    }

    // A row the engine refuses part way through the inserts rolls back the whole save, including
    // the delete of the old rows.
    void refusedRowLeavesTheItemAsItWas()
    {
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        const std::vector<ItemRow> before = set(kBill, "P01", 1);
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", before);
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P02", set(kBill, "P02", 2));
        const QList<QStringList> everything = all(db.connection());

        // The exception and trigger make the engine itself refuse the one insert whose TEMPPRODID
        // is MP010005.
        db.exec("CREATE EXCEPTION E_NO_PACK '這個買N條碼不能促銷'");
        db.exec("CREATE TRIGGER T_NO_PACK FOR PSALE_SUB BEFORE INSERT AS BEGIN "
                "IF (NEW.TEMPPRODID = 'MP010005') THEN EXCEPTION E_NO_PACK; END");
        // Rows 0 and 1 go in, row 2 is refused, row 3 never runs.
        std::vector<ItemRow> rows
            = { row(kBill, "P01", Kind::Single, 1, 9), row(kBill, "P01", Kind::SellingUnit, 6, 9),
                  row(kBill, "P01", Kind::BuyN, 5, 9), row(kBill, "P01", Kind::BuyN, 7, 9) };
        // Confirms that the fixture gives the third row, and only that row, the barcode the
        // trigger refuses.
        QCOMPARE(rows[2].value("TEMPPRODID").toString(), "MP010005");
        QList<int> inserted;
        QString message;
        try {
            // The callback records each row index after its insert succeeds.
            writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", rows, [&](int r) { inserted << r; });
        } catch (const DbError &e) {
            message = e.message();
        }
        // Only rows 0 and 1 reached the callback, so the refusal came from row 2 and row 3 was
        // never tried.
        QCOMPARE(inserted, QList<int>({ 0, 1 }));
        // The engine's text: the exception's name and message and the trigger.
        QVERIFY2(message.contains("E_NO_PACK"), qPrintable(message));
        QVERIFY2(message.contains("這個買N條碼不能促銷"), qPrintable(message));
        QVERIFY2(message.contains("T_NO_PACK"), qPrintable(message));
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(all(db.connection()), everything);
        // Seen the same way from another connection.
        SqlConnection other;
        other.setParams(db.params());
        QCOMPARE(stored(other, kBill, "P01"), expected(before));
        other.close();

        // The same statements save again once the row is acceptable.
        rows.erase(rows.begin() + 2);
        // The statement objects are not left unusable by the failure; the same two save the three
        // acceptable rows.
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", rows);
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(rows));
        // Dropped so that later tests insert freely into PSALE_SUB.
        db.exec("DROP TRIGGER T_NO_PACK");
        db.exec("DROP EXCEPTION E_NO_PACK");
    }

    // An exception thrown by the callback leaves the save as the same std::runtime_error and rolls
    // back everything the save did.
    void failingCallbackRollsBack()
    {
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        const std::vector<ItemRow> before = set(kBill, "P01", 1);
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", before);
        QList<int> seen;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 2), [&](int r) {
                seen << r;
                if (r == 2)
                    throw std::runtime_error("stop here");
            }));
        // Row 2 was inserted before its callback threw, yet the check below finds only the old
        // rows.
        QCOMPARE(seen, QList<int>({ 0, 1, 2 }));
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(before));
        // afterRow runs once per row, in order, after the row's insert.
        seen.clear();
        int storedWhenCalled = -1;
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 3), [&](int r) {
            seen << r;
            if (r == 3) {
                // The query runs on the save's connection, so it sees the save's uncommitted rows.
                SqlQuery q(&db.connection()); // inside the save's transaction
                // init() emptied the tables, so only this item has P01; the old four were deleted
                // and four new ones inserted, so the count reaching 4 at index 3 shows the
                // callback runs after the row's insert.
                q.setText("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = 'P01'");
                q.open();
                storedWhenCalled = int(q.asInteger(0));
            }
        });
        QCOMPARE(seen, QList<int>({ 0, 1, 2, 3 }));
        QCOMPARE(storedWhenCalled, 4);
    }

    // Each case puts a value the store refuses into one parameter and names a phrase the error
    // must contain.
    void badRowsAreRefusedBeforeAnythingRuns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("NaN") << "NEW_COST" << QVariant(std::nan("")) << "not a finite number";
        QTest::newRow("infinity") << "NEW_COST" << QVariant(std::numeric_limits<double>::infinity())
                                  << "not a finite number";
        QTest::newRow("minus infinity")
            << "PSALE_PRICE" << QVariant(-std::numeric_limits<double>::infinity())
            << "not a finite number";
        QTest::newRow("no value") << "NOTE" << QVariant() << "not a text or a number";
        QTest::newRow("date") << "CHG_DATE" << QVariant(QDate(2031, 7, 4))
                              << "not a text or a number";
        QTest::newRow("unknown name") << "PRICE" << QVariant(1.0) << "no such parameter";
    }
    // A bad value in any row is refused before the delete or any insert runs, so the old rows stay
    // and the callback is never called.
    void badRowsAreRefusedBeforeAnythingRuns()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        const std::vector<ItemRow> before = set(kBill, "P01", 1);
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", before);
        std::vector<ItemRow> rows = set(kBill, "P01", 2);
        // The bad value goes into rows[1]; the message counts rows from one, so it must say "row
        // 2".
        rows[1].set(name, value);
        bool called = false;
        try {
            writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", rows, [&](int) { called = true; });
            QFAIL("a bad row was written");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
            QVERIFY2(e.message().contains("row 2"), qPrintable(e.message()));
        }
        QVERIFY(!called);
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(before));

        // A row without one of the 36 parameters.
        rows = set(kBill, "P01", 2);
        // Dropping the last parameter of rows[3] leaves 35 of the 36 the insert binds, which must
        // also be refused.
        rows[3].params.pop_back();
        QVERIFY_THROWS_EXCEPTION(DbError, writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", rows));
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(before));
    }

    void openTransactionIsRolledBackFirst()
    {
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        // Leaves a transaction open with an uncommitted row, as if earlier work had not finished.
        db.connection().startTransaction();
        db.exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID) VALUES ('LEFT', 'OPEN')");
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 1));
        QVERIFY(!db.connection().inTransaction());
        // The save rolled back the open transaction before starting its own, so the 'LEFT' row is
        // gone and only the item's four rows were written.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = 'LEFT'"), "0");
        QCOMPARE(stored(db.connection(), kBill, "P01").size(), 4);
    }

    void statementsMustShareAConnection()
    {
        TestDatabase &db = *m_db;
        SqlConnection other;
        other.setParams(db.params());
        // The delete and the insert are on different connections, so they could not share one
        // transaction; the store must refuse the pair.
        SqlQuery del(&db.connection()), ins(&other);
        QVERIFY_THROWS_EXCEPTION(DbError, writeItem(del, ins, kBill, "P01", set(kBill, "P01", 1)));
        other.close();
    }

    // Save, stop and resume work on item rows alone; the bill needs no master row, and none is
    // created.
    void billWithoutMasterRowStillSaves()
    {
        TestDatabase &db = *m_db;
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        const std::vector<ItemRow> rows = set("NOBILL", "P01", 1);
        writeItem(SQLQuery3, SQL_UPDATE, "NOBILL", "P01", rows);
        QCOMPARE(stored(db.connection(), "NOBILL", "P01"), expected(rows));
        QCOMPARE(stopItem(SQL_UPDATE, "NOBILL", "P01"), 4);
        QCOMPARE(resumeItem(SQL_UPDATE, "NOBILL", "P01"), 4);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM PSALE_MASTER"), "0");
    }

    // Another workstation holds the bill (here: a second connection that has locked
    // its row): a save waits, meets the conflict when the other commits, and succeeds
    // on its next attempt. The other's item rows are replaced whole.
    void saveWaitsForTheBillAndRetries_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("WaitOnLocks") << true;
        QTest::newRow("no wait") << false;
    }
    // Passes only when the save from another thread succeeds after the holder commits, whether or
    // not the saver waits on locks.
    void saveWaitsForTheBillAndRetries()
    {
        QFETCH(bool, wait);
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlConnection holder;
        holder.setParams(db.params());
        SqlQuery hq(&holder);
        // The holder locks the master row inside an open transaction; not eof means the row was
        // found and locked.
        holder.startTransaction();
        hq.setText(itemLockLines(kBill).join('\n'));
        hq.open();
        QVERIFY(!hq.eof());
        hq.close();

        ConnectionParams p = db.params();
        // The only difference between the two cases is whether the saver's connection waits on
        // locks.
        p.waitOnLocks = wait;
        SqlConnection saver;
        saver.setParams(p);
        saver.open();
        // The retry counter spans all saves, so only its growth during this test is checked.
        const qint64 retriesBefore = itemStoreConflictRetries();
        const std::vector<ItemRow> mine = set(kBill, "P01", 1);
        QString error;
        // The save runs on its own thread because it blocks or retries until the holder lets go;
        // error is read only after the thread has finished.
        QThread *t = QThread::create([&] {
            try {
                SqlQuery d(&saver), i(&saver);
                writeItem(d, i, kBill, "P01", mine);
            } catch (const DbError &e) {
                error = e.message();
            }
        });
        t->start();
        // Held up by the lock; without waiting it keeps retrying, for about two seconds
        // in all before it would give up, so the holder lets go well before that.
        QVERIFY(!t->wait(wait ? 700 : 300));
        // The holder writes its own rows of the item and commits.
        SqlQuery i(&holder);
        for (const ItemRow &r : set(kBill, "P01", 2)) {
            i.clear();
            i.setText(itemInsertLines().join('\n'));
            for (const auto &[name, value] : r.params)
                value.typeId() == QMetaType::QString ? i.setParamText(name, value.toString())
                                                     : i.setParamNumber(name, value.toDouble());
            i.execute();
        }
        // The commit releases the row lock, letting the save go ahead.
        holder.commit();
        QVERIFY(t->wait(20000));
        delete t;
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Waiting, the save queues on the row lock and takes it when the holder ends;
        // without waiting it meets the conflict at once and tries again.
        if (!wait)
            QVERIFY(itemStoreConflictRetries() > retriesBefore);
        std::printf("figure: %s, conflicts retried while the bill was held: %lld\n",
            wait ? "waiting" : "no wait",
            static_cast<long long>(itemStoreConflictRetries() - retriesBefore));
        // The save's delete removed the holder's committed rows, so only the saver's rows remain.
        QCOMPARE(stored(db.connection(), kBill, "P01"), expected(mine));
        holder.close();
        saver.close();
    }

    // Every insert of every save runs the one statement prepared for SQL_UPDATE: the
    // engine's monitoring shows the same statement, not a new one per row or save.
    void insertIsPreparedOnce()
    {
        TestDatabase &db = *m_db;
        addBill(db, kBill);
        SqlQuery SQLQuery3(&db.connection()), SQL_UPDATE(&db.connection());
        // Lists the ids of statements on this connection, from the engine's monitoring table,
        // whose text starts like the item insert.
        auto insertStatements = [&] {
            SqlQuery q(&db.connection());
            q.setText("SELECT MON$STATEMENT_ID FROM MON$STATEMENTS "
                      "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                      "AND MON$SQL_TEXT STARTING WITH 'INSERT INTO PSALE_SUB'");
            q.open();
            QStringList ids;
            while (!q.eof()) {
                ids << q.asString(0);
                q.next();
            }
            return ids;
        };
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 1));
        const QStringList first = insertStatements();
        // One insert statement after a four-row save: the rows reuse it.
        QCOMPARE(first.size(), 1);
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P02", set(kBill, "P02", 2));
        writeItem(SQLQuery3, SQL_UPDATE, kBill, "P01", set(kBill, "P01", 3));
        // The stop runs in the delete's object, so it must not add an insert statement or disturb
        // the one already prepared.
        stopItem(SQLQuery3, kBill, "P01"); // another statement object's work
        QCOMPARE(insertStatements(), first);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestItemStore)
#include "tst_itemstore.moc"
