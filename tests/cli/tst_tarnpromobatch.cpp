// tarn-promo import, export and roll on a site folder: the JSON each prints, what a dry
// run leaves, the rejects file fixed and imported again, and the exit status of each case.

#include "PromotionCatalogue.h"
#include "TarnPromoRun.h"
#include "TestDatabase.h"

#include "cli/TarnPromoCommand.h"

#include "sheet/SheetReader.h"

#include "db/SqlConnection.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

using Run = TarnPromoRun;

// Writes the bytes to the named file in the site folder and returns its full path. The QFile
// closes when it goes out of scope, so the file is complete before any command reads it.
QString fileOf(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

} // namespace

class TestTarnPromoBatch : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. Every test therefore gets a fresh database with the
    // promotion catalogue loaded, and a new temporary site folder holding the connection file and
    // the site config. Bills written by one test never reach another.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        m_site = std::make_unique<QTemporaryDir>();
        m_db->writeConnectionFile(m_site->path());
        DemoData::writeSiteConfig(m_site->filePath("Vantor.dat"), "PM");
        m_db->connection().close(); // the command is another workstation
    }

    void importJsonAndExitStatus();
    void dryRunWritesNothing();
    void rejectsFixedAndImportedAgain();
    void exportImportsBack_data();
    void exportImportsBack();
    void roll();
    void usage_data();
    void usage();

private:
    // Puts --site-dir in front of every command line, so each command reads the connection file
    // and config that init wrote for this test.
    Run run(const QStringList &arguments)
    {
        return TarnPromoRun::of(QStringList { "--site-dir", m_site->path() } + arguments);
    }
    // Opens the test's own connection only for one query and closes it again. The connection is
    // never held open while a command runs against the same database.
    QString scalar(const QString &sql)
    {
        m_db->connection().open();
        const QString value = m_db->scalar(sql);
        m_db->connection().close();
        return value;
    }
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_site;
};

void TestTarnPromoBatch::importJsonAndExitStatus()
{
    const QString all = fileOf(*m_site, "all.csv", "品號,促銷售價\r\n1001,8\r\n3001,25\r\n");
    // The file uses CRLF line endings. Both rows name known products at acceptable prices, so the
    // import exits 0 with both written.
    Run r = run({ "import", all, "--bill", "PM202612150001", "--format", "json" });
    QCOMPARE(r.status, 0);
    QJsonObject o = r.json();
    QCOMPARE(o["bill"].toString(), QString("PM202612150001"));
    QCOMPARE(o["written"].toInt(), 2);
    QCOMPARE(o["rows"].toArray().size(), 2);
    const QJsonObject first = o["rows"].toArray()[0].toObject();
    QCOMPARE(first.keys(), kRowJsonKeys);
    QCOMPARE(first["row"].toInt(), 2);
    QCOMPARE(first["status"].toString(), QString("accepted"));
    QCOMPARE(first["product"].toString(), QString("1001"));
    QVERIFY(first["reasons"].toArray().isEmpty());

    // Some rejected, one with findings: the others are written, exit 1.
    const QString some = fileOf(*m_site, "some.csv", "品號,促銷售價\n1003,0.05\n9999,5\n1004,30\n");
    r = run({ "import", some, "--bill", "PM202612150001", "--format", "json" });
    // Exit 1 means some rows were rejected or carried findings while others were still written.
    // Here 1003 and 1004 have findings but are written, and 9999 is rejected, so written is 2.
    QCOMPARE(r.status, 1);
    o = r.json();
    QCOMPARE(o["written"].toInt(), 2);
    QStringList fates;
    for (const QJsonValue &row : o["rows"].toArray()) {
        QStringList codes;
        for (const QJsonValue &reason : row.toObject()["reasons"].toArray()) {
            codes << reason.toObject()["code"].toString();
            QVERIFY(!reason.toObject()["text"].toString().isEmpty());
            QCOMPARE(reason.toObject().keys(), kFindingJsonKeys);
        }
        // Each row becomes "status:code,code". One list comparison then checks each row's status
        // together with the order of its reason codes.
        fates << row.toObject()["status"].toString() + ":" + codes.join(',');
    }
    // A price alone is the members' too: 1003 at 0.05 is below its cost for both.
    QCOMPARE(fates,
        QStringList({ "findings:below-cost,below-cost", "rejected:unknown-product",
            "findings:above-regular,above-regular" }));
    // Importing into the same bill keeps its earlier rows. The two imports add 1001 and 3001, then
    // 1003 and 1004, which gives 4 distinct products.
    QCOMPARE(
        scalar(
            "SELECT COUNT(DISTINCT PROD_ID) FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612150001'"),
        QString("4"));

    // Nothing written: an unreadable file, a bill that does not exist.
    QCOMPARE(run({ "import", m_site->filePath("none.csv"), "--bill", "PM202612150001" }).status, 3);
    QCOMPARE(
        run({ "import", fileOf(*m_site, "empty.csv", ""), "--bill", "PM202612150001" }).status, 3);
    QCOMPARE(run({ "import", all, "--bill", "PM209901010001" }).status, 3);
}

void TestTarnPromoBatch::dryRunWritesNothing()
{
    const QString file = fileOf(*m_site, "a.csv", "品號,促銷售價\n1001,8\n");
    // Joins the row counts of the master, sub and TEMP_PSALEID tables into one string from
    // Firebird's single-row RDB$DATABASE. One comparison then shows that none of the three
    // changed, including that no bill number was taken.
    const auto state = [&] {
        return scalar("SELECT (SELECT COUNT(*) FROM PSALE_MASTER) || ' ' || (SELECT COUNT(*) FROM "
                      "PSALE_SUB) || ' ' || (SELECT COUNT(*) FROM TEMP_PSALEID) FROM RDB$DATABASE");
    };
    const QString before = state();
    Run r = run({ "import", file, "--period", "2027/01/01", "2027/01/10", "--dry-run", "--format",
        "json" });
    QCOMPARE(r.status, 0);
    // A dry run opens no bill, so it reports a null bill and zero written.
    QVERIFY(r.json()["bill"].isNull());
    QCOMPARE(r.json()["written"].toInt(), 0);
    QCOMPARE(state(), before);
    // Without --dry-run the period's bill is opened with the next number.
    r = run({ "import", file, "--period", "2027/01/01", "2027/01/10", "--format", "json" });
    QCOMPARE(r.status, 0);
    QVERIFY2(r.json()["bill"].toString().startsWith("PM"), qPrintable(r.out));
    // The bill opened for the period takes the period's first day as INI_DATE.
    QCOMPARE(scalar("SELECT INI_DATE FROM PSALE_MASTER WHERE MASTERBILLID = '"
                 + r.json()["bill"].toString() + "'"),
        QString("2027/01/01"));
}

void TestTarnPromoBatch::rejectsFixedAndImportedAgain()
{
    // The 1001 note has a comma and doubled quotes inside a quoted field. The 1003 price is text,
    // not a number, and 9999 is not a known product. Only 1001 is written, hence exit 1.
    const QString file = fileOf(*m_site, "buyer.csv",
        "品號,促銷售價,備註\n1001,8,\"a, \"\"quoted\"\" note\"\n1003,十二,x\n9999,5,y\n");
    const QString rejects = m_site->filePath("rejects.csv");
    Run r = run({ "import", file, "--bill", "PM202612150001", "--rejects", rejects });
    QCOMPARE(r.status, 1);
    QString error;
    std::vector<QStringList> rows;
    // Reads the rejects file back and collects each row's cell texts. The callback returns true
    // for every row.
    QVERIFY(SheetReader::read(
        rejects, {},
        [&](qint64, SheetRow &row) {
            QStringList texts;
            for (const SheetCell &c : row)
                texts << c.text;
            rows.push_back(texts);
            return true;
        },
        &error));
    // The header plus the two rejected rows. The written 1001 row is absent.
    QCOMPARE(rows.size(), size_t(3));
    // The rejects file repeats the input columns and appends one column for the reasons.
    QCOMPARE(rows[0], QStringList({ "品號", "促銷售價", "備註", "原因" }));
    QCOMPARE(rows[1].mid(0, 3), QStringList({ "1003", "十二", "x" }));
    // The reason text quotes the offending value.
    QVERIFY(rows[1][3].contains("十二"));
    QCOMPARE(rows[2][0], QString("9999"));
    // The buyer fixes the price and drops the unknown product: the same file, reasons and
    // all, imports now.
    QFile f(rejects);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray fixed = f.readAll().replace("十二", "12");
    f.close();
    // Cutting at "9999" drops that row and all after it. What remains is the header and the 1003
    // row with its price fixed, reasons column still attached.
    fixed.truncate(fixed.indexOf("9999"));
    r = run({ "import", fileOf(*m_site, "fixed.csv", fixed), "--bill", "PM202612150001", "--format",
        "json" });
    QCOMPARE(r.status, 0);
    // Only the fixed 1003 row is written, and the reasons column does not stop the import.
    QCOMPARE(r.json()["written"].toInt(), 1);
    // The note written by the first import is stored unescaped: the comma stays and each doubled
    // quote becomes one.
    QCOMPARE(
        scalar("SELECT NOTE FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612150001' AND PROD_ID = "
               "'1001' AND TP_ITEM_ROW = 0"),
        QString("a, \"quoted\" note"));
}

// The same round trip runs once with an xlsx export and once with a csv export.
void TestTarnPromoBatch::exportImportsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << "bill.xlsx";
    QTest::newRow("csv") << "bill.csv";
}

void TestTarnPromoBatch::exportImportsBack()
{
    QFETCH(QString, name);
    // Notes a spreadsheet would run as formulas travel as the texts they are.
    const QString file = fileOf(*m_site, "a.csv",
        "品號,銷售編號,買N數量,促銷售價,會員促銷,促銷進價,備註\n"
        "1001,,,8,7,2.5,\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\n1001,4710001-6,,50,48,15\n"
        "1001,,2,17,16,5\n0001003,,,12,,,+1+2\n3001,,,25,,,-x\n1003,,,12,,,@a\n");
    // A product number with leading zeros, which a number cell would lose.
    m_db->connection().open();
    // Makes 0001003 a known product, so the import accepts it with its leading zeros.
    m_db->exec("INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, SALE_PRICE, PSALE_PRICE, "
               "VIP_PRICE, STD_COST) VALUES ('0001003', '4710009', '零號茶', 15, 13, 12, 1)");
    m_db->connection().close();
    // Exit 0: every row is accepted without findings.
    QCOMPARE(run({ "import", file, "--bill", "PM202612150001" }).status, 0);
    const QString out = m_site->filePath(name);
    Run r = run({ "export", "--bill", "PM202612150001", "--output", out });
    QCOMPARE(r.status, 0);
    // The exported file is imported into a new bill for another period, so it must be readable as
    // import input.
    r = run({ "import", out, "--period", "2027/02/01", "2027/02/28", "--format", "json" });
    QCOMPARE(r.status, 0);
    const QString bill = r.json()["bill"].toString();
    // Lists each sub row as product, pack quantity, prices, costs and note, ordered by product and
    // item row. Equal strings mean the two bills match row for row.
    const auto values = [&](const QString &b) {
        return scalar("SELECT LIST(V, ' / ') FROM (SELECT PROD_ID || ':' || PACK_QTY || ':' || "
                      "PSALE_PRICE || ':' || VIP_PRICE || ':' || NEW_COST || ':' || VNEW_COST "
                      "|| ':' || COALESCE(NOTE, '') AS V FROM PSALE_SUB WHERE MASTERBILLID = '"
            + b + "' ORDER BY PROD_ID, TP_ITEM_ROW)");
    };
    QCOMPARE(values(bill), values("PM202612150001"));
    QVERIFY(values(bill).contains("0001003:"));
    // Item row 0 notes ordered by product: 0001003 gives +1+2, 1001 the HYPERLINK text, 1003 @a
    // and 3001 -x. Each survives the round trip unchanged.
    QCOMPARE(scalar("SELECT LIST(NOTE, ' ') FROM (SELECT NOTE FROM PSALE_SUB WHERE MASTERBILLID = '"
                 + bill + "' AND TP_ITEM_ROW = 0 ORDER BY PROD_ID)"),
        QString("+1+2 =HYPERLINK(\"http://x\",\"y\") @a -x"));
    // In a CSV file each of them stands after an apostrophe, numbers as they are.
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    if (name.endsWith(".csv")) {
        // In the CSV each note that starts with =, +, - or @ is preceded by an apostrophe. The
        // quoted HYPERLINK cell shows it right after the opening quote.
        for (const char *guarded : { "'+1+2", "\"'=HYPERLINK(", "'-x", "'@a" })
            QVERIFY2(bytes.contains(guarded), guarded);
        // A numeric price such as 8 is written bare, without the apostrophe.
        QVERIFY(!bytes.contains(",'8,") && bytes.contains(",8,"));
    }
    // Codes stay text in the sheet: the product number keeps its leading zeros.
    r = run({ "read", out, "--format", "json" });
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains("\"0001003\""), qPrintable(r.out));
    // Exit 3 for an export whose bill does not exist and for one whose output folder does not
    // exist.
    QCOMPARE(run({ "export", "--bill", "PM209901010001", "--output", out }).status, 3);
    QCOMPARE(
        run({ "export", "--bill", "PM202612150001", "--output", "/nonexistent/x.xlsx" }).status, 3);
}

void TestTarnPromoBatch::roll()
{
    // Sets up the source bill with two products, each with a cost.
    QCOMPARE(
        run({ "import", fileOf(*m_site, "a.csv", "品號,促銷售價,促銷進價\n1001,8,2.5\n3001,25,7\n"),
                "--bill", "PM202612150001" })
            .status,
        0);
    // A dry-run roll lists both source items but opens no bill.
    Run r = run({ "roll", "--from", "PM202612150001", "--to", "2027/01/01", "2027/01/15",
        "--dry-run", "--format", "json" });
    QCOMPARE(r.status, 0);
    QVERIFY(r.json()["bill"].isNull());
    QCOMPARE(r.json()["from"].toString(), QString("PM202612150001"));
    // The dry run reserves no bill number either.
    QCOMPARE(scalar("SELECT COUNT(*) FROM TEMP_PSALEID"), QString("0"));
    QCOMPARE(r.json()["items"].toArray().size(), 2);

    m_db->connection().open();
    // Changes 3001's promotion price after the source bill was made, so the next roll finds a
    // difference for that product.
    m_db->exec("UPDATE PRODUCT SET PSALE_PRICE = 30 WHERE PROD_ID = '3001'");
    m_db->connection().close();
    r = run({ "roll", "--from", "PM202612150001", "--to", "2027/01/01", "2027/01/15", "--format",
        "json" });
    // Exit 1 with written 2: the item with a finding is still copied.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.json()["written"].toInt(), 2);
    const QJsonObject black = r.json()["items"].toArray()[1].toObject();
    QCOMPARE(black["product"].toString(), QString("3001"));
    QCOMPARE(black["status"].toString(), QString("findings"));
    const QJsonObject changed = black["reasons"].toArray()[0].toObject();
    QCOMPARE(black.keys(), kRowJsonKeys);
    QVERIFY(black["row"].isNull()); // a roll's items come from no file
    QCOMPARE(changed.keys(), kFindingJsonKeys);
    QCOMPARE(changed["code"].toString(), QString("price-changed"));
    // The test expects the changed price 30 as the value and 28 as the limit.
    QCOMPARE(changed["value"].toDouble(), 30.0);
    QCOMPARE(changed["limit"].toDouble(), 28.0);
    // Again: both products are in the target now.
    r = run({ "roll", "--from", "PM202612150001", "--to", "2027/01/01", "2027/01/15" });
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains("in-bill"), qPrintable(r.out));
    // A source bill that does not exist exits 3.
    QCOMPARE(
        run({ "roll", "--from", "PM209901010001", "--to", "2027/01/01", "2027/01/15" }).status, 3);
}

void TestTarnPromoBatch::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("import without file") << QStringList { "import", "--bill", "B" };
    QTest::newRow("import without target") << QStringList { "import", "f.csv" };
    // --bill and --period cannot both be given.
    QTest::newRow("import, bill and period")
        << QStringList { "import", "f.csv", "--bill", "B", "--period", "2027/01/01", "2027/01/02" };
    QTest::newRow("import, reversed period")
        << QStringList { "import", "f.csv", "--period", "2027/01/05", "2027/01/02" };
    QTest::newRow("import, two files") << QStringList { "import", "f.csv", "g.csv", "--bill", "B" };
    QTest::newRow("import, csv format")
        << QStringList { "import", "f.csv", "--bill", "B", "--format", "csv" };
    // The separator must be a single character.
    QTest::newRow("import, long separator")
        << QStringList { "import", "f.csv", "--bill", "B", "--separator", ";;" };
    QTest::newRow("export without output") << QStringList { "export", "--bill", "B" };
    QTest::newRow("export with a file")
        << QStringList { "export", "f.csv", "--bill", "B", "--output", "x.csv" };
    QTest::newRow("roll without --from")
        << QStringList { "roll", "--to", "2027/01/01", "2027/01/02" };
    QTest::newRow("roll, bad date")
        << QStringList { "roll", "--from", "B", "--to", "2027/01/01", "soon" };
    // --rejects belongs to import, so roll refuses it.
    QTest::newRow("roll, import's option") << QStringList { "roll", "--from", "B", "--to",
        "2027/01/01", "2027/01/02", "--rejects", "x.csv" };
}

// Every malformed command line exits 2 with a message on stderr.
void TestTarnPromoBatch::usage()
{
    QFETCH(QStringList, arguments);
    const Run r = run(arguments);
    QCOMPARE(r.status, 2);
    QVERIFY(!r.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestTarnPromoBatch)
#include "tst_tarnpromobatch.moc"
