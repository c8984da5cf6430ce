/*
 * Tests createWindows() against a test database of 40 products and a temporary folder set as the
 * executable's folder. Each test writes its dbxconnections.ini and Vantor.dat there. init() and
 * cleanup() make and remove that folder and the global main window, so each test starts with none,
 * and ScriptedPrompter counts the messages shown. The cases cover a normal start, the browser list
 * filling in the background (slowed through TARN_BROWSER_FILL_SLOW_MS), the stored list total,
 * connection failures that end the tool, and site file problems that still open the window.
 */
#include "ScriptedPrompter.h"
#include "TestDatabase.h"

#include "window/FrmTarnPromotion.h"

#include "lookup/Getdata.h"

#include "tools/DemoData.h"

#include "app/StartUp.h"

#include "editor/BrowserTotal.h"

#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"

#include "db/ConnectionParams.h"
#include "db/SqlConnection.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Lookup dialogs in existence: start-up makes none (each lookup makes its own).
int lookupDialogs()
{
    int n = 0;
    // Counts only top-level widgets of the lookup dialog's class.
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<TFrmgetdata *>(w) ? 1 : 0;
    return n;
}

class TestStartUp : public QObject
{
    Q_OBJECT

    TestDatabase *m_db = nullptr;
    QTemporaryDir *m_site = nullptr;

    // Ends in a slash so that file names can be appended directly.
    QString site() const { return m_site->path() + QLatin1Char('/'); }
    void writeBytes(const QString &name, const QByteArray &bytes)
    {
        QFile f(site() + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        // 40 rows: the count the browser tests expect once the list is whole.
        m_db = new TestDatabase(40);
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    void cleanupTestCase() { delete m_db; }

    void init()
    {
        m_site = new QTemporaryDir;
        // Start-up looks for its site files in this folder.
        overrideExecutableFolder(m_site->path());
    }
    void cleanup()
    {
        // The global window is deleted and cleared, so that the next createWindows() starts fresh
        // and the !FormTarnPromotion checks mean something.
        delete FormTarnPromotion;
        FormTarnPromotion = nullptr;
        overrideExecutableFolder(QString());
        delete m_site;
    }

    void startsWithPrefixAndFilledBrowser()
    {
        m_db->writeConnectionFile(site());
        // Blanks around the prefix are kept.
        DemoData::writeSiteConfig(site() + QStringLiteral("Vantor.dat"), QStringLiteral(" PM "));
        ScriptedPrompter prompts;
        QVERIFY(createWindows());
        QCOMPARE(prompts.count(), 0);
        QVERIFY(FormTarnPromotion);
        QCOMPARE(FormTarnPromotion->editor().billPrefix(), QStringLiteral(" PM "));
        QCOMPARE(FormTarnPromotion->editor().billNumberMode(), 0);
        // lastFormWidth must equal the window's width cut to its low 16 bits, and must not be
        // zero.
        QCOMPARE(int(FormTarnPromotion->lastFormWidth()), FormTarnPromotion->width() & 0xFFFF);
        QVERIFY(FormTarnPromotion->lastFormWidth() > 0);
        // The window, its connection and the browser exist; no lookup dialog is made.
        QVERIFY(FormTarnPromotion->data().SQLConnection1->connected());
        // Only the first connection is open after start-up.
        QVERIFY(!FormTarnPromotion->data().SQLConnection2->connected());
        QCOMPARE(FormTarnPromotion->data().ClientDataSet1->recordCount(), 40);
        QCOMPARE(lookupDialogs(), 0);
    }

    // The window is built with the browser's first screen and works while the rest of
    // the list arrives; the list ends whole, in the statement's order.
    void windowComesBeforeTheWholeList()
    {
        m_db->writeConnectionFile(site());
        DemoData::writeSiteConfig(site() + QStringLiteral("Vantor.dat"), QStringLiteral("PM"));
        // Slows the fill so that the test can watch the list while it is still arriving.
        qputenv("TARN_BROWSER_FILL_SLOW_MS", "30");
        const auto restore = qScopeGuard([] { qunsetenv("TARN_BROWSER_FILL_SLOW_MS"); });
        ScriptedPrompter prompts;
        QVERIFY(createWindows());
        RecordSet *browser = FormTarnPromotion->data().ClientDataSet1;
        QVERIFY(browser->filling());
        // Only part of the list has arrived: at least 10 rows and fewer than all 40, with the
        // first row current.
        QVERIFY(browser->recordCount() >= 10 && browser->recordCount() < 40);
        QCOMPARE(browser->recNo(), 0);
        QVERIFY(FormTarnPromotion->LabelBrowserFill->text().startsWith(QStringLiteral("商品 ")));
        QTRY_VERIFY_WITH_TIMEOUT(!browser->filling(), 10000);
        QCOMPARE(browser->recordCount(), 40);
        QVERIFY(FormTarnPromotion->LabelBrowserFill->isHidden());
        QString before;
        // Barcodes in column 1 must never decrease, which is the statement's order, though the
        // rows arrived in pieces.
        for (int r = 0; r < browser->recordCount(); ++r) {
            const QString barcode = browser->displayTextAt(r, 1);
            QVERIFY2(before <= barcode, qPrintable(before + QLatin1Char(' ') + barcode));
            before = barcode;
        }
        QCOMPARE(prompts.count(), 0);
    }

    // The total shown while the list fills is the one stored when it was last whole, not
    // counted beside the reading; a list grown since shows its rows once past it, and the
    // whole list's rows are stored for the next start.
    void listTotalFromTheLastStart()
    {
        m_db->writeConnectionFile(site());
        DemoData::writeSiteConfig(site() + QStringLiteral("Vantor.dat"), QStringLiteral("PM"));
        const QString database = m_db->params().database;
        // A stored total of 25 for this database; a database by another name has none (-1).
        BrowserTotal::write(database, 25);
        QCOMPARE(BrowserTotal::read(database), 25);
        QCOMPARE(BrowserTotal::read(database + QStringLiteral(".other")), -1);
        qputenv("TARN_BROWSER_FILL_SLOW_MS", "30");
        const auto restore = qScopeGuard([] { qunsetenv("TARN_BROWSER_FILL_SLOW_MS"); });
        ScriptedPrompter prompts;
        QVERIFY(createWindows());
        RecordSet *browser = FormTarnPromotion->data().ClientDataSet1;
        const RecordSetFill *fill = FormTarnPromotion->data().browserFill();
        QLabel *label = FormTarnPromotion->LabelBrowserFill;
        // While the list fills, the label shows the stored 25 as its total.
        QVERIFY2(label->text().endsWith(QStringLiteral(" / 25")), qPrintable(label->text()));
        // Waits until more than 25 rows are in while filling goes on, so the label can be seen
        // once past the stored total.
        QTRY_VERIFY_WITH_TIMEOUT(browser->recordCount() > 25 && browser->filling(), 10000);
        const QString past = label->text();
        QVERIFY2(!past.endsWith(QStringLiteral(" / 25")), qPrintable(past));
        QTRY_VERIFY_WITH_TIMEOUT(!browser->filling(), 10000);
        QVERIFY(fill->whole());
        // The expected total stays at the stored 25: no count was run beside the reading.
        QCOMPARE(fill->expected(), 25); // nothing counted
        // The whole list's 40 rows are stored for the next start.
        QCOMPARE(BrowserTotal::read(database), 40);
        QCOMPARE(prompts.count(), 0);
    }

    void firstConnectionFailureEndsTheTool_data()
    {
        // Each row names a text that the single error message must contain.
        QTest::addColumn<QByteArray>("connectionFile"); // empty: no file
        QTest::addColumn<QString>("named");
        QTest::newRow("no connection file") << QByteArray() << QStringLiteral("dbxconnections.ini");
        QTest::newRow("no section")
            << QByteArray("[Other]\nDatabase=x.fdb\n") << QStringLiteral("Quillon");
        QTest::newRow("empty database")
            << QByteArray("[Quillon]\nDatabase=\n") << QStringLiteral("Database");
        QTest::newRow("database missing")
            << QByteArray("[Quillon]\nDatabase=/nonexistent/folder/shop.fdb\nUser_Name=SYSDBA\n")
            << QStringLiteral("/nonexistent/folder/shop.fdb");
        // Port 1 on the local host, where no server answers.
        QTest::newRow("server unreachable") << QByteArray(
            "[Quillon]\nDatabase=127.0.0.1/1:/data/shop.fdb\nUser_Name=SYSDBA\n"
            "Password=x\n") << QStringLiteral("127.0.0.1");
    }
    void firstConnectionFailureEndsTheTool()
    {
        QFETCH(QByteArray, connectionFile);
        QFETCH(QString, named);
        if (!connectionFile.isEmpty())
            writeBytes(QStringLiteral("dbxconnections.ini"), connectionFile);
        DemoData::writeSiteConfig(site() + QStringLiteral("Vantor.dat"), QStringLiteral("PM"));
        ScriptedPrompter prompts;
        // Start-up fails with exactly one error prompt naming the problem, and no window is left.
        QVERIFY(!createWindows());
        QVERIFY(!FormTarnPromotion);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.prompts().first().kind, ScriptedPrompter::Prompt::Error);
        QVERIFY2(prompts.lastText().contains(named), qPrintable(prompts.lastText()));
    }

    void siteConfigurationProblemsStillOpenTheWindow_data()
    {
        // "-" means the file is not written at all.
        QTest::addColumn<QByteArray>("vantor"); // "-": no file
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("missing") << QByteArray("-") << true;
        QTest::newRow("not a record-set file") << QByteArray("PROMO_WORD=PM\r\n") << true;
        QTest::newRow("truncated") << QByteArray("\x00\x01", 2) << true;
    }
    void siteConfigurationProblemsStillOpenTheWindow()
    {
        QFETCH(QByteArray, vantor);
        QFETCH(bool, errorShown);
        m_db->writeConnectionFile(site());
        if (vantor != "-")
            writeBytes(QStringLiteral("Vantor.dat"), vantor);
        ScriptedPrompter prompts;
        QVERIFY(createWindows());
        QVERIFY(FormTarnPromotion);
        // Every row expects an error, so each shows exactly one prompt, naming Vantor.dat.
        QCOMPARE(prompts.count(), errorShown ? 1 : 0);
        QVERIFY(prompts.lastText().contains(QStringLiteral("Vantor.dat")));
        // A failed read leaves the defaults: an empty prefix, a stored width of 0 and number mode
        // 0.
        QCOMPARE(FormTarnPromotion->editor().billPrefix(), QString());
        QCOMPARE(int(FormTarnPromotion->lastFormWidth()), 0);
        QCOMPARE(FormTarnPromotion->editor().billNumberMode(), 0);
    }

    void siteConfigurationWithoutPromoWordOrRows()
    {
        m_db->writeConnectionFile(site());
        {
            // A valid record-set file whose only field is OTHER: the missing PROMO_WORD field is
            // reported.
            RecordSet rs;
            rs.addField(QStringLiteral("OTHER"), FieldType::String, 10);
            rs.open();
            rs.append();
            rs.field(0)->setAsString(QStringLiteral("x"));
            rs.post();
            rs.saveToFile(site() + QStringLiteral("Vantor.dat"));
        }
        ScriptedPrompter prompts;
        QVERIFY(createWindows());
        QCOMPARE(prompts.count(), 1);
        QVERIFY2(prompts.lastText().contains(QStringLiteral("PROMO_WORD")),
            qPrintable(prompts.lastText()));
        QCOMPARE(FormTarnPromotion->editor().billPrefix(), QString());
        QCOMPARE(int(FormTarnPromotion->lastFormWidth()), 0);
        // Runs cleanup() then init() in the middle of the test, giving a fresh site folder and no
        // window before the second case.
        cleanup();
        init();

        m_db->writeConnectionFile(site());
        {
            RecordSet rs;
            rs.addField(QStringLiteral("PROMO_WORD"), FieldType::String, 10);
            rs.open();
            // A PROMO_WORD field but no rows: no prompt, and an empty prefix.
            rs.saveToFile(site() + QStringLiteral("Vantor.dat"));
        }
        ScriptedPrompter quiet;
        QVERIFY(createWindows());
        QCOMPARE(quiet.count(), 0);
        QCOMPARE(FormTarnPromotion->editor().billPrefix(), QString());
        QCOMPARE(FormTarnPromotion->editor().billNumberMode(), 0);
        // With no stored row the width still comes from the window, unlike the failed reads above,
        // which leave it at 0.
        QVERIFY(FormTarnPromotion->lastFormWidth() > 0);
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
