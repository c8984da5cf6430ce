// Files saved by other programs (tests/sheet/data, made by make-fixtures.py and
// make-xlsxwriter.c there) read as the import sees them.

#include "SheetFiles.h"

#include "sheet/SheetReader.h"

#include <QTest>

class TestSheetFiles : public QObject
{
    Q_OBJECT

private slots:
    void files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("json");
        // An empty sheet name reads the first sheet. Leading zeros and the 16-digit barcode stay
        // text, and the [] is a row with no values that lies between data rows.
        QTest::newRow("openpyxl: inline strings, dates, booleans, gaps, a formula without value")
            << "openpyxl.xlsx"
            << ""
            << "[[\"品號\",\"條碼\",\"品名\",\"促銷售價\",\"開始日期\",\"停止\"],"
               "[\"00123\",\"4710088012345678\",\"可口可樂 "
               "600ml\",\"25\",\"2026/12/29\",\"FALSE\"],"
               "[\"00124\",\"4710088012346\",\"綠茶, 無糖\",\"19.5\",\"2027/01/11 "
               "18:30:00\",\"TRUE\"],"
               "[],[\"00125\",\"\",\"\",\"0.1\"]]";
        QTest::newRow("openpyxl: the second sheet by name") << "openpyxl.xlsx"
                                                            << "其他"
                                                            << "[[],[\"\",\"第二張\"]]";
        // "1" picks the first sheet by its position. The date written with a custom format reads
        // as 2026/12/29, the rich text's runs are joined, and formula cells give their cached
        // values.
        QTest::newRow(
            "libxlsxwriter: shared and rich strings, cached formula values, custom formats")
            << "libxlsxwriter.xlsx"
            << "1"
            << "[[\"品號\",\"說明\",\"\",\"金額\"],[\"00123\",\"買二送一\",\"2026/12/"
               "29\",\"-1234.5\"],"
               "[\"\",\"00123!\",\"\",\"-2469\"],[\"TRUE\",\"\",\"00123\"]]";
        QTest::newRow("Big5 CSV")
            << "big5.csv"
            << ""
            << "[[\"品號\",\"品名\",\"促銷售價\"],[\"00123\",\"可口可樂, 600ml\",\"25\"],"
               "[\"00124\",\"說明有\\\"引號\\\"\",\"19.5\"]]";
        QTest::newRow("Unicode text") << "unicode.txt"
                                      << ""
                                      << "[[\"品號\",\"品名\"],[\"00123\",\"可口可樂\"]]";
    }
    void files()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QString, json);
        const QString path = QFINDTESTDATA("data/" + file);
        QVERIFY(!path.isEmpty());
        SheetReadOptions options;
        options.sheet = sheet;
        QString error;
        QCOMPARE(readJson(path, options, &error), json);
        // A read that succeeds must also leave the error empty.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSheetFiles)
#include "tst_sheetfiles.moc"
