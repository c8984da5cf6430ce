/*
 * Exercises SqlQuery and SqlConnection, mostly against a TestDatabase that each test opens for
 * itself. The tests cover named parameters and their binding, reading fields by index and by name,
 * engine errors, splicing with sqlQuote, overlong text parameters, explicit transactions and the
 * query's own transactions. They also deliver rows to a RowSink, either directly through fetchInto
 * or as raw buffers decoded later. The two sinks in the anonymous namespace record what a query
 * hands them. CountingSink counts rows and keeps the first column's texts, while TranscriptSink
 * writes down every call so that two delivery paths can be compared line by line.
 */
#include "TestDatabase.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/RowSink.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QTest>

namespace {
// Only text values in column 0 are kept; values of other kinds in column 0 are dropped, as are all
// other columns.
struct CountingSink : RowSink
{
    int rows = 0;
    QStringList firstColumn;
    void putNull(int) override { }
    // The text is taken by its byte count n as UTF-8 rather than read up to a terminator.
    void putText(int c, const char *s, int n) override
    {
        if (c == 0)
            firstColumn << QString::fromUtf8(s, n);
    }
    void putInteger(int, qint64) override { }
    void putNumber(int, double) override { }
    // One endRow call per delivered row, so rows ends equal to the number of rows handed over.
    void endRow() override { ++rows; }
};

// Every value a sink is given, as "column:kind:value", a row a line.
struct TranscriptSink : RowSink
{
    // row gathers the current row's values until endRow moves it into lines.
    QStringList lines;
    QString row;
    void putNull(int c) override { row += QStringLiteral("%1:null ").arg(c); }
    void putText(int c, const char *s, int n) override
    {
        row += QStringLiteral("%1:text:%2 ").arg(c).arg(QString::fromUtf8(s, n));
    }
    void putInteger(int c, qint64 v) override { row += QStringLiteral("%1:int:%2 ").arg(c).arg(v); }
    void putNumber(int c, double v) override
    {
        // Seventeen significant digits tell any two different doubles apart, so the comparison of
        // transcripts catches a difference in the last bit.
        row += QStringLiteral("%1:num:%2 ").arg(c).arg(v, 0, 'g', 17);
    }
    void endRow() override
    {
        // The trailing blank after the last value stays in the line; both transcripts carry it
        // alike.
        lines << row;
        row.clear();
    }
};
} // namespace

class TestSqlQuery : public QObject
{
    Q_OBJECT

private slots:
    void textParamsAndFirstRow()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlQuery q(&db.connection());
        q.addLine(
            QStringLiteral("INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME, BUSINESS_NUM)"));
        q.addLine(QStringLiteral(" VALUES (:ID, :NAME, :NUM)"));
        // Parameter names match regardless of case: "name" here sets :NAME, and the apostrophe in
        // the value needs no quoting because it is bound rather than spliced.
        q.setParamText(QStringLiteral("ID"), QStringLiteral("F01"));
        q.setParamText(QStringLiteral("name"), QStringLiteral("台灣食品's"));
        q.setParamInteger(QStringLiteral("NUM"), 12345678);
        // execute returns the number of rows the statement affected.
        QCOMPARE(q.execute(), 1);
        // addLine joins the lines with a newline, and text() gives back the statement with its
        // named parameters unchanged.
        QCOMPARE(q.text(),
            QStringLiteral("INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME, "
                           "BUSINESS_NUM)\n VALUES (:ID, :NAME, :NUM)"));

        // clear empties both the text and the parameters so the query can take a new statement.
        q.clear();
        q.addLine(QStringLiteral("SELECT PROVIDER_ID, PROVIDER_NAME, BUSINESS_NUM FROM PROVIDER"));
        // sqlQuote doubles the apostrophe, so the spliced literal equals the value bound above and
        // finds its row.
        q.addLine(
            QStringLiteral(" WHERE PROVIDER_NAME = ") + sqlQuote(QStringLiteral("台灣食品's")));
        q.open();
        QVERIFY(!q.eof());
        // Field lookup by name ignores case, and an integer column read as a string gives its
        // digits.
        QCOMPARE(q.asString(QStringLiteral("provider_id")), QStringLiteral("F01"));
        QCOMPARE(q.asString(1), QStringLiteral("台灣食品's"));
        QCOMPARE(q.asString(QStringLiteral("BUSINESS_NUM")), QStringLiteral("12345678"));
        // The column metadata reports PROVIDER_NAME's declared size of 50.
        QCOMPARE(q.columns().at(1).size, 50);
        q.next();
        QVERIFY(q.eof());
        // Without a row every field reads as null.
        QVERIFY(q.isNull(0));
        QCOMPARE(q.asString(0), QString());
        QVERIFY(!q.value(QStringLiteral("PROVIDER_ID")).isValid());
        // An unknown field name throws even when there is no current row.
        QVERIFY_THROWS_EXCEPTION(DbError, q.asString(QStringLiteral("NO_SUCH_FIELD")));
    }

    void numbersNullsAndCharParams()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlQuery q(&db.connection());
        q.setText(
            QStringLiteral("INSERT INTO PSALE_SUB (MASTERBILLID, PSALE_PRICE, STOP_SALE, NOTE) "
                           "VALUES (:B, :P, :S, :N)"));
        q.setParamText(QStringLiteral("B"), QStringLiteral("X1"));
        q.setParamNumber(QStringLiteral("P"), 12.5);
        // setParamChar binds a single character; setParamNull sends a null for :N.
        q.setParamChar(QStringLiteral("S"), QLatin1Char('Y'));
        q.setParamNull(QStringLiteral("N"));
        q.execute();
        q.clear();
        q.setText(
            QStringLiteral("SELECT PSALE_PRICE, STOP_SALE, NOTE, 0.1 + 0.2 AS S FROM PSALE_SUB"));
        q.open();
        QCOMPARE(q.asNumber(0), 12.5);
        // A number read as a string comes back in its short form, "12.5".
        QCOMPARE(q.asString(0), QStringLiteral("12.5"));
        QCOMPARE(q.asString(1), QStringLiteral("Y"));
        QVERIFY(q.isNull(2));
        // The engine's sum read as a number is written by formatNumber as "0.3".
        QCOMPARE(formatNumber(q.asNumber(3)), QStringLiteral("0.3"));
    }

    void engineErrorKeepsItsText()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlQuery q(&db.connection());
        q.setText(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        try {
            q.open();
            QFAIL("no error");
        } catch (const DbError &e) {
            // The engine's message names the unknown table and carries its own wording, and
            // statement() gives the text that failed.
            QVERIFY2(
                e.message().contains(QStringLiteral("NO_SUCH_TABLE")), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("Table unknown")));
            QCOMPARE(e.statement(), QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        }
        // The connection is still usable afterwards, with no transaction left open.
        QVERIFY(!db.connection().inTransaction());
        // After the error the connection still answers, which shows the failure left no open
        // transaction behind.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT")), QStringLiteral("0"));
    }

    void spliceWithQuoteCannotBreakTheStatement()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        db.exec(QStringLiteral("INSERT INTO PROVIDER (PROVIDER_ID) VALUES ('A')"));
        SqlQuery q(&db.connection());
        // The quoted value stays one literal and is compared whole with PROVIDER_ID, so no row
        // matches even though 'A' exists.
        q.setText(QStringLiteral("SELECT COUNT(*) FROM PROVIDER WHERE PROVIDER_ID = ")
            + sqlQuote(QStringLiteral("x' OR '1'='1")));
        q.open();
        QCOMPARE(q.asInteger(0), 0);
        // Each apostrophe is doubled and the whole is wrapped: O'Neil''s becomes 'O''Neil''''s'.
        QCOMPARE(sqlQuote(QStringLiteral("O'Neil''s")), QStringLiteral("'O''Neil''''s'"));
    }

    // A text parameter longer than the column it meets: nothing matches in a condition
    // (a select, an update, a delete, a LIKE whose wildcards still fit), nothing is cut
    // or written, and a write is refused naming the parameter. The statement then runs
    // again with ordinary values.
    void overlongTextParameters()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        db.exec(QStringLiteral("INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME) VALUES "
                               "('A', 'x')"));
        const QString ten = QStringLiteral("AAAAAAAAAA"); // PROVIDER_ID is VARCHAR(10)
        // Each value is over by at least one character: 11 ASCII letters, 200 letters, 11 and 3000
        // non-ASCII characters, and ten letters plus an emoji.
        const QStringList longer = { ten + QLatin1Char('A'), QString(200, QLatin1Char('A')),
            QString(11, QChar(0x4FC3)), QString(3000, QChar(0x4FC3)), ten + QStringLiteral("😀") };
        SqlQuery q(&db.connection());
        // A ten-letter row is added so that any value cut to ten characters would match it; the
        // zero counts below prove that nothing is cut.
        db.exec(QStringLiteral("INSERT INTO PROVIDER (PROVIDER_ID) VALUES ('%1')").arg(ten));
        for (const QString &value : longer) {
            q.setText(QStringLiteral("SELECT COUNT(*) FROM PROVIDER WHERE PROVIDER_ID = :ID OR "
                                     "PROVIDER_ID STARTING WITH :ID"));
            q.setParamText(QStringLiteral("ID"), value);
            q.open();
            QCOMPARE(q.asInteger(0), 0);
            q.close();
            q.setText(QStringLiteral("UPDATE PROVIDER SET PROVIDER_NAME = 'y' WHERE PROVIDER_ID "
                                     "= :ID"));
            // The update and the delete both run and affect no row.
            QCOMPARE(q.execute(), 0);
            q.setText(QStringLiteral("DELETE FROM PROVIDER WHERE PROVIDER_ID = :ID"));
            QCOMPARE(q.execute(), 0);
            q.setText(QStringLiteral("INSERT INTO PROVIDER (PROVIDER_ID) VALUES (:ID)"));
            try {
                q.execute();
                QFAIL("an overlong value was written");
            } catch (const DbError &e) {
                // The refusal is the tool's own message, naming parameter ID and the column's
                // limit of 10.
                QCOMPARE(e.message(), QStringLiteral("欄位長度超過: ID (最多 10 字)"));
            }
            // The same statement with a value that fits.
            q.setParamText(QStringLiteral("ID"), QStringLiteral("B"));
            // The same statement runs with a value that fits, so the refusal left it usable.
            QCOMPARE(q.execute(), 1);
            // Removing B restores the table to its two rows, A and the ten letters, before the
            // next value.
            db.exec(QStringLiteral("DELETE FROM PROVIDER WHERE PROVIDER_ID = 'B'"));
        }
        // A pattern longer than the column still matches by its wildcards.
        q.setText(QStringLiteral("SELECT COUNT(*) FROM PROVIDER WHERE PROVIDER_ID LIKE :P"));
        // The pattern is 12 characters long, more than the column, yet it still matches the
        // ten-letter row.
        q.setParamText(QStringLiteral("P"), QLatin1Char('%') + ten + QLatin1Char('%'));
        q.open();
        QCOMPARE(q.asInteger(0), 1);
        q.close();
        // Blanks beyond the column are no more than the column's padding.
        q.setText(QStringLiteral("SELECT COUNT(*) FROM PROVIDER WHERE PROVIDER_ID = :ID"));
        // "A" followed by 30 blanks equals the stored "A", because trailing blanks count only as
        // padding.
        q.setParamText(QStringLiteral("ID"), QStringLiteral("A") + QString(30, QLatin1Char(' ')));
        q.open();
        QCOMPARE(q.asInteger(0), 1);
        q.close();
        // A block's parameters are declared in its header: refused the same way.
        q.setText(QStringLiteral("EXECUTE BLOCK (ID VARCHAR(10) = :ID) AS BEGIN INSERT INTO "
                                 "PROVIDER (PROVIDER_ID) VALUES (:ID); END"));
        q.setParamText(QStringLiteral("ID"), longer.at(1));
        QVERIFY_THROWS_EXCEPTION(DbError, q.execute());
        // The refused block wrote nothing: only A and the ten-letter row remain, and no
        // transaction is left open.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PROVIDER")), QStringLiteral("2"));
        QVERIFY(!db.connection().inTransaction());
    }

    void explicitTransactionCommitAndRollback()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlConnection &c = db.connection();
        c.startTransaction(1, TransIsolation::ReadCommitted);
        QVERIFY(c.inTransaction());
        c.executeImmediate(QStringLiteral("INSERT INTO TEMP_PSALEID VALUES ('2031/07/04', 1)"));
        // Rollback discards the insert and closes the transaction.
        c.rollback();
        QVERIFY(!c.inTransaction());
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM TEMP_PSALEID")), QStringLiteral("0"));
        c.startTransaction();
        c.executeImmediate(QStringLiteral("INSERT INTO TEMP_PSALEID VALUES ('2031/07/04', 1)"));
        // Commit keeps the row, so LAST_ID reads back as 1.
        c.commit();
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT LAST_ID FROM TEMP_PSALEID")), QStringLiteral("1"));
        // A unique-key failure inside the explicit transaction leaves it open for rollback.
        c.startTransaction();
        QVERIFY_THROWS_EXCEPTION(DbError,
            c.executeImmediate(
                QStringLiteral("INSERT INTO TEMP_PSALEID VALUES ('2031/07/04', 9)")));
        // The failed statement leaves the explicit transaction open, and the caller rolls it back.
        QVERIFY(c.inTransaction());
        c.rollback();
    }

    void ownTransactionReadOnlyForPlainSelectOnly()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlConnection &c = db.connection();
        SqlQuery q(&c);
        q.setText(QStringLiteral("SELECT MON$READ_ONLY FROM MON$TRANSACTIONS "
                                 "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
        // New text and prepared text alike.
        for (int run = 0; run < 2; ++run) {
            // Without an explicit transaction a plain SELECT runs in a read-only transaction of
            // its own, both on its first run and when its prepared text is run again.
            q.open();
            QCOMPARE(q.asString(0), QStringLiteral("1"));
            q.close();
        }
        c.startTransaction();
        // Inside an explicit transaction the same SELECT reports a read-write transaction.
        q.open();
        QCOMPARE(q.asString(0), QStringLiteral("0"));
        q.close();
        c.commit();

        // Statements that write, or lock, run read-write and commit.
        SqlQuery w(&c);
        w.setText(QStringLiteral("INSERT INTO TEMP_PSALEID VALUES ('2031/07/04', 1)"));
        w.execute();
        w.setText(QStringLiteral("UPDATE TEMP_PSALEID SET LAST_ID = LAST_ID + 1"));
        QCOMPARE(w.execute(), 1);
        // Each run adds one to LAST_ID, so the inserted 1 becomes 3.
        QCOMPARE(w.execute(), 1);
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT LAST_ID FROM TEMP_PSALEID")), QStringLiteral("3"));
        w.setText(QStringLiteral("SELECT LAST_ID FROM TEMP_PSALEID WITH LOCK"));
        for (int run = 0; run < 2; ++run) {
            // The locking SELECT runs twice, new and prepared, and reads the committed 3.
            w.open();
            QCOMPARE(w.asString(0), QStringLiteral("3"));
            w.close();
        }
    }

    void fetchIntoDeliversRowsInPackets()
    {
        // The database is filled with 250 products, ids 1000 to 1249 as the checks below show.
        TestDatabase db(250);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlQuery q(&db.connection());
        q.setText(QStringLiteral("SELECT PROD_ID FROM PRODUCT ORDER BY PROD_ID"));
        q.open();
        CountingSink sink;
        // fetchInto returns the number of rows it delivered, up to the packet size: 100, 100, then
        // the 50 left, then 0 at the end.
        QCOMPARE(q.fetchInto(sink, 100), 100);
        QCOMPARE(q.fetchInto(sink, 100), 100);
        QCOMPARE(q.fetchInto(sink, 100), 50);
        QCOMPARE(q.fetchInto(sink, 100), 0);
        QCOMPARE(sink.rows, 250);
        QCOMPARE(sink.firstColumn.first(), QStringLiteral("1000"));
        QCOMPARE(sink.firstColumn.last(), QStringLiteral("1249"));
        // The set has as many entries as the list, so no row was delivered twice.
        QCOMPARE(sink.firstColumn.size(),
            int(QSet<QString>(sink.firstColumn.begin(), sink.firstColumn.end()).size()));
    }

    // Rows copied as the engine's messages and decoded later (on another thread, by the
    // list's fill) give the sink what fetchInto gives it: every kind of column, nulls, a
    // text in another character set, in packets.
    void rawRowsDecodeAsFetched()
    {
        TestDatabase db(40);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        const QString text = QStringLiteral(
            "SELECT PROD_ID, PROD_NAME, CAST(PROD_ID AS SMALLINT), CAST(PROD_ID AS INTEGER) * 3, "
            "CAST(PROD_ID AS BIGINT) * 100000, CAST(PROD_ID AS NUMERIC(9,2)) / 7, "
            "CAST(PROD_ID AS DOUBLE PRECISION) / 3, IIF(MOD(CAST(PROD_ID AS INTEGER), 3) = 0, "
            "NULL, 'x'), CAST('caf\u00e9' AS VARCHAR(8) CHARACTER SET ISO8859_1), "
            "CAST('2031-08-01' AS DATE), _UTF8 '\u4e2d\u6587' "
            "FROM PRODUCT ORDER BY PROD_ID");
        SqlQuery fetched(&db.connection()), raw(&db.connection());
        fetched.setText(text);
        fetched.open();
        TranscriptSink expected;
        // With -1 a single call delivers all 40 rows.
        QCOMPARE(fetched.fetchInto(expected, -1), 40);
        fetched.close();

        raw.setText(text);
        raw.open();
        // Every column here can be decoded from the copied message alone, so the raw path is
        // allowed.
        QVERIFY(raw.rawRowsDecodable());
        TranscriptSink decoded;
        // The buffer holds 15 rows of rawRowLength bytes each; fetchRaw fills it and returns how
        // many rows it copied, so 40 rows arrive as 15, 15 and 10, and the 0 that follows ends the
        // loop.
        std::vector<char> rows(15 * raw.rawRowLength());
        for (int got = 0; (got = raw.fetchRaw(rows.data(), 15)) > 0;)
            raw.decodeRaw(rows.data(), got, decoded);
        raw.close();
        // Decoding later must give the sink exactly the calls that fetchInto gave it.
        QCOMPARE(decoded.lines, expected.lines);
        // The ISO8859_1 column is decoded into the same text as it would be in UTF-8.
        QVERIFY(expected.lines.first().contains(QStringLiteral("8:text:caf\u00e9")));
        // Column 7 is null for every id divisible by 3.
        QVERIFY(expected.lines.join(QString()).contains(QStringLiteral("7:null")));

        // A blob is read through the connection: not from the message alone.
        raw.setText(QStringLiteral("SELECT CAST(PROD_NAME AS BLOB SUB_TYPE TEXT) FROM PRODUCT"));
        raw.open();
        // A blob column makes the raw rows undecodable, because its value has to be read through
        // the connection.
        QVERIFY(!raw.rawRowsDecodable());
        raw.close();
    }

    void namedParamsOutsideQuotesOnly()
    {
        QStringList names;
        // Each :NAME outside single quotes, double quotes and a -- comment becomes ?, and its name
        // is collected in upper case and in order, with repeats kept.
        const QString t = sqlPositionalParams(
            QStringLiteral("SELECT ':X', \":Y\" FROM T WHERE A = :A AND B = :a -- :C\n AND D=:D"),
            &names);
        QCOMPARE(
            t, QStringLiteral("SELECT ':X', \":Y\" FROM T WHERE A = ? AND B = ? -- :C\n AND D=?"));
        QCOMPARE(
            names, (QStringList { QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("D") }));

        // An EXECUTE BLOCK takes its parameters in its header; after its AS, ":NAME" is one
        // of the block's variables (a name holding "AS" does not end the header).
        names.clear();
        // Only the header's parameters become ?; the body keeps :HAS_AS and :B as variables, and
        // "As" ends the header regardless of case.
        QCOMPARE(sqlPositionalParams(
                     QStringLiteral("execute block (HAS_AS INTEGER = :HAS_AS, B VARCHAR(5) = :b) "
                                    "As BEGIN INSERT INTO T VALUES (:HAS_AS, :B); END"),
                     &names),
            QStringLiteral("execute block (HAS_AS INTEGER = ?, B VARCHAR(5) = ?) "
                           "As BEGIN INSERT INTO T VALUES (:HAS_AS, :B); END"));
        QCOMPARE(names, (QStringList { QStringLiteral("HAS_AS"), QStringLiteral("B") }));
    }

    // One prepared statement run again and again with values of other kinds and lengths:
    // each run sends its own values (a short text after a long one, a null, a number).
    void statementRunAgainWithOtherValues()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        SqlQuery q(&db.connection());
        // The wide column takes the 700-character text; W gets the same short value on every run
        // to show that it is not disturbed by V's changes.
        q.setText(QStringLiteral("SELECT CAST(:V AS VARCHAR(2000)), CAST(:W AS VARCHAR(20)) "
                                 "FROM RDB$DATABASE"));
        const QString chinese = QString(700, QChar(0x4FC3));
        struct Case
        {
            QVariant v;
            QString expected;
        };
        // Short texts follow long ones so that a value left over from an earlier run would show.
        const Case cases[] = { { QStringLiteral("a"), QStringLiteral("a") }, { chinese, chinese },
            { QStringLiteral("bc"), QStringLiteral("bc") }, { QVariant(), QString() },
            { qint64(42), QStringLiteral("42") },
            { QString(40, QLatin1Char('x')), QString(40, QLatin1Char('x')) },
            { QStringLiteral("d"), QStringLiteral("d") } };
        for (const Case &c : cases) {
            // The binder is chosen by the variant's kind: an invalid variant sends a null, a
            // qint64 sends an integer, and anything else is sent as text.
            if (!c.v.isValid())
                q.setParamNull(QStringLiteral("V"));
            else if (c.v.typeId() == QMetaType::LongLong)
                q.setParamInteger(QStringLiteral("V"), c.v.toLongLong());
            else
                q.setParamText(QStringLiteral("V"), c.v.toString());
            q.setParamText(QStringLiteral("W"), QStringLiteral("w"));
            q.open();
            QCOMPARE(q.asString(0), c.expected);
            // Field 0 is null only in the case that sent a null.
            QCOMPARE(q.isNull(0), !c.v.isValid());
            QCOMPARE(q.asString(1), QStringLiteral("w"));
            q.close();
        }

        // A block with parameters writes through its variables.
        q.clear();
        // The block inserts only when ID is not null, so the null round writes no row.
        q.setText(QStringLiteral(
            "EXECUTE BLOCK (ID VARCHAR(10) = :ID, NAME VARCHAR(50) = :NAME) AS BEGIN "
            "IF (:ID IS NOT NULL) THEN INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME) "
            "VALUES (:ID, :NAME); END"));
        for (const char *id : std::initializer_list<const char *> { "B1", nullptr, "B2" }) {
            if (id)
                q.setParamText(QStringLiteral("ID"), QLatin1String(id));
            else
                q.setParamNull(QStringLiteral("ID"));
            q.setParamText(QStringLiteral("NAME"), QStringLiteral("台灣's"));
            q.execute();
        }
        // Only B1 and B2 are stored, ordered by id, each with the apostrophe kept.
        QCOMPARE(db.scalar("SELECT LIST(PROVIDER_ID || PROVIDER_NAME, ',') FROM (SELECT * FROM "
                           "PROVIDER WHERE PROVIDER_ID STARTING WITH 'B' ORDER BY PROVIDER_ID)"),
            QStringLiteral("B1台灣's,B2台灣's"));
    }
};

QTEST_GUILESS_MAIN(TestSqlQuery)
#include "tst_sqlquery.moc"
