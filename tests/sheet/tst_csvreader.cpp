// CSV and text files: the quoting rules, the separator and encoding found from the bytes,
// rows and gaps as the import sees them, and the files that cannot be read.

#include "SheetFiles.h"

#include "sheet/SheetReader.h"

#include <QTemporaryDir>
#include <QTest>

class TestCsvReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Each call writes the bytes to the given name inside m_dir and returns the full path, so rows
    // that keep the default name all go through in.csv.
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("in.csv"))
    {
        const QString path = m_dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

private slots:
    void rows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("separator");
        // Each expected value lists the rows readJson gives: one array per row, each field a
        // string, and an empty row as [].
        QTest::addColumn<QString>("json");
        // A null QString as the encoding or separator lets the reader find it from the bytes.
        const QString none;
        QTest::newRow("a header alone: one row (the import decides)")
            << QByteArray("code,price\r\n") << none << none << "[[\"code\",\"price\"]]";
        QTest::newRow("plain, CRLF") << QByteArray("code,price\r\n00123,12.50\r\n") << none << none
                                     << "[[\"code\",\"price\"],[\"00123\",\"12.50\"]]";
        // The final "" is an empty trailing field, so it is dropped and the row has four fields;
        // the CRLF and the lone LF inside quotes stay exactly as they were.
        QTest::newRow("quoted separators, quotes and line breaks kept exactly")
            << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\",\"p\nq\",\"\"\n") << none << none
            << "[[\"a,b\",\"say \\\"hi\\\"\",\"x\\r\\ny\",\"p\\nq\"]]";
        // Text after a closing quote joins the field, giving abc, while a quote inside an unquoted
        // field stays a plain character, giving d"e.
        QTest::newRow("text after a closing quote, quote inside a bare field")
            << QByteArray("\"ab\"c,d\"e\n") << none << none << "[[\"abc\",\"d\\\"e\"]]";
        QTest::newRow("gaps kept, trailing empties dropped")
            << QByteArray("a,,c,,\n,b\n") << none << none << "[[\"a\",\"\",\"c\"],[\"\",\"b\"]]";
        // The line ",," holds only empty fields, which are dropped as trailing, so it becomes an
        // empty row like the blank line before it; the blank lines after b give no rows.
        QTest::newRow("empty rows inside, none after the last")
            << QByteArray("a\n\n,,\nb\n\n\r\n") << none << none << "[[\"a\"],[],[],[\"b\"]]";
        QTest::newRow("CR alone ends a row; no final line break")
            << QByteArray("a\rb\r\nc") << none << none << "[[\"a\"],[\"b\"],[\"c\"]]";
        // The first line holds two tabs and one comma; the expected rows split on tabs alone, so
        // 1,2 in the second line stays one field.
        QTest::newRow("tab found from the first line") << QByteArray(
            "a\tb,c\tx\n1,2\t3\n") << none << none << "[[\"a\",\"b,c\",\"x\"],[\"1,2\",\"3\"]]";
        // The first line's commas are all inside quotes, and the expected rows split on the
        // semicolon.
        QTest::newRow("semicolon found; quoted commas do not count") << QByteArray(
            "\"x,y,z\";b\n1;2\n") << none << none << "[[\"x,y,z\",\"b\"],[\"1\",\"2\"]]";
        // Only the given comma splits the line; the semicolon stays in the first field.
        QTest::newRow("separator given") << QByteArray("a;b,c\n") << none << ","
                                         << "[[\"a;b\",\"c\"]]";
        QTest::newRow("UTF-8 with BOM")
            << QByteArray("\xEF\xBB\xBF\xE4\xB8\xAD,b\n") << none << none << "[[\"中\",\"b\"]]";
        QTest::newRow("UTF-8 without BOM")
            << QByteArray("\xE5\x93\x81\xE8\x99\x9F\n") << none << none << "[[\"品號\"]]";
        QTest::newRow("Big5 when not UTF-8") << QByteArray("\xAB\x7E\xB8\xB9,\xBB\xF9\xAE\xE6\n")
                                             << none << none << "[[\"品號\",\"價格\"]]";
        QTest::newRow("UTF-16 LE with BOM, tabs")
            << QByteArray("\xFF\xFE\x41\x00\x09\x00\x2D\x4E\x0D\x00\x0A\x00", 12) << none << none
            << "[[\"A\",\"中\"]]";
        QTest::newRow("UTF-16 BE with BOM")
            << QByteArray("\xFE\xFF\x00\x41\x00\x09\x4E\x2D\x00\x0A", 10) << none << none
            << "[[\"A\",\"中\"]]";
        // With the encoding given, these two bytes come out as two Latin-1 characters, even though
        // they would also be valid UTF-8.
        QTest::newRow("encoding given over the guess")
            << QByteArray("\xC3\xA9\n") << "ISO-8859-1" << none << "[[\"Ã©\"]]";
        QTest::newRow("encoding given: CP950")
            << QByteArray("\xAB\x7E\n") << "cp950" << none << "[[\"品\"]]";
    }
    void rows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, separator);
        QFETCH(QString, json);
        SheetReadOptions options;
        options.encoding = encoding;
        // Only the first character is passed; an empty column leaves options.separator unset so
        // the reader finds it.
        if (!separator.isEmpty())
            options.separator = separator[0];
        QString error;
        QCOMPARE(readJson(file(bytes), options, &error), json);
        // A read that succeeds must also leave the error empty.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << QByteArray() << QString() << "檔案是空的";
        QTest::newRow("a byte-order mark alone")
            << QByteArray("\xEF\xBB\xBF") << QString() << "檔案是空的";
        // Lines holding only separators count as blank, which gives a different message from the
        // empty file's.
        QTest::newRow("blank lines alone") << QByteArray("\r\n,,\n") << QString() << "沒有資料";
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << QString()
                                << "不是試算表或文字檔";
        QTest::newRow("old Excel")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10) << QString() << ".xls";
        // The quote opened on the second row is never closed, and the message must name that row.
        QTest::newRow("quote never closed")
            << QByteArray("a\n\"b,c\nd\n") << QString() << "第 2 列的引號";
        QTest::newRow("unknown encoding") << QByteArray("a\n") << "klingon"
                                          << "不支援的編碼";
    }
    void unreadable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, says);
        SheetReadOptions options;
        options.encoding = encoding;
        QString error;
        // A refused file gives an empty result, and the message must contain the row's expected
        // text.
        QCOMPARE(readJson(file(bytes), options, &error), QString());
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    void missingFileAndSheets()
    {
        QString error;
        // A missing file fails before any row is delivered; the callback only fits the signature.
        QVERIFY(!SheetReader::read(
            m_dir.filePath("nope.csv"), {}, [](qint64, SheetRow &) { return true; }, &error));
        QVERIFY2(error.contains("找不到檔案"), qPrintable(error));
        const QString path = file("a\n", "items.csv");
        // A CSV file has a single sheet, named after the file without its extension.
        QCOMPARE(SheetReader::sheetNames(path, &error), QStringList { "items" });
        SheetReadOptions options;
        options.sheet = "items";
        QCOMPARE(readJson(path, options, &error), "[[\"a\"]]");
        // A CSV file accepts its own sheet name but not a number, unlike an XLSX file, where "2"
        // picks the second sheet.
        options.sheet = "2";
        QCOMPARE(readJson(path, options, &error), QString());
        QVERIFY(error.contains("一個工作表"));
    }

    // Fields, quotes and characters of several bytes that cross the reading's chunks;
    // the progress reaches the file's size; the callback stops the reading.
    void bigFileAcrossChunks()
    {
        QByteArray bytes;
        QString longField;
        for (int i = 0; i < 30000; ++i)
            longField += QStringLiteral("中,\"\r\n");
        QByteArray quoted = longField.toUtf8();
        // Quotes are doubled as CSV needs inside a quoted field: each piece becomes 中 (three UTF-8
        // bytes), a comma, two quote bytes, CR and LF, 8 bytes in all, so the field holds 240000
        // bytes.
        quoted.replace("\"", "\"\"");
        bytes += "head,\"" + quoted + "\"\n";
        for (int i = 1; i <= 20000; ++i)
            bytes += QByteArray::number(i) + ",品" + QByteArray::number(i) + "\n";
        const QString path = file(bytes);
        qint64 rows = 0, last = 0, lastDone = 0, total = 0;
        QString second;
        QString error;
        QVERIFY(SheetReader::read(
            path, {},
            [&](qint64 number, SheetRow &row) {
                // Row numbers start at 1, so the header is row 1 and the last of the 20001 rows is
                // row 20001.
                ++rows;
                last = number;
                // Row 1 is the header; its second field is the long quoted field, which must come
                // back whole and unquoted.
                if (number == 1)
                    second = row.at(1).text;
                return true;
            },
            &error,
            [&](qint64 done, qint64 all) {
                // Progress may repeat a value but must never go back.
                QVERIFY(done >= lastDone);
                lastDone = done;
                total = all;
            }));
        QCOMPARE(rows, 20001);
        QCOMPARE(last, 20001);
        QCOMPARE(second, longField);
        QCOMPARE(lastDone, qint64(bytes.size()));
        QCOMPARE(total, qint64(bytes.size()));

        rows = 0;
        QVERIFY(SheetReader::read(
            path, {}, [&](qint64 n, SheetRow &) { return ++rows < 5; }, &error));
        QCOMPARE(rows, 5);
    }

    void tooLongAField()
    {
        // The quoted field holds 2^20 + 1 = 1048577 bytes of x, one byte over 1 MiB; the message
        // must name row 1.
        const QString path = file("a,\"" + QByteArray((1 << 20) + 1, 'x') + "\"\n");
        QString error;
        QCOMPARE(readJson(path, {}, &error), QString());
        QVERIFY2(error.contains("第 1 列有超過"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
