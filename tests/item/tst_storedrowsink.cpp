/*
 * Checks that StoredRowSink reads a result into rows whose values equal what SqlQuery::value gives
 * when the same statement is stepped row by row, in value, validity and type. Table T gets ten
 * rows whose texts repeat, change, change back, empty, shorten, go null or hold non-Latin
 * characters, beside integer, fixed-point and double columns. The statement is read once with the
 * plain reader as the reference, then through the sink, which must also leave the query closed.
 */
#include "TestDatabase.h"

#include "item/StoredRowSink.h"

#include "db/SqlQuery.h"

#include <QTest>

// Rows read through the sink, texts shared with the row before when equal, must hold the
// very values the statement's reader gives row by row.
class TestStoredRowSink : public QObject
{
    Q_OBJECT

private slots:
    void sameValuesAsTheReader()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        db.exec("CREATE TABLE T (N INTEGER, A VARCHAR(20), B CHAR(4), P NUMERIC(12,2), "
                "D DOUBLE PRECISION)");
        // Texts repeated, changed, changed back, emptied, of another length, nulled, and
        // numbers beside them.
        const char *rows[] = {
            "1, 'Alpha', 'xy', 12.50, 0.1",
            "2, 'Alpha', 'xy', 12.50, 0.1",
            "3, 'Beta', 'xy', NULL, 2",
            "4, 'Alpha', NULL, 7, NULL",
            "5, '', 'xyz', 7, 3",
            "6, 'Alph', 'xyz', 7, 3",
            "7, NULL, '', 0, 0",
            "8, 'Alpha', 'xy', -1.05, -4.5",
            "9, '特級烏龍茶', 'xy', 1, 1",
            "10, '特級烏龍茶', '茶', 1, 1",
        };
        for (const char *r : rows)
            db.exec(QStringLiteral("INSERT INTO T VALUES (%1)").arg(QLatin1String(r)));
        const QString select = "SELECT N, A, B, P, D FROM T ORDER BY N";

        SqlQuery expected(&db.connection());
        expected.setText(select);
        expected.open();
        std::vector<std::vector<QVariant>> want;
        // The reference is the plain reader's value for each column of each row, collected before
        // the sink reads the same statement.
        for (; !expected.eof(); expected.next()) {
            std::vector<QVariant> row;
            for (int c = 0; c < expected.fieldCount(); ++c)
                row.push_back(expected.value(c));
            want.push_back(row);
        }
        expected.close();

        SqlQuery q(&db.connection());
        q.setText(select);
        q.open();
        StoredRowSink sink;
        sink.readAll(q);
        // readAll leaves the query closed once the last row is in.
        QVERIFY(!q.active());
        QCOMPARE(sink.rows().size(), std::size(rows));
        for (size_t r = 0; r < want.size(); ++r) {
            QCOMPARE(sink.rows()[r].values.size(), want[r].size());
            for (size_t c = 0; c < want[r].size(); ++c) {
                const QVariant &got = sink.rows()[r].values[c];
                // QVariant equality can hold between numbers of different types, so validity and
                // type id are compared as well.
                QVERIFY2(got == want[r][c] && got.isValid() == want[r][c].isValid()
                        && got.typeId() == want[r][c].typeId(),
                    qPrintable(QStringLiteral("row %1 column %2: %3 against %4")
                                   .arg(r + 1)
                                   .arg(c)
                                   .arg(got.toString(), want[r][c].toString())));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredRowSink)
#include "tst_storedrowsink.moc"
