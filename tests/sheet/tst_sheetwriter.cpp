// Export: XLSX keeps codes as text and prices as numbers, CSV is UTF-8 with a
// byte-order mark; both read back as written; a failed write leaves the old file.

#include "SheetFiles.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A date cell keeps a serial day number in number; the tests expect 46385 to show as 2026/12/29.
SheetCell date(double serial)
{
    SheetCell c;
    c.kind = SheetCell::Kind::Date;
    c.number = serial;
    return c;
}

// The boolean is kept in number as 1 or 0.
SheetCell boolean(bool on)
{
    SheetCell c;
    c.kind = SheetCell::Kind::Boolean;
    c.number = on;
    return c;
}

// Four rows: a header of four names, then a row of six cells that runs past it, an empty row, and
// a row with a text that looks like a formula, an empty cell, blanks around a text, a negative
// fraction and a date whose .75 is 18 hours (0.75 × 24).
std::vector<SheetRow> items()
{
    using C = CellText;
    return {
        { C::textCell("品號"), C::textCell("條碼"), C::textCell("品名"), C::textCell("促銷售價") },
        { C::textCell("00123"), C::textCell("4710088012345678"), C::textCell("可樂, \"大\"\n600ml"),
            C::numberCell(25.5), date(46385), boolean(true) },
        {},
        { C::textCell("=1+1"), {}, C::textCell(" 前後空白 "), C::numberCell(-0.1), date(46385.75) },
    };
}

} // namespace

// Lets QTest::addColumn<SheetCell> and QFETCH carry SheetCell values in the data tables.
Q_DECLARE_METATYPE(SheetCell)

class TestSheetWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void xlsxReadsBack()
    {
        const QString path = m_dir.filePath("out.xlsx");
        QString error;
        // The last argument names the worksheet, which sheetNames must give back.
        QVERIFY2(SheetWriter::write(path, items(), &error, "促銷品項"), qPrintable(error));
        QCOMPARE(SheetReader::sheetNames(path, &error), QStringList { "促銷品項" });
        std::vector<SheetRow> rows;
        QVERIFY2(
            SheetReader::read(
                path, {}, [&](qint64, SheetRow &row) { return rows.push_back(row), true; }, &error),
            qPrintable(error));
        // The empty third row is still delivered, so all four rows come back.
        QCOMPARE(rows.size(), size_t(4));
        using K = SheetCell::Kind;
        QCOMPARE(rows[1][0].kind, K::Text); // the code keeps its zeros
        QCOMPARE(rows[1][0].text, "00123");
        QCOMPARE(rows[1][1].kind, K::Text); // the barcode stays digits
        QCOMPARE(rows[1][1].text, "4710088012345678");
        QCOMPARE(rows[1][2].text, "可樂, \"大\"\n600ml");
        QCOMPARE(rows[1][3].kind, K::Number);
        QCOMPARE(rows[1][3].number, 25.5);
        QCOMPARE(rows[1][4].kind, K::Date);
        // A whole serial reads back as a date with no time.
        QCOMPARE(rows[1][4].text, "2026/12/29");
        QCOMPARE(rows[1][5].text, "TRUE");
        QVERIFY(rows[2].empty());
        QCOMPARE(rows[3][0].kind, K::Text); // not a formula
        QCOMPARE(rows[3][0].text, "=1+1");
        QCOMPARE(rows[3][1].kind, K::Empty);
        QCOMPARE(rows[3][2].text, " 前後空白 ");
        // The number comes back as the text -0.1.
        QCOMPARE(rows[3][3].text, "-0.1");
        QCOMPARE(rows[3][4].text, "2026/12/29 18:00:00");
    }

    // Another program reads the codes as text and the prices as numbers.
    void xlsxOpensElsewhere()
    {
        // QProcess::execute returns the exit status, which is non-zero when python3 cannot import
        // openpyxl.
        if (!QFile::exists("/usr/bin/python3")
            || QProcess::execute("/usr/bin/python3", { "-c", "import openpyxl" }) != 0)
            QSKIP("python3-openpyxl is not installed");
        const QString path = m_dir.filePath("other.xlsx");
        QString error;
        QVERIFY2(SheetWriter::write(path, items(), &error), qPrintable(error));
        QProcess p;
        p.start("/usr/bin/python3",
            { "-c",
                "import sys, openpyxl; s = openpyxl.load_workbook(sys.argv[1]).active; "
                "print(repr(s['A2'].value), repr(s['B2'].value), repr(s['D2'].value), "
                "s['E2'].value)",
                path });
        // Waits up to 60 seconds for the script.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            "'00123' '4710088012345678' 25.5 2026-12-29 00:00:00");
    }

    void csvWithByteOrderMark()
    {
        const QString path = m_dir.filePath("out.csv");
        QString error;
        QVERIFY2(SheetWriter::write(path, items(), &error), qPrintable(error));
        // The expected bytes have a byte-order mark, CRLF after each row and a header left at four
        // fields. Fields holding a comma, a quote, a line break or outer blanks are quoted with
        // their quotes doubled, and the LF inside a field stays LF. The empty row is a bare CRLF,
        // and =1+1 comes after an apostrophe.
        QCOMPARE(readBytes(path),
            QByteArray("\xEF\xBB\xBF品號,條碼,品名,促銷售價\r\n"
                       "00123,4710088012345678,\"可樂, \"\"大\"\"\n600ml\",25.5,2026/12/29,TRUE\r\n"
                       "\r\n"
                       "'=1+1,,\" 前後空白 \",-0.1,2026/12/29 18:00:00\r\n"));
        // Read back: the texts written, the guard taken off.
        QCOMPARE(readJson(path, {}, &error),
            "[[\"品號\",\"條碼\",\"品名\",\"促銷售價\"],[\"00123\",\"4710088012345678\",\"可樂, "
            "\\\"大\\\"\\n600ml\","
            "\"25.5\",\"2026/12/29\",\"TRUE\"],[],[\"=1+1\",\"\",\" 前後空白 "
            "\",\"-0.1\",\"2026/12/29 18:00:00\"]]");
    }

    // A text a spreadsheet would run as a formula is written after an apostrophe in a
    // CSV file and read back to the text it was; numbers, dates and booleans are
    // written as they are; XLSX holds the texts themselves.
    void csvGuardsFormulas_data()
    {
        QTest::addColumn<SheetCell>("cell");
        QTest::addColumn<QString>("field"); // as the CSV line holds it
        using C = CellText;
        // The apostrophe goes inside the quotes that the field's own quotes need.
        QTest::newRow("=") << C::textCell("=HYPERLINK(\"http://x\",\"y\")")
                           << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        QTest::newRow("+") << C::textCell("+1+2") << "'+1+2";
        QTest::newRow("-") << C::textCell("-x") << "'-x";
        QTest::newRow("@") << C::textCell("@a") << "'@a";
        // A leading tab is guarded but not quoted.
        QTest::newRow("tab") << C::textCell("\t=1") << "'\t=1";
        // A carriage return needs quotes as well as the apostrophe.
        QTest::newRow("carriage return") << C::textCell("\r=1") << "\"'\r=1\"";
        // A text of digits is guarded by its first character, while the number cell -5 below is
        // written bare.
        QTest::newRow("a text of digits") << C::textCell("-5") << "'-5";
        // A text that already starts with an apostrophe before a formula sign gets one more
        // apostrophe; reading takes one off and gives back '=1.
        QTest::newRow("guarded already") << C::textCell("'=1") << "''=1";
        // An apostrophe before a plain letter is written unchanged and must read back unchanged,
        // so the reader takes an apostrophe off only where the writer would have added one.
        QTest::newRow("an apostrophe alone") << C::textCell("'x") << "'x";
        QTest::newRow("inside") << C::textCell("a=b-c") << "a=b-c";
        // Only the first character counts: the leading blank needs quotes but no apostrophe.
        QTest::newRow("a blank first") << C::textCell(" =1") << "\" =1\"";
        QTest::newRow("number") << C::numberCell(-5) << "-5";
        QTest::newRow("date") << date(46385) << "2026/12/29";
        QTest::newRow("boolean") << boolean(false) << "FALSE";
    }
    void csvGuardsFormulas()
    {
        QFETCH(SheetCell, cell);
        QFETCH(QString, field);
        // csvLine gives one line with no ending; csv ends each row with CRLF, and with false the
        // expected bytes have no byte-order mark.
        QCOMPARE(SheetWriter::csvLine({ cell, CellText::textCell("z") }), field + ",z");
        const std::vector<SheetRow> rows { { cell, CellText::textCell("z") } };
        QCOMPARE(SheetWriter::csv(rows, false), (field + ",z\r\n").toUtf8());
        QString error;
        const QString csv = m_dir.filePath("guard.csv");
        const QString xlsx = m_dir.filePath("guard.xlsx");
        QVERIFY2(SheetWriter::write(csv, rows, &error), qPrintable(error));
        QVERIFY2(SheetWriter::write(xlsx, rows, &error), qPrintable(error));
        const auto first = [&](const QString &path) {
            SheetCell read;
            QString error;
            const bool ok = SheetReader::read(
                path, {}, [&](qint64, SheetRow &row) { return read = row.at(0), false; }, &error);
            // On failure an Error cell holding the message is returned, and no expected kind
            // matches it.
            return ok ? read : SheetCell { SheetCell::Kind::Error, error };
        };
        // The reader takes the guard off again: a text cell is the text written.
        const SheetCell fromCsv = first(csv);
        QCOMPARE(fromCsv.kind, SheetCell::Kind::Text);
        // Numbers, dates and booleans come back from CSV as text cells holding the field as
        // written.
        QCOMPARE(fromCsv.text, cell.kind == SheetCell::Kind::Text ? cell.text : field);
        // XLSX: the text itself, no apostrophe; numbers as numbers.
        const SheetCell fromXlsx = first(xlsx);
        QCOMPARE(fromXlsx.kind, cell.kind);
        // The reader forms the text of booleans and dates itself; other cells must read back with
        // the text they were made with.
        QCOMPARE(fromXlsx.text,
            cell.kind == SheetCell::Kind::Boolean    ? QString("FALSE")
                : cell.kind == SheetCell::Kind::Date ? QString("2026/12/29")
                                                     : cell.text);
    }

    // A write that fails says why and leaves the file that was there.
    void failedWriteKeepsTheOldFile()
    {
        // A folder of its own, so the file count below sees only keep.xlsx.
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.xlsx");
        QString error;
        QVERIFY(SheetWriter::write(path, items(), &error));
        const QByteArray before = readBytes(path);
        // A single text of 40000 characters, more than the 32767 an Excel cell can hold; this
        // write must fail.
        std::vector<SheetRow> tooLong { { CellText::textCell(QString(40000, 'x')) } };
        QVERIFY(!SheetWriter::write(path, tooLong, &error));
        QVERIFY2(error.contains("無法寫入"), qPrintable(error));
        QCOMPARE(readBytes(path), before);
        // QDir::Hidden also counts files whose names start with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no leftovers

        // A folder that does not exist fails both the CSV and the XLSX writer, with the same
        // message.
        QVERIFY(!SheetWriter::write(m_dir.filePath("no/such/folder.csv"), items(), &error));
        QVERIFY2(error.contains("無法寫入"), qPrintable(error));
        QVERIFY(!SheetWriter::write(m_dir.filePath("no/such/folder.xlsx"), items(), &error));
        QVERIFY2(error.contains("無法寫入"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSheetWriter)
#include "tst_sheetwriter.moc"
