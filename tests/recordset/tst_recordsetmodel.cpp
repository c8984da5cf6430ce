/*
 * Tests a table model that shows a record set through a DataSource. Columns come from the set's
 * fields or from a list of names, and headers use field titles unless a title is set for the
 * column. The model follows the set's current row, reports appends, inserts, cancels and deletes
 * as row changes, and resets on a reorder or a new set. Edits through setData put the set into
 * edit and report refusals, and fetchMore pulls further packets. Each test points a DataSource at
 * its set and the model at that source, so the model reaches the set only through the source.
 */
#include "TestDatabase.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetModel.h"
#include "recordset/SilentAbort.h"

#include "db/DbError.h"
#include "db/SqlQuery.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds an open set of three rows with four fields, the third row with a null name and price; the
// trailing true on PROD_ID makes it required (see the failed post in setData).
std::unique_ptr<RecordSet> products()
{
    auto rs = std::make_unique<RecordSet>("ClientDataSet1");
    rs->addField("PROD_ID", FieldType::String, 20, QStringLiteral("商品編號"), true);
    rs->addField("PROD_NAME", FieldType::String, 50, QStringLiteral("商品名稱"));
    rs->addField("PACK_QTY", FieldType::Integer);
    rs->addField("PSALE_PRICE", FieldType::Number, 0, QStringLiteral("門市價"));
    rs->open();
    const QList<QVariantList> rows = { { "1001", "統一鮮乳", 1, 65.0 },
        { "1002", "黑松沙士", 6, 25.5 }, { "1003", QVariant(), 12, QVariant() } };
    for (const QVariantList &r : rows) {
        rs->append();
        for (int f = 0; f < 4; ++f)
            rs->field(f)->setValue(r[f]);
        rs->post();
    }
    // Leaves the cursor on row 0; currentRow counts on this to get exactly two moves before the
    // end.
    rs->first();
    return rs;
}

QModelIndex cell(const RecordSetModel &m, int row, int column)
{
    return m.index(row, column);
}

} // namespace

class TestRecordSetModel : public QObject
{
    Q_OBJECT

private slots:
    void columnsTitlesAndData()
    {
        auto rs = products();
        DataSource ds;
        ds.setDataSet(rs.get());
        RecordSetModel m;
        // The tester is attached before setDataSource, so it also checks the switch from no source
        // to one.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setDataSource(&ds);
        QCOMPARE(m.columnCount(), 4);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("商品編號"));
        // PACK_QTY has no title, so its header falls back to the field name.
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("PACK_QTY"));
        m.setColumnTitle(2, QStringLiteral("數量"));
        // There are only four columns; a title for column 9 is expected to change nothing.
        m.setColumnTitle(9, QStringLiteral("ignored"));
        QCOMPARE(m.columnTitle(2), QStringLiteral("數量"));

        rs->last(); // reading cells never moves the cursor
        QCOMPARE(m.data(cell(m, 0, 1)).toString(), QStringLiteral("統一鮮乳"));
        QCOMPARE(m.data(cell(m, 1, 3)).toString(), QStringLiteral("25.5"));
        QCOMPARE(m.data(cell(m, 2, 1)).toString(), QString());
        QCOMPARE(m.data(cell(m, 2, 3)).toString(), QString());
        QCOMPARE(m.data(cell(m, 1, 2)).toString(), QStringLiteral("6"));
        // The number column is right-aligned; the mask ignores any vertical alignment bits.
        QCOMPARE(m.data(cell(m, 1, 3), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            int(Qt::AlignRight));
        // Still on the last row (2) after all the reads above.
        QCOMPARE(rs->recNo(), 2);

        // Reopening the same fields keeps the titles set by position.
        rs->loadFromBytes(rs->saveToBytes());
        QCOMPARE(m.columnTitle(2), QStringLiteral("數量"));

        // Named columns, one of them missing from the record set.
        m.setColumns({ "PSALE_PRICE", "NOPE", "PROD_ID" });
        QCOMPARE(m.columnCount(), 3);
        // Column 0 maps to field index 3 (PSALE_PRICE), and the unknown NOPE gives -1, whose cells
        // read as an invalid QVariant.
        QCOMPARE(m.fieldIndexOfColumn(0), 3);
        QCOMPARE(m.fieldIndexOfColumn(1), -1);
        QCOMPARE(m.data(cell(m, 0, 1)), QVariant());
        QCOMPARE(m.data(cell(m, 0, 2)).toString(), QStringLiteral("1001"));
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("門市價"));
    }

    // The current row follows the record set, and setCurrentRow moves it.
    void currentRow()
    {
        auto rs = products();
        DataSource ds;
        ds.setDataSet(rs.get());
        RecordSetModel m;
        m.setDataSource(&ds);
        QSignalSpy spy(&m, &RecordSetModel::currentRowChanged);
        rs->next();
        rs->next();
        rs->next(); // at the end: no change, no signal
        // Rows 0→1→2 emit two signals; the third next() is already at the end.
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.last().at(0).toInt(), 2);
        int scrolls = 0;
        // Counting AfterScroll shows that setCurrentRow moves the set itself, not just the model.
        rs->AfterScroll = [&](RecordSet &) { ++scrolls; };
        m.setCurrentRow(0);
        QCOMPARE(rs->recNo(), 0);
        QCOMPARE(m.currentRow(), 0);
        QCOMPARE(scrolls, 1);
        m.setCurrentRow(0); // the same row: no move
        QCOMPARE(scrolls, 1);
    }

    // Rows added and removed are told as such; reorders reset.
    void rowChanges()
    {
        auto rs = products();
        DataSource ds;
        ds.setDataSet(rs.get());
        RecordSetModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setDataSource(&ds);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy editing(&m, qOverload<bool>(&RecordSetModel::editingChanged));

        rs->append();
        QCOMPARE(inserted.size(), 1);
        // The appended row is told as one insert at row 3, and it becomes the model's current row.
        QCOMPARE(inserted.last().at(1).toInt(), 3);
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.currentRow(), 3);
        QCOMPARE(editing.last().at(0).toBool(), true);
        rs->fieldByName("PROD_ID")->setAsString("1004");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m.data(cell(m, 3, 0)).toString(), QStringLiteral("1004")); // the buffer
        // Cancelling the append takes the row out again as one removal, leaving three rows.
        rs->cancel();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(editing.last().at(0).toBool(), false);

        rs->last();
        rs->insert(); // at the current row
        // insert() on the last row (2) puts the new row at 2 and pushes 1003 down to row 3.
        QCOMPARE(inserted.last().at(1).toInt(), 2);
        QCOMPARE(m.data(cell(m, 3, 0)).toString(), QStringLiteral("1003"));
        rs->cancel();
        rs->deleteRecord();
        // The cancelled insert and the delete make removals two and three, and none of them resets
        // the model.
        QCOMPARE(removed.size(), 3);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(reset.size(), 0);

        rs->setIndexFieldName("PSALE_PRICE");
        // Sorting on price is a reorder and gives one reset; 25.5 sorts before 65, so 1002 comes
        // first.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m.data(cell(m, 0, 0)).toString(), QStringLiteral("1002"));

        RecordSet other;
        other.addField("X", FieldType::Integer);
        other.open();
        ds.setDataSet(&other); // re-pointed: new columns
        QCOMPARE(m.columnCount(), 1);
        QCOMPARE(m.rowCount(), 0);
        ds.setDataSet(rs.get());
        // The set is destroyed while the source still points at it; the model must then show no
        // rows or columns.
        rs.reset(); // destroyed under the model
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.columnCount(), 0);
    }

    // Editing through the model: flags per column, a row put into edit, refusals.
    void setData()
    {
        auto rs = products();
        DataSource ds;
        ds.setDataSet(rs.get());
        RecordSetModel m;
        m.setDataSource(&ds);
        QSignalSpy failed(&m, &RecordSetModel::editFailed);
        QVERIFY(m.flags(cell(m, 0, 1)) & Qt::ItemIsEditable);
        m.setColumnReadOnly(0, true);
        rs->fieldByName("PACK_QTY")->setReadOnly(true);
        // Column 0 is read-only through the model and column 2 through its field; either one
        // clears the editable flag.
        QVERIFY(!(m.flags(cell(m, 0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!(m.flags(cell(m, 0, 2)) & Qt::ItemIsEditable));
        QVERIFY(!m.setData(cell(m, 0, 0), "x"));
        // A refused setData leaves the set in Browse.
        QCOMPARE(rs->state(), DataSetState::Browse);

        // Writing to row 1 moves the cursor there and starts an edit.
        QVERIFY(m.setData(cell(m, 1, 1), QStringLiteral("黑松汽水")));
        QCOMPARE(rs->recNo(), 1);
        QCOMPARE(rs->state(), DataSetState::Edit);
        QCOMPARE(m.data(cell(m, 1, 1)).toString(), QStringLiteral("黑松汽水"));
        // An empty text on a number field stores null.
        QVERIFY(m.setData(cell(m, 1, 3), QStringLiteral("")));
        QVERIFY(rs->fieldByName("PSALE_PRICE")->isNull());

        // A non-number: refused with the record set's message.
        QVERIFY(!m.setData(cell(m, 1, 3), QStringLiteral("abc")));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(
            m.lastError(), QStringLiteral("'abc' is not a valid number for field 'PSALE_PRICE'"));

        // A validate that aborts silently: refused, no message.
        rs->fieldByName("PSALE_PRICE")->onValidate = [](Field &) { throw SilentAbort(); };
        QVERIFY(!m.setData(cell(m, 1, 3), 5));
        // A SilentAbort refuses the value without emitting editFailed, so the count stays at 1.
        QCOMPARE(failed.size(), 1);
        // The validator is cleared so that the price edits below are not aborted.
        rs->fieldByName("PSALE_PRICE")->onValidate = nullptr;

        // Another row: the changed one is posted first; a refused post stops the edit.
        QVERIFY(m.setData(cell(m, 0, 1), QStringLiteral("新名稱")));
        // Row 1's pending name was posted before the cursor moved to row 0.
        QCOMPARE(rs->valueAt(1, 1).toString(), QStringLiteral("黑松汽水"));
        QCOMPARE(rs->recNo(), 0);
        rs->post();
        rs->append();
        rs->fieldByName("PROD_NAME")->setAsString("無編號"); // PROD_ID is required
        // Moving to row 0 must first post the appended row, which lacks its required PROD_ID; the
        // post fails, the set stays in Insert, and the message uses the field's title.
        QVERIFY(!m.setData(cell(m, 0, 1), QStringLiteral("x")));
        QCOMPARE(m.lastError(), QStringLiteral("Field '商品編號' must have a value"));
        QCOMPARE(rs->state(), DataSetState::Insert);
        rs->cancel();

        m.setReadOnly(true);
        QVERIFY(!(m.flags(cell(m, 0, 1)) & Qt::ItemIsEditable));
        m.setReadOnly(false);
        rs->setReadOnly(true);
        // Read-only on the model and read-only on the set each clear the editable flag.
        QVERIFY(!(m.flags(cell(m, 0, 1)) & Qt::ItemIsEditable));
    }

    // Packets through the model: the view's fetchMore brings the next rows.
    void fetchMore()
    {
        // With 2500 rows and packets of 1000, open reads 1000 and each fetchMore adds at most
        // 1000: 1000, then 2000, then 2500.
        TestDatabase db(2500);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlQuery q(&db.connection());
        DataSetProvider p(&q);
        RecordSet rs("CDS_Query");
        rs.setProvider(&p);
        rs.setPacketRecords(1000);
        rs.setCommandText("select PROD_ID, PROD_NAME from PRODUCT order by PROD_ID");
        DataSource ds;
        ds.setDataSet(&rs);
        RecordSetModel m; // (no model tester here: it calls fetchMore itself)
        m.setDataSource(&ds);
        rs.open();
        QCOMPARE(m.rowCount(), 1000);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QVERIFY(m.canFetchMore({}));
        m.fetchMore({});
        QCOMPARE(m.rowCount(), 2000);
        QCOMPARE(inserted.size(), 1);
        // The new packet arrives as one insert starting at row 1000.
        QCOMPARE(inserted.last().at(1).toInt(), 1000);
        m.fetchMore({});
        QCOMPARE(m.rowCount(), 2500);
        QVERIFY(!m.canFetchMore({}));

        // A fetch that fails is reported, not thrown into the view, and not taken for
        // the end of the rows.
        rs.close();
        rs.open();
        // Closing the query after a fresh open leaves one packet read and no cursor to read the
        // rest.
        q.close(); // the statement goes away under the record set
        QSignalSpy failed(&m, &RecordSetModel::editFailed);
        m.fetchMore({});
        QCOMPARE(failed.size(), 1);
        QVERIFY(m.lastError().contains("the remaining rows cannot be fetched"));
        // After the failed fetch, the first packet of 1000 rows is still shown and no further
        // fetch is offered.
        QCOMPARE(m.rowCount(), 1000);
        QVERIFY(!m.canFetchMore({}));
    }
};

QTEST_GUILESS_MAIN(TestRecordSetModel)
#include "tst_recordsetmodel.moc"
