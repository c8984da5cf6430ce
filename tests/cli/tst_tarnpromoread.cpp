// tarn-promo read: how the import sees a file, as text and JSON, with its options, and
// the exit status and message of a file that cannot be read (no rows then).

#include "TarnPromoRun.h"

#include "cli/TarnPromoCommand.h"

#include "sheet/CellText.h"

#include "sheet/SheetWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

using Run = TarnPromoRun;

Run run(const QStringList &arguments)
{
    return TarnPromoRun::of(arguments);
}

// Builds the cells SheetWriter writes; a text cell keeps "00123" as text with its leading zeros.
SheetCell text(const QString &t)
{
    return CellText::textCell(t);
}

SheetCell number(double v)
{
    return CellText::numberCell(v);
}

} // namespace

// initTestCase writes one XLSX and one CSV into the temporary folder. The rows refer to them as
// "@xlsx" and "@csv", which are swapped for real paths before each run.
class TestTarnPromoRead : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_xlsx, m_csv;

    // Writes the bytes to a file of that name in the temporary folder and returns its path; the
    // file is closed when f goes out of scope. Empty bytes give an empty file.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void initTestCase()
    {
        m_xlsx = m_dir.filePath("items.xlsx");
        QString error;
        // The sheet "商品" has an empty second row and an empty cell between the code and 25.5, so
        // the outputs below show that empty rows and cells are kept in place.
        QVERIFY2(SheetWriter::write(m_xlsx,
                     { { text("品號"), text("價格") }, {}, { text("00123"), {}, number(25.5) } },
                     &error, "商品"),
            qPrintable(error));
        // Uses ";" between fields and a quoted field holding CRLF. Read with no --separator, it
        // comes out split at ";" and the line break stays inside the field.
        m_csv = file("items.csv", "code;note\r\n00123;\"a\r\nb\"\r\n");
    }

    void shows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::newRow("XLSX as JSON") << QStringList { "read", "@xlsx", "--format",
            "json" } << "[\n[\"品號\",\"價格\"],\n[],\n[\"00123\",\"\",\"25.5\"]\n]\n";
        // Text output puts the row number right-aligned in six columns, then two spaces, then the
        // cells joined by " | ". Row 2 shows nothing after its number.
        QTest::newRow("XLSX by sheet name, as text") << QStringList { "read", "@xlsx", "--sheet",
            "商品" } << "     1  品號 | 價格\n     2  \n     3  00123 |  | 25.5\n";
        QTest::newRow("CSV, line breaks shown in text")
            << QStringList { "read", "@csv" } << "     1  code | note\n     2  00123 | a\\r\\nb\n";
        // With "," nothing splits. The quote before "a" is not at a field's start, so it is kept
        // as text and the CRLF after it ends the row, giving three rows.
        QTest::newRow("CSV, separator given") << QStringList { "read", "@csv", "--separator", ",",
            "--format=json" } << "[\n[\"code;note\"],\n[\"00123;\\\"a\"],\n[\"b\\\"\"]\n]\n";
        // With ISO-8859-1 the ASCII-only file reads the same as by default.
        QTest::newRow("CSV, encoding given")
            << QStringList { "read", "--encoding", "ISO-8859-1", "@csv", "--format", "json" }
            << "[\n[\"code\",\"note\"],\n[\"00123\",\"a\\r\\nb\"]\n]\n";
    }
    void shows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        // Both placeholders are replaced in place before the run.
        arguments.replaceInStrings("@xlsx", m_xlsx).replaceInStrings("@csv", m_csv);
        const Run r = run(arguments);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, out);
        // JSON output must also parse as an array, not only match text.
        if (arguments.contains("json") || arguments.contains("--format=json"))
            QVERIFY(QJsonDocument::fromJson(r.out.toUtf8()).isArray());
    }

    void refuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        // Usage errors exit 2; a file that can't be read exits 3.
        QTest::newRow("no file") << QStringList { "read" } << 2 << "read 需要一個檔案";
        QTest::newRow("two files")
            << QStringList { "read", "@csv", "@csv" } << 2 << "read 需要一個檔案";
        QTest::newRow("bad format")
            << QStringList { "read", "@csv", "--format", "csv" } << 2 << "--format";
        QTest::newRow("bad separator")
            << QStringList { "read", "@csv", "--separator", "ab" } << 2 << "--separator";
        QTest::newRow("sheet option elsewhere")
            << QStringList { "status", "--sheet", "1" } << 2 << "不接受";
        QTest::newRow("missing file")
            << QStringList { "read", "/nonexistent/x.csv" } << 3 << "找不到檔案";
        QTest::newRow("no such sheet")
            << QStringList { "read", "@xlsx", "--sheet", "9" } << 3 << "找不到工作表";
        QTest::newRow("empty file") << QStringList { "read", "@empty" } << 3 << "檔案是空的";
        QTest::newRow("quote never closed, after good rows")
            << QStringList { "read", "@open", "--format", "json" } << 3 << "引號沒有結束";
        QTest::newRow("unknown encoding")
            << QStringList { "read", "@csv", "--encoding", "nope" } << 3 << "不支援的編碼";
    }
    void refuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        arguments.replaceInStrings("@xlsx", m_xlsx).replaceInStrings("@csv", m_csv);
        // The empty file and the file with an unclosed quote are written fresh for each row, under
        // fixed names.
        arguments.replaceInStrings("@empty", file("empty.csv", {}));
        arguments.replaceInStrings("@open", file("open.csv", "a,b\n1,2\n\"3,4\n"));
        const Run r = run(arguments);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // A refusal prints nothing on standard output, not even the good rows before an unclosed
        // quote.
        QCOMPARE(r.out, QString()); // the message and nothing else
    }
};

QTEST_GUILESS_MAIN(TestTarnPromoRead)
#include "tst_tarnpromoread.moc"
