#include "TestDatabase.h"

#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"

#include "db/SqlQuery.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const char *const kBrowser = "select PROD_ID,PROD_BARCODE,PROD_NAME,PROVIDER_ID,PROVIDER_NAME,"
                             "UNITNAME,PSALE_PRICE  from PRODUCT\nORDER BY PROD_BARCODE";
const char *const kCount = "select count(*) from PRODUCT";

void declareBrowser(RecordSet &rs)
{
    rs.addField("PROD_ID", FieldType::String, 20);
    rs.addField("PROD_BARCODE", FieldType::String, 20);
    rs.addField("PROD_NAME", FieldType::String, 60);
    rs.addField("PROVIDER_ID", FieldType::String, 20);
    rs.addField("PROVIDER_NAME", FieldType::String, 60);
    rs.addField("UNITNAME", FieldType::String, 10);
    rs.addField("PSALE_PRICE", FieldType::Number, 0);
}

} // namespace

// A record set filled in the background: what arrives, and a fill stopped or cut short.
class TestRecordSetFill : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    int m_products = 0;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(2500);
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_products = m_db->scalar(kCount).toInt();
    }
    void cleanupTestCase() { m_db.reset(); }

    // Chunks of odd sizes (a first screen, then up to block ends): every row and value as
    // the statement gives it, in its order, the number to expect told.
    void fillsEveryRowInOrder_data()
    {
        QTest::addColumn<int>("firstRows");
        QTest::addColumn<int>("chunkRows");
        QTest::newRow("small chunks") << 3 << 7;
        QTest::newRow("chunk size dividing the rows") << 500 << 500;
        QTest::newRow("one chunk holds all") << 100000 << 100000;
    }
    void fillsEveryRowInOrder()
    {
        QFETCH(int, firstRows);
        QFETCH(int, chunkRows);
        RecordSet rs("ClientDataSet1");
        declareBrowser(rs);
        RecordSetFill fill(rs, m_db->params(), kBrowser, kCount, { firstRows, chunkRows, 0 });
        QSignalSpy ended(&fill, &RecordSetFill::ended);
        fill.start();
        QVERIFY(ended.wait(30000) || fill.done());
        QVERIFY2(fill.error().isEmpty(), qPrintable(fill.error()));
        QVERIFY(fill.whole());
        QCOMPARE(fill.rows(), m_products);
        QCOMPARE(rs.recordCount(), m_products);
        QVERIFY(!rs.filling());

        SqlQuery check(&m_db->connection());
        check.setText(kBrowser);
        check.open();
        int row = 0;
        for (; !check.eof(); ++row, check.next()) {
            for (int f = 0; f < 7; ++f) {
                if (rs.valueAt(row, f) != check.value(f))
                    QFAIL(qPrintable(QStringLiteral("row %1 field %2").arg(row).arg(f)));
            }
        }
        QCOMPARE(row, m_products);
    }

    // Stopped mid-way (or simply destroyed) while the reading waits between chunks: both
    // threads end promptly, the rows there stay, a prefix of the statement's order.
    void stopMidway()
    {
        RecordSet rs("ClientDataSet1");
        declareBrowser(rs);
        auto fill = std::make_unique<RecordSetFill>(
            rs, m_db->params(), kBrowser, QString(), RecordSetFill::Options { 10, 10, 200 });
        fill->start();
        QVERIFY(fill->waitForRows(10000));
        QElapsedTimer t;
        t.start();
        fill->stop();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(fill->done());
        QVERIFY(fill->error().isEmpty());
        QVERIFY(!fill->whole());
        QVERIFY(rs.recordCount() > 0 && rs.recordCount() < m_products);
        QCOMPARE(rs.recordCount(), fill->rows());
        SqlQuery check(&m_db->connection());
        check.setText(kBrowser);
        check.open();
        QCOMPARE(rs.valueAt(0, 0), check.value(0));

        RecordSet other("ClientDataSet1");
        declareBrowser(other);
        fill = std::make_unique<RecordSetFill>(
            other, m_db->params(), kBrowser, kCount, RecordSetFill::Options { 10, 10, 200 });
        fill->start();
        QVERIFY(fill->waitForRows(10000));
        t.restart();
        fill.reset();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }

    // A statement the engine refuses, or one without a declared field: the fill ends with
    // the reason and the set stays usable.
    void failures_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("refused") << "select NO_SUCH_COLUMN from PRODUCT";
        QTest::newRow("a field missing") << "select PROD_ID from PRODUCT";
    }
    void failures()
    {
        QFETCH(QString, sql);
        RecordSet rs("ClientDataSet1");
        declareBrowser(rs);
        RecordSetFill fill(rs, m_db->params(), sql, QString(), {});
        QSignalSpy ended(&fill, &RecordSetFill::ended);
        fill.start();
        QVERIFY(ended.wait(10000) || fill.done());
        QVERIFY(!fill.error().isEmpty());
        QVERIFY(!fill.whole());
        QCOMPARE(rs.recordCount(), 0);
        QVERIFY(rs.active());
        QVERIFY(!rs.filling());
    }
};

QTEST_GUILESS_MAIN(TestRecordSetFill)
#include "tst_recordsetfill.moc"
