// tarn-promo: its frame (help, usage errors, exit status) and the status and upgrade
// commands on a site folder, in process and as the installed program runs.

#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "cli/TarnPromoCommand.h"

#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "schema/SchemaUpgrade.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

using Run = TarnPromoRun;

// Drives the tarn-promo commands in process through TarnPromoRun::of and checks their exit status
// and what they write to standard output and standard error. The codes these tests expect are 0
// for success, 1 for findings or items left undone, 2 for a usage error (with nothing on standard
// output where that is checked) and 3 for a database error or a missing bill or change. A test
// that needs data builds its own TestDatabase, writes its rows, puts a connection file in a
// temporary site folder and closes its own connection before running commands with --site-dir. The
// last test runs the built program as a separate process.
Run run(const QStringList &arguments)
{
    return TarnPromoRun::of(arguments);
}

} // namespace

// A test that uses a database creates its own, so no test depends on rows or schema left by
// another.
class TestTarnPromo : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the arguments, the expected exit status and a fragment that must appear in
    // standard output or standard error.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList { "--help" } << 0 << "upgrade";
        QTest::newRow("no command") << QStringList {} << 2 << "請指定指令";
        QTest::newRow("unknown command") << QStringList { "frobnicate" } << 2 << "不明的指令";
        QTest::newRow("unknown option") << QStringList { "--nope", "status" } << 2 << "不明的參數";
        // A second command word is refused as an argument, so it gets the same message as an
        // unknown option.
        QTest::newRow("two commands") << QStringList { "status", "upgrade" } << 2 << "不明的參數";
        // With --site-dir as the last argument there is no folder to take, and the message names
        // the option.
        QTest::newRow("site dir without folder")
            << QStringList { "status", "--site-dir" } << 2 << "--site-dir";
        // A folder with no connection file is a database error, status 3, not a usage error.
        QTest::newRow("no connection file")
            << QStringList { "--site-dir", "/nonexistent/x", "status" } << 3 << "資料庫錯誤";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Run r = run(arguments);
        QCOMPARE(r.status, status);
        // Output and errors are joined so a row need not say which stream its fragment goes to.
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
    }

    void statusAndUpgradeOfASiteFolder()
    {
        // The suite's schema alone, so the status below reports version 0 before any upgrade.
        TestDatabase db(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QTemporaryDir site;
        db.writeConnectionFile(site.path());
        db.connection().close(); // the command is another workstation

        // Without the site configuration: said, and the status goes on.
        Run r = run({ "--site-dir", site.path(), "status" });
        QCOMPARE(r.status, 0);
        // With no Vantor.dat the status still succeeds but warns on standard error, naming the
        // file.
        QVERIFY2(r.err.contains("Vantor.dat"), qPrintable(r.err));
        DemoData::writeSiteConfig(site.filePath("Vantor.dat"), "PK");

        r = run({ "--site-dir", site.path(), "status" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("Vantor.dat): PK"), qPrintable(r.out));
        QVERIFY2(r.out.contains(db.path()), qPrintable(r.out));
        // Before upgrading, the status shows the current and latest versions as "0 / N" and tells
        // the user to run tarn-promo upgrade.
        QVERIFY(r.out.contains(QStringLiteral("0 / %1").arg(latestSchemaVersion())));
        QVERIFY(r.out.contains("tarn-promo upgrade"));

        // The option may come after the command and in the --site-dir=folder form.
        r = run({ "upgrade", "--site-dir=" + site.path() });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("0 -> %1").arg(latestSchemaVersion())),
            qPrintable(r.out));
        QVERIFY(r.out.contains("TP_ITEM_ROW"));

        // A second upgrade on a database already at the latest version applies nothing and still
        // exits 0.
        r = run({ "--site-dir", site.path(), "upgrade" });
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("nothing to do"));
        r = run({ "--site-dir", site.path(), "status" });
        QVERIFY(r.out.contains("up to date"));
    }

    void check()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        // B1 runs 2031/08/01 to 08/31 and B2 runs 08/20 to 09/10, so they overlap from 08/20 to
        // 08/31; B3 in October overlaps neither.
        db.exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) VALUES "
                "('B1', '2031/08/01', '2031/08/31', 'B')");
        db.exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) VALUES "
                "('B2', '2031/08/20', '2031/09/10', 'B')");
        db.exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) VALUES "
                "('B3', '2031/10/01', '2031/10/31', 'B')");
        // Every bill carries product 1001 at price 80 with its own dates left as the blank mask,
        // so an overlap between bills is an overlap of this item.
        for (const char *bill : { "B1", "B2", "B3" })
            db.exec(
                QStringLiteral("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PSALE_PRICE, "
                               "VIP_PRICE, NEW_COST, PACK_QTY, TEMPPRODID, PINI_DATE, PEND_DATE, "
                               "STOP_SALE, BILL_KIND) VALUES ('%1', '1001', 80, 80, 50, 1, "
                               "'4710001', '    /  /  ', '    /  /  ', 'N', 'B')")
                    .arg(bill));
        QTemporaryDir site;
        db.writeConnectionFile(site.path());
        db.connection().close();
        const QStringList at { "--site-dir", site.path(), "check" };

        Run r = run(at + QStringList { "--bill", "B1", "--format", "json" });
        // Status 1 means the check found something, and here that is exactly one finding: B1's
        // 1001 against B2.
        QCOMPARE(r.status, 1);
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(root.value("bill").toString(), "B1");
        const QJsonArray findings = root.value("findings").toArray();
        QCOMPARE(findings.size(), 1);
        const QJsonObject f = findings.at(0).toObject();
        // A finding's JSON has a fixed set of keys, whatever its code.
        QCOMPARE(f.keys(), kFindingJsonKeys);
        QCOMPARE(f.value("code").toString(), "overlap");
        QCOMPARE(f.value("severity").toString(), "error");
        QCOMPARE(f.value("product").toString(), "1001");
        // No pack is an empty string in JSON; the text format below shows it as "-".
        QCOMPARE(f.value("pack").toString(), "");
        QCOMPARE(f.value("other_bill").toString(), "B2");
        QCOMPARE(f.value("other_price").toDouble(), 80.0);
        QVERIFY(!f.value("text").toString().isEmpty());

        // October holds only B3, which overlaps nothing, so the period check lists it and exits 0.
        r = run(at + QStringList { "--period", "2031/10/01", "2031/10/31" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("B3"), qPrintable(r.out));
        r = run(at + QStringList { "--bill", "B2" });
        QCOMPARE(r.status, 1);
        // The text format writes one tab-separated line per finding: code, product, pack and the
        // other bill, here B1 seen from B2.
        QVERIFY(r.out.contains("overlap\t1001\t-\tB1\t"));

        r = run(at + QStringList { "--bill", "NOPE" });
        QCOMPARE(r.status, 3);
        QVERIFY(r.err.contains("促銷單 NOPE 不存在"));
        // A period with no bills in it is status 3, like an unknown bill.
        r = run(at + QStringList { "--period", "2030/01/01", "2030/01/31" });
        QCOMPARE(r.status, 3);
        // Each of these is a usage error with status 2 and nothing on standard output: no bill or
        // period, both at once, an unknown format, a date without leading zeros and a period with
        // one date.
        for (const QStringList &wrong : { QStringList {},
                 QStringList { "--bill", "B1", "--period", "2031/08/01", "2031/08/31" },
                 QStringList { "--bill", "B1", "--format", "xml" },
                 QStringList { "--period", "2031/8/1", "2031/08/31" },
                 QStringList { "--period", "2031/08/01" } }) {
            r = run(at + wrong);
            QVERIFY2(r.status == 2, qPrintable(wrong.join(' ') + ": " + r.err));
            QVERIFY(r.out.isEmpty());
        }
        // The other commands take no check options.
        QCOMPARE(run({ "--site-dir", site.path(), "status", "--bill", "B1" }).status, 2);
    }

    void history()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        db.exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) VALUES "
                "('B1', '2031/08/01', '2031/08/31', 'B')");
        // The note holds a comma and double quotes so the CSV output below must quote it.
        ItemPaneTexts pane;
        pane.billId = "B1";
        pane.prodId = "1001";
        pane.prodBarcode = "4710001";
        pane.price = "77";
        pane.note = "a, \"b\"";
        SqlQuery d(&db.connection()), i(&db.connection());
        // Two saves, the first at price 77 and the second at 66, give the history one price change
        // on top of the first save's rows.
        writeItem(d, i, "B1", "1001", itemSaveRows(pane, {}, {}, &QDateTime::currentDateTime, true),
            {}, "save");
        pane.price = "66";
        writeItem(d, i, "B1", "1001", itemSaveRows(pane, {}, {}, &QDateTime::currentDateTime, true),
            {}, "save");
        QTemporaryDir site;
        db.writeConnectionFile(site.path());
        db.connection().close();
        const QStringList at { "--site-dir", site.path(), "history", "--bill", "B1" };

        Run r = run(at + QStringList { "--format", "json" });
        QCOMPARE(r.status, 0);
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(root.value("bill").toString(), "B1");
        const QJsonArray changes = root.value("changes").toArray();
        QVERIFY(changes.size() > 2); // the first save added every field
        // Changes come newest first, so the first entry is the price change of the second save.
        const QJsonObject newest = changes.at(0).toObject();
        QCOMPARE(newest.value("field").toString(), "PSALE_PRICE");
        QCOMPARE(newest.value("old").toString(), "77");
        QCOMPARE(newest.value("new").toString(), "66");
        QCOMPARE(newest.value("row").toString(), "item");
        QCOMPARE(newest.value("kind").toString(), "save");
        QCOMPARE(newest.value("db_user").toString(), "SYSDBA");
        for (const char *key : { "when", "who", "workstation", "product" })
            QVERIFY2(!newest.value(key).toString().isEmpty(), key);

        r = run(at + QStringList { "--format", "csv", "--product", "1001" });
        QCOMPARE(r.status, 0);
        // The CSV has a header row, and lines end in CR LF.
        QVERIFY(
            r.out.startsWith("when,who,workstation,db_user,kind,product,row,field,old,new\r\n"));
        // The note had no old value, so that column is empty; the new value a, "b" is written as
        // "a, ""b""" with its quotes doubled.
        QVERIFY2(r.out.contains(",save,1001,item,NOTE,,\"a, \"\"b\"\"\"\r\n"), qPrintable(r.out));
        r = run(at);
        // The plain text format shows a change as old → new after the field's label.
        QVERIFY2(r.out.contains("促銷售價 77 → 66"), qPrintable(r.out));
        // A product or date that matches nothing gives empty output.
        QCOMPARE(run(at + QStringList { "--product", "9" }).out, QString());
        QCOMPARE(run(at + QStringList { "--since", "2999/01/01" }).out, QString());
        // An unknown bill is status 3; a date that is not a date, an unknown format or a missing
        // --bill is status 2.
        QCOMPARE(run({ "--site-dir", site.path(), "history", "--bill", "NOPE" }).status, 3);
        QCOMPARE(run(at + QStringList { "--since", "yesterday" }).status, 2);
        QCOMPARE(run(at + QStringList { "--format", "xml" }).status, 2);
        QCOMPARE(run({ "--site-dir", site.path(), "history" }).status, 2);
    }

    // A bill stopped and resumed at once, its changes undone: exit status, the JSON, a
    // change undone twice, changed since, forced, bad change numbers.
    void undoAndBillStop()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        db.exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) VALUES "
                "('B1', '2031/08/01', '2031/08/31', 'B')");
        SqlQuery d(&db.connection()), i(&db.connection());
        // Both products saved at price 77 into B1, so stopping the bill has two items to stop.
        for (const char *product : { "1001", "1002" }) {
            ItemPaneTexts pane;
            pane.billId = "B1";
            pane.prodId = product;
            pane.price = "77";
            writeItem(d, i, "B1", product,
                itemSaveRows(pane, {}, {}, &QDateTime::currentDateTime, true), {}, "save");
        }
        QTemporaryDir site;
        db.writeConnectionFile(site.path());
        db.connection().close();
        const QStringList at { "--site-dir", site.path() };
        // The products with STOP_SALE 'Y' as a comma list, an empty string when there are none.
        const auto stopped = [&] {
            return db.scalar("SELECT LIST(DISTINCT PROD_ID) FROM PSALE_SUB WHERE STOP_SALE = 'Y'");
        };
        // The highest change number lets the test learn which change the last command wrote.
        const auto newest = [&] { return db.scalar("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY"); };

        // Stopping the bill stops both items as one change and prints that change's number.
        Run r = run(at + QStringList { "stop", "--bill", "B1" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("停止 2"), qPrintable(r.out));
        const QString stop = newest();
        QVERIFY(r.out.contains("異動 (change) " + stop));

        // A dry run reports each item it would restore, field by field, but takes no change
        // number, so undo_change is null.
        r = run(at + QStringList { "undo", "--change", stop, "--dry-run", "--format", "json" });
        QCOMPARE(r.status, 0);
        QJsonObject root = r.json();
        QCOMPARE(root.value("change").toInteger(), stop.toLongLong());
        QVERIFY(root.value("undo_change").isNull());
        QJsonArray items = root.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QJsonObject item = items.at(0).toObject();
        QCOMPARE(item.value("status").toString(), "restored");
        QCOMPARE(item.value("product").toString(), "1001");
        const QJsonObject field = item.value("fields").toArray().at(0).toObject();
        QCOMPARE(field.value("field").toString(), "STOP_SALE");
        // Joining the two values checks in one comparison that STOP_SALE goes back from Y to N.
        QCOMPARE(field.value("from").toString() + field.value("to").toString(), "YN");
        QCOMPARE(stopped(), "1001,1002"); // a dry run writes nothing

        r = run(at + QStringList { "undo", "--change", stop, "--format", "json" });
        QCOMPARE(r.status, 0);
        const QString undo = newest();
        QCOMPARE(r.json().value("undo_change").toInteger(), undo.toLongLong());
        QCOMPARE(stopped(), QString());
        // A change already undone is refused with status 3, and no new change is written.
        r = run(at + QStringList { "undo", "--change", stop });
        QCOMPARE(r.status, 3);
        QVERIFY(r.err.contains("此異動已還原"));
        QCOMPARE(newest(), undo);
        // The history shows the undo with the change it took back.
        r = run(at + QStringList { "history", "--bill", "B1", "--format", "json" });
        const QJsonObject entry = r.json().value("changes").toArray().at(0).toObject();
        QCOMPARE(entry.value("kind").toString(), "undo");
        QCOMPARE(entry.value("undoes").toInteger(), stop.toLongLong());
        r = run(at + QStringList { "history", "--bill", "B1" });
        QVERIFY2(r.out.contains("undo #" + stop), qPrintable(r.out));

        // Changed since: skipped (exit 1), then forced.
        QCOMPARE(
            run(at
                + QStringList { "stop", "--bill", "B1", "--product", "1001", "--product", "1002" })
                .status,
            0);
        const QString both = newest();
        // Resuming 1002 after the stop means undoing the stop would overwrite a later change, so
        // 1002 is skipped as changed-since and only 1001 is restored, giving status 1; 1002 is
        // already running from the resume, so nothing is left stopped.
        QCOMPARE(run(at + QStringList { "resume", "--bill", "B1", "--product", "1002" }).status, 0);
        r = run(at + QStringList { "undo", "--change", both, "--format", "json" });
        QCOMPARE(r.status, 1);
        items = r.json().value("items").toArray();
        QCOMPARE(items.at(0).toObject().value("status").toString(), "restored");
        item = items.at(1).toObject();
        QCOMPARE(item.value("status").toString(), "skipped");
        const QJsonObject reason = item.value("reasons").toArray().at(0).toObject();
        QCOMPARE(reason.value("code").toString(), "changed-since");
        QCOMPARE(
            reason.value("changes").toArray().at(0).toObject().value("kind").toString(), "resume");
        QCOMPARE(stopped(), QString());

        // Bad change numbers and bills.
        QCOMPARE(run(at + QStringList { "undo", "--change", "abc" }).status, 2);
        QCOMPARE(run(at + QStringList { "undo" }).status, 2);
        r = run(at + QStringList { "undo", "--change", "987654" });
        QCOMPARE(r.status, 3);
        QVERIFY(r.err.contains("987654"));
        QCOMPARE(run(at + QStringList { "stop", "--bill", "NOPE" }).status, 3);
        // A product not in the bill makes the stop exit 1 and name the product on standard error.
        r = run(at + QStringList { "stop", "--bill", "B1", "--product", "9999" });
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("9999"));
    }

    // The built program: exit status and the streams it writes to.
    void theProgram()
    {
        // The built program is looked for beside the test binary's folder, and the test is skipped
        // when it is not there.
        const QString program = QCoreApplication::applicationDirPath() + "/../bin/tarn-promo";
        if (!QFile::exists(program))
            QSKIP("tarn-promo is not built beside the tests");
        QProcess p;
        p.start(program, { "--help" });
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("tarn-promo"));
        // The same QProcess is started again once the first run has finished.
        p.start(program, { "nothing" });
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("不明的指令"));
    }
};

QTEST_GUILESS_MAIN(TestTarnPromo)
#include "tst_tarnpromo.moc"
