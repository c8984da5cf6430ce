// XLSX worksheets: every kind of cell, dates found from their formats, gaps, choosing a
// worksheet, and the archives and XML that are refused (broken, truncated, zip bombs,
// document type declarations).

#include "SheetFiles.h"

#include "sheet/SheetReader.h"
#include "sheet/XlsxStyles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Four shared strings, indexed 0 to 3 by t="s" cells: a plain text, a rich text of two runs with a
// phonetic run, 00123, and a text with _xHHHH_ escapes.
const QByteArray strings
    = "<?xml version=\"1.0\"?><sst "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>code</t></si>"
      "<si><r><rPr><b/></rPr><t>促銷</t></r><r><t xml:space=\"preserve\"> 價格</t></r>"
      "<rPh sb=\"0\" eb=\"2\"><t>ㄘㄨˋ</t></rPh></si>"
      "<si><t>00123</t></si>"
      "<si><t>line_x000D_\nbreak_x005F_x0041_</t></si>"
      "</sst>";

// numFmtId 14 (built-in date), 164 a custom date with time, 165 elapsed hours, 166 a
// number in red, 167 scientific, 168 a date behind a locale and quoted text.
const QByteArray styles
    = "<?xml version=\"1.0\"?><styleSheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\\ hh:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"[Red]#,##0.00\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"0.00E+00\"/>"
      "<numFmt numFmtId=\"168\" "
      "formatCode=\"[$-404]e&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
      "<cellXfs count=\"7\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf "
      "numFmtId=\"168\"/></cellXfs>"
      "</styleSheet>";

} // namespace

// Each archive is built from parts in m_dir and read back through SheetReader;
// XlsxStyles::isDateFormat is also checked on its own.
class TestXlsxReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts archives so that each one from xlsx() gets a new name (book1.xlsx, book2.xlsx and so
    // on) and no test reads another's file.
    int m_files = 0;

    // qFatal ends the whole test run if the archive cannot be written.
    QString xlsx(const Parts &parts)
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_files));
        if (!writeZip(path, parts))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void cells_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("json");
        // Index 1 joins its runs into 促銷 價格, keeping the preserved space and leaving out the
        // phonetic text. Index 3 turns _x000D_ into a carriage return and _x005F_ into an
        // underscore, so _x005F_x0041_ reads as the plain text _x0041_.
        QTest::newRow("shared strings: rich text, phonetic runs left out, escapes")
            << QByteArray(
                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                   "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>")
            << "[[\"code\",\"促銷 價格\",\"00123\",\"line\\r\\nbreak_x0041_\"]]";
        // The runs of an inline string are joined too. Formula cells give their cached value, not
        // the formula, and booleans 1 and 0 read as TRUE and FALSE.
        QTest::newRow("inline strings with runs, formula text and number, boolean, error")
            << QByteArray("<row r=\"1\"><c r=\"A1\" "
                          "t=\"inlineStr\"><is><r><t>4710</t></r><r><t>088</t></r>"
                          "<rPh><t>x</t></rPh></is></c><c r=\"B1\" "
                          "t=\"str\"><f>A1&amp;\"!\"</f><v>4710088!</v></c>"
                          "<c r=\"C1\"><f>1+1</f><v>2</v></c><c r=\"D1\" t=\"b\"><v>1</v></c>"
                          "<c r=\"E1\" t=\"b\"><v>0</v></c><c r=\"F1\" "
                          "t=\"e\"><f>NA()</f><v>#N/A</v></c></row>")
            << "[[\"4710088\",\"4710088!\",\"2\",\"TRUE\",\"FALSE\",\"#N/A\"]]";
        // Numbers print with 15 significant digits: 0.30000000000000004 gives 0.3, and the
        // 16-digit 4710088012345678 gives 4.71008801234568e+15. -0 reads as 0, and s="4" (red) and
        // s="5" (scientific) leave the text alone.
        QTest::newRow("numbers as %.15g") << QByteArray(
            "<row r=\"1\"><c><v>0</v></c><c><v>-0</v></c><c><v>12.5</v></c>"
            "<c><v>0.30000000000000004</v></c><c><v>4710088012345678</v></c>"
            "<c><v>1E-7</v></c><c s=\"4\"><v>-1234.5</v></c><c s=\"5\"><v>12345</v></c></row>")
                                          << "[[\"0\",\"0\",\"12.5\",\"0.3\",\"4.71008801234568e+"
                                             "15\",\"1e-07\",\"-1234.5\",\"12345\"]]";
        // s indexes cellXfs in order, so s="1" is format 14, s="2" is 164, s="3" is 165 and s="6"
        // is 168. Serial 1 is 1900/01/01, and 1.25 adds 6 hours. Serial 60 is the 1900/02/29 that
        // the 1900 date system counts, so 61 is 1900/03/01. 46385.99999999 is under a millisecond
        // before midnight and reads as the next day.
        QTest::newRow("dates from built-in and custom formats, ISO dates")
            << QByteArray(
                   "<row r=\"1\"><c s=\"1\"><v>46385</v></c><c s=\"2\"><v>46385.5</v></c>"
                   "<c s=\"3\"><v>1.25</v></c><c s=\"6\"><v>61</v></c><c s=\"1\"><v>60</v></c>"
                   "<c s=\"1\"><v>59</v></c><c t=\"d\"><v>2026-12-29T08:30:05</v></c>"
                   "<c s=\"2\"><v>46385.99999999</v></c></row>")
            << "[[\"2026/12/29\",\"2026/12/29 12:00:00\",\"1900/01/01 06:00:00\",\"1900/03/01\","
               "\"1900/02/29\",\"1900/02/28\",\"2026/12/29 08:30:05\",\"2026/12/30\"]]";
        // The first row is row 2, so an empty row stands before it, and B2 becomes an empty field
        // between A2 and C2. A styled cell with no value, like E2, is dropped from the end. Rows 3
        // and 4 come out empty, and row 9 holds only blanks, so the rows stop at row 5.
        QTest::newRow("gaps in rows and columns; rows of blanks empty; nothing after the last")
            << QByteArray("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"C2\"><v>3</v></c><c "
                          "r=\"E2\" s=\"1\"/></row>"
                          "<row r=\"3\"><c r=\"B3\" s=\"1\"/></row>"
                          "<row r=\"5\"><c r=\"B5\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                          "<row r=\"9\"><c r=\"A9\" s=\"1\"/><c r=\"B9\" t=\"s\"><v></v></c></row>")
            << "[[],[\"1\",\"\",\"3\"],[],[],[\"\",\"x\"]]";
        // A row without r follows the row before it, and a cell without r follows the cell before
        // it, so the 4 lands in D2 after C2.
        QTest::newRow("rows and cells without references")
            << QByteArray("<row><c><v>1</v></c><c><v>2</v></c></row><row><c "
                          "r=\"C2\"><v>3</v></c><c><v>4</v></c></row>")
            << "[[\"1\",\"2\"],[\"\",\"\",\"3\",\"4\"]]";
    }
    void cells()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, json);
        QString error;
        // Each data row becomes the only worksheet of an archive that also holds the shared
        // strings and styles above.
        QCOMPARE(readJson(xlsx(xlsxParts({ sheetXml(rows) }, strings, styles)), {}, &error), json);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void kindsAndNumbers()
    {
        const QString path = xlsx(
            xlsxParts({ sheetXml("<row r=\"1\"><c t=\"s\"><v>2</v></c><c><v>12.5</v></c>"
                                 "<c s=\"1\"><v>46387</v></c><c t=\"b\"><v>1</v></c>"
                                 "<c t=\"e\"><v>#DIV/0!</v></c><c r=\"G1\"><v>1</v></c></row>") },
                strings, styles));
        SheetRow first;
        QString error;
        QVERIFY2(SheetReader::read(
                     path, {},
                     [&](qint64, SheetRow &row) {
                         first = row;
                         // Returning false stops the read after the first row.
                         return false;
                     },
                     &error),
            qPrintable(error));
        // G1 is the seventh column, so F1 comes in as an Empty cell and the row has seven cells.
        QCOMPARE(first.size(), size_t(7));
        using K = SheetCell::Kind;
        const K kinds[]
            = { K::Text, K::Number, K::Date, K::Boolean, K::Error, K::Empty, K::Number };
        for (size_t i = 0; i < first.size(); ++i)
            QCOMPARE(first[i].kind, kinds[i]);
        QCOMPARE(first[1].number, 12.5);
        // A date cell keeps its serial in number.
        QCOMPARE(first[2].number, 46387.0);
        QCOMPARE(first[3].number, 1.0);
    }

    void date1904()
    {
        // In the 1904 date system, serial 0 is 1904/01/01 and every serial falls 1462 days later
        // than in the 1900 system, so 45000 reads as 2027/03/16 instead of 2023/03/15.
        const QString path = xlsx(xlsxParts(
            { sheetXml("<row r=\"1\"><c s=\"1\"><v>0</v></c><c s=\"1\"><v>45000</v></c></row>") },
            {}, styles, {}, "<workbookPr date1904=\"1\"/>"));
        QString error;
        QCOMPARE(readJson(path, {}, &error), "[[\"1904/01/01\",\"2027/03/16\"]]");
    }

    void dateFormats_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        QTest::newRow("General") << 0 << "General" << false;
        // Format 22 has no code here; its id alone marks it as a date.
        QTest::newRow("built-in 22") << 22 << "" << true;
        QTest::newRow("built-in 49 text") << 49 << "@" << false;
        // Letters in quotes, after a backslash, inside brackets, after _ (a padding width) or
        // after * (a fill) are not date parts, so none of these formats is a date.
        QTest::newRow("quoted letters") << 170 << "0.0\" days\"" << false;
        QTest::newRow("escaped letter") << 171 << "#,##0\\m" << false;
        QTest::newRow("colour and condition") << 172 << "[Red][<100]0.00" << false;
        QTest::newRow("padding and fill") << 173 << "_-* #,##0_s" << false;
        QTest::newRow("month and year") << 174 << "mmm yyyy" << true;
        // Elapsed seconds count as a date format, as [h]:mm did for the cell at s="3".
        QTest::newRow("elapsed seconds") << 175 << "[ss]" << true;
        // Date letters count in upper case too.
        QTest::newRow("upper case") << 176 << "DD/MM/YYYY" << true;
    }
    void dateFormats()
    {
        QFETCH(int, id);
        QFETCH(QString, code);
        QFETCH(bool, date);
        QCOMPARE(XlsxStyles::isDateFormat(id, code), date);
    }

    void chooseASheet()
    {
        // Three worksheets named 商品, 價格 and 7.
        const QString path = xlsx(xlsxParts(
            { sheetXml("<row r=\"1\"><c t=\"inlineStr\"><is><t>one</t></is></c></row>"),
                sheetXml("<row r=\"1\"><c t=\"inlineStr\"><is><t>two</t></is></c></row>"),
                sheetXml("<row r=\"1\"><c t=\"inlineStr\"><is><t>three</t></is></c></row>") },
            {}, {}, { "商品", "價格", "7" }));
        QString error;
        QCOMPARE(SheetReader::sheetNames(path, &error), (QStringList { "商品", "價格", "7" }));
        const auto read = [&](const QString &sheet) {
            SheetReadOptions options;
            options.sheet = sheet;
            return readJson(path, options, &error);
        };
        // An empty name picks the first sheet; a number picks a sheet by its position, and a name
        // picks the sheet with that name.
        QCOMPARE(read(""), "[[\"one\"]]");
        QCOMPARE(read("2"), "[[\"two\"]]");
        QCOMPARE(read("價格"), "[[\"two\"]]");
        QCOMPARE(read("7"), "[[\"three\"]]"); // no seventh sheet: its name
        QCOMPARE(read("nope"), QString());
        // The message must list every sheet name, joined by ", ".
        QVERIFY2(
            error.contains("找不到工作表") && error.contains("商品, 價格, 7"), qPrintable(error));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // a file's bytes, or empty to use parts
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<QString>("says");
        // Entity b expands to ten copies of a, so each further level would multiply the text by
        // ten; all three DTD rows expect a message naming the DTD.
        const QByteArray doctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">"
                                   "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
        QTest::newRow("entity expansion in the shared strings")
            << QByteArray()
            << xlsxParts({ sheetXml("<row><c t=\"s\"><v>0</v></c></row>") },
                   doctype + "<sst><si><t>&b;</t></si></sst>")
            << "DTD";
        // An entity naming a file on the system, refused by its DTD like the one above.
        QTest::newRow("external entity in the worksheet")
            << QByteArray()
            << xlsxParts(
                   { "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY x SYSTEM "
                     "\"file:///etc/passwd\">]>"
                     "<worksheet><sheetData><row><c "
                     "t=\"inlineStr\"><is><t>&x;</t></is></c></row></sheetData></worksheet>" })
            << "DTD";
        // Even a DTD that declares nothing is refused, here in the package relationships rather
        // than a worksheet.
        QTest::newRow("a DTD in the workbook's relationships")
            << QByteArray()
            << Parts { { "_rels/.rels",
                   QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r><Relationships/>") } }
            << "DTD";
        // Without a DTD, an undeclared entity is broken XML and is reported as a damaged file.
        QTest::newRow("an entity never declared")
            << QByteArray()
            << xlsxParts({ sheetXml("<row><c t=\"inlineStr\"><is><t>&x;</t></is></c></row>") })
            << "損毀";
        QTest::newRow("broken XML")
            << QByteArray() << xlsxParts({ sheetXml("<row><c><v>1</c></row>") }) << "損毀";
        QTest::newRow("a worksheet that ends early")
            << QByteArray() << xlsxParts({ "<worksheet><sheetData><row><c><v>1</v>" }) << "損毀";
        // There are four shared strings, so index 7 is out of range, and the message names it.
        QTest::newRow("a shared string that does not exist")
            << QByteArray()
            << xlsxParts({ sheetXml("<row><c t=\"s\"><v>7</v></c></row>") }, strings)
            << "shared string 7";
        QTest::newRow("rows out of order")
            << QByteArray()
            << xlsxParts({ sheetXml(
                   "<row r=\"3\"><c s=\"1\"/></row><row r=\"2\"><c><v>1</v></c></row>") })
            << "out of order";
        // XFD is column 16384, the last a worksheet has; XFE is one past it.
        QTest::newRow("past the last column")
            << QByteArray()
            << xlsxParts({ sheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") })
            << "last column";
        QTest::newRow("an empty worksheet")
            << QByteArray() << xlsxParts({ sheetXml("") }) << "沒有資料";
        QTest::newRow("no worksheet") << QByteArray() << xlsxParts({}) << "沒有工作表";
        // A valid zip whose only entry is not a spreadsheet part.
        QTest::newRow("an archive that is no spreadsheet")
            << QByteArray() << Parts { { "readme.txt", QByteArray("hello") } } << "不是試算表";
        // Only a 22-byte end-of-central-directory record that lists no entries.
        QTest::newRow("an empty archive")
            << QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22) << Parts {}
            << "不是試算表";
        // A local file header signature followed by bytes that form no header.
        QTest::newRow("not an archive at all")
            << QByteArray("PK\x03\x04garbage garbage garbage") << Parts {} << "不是試算表";
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Parts, parts);
        QFETCH(QString, says);
        // A non-empty bytes column is written as it is; otherwise the archive is built from the
        // parts.
        const QString path = bytes.isEmpty() ? xlsx(parts) : m_dir.filePath("bytes.xlsx");
        if (!bytes.isEmpty())
            QVERIFY(writeBytes(path, bytes));
        int rows = 0;
        QString error;
        QVERIFY(!SheetReader::read(
            path, {}, [&](qint64, SheetRow &) { return ++rows, true; }, &error));
        // The refusal must come before any row is delivered.
        QCOMPARE(rows, 0);
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    // A worksheet of blanks that deflates a thousand times: refused from its declared
    // size, and while inflating when its headers declare less than it holds.
    void zipBomb()
    {
        QByteArray rows = "<row r=\"1\"><c><v>1</v></c></row>";
        // 40 << 20 = 41943040 spaces between two rows; deflated, the archive stays under 1 MiB, as
        // checked next.
        rows += QByteArray(40 << 20, ' ');
        rows += "<row r=\"2\"><c><v>2</v></c></row>";
        const QString path = xlsx(xlsxParts({ sheetXml(rows) }));
        QVERIFY(QFileInfo(path).size() < (1 << 20));
        int seen = 0;
        QString error;
        QVERIFY(!SheetReader::read(
            path, {}, [&](qint64, SheetRow &) { return ++seen, true; }, &error));
        // Refused before the first row, from the declared size alone.
        QCOMPARE(seen, 0);
        QVERIFY2(error.contains("zip bomb"), qPrintable(error));

        // Both headers of the worksheet say 4 KiB.
        QByteArray bytes = readBytes(path);
        const QByteArray name = "xl/worksheets/sheet1.xml";
        int patched = 0;
        // In a ZIP file the 46-byte fixed part of a central directory header, or the 30-byte fixed
        // part of a local header, comes right before the file name. The uncompressed size is at
        // offset 24 or 22 of that part, four bytes little-endian, so 00 10 00 00 is 0x1000 = 4096.
        for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
            const bool central = bytes.mid(at - 46, 4) == "PK\x01\x02";
            const bool local = bytes.mid(at - 30, 4) == "PK\x03\x04";
            // Occurrences of the name that do not follow either header are left alone.
            if (!central && !local)
                continue;
            const qsizetype size = central ? at - 46 + 24 : at - 30 + 22;
            bytes[size] = 0;
            bytes[size + 1] = 0x10;
            bytes[size + 2] = bytes[size + 3] = 0;
            ++patched;
        }
        // Exactly one local header and one central header must have been changed.
        QCOMPARE(patched, 2);
        const QString lying = m_dir.filePath("lying.xlsx");
        writeBytes(lying, bytes);
        QVERIFY(!SheetReader::read(
            lying, {}, [&](qint64, SheetRow &) { return ++seen, true; }, &error));
        // Either the size limit or the inflating may catch the false size, so both messages are
        // accepted.
        QVERIFY2(error.contains("zip bomb") || error.contains("損毀"), qPrintable(error));
    }

    // Archives cut short or with a damaged part: refused with a message.
    void truncatedAndCorrupt()
    {
        // Values i × 7919 mod 10007 change from row to row (row 1 gives 7919, row 2 gives 5831),
        // so the deflated worksheet is not a short repeating run.
        QByteArray rows;
        for (int i = 1; i <= 2000; ++i)
            rows += "<row r=\"" + QByteArray::number(i) + "\"><c><v>"
                + QByteArray::number(i * 7919 % 10007) + "</v></c></row>";
        const QString good = xlsx(xlsxParts({ sheetXml(rows) }));
        const QByteArray bytes = readBytes(good);
        QString error;
        // The whole archive reads, so the failures below come only from the cut or the changed
        // byte.
        QVERIFY(!readJson(good, {}, &error).isEmpty());

        const QString cut = m_dir.filePath("cut.xlsx");
        // 30 bytes is the fixed part of the first local header, half cuts the archive in the
        // middle, and all but 10 bytes leaves the 22-byte end record incomplete.
        for (const qsizetype length : { qsizetype(30), bytes.size() / 2, bytes.size() - 10 }) {
            writeBytes(cut, bytes.left(length));
            QCOMPARE(readJson(cut, {}, &error), QString());
            QVERIFY2(error.contains("不是試算表") || error.contains("損毀"), qPrintable(error));
        }
        // A byte of the worksheet's compressed data changed: the CRC or the inflating says so.
        const qsizetype at = bytes.indexOf("xl/worksheets/sheet1.xml") + 24 + 200;
        QByteArray damaged = bytes;
        // XOR with 0x55 always changes the byte.
        damaged[at] = char(damaged[at] ^ 0x55);
        const QString bad = m_dir.filePath("bad.xlsx");
        writeBytes(bad, damaged);
        QCOMPARE(readJson(bad, {}, &error), QString());
        QVERIFY2(error.contains("損毀"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
