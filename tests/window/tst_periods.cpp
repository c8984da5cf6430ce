// Promotion periods in the window: the period action, the creation question, the
// bill number of a new bill, and the bill and item picks through the lookup dialog.

#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"

#include "lookup/Getdata.h"

#include "controls/DBSearch.h"
#include "controls/ErrorReport.h"
#include "controls/MaskEdit.h"

#include "tools/DemoData.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSet.h"

#include "db/ConnectionParams.h"
#include "db/SqlConnection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The text a date box shows once cleared, blanks in place of the digits with the slashes kept; the
// declined-creation and item-pick tests compare both boxes against it.
static const QString kEmptyDate = QStringLiteral("    /  /  ");

// Uses one database for the whole run, while each test gets a fresh window from init that cleanup
// closes; rows a test inserts stay in the database for the later tests, since cleanup touches only
// the window.
class TestPeriods : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Made once in initTestCase, after the database has proved valid, and held until the test
    // object ends.
    std::unique_ptr<WindowFixture> m_site;
    // Replaced in every init and closed in every cleanup, so no bill, date or focus carries from
    // one test to the next.
    std::unique_ptr<TFormTarnPromotion> w;

    // Gives the date in the same yyyy/MM/dd form as the stored bill dates: on 30 September 2031 it
    // gives "2031/09/30", which the new-bill test strips to "20310930" for the bill number.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")); }
    QString scalar(const QString &sql) { return m_db->scalar(sql); }

    // Writes straight into the two date boxes without keystrokes; nothing runs until
    // runPeriodAction or Enter in the end date.
    void setPeriod(const QString &start, const QString &end)
    {
        w->MaskEdit1->setText(start);
        w->MaskEdit2->setText(end);
    }
    // Runs the period button's handler inside ErrorReport::guard and returns its result: the tests
    // expect false for a declined creation or a failed insert, and true when the dates are refused
    // with a message.
    bool runPeriodAction()
    {
        return ErrorReport::guard([this] { w->SpeedButton1Click(); });
    }
    // Sets the answer to run on the lookup dialog once it shows, so a test can press OK or cancel
    // on the dialog that N1Click or N2Click opens.
    void whenLookupShows(const std::function<void(TFrmgetdata *)> &answer)
    {
        WindowFixture::whenLookupShows(this, answer);
    }

private slots:
    // QVERIFY2 stops the whole run with the database's own error text if it could not be made,
    // before the fixture is built on it.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(120);
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_site = std::make_unique<WindowFixture>(*m_db);
    }

    void init() { w = WindowFixture::openWindow(); }
    void cleanup() { WindowFixture::closeWindow(w); }

    // Dates of an existing demo bill open it with no question; the product list holds one row per
    // distinct product of that bill in PSALE_SUB, and the focus moves to the search box.
    void existingBillShowsItsProducts()
    {
        ScriptedPrompter prompts;
        // The first demo bill of kind "B"; a bill of kind "A" has the same dates.
        setPeriod("2026/12/01", "2026/12/14");
        QVERIFY(runPeriodAction());
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
        QVERIFY(w->data().CDS_PRODLIST->active());
        QCOMPARE(QString::number(w->data().CDS_PRODLIST->recordCount()),
            scalar("SELECT COUNT(DISTINCT PROD_ID) FROM PSALE_SUB WHERE MASTERBILLID = "
                   "'PM202612010001'"));
        QVERIFY(w->data().CDS_PRODLIST->recordCount() > 0);
        QCOMPARE(QApplication::focusWidget(), w->SearchEdit1);
    }

    // Every row is refused with the same message; only a start after the end adds its reason in
    // brackets.
    void rejectedDatesChangeNothing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message");
        const QString bad = "日期格式輸入錯誤..!";
        QTest::newRow("both empty") << QString() << QString() << bad;
        QTest::newRow("end without day") << "2031/07/04"
                                         << "2031/07/" << bad;
        QTest::newRow("start without month") << "2031"
                                             << "2031/07/04" << bad;
        // Ten characters that are no calendar day, or a period that ends before it
        // starts: no bill is opened for them either.
        QTest::newRow("blank inside a date") << "2031/ 7/04"
                                             << "2031/07/31" << bad;
        QTest::newRow("month 13") << "2031/13/01"
                                  << "2031/13/31" << bad;
        QTest::newRow("start after end") << "2031/09/30"
                                         << "2031/09/01" << bad + " (開始日期晚於終止日期)";
    }
    // Opens the known bill first, so a refused period can be shown to leave its bill number,
    // product list and focus as they were; TEMP_PSALEID still empty shows no bill number was
    // drawn.
    void rejectedDatesChangeNothing()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, message);
        ScriptedPrompter prompts;
        setPeriod("2026/12/01", "2026/12/14");
        QVERIFY(runPeriodAction());
        const int rows = w->data().CDS_PRODLIST->recordCount();
        setPeriod(start, end);
        QVERIFY(runPeriodAction());
        QCOMPARE(prompts.texts(), QStringList { message });
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
        QCOMPARE(w->data().CDS_PRODLIST->recordCount(), rows);
        QCOMPARE(QApplication::focusWidget(), w->SearchEdit1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM TEMP_PSALEID"), "0");
    }

    // Answering no returns false without a message, clears both dates and puts the focus in the
    // start date, while the bill opened before and its list stay.
    void declinedCreationKeepsThePreviousBill()
    {
        ScriptedPrompter prompts;
        setPeriod("2026/12/01", "2026/12/14");
        QVERIFY(runPeriodAction());
        const int rows = w->data().CDS_PRODLIST->recordCount();
        setPeriod("2031/07/04", "2031/07/31");
        prompts.answerConfirm(false);
        QVERIFY(!runPeriodAction()); // the silent abort
        QCOMPARE(prompts.texts(), QStringList { "促銷檔期未存在,是否開檔..!" });
        QCOMPARE(prompts.prompts().first().kind, ScriptedPrompter::Prompt::Confirm);
        QCOMPARE(w->MaskEdit1->text(), kEmptyDate);
        QCOMPARE(w->MaskEdit2->text(), kEmptyDate);
        QCOMPARE(QApplication::focusWidget(), w->MaskEdit1);
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
        QCOMPARE(w->data().CDS_PRODLIST->recordCount(), rows);
        QCOMPARE(scalar("SELECT COUNT(*) FROM TEMP_PSALEID"), "0");
    }

    // A single day and a leap day running to the year's end, both dates without a bill of their
    // own.
    void newBillIsNumberedByTodayAndStartsEmpty_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("one day") << "2031/09/30"
                                 << "2031/09/30";
        QTest::newRow("a leap day to the year's end") << "2032/02/29"
                                                      << "2032/12/31";
    }
    // The number is "PM", today's date without slashes, then four more characters, fourteen in
    // all; the master row joins bill date, start, end and kind, e.g. today plus "2031/09/30" twice
    // plus "B".
    void newBillIsNumberedByTodayAndStartsEmpty()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        setPeriod(start, end);
        QVERIFY(runPeriodAction());
        const QString number = w->Ed_MASTERBILLID->text();
        const QString datePart = today().remove(QLatin1Char('/'));
        QVERIFY2(number.startsWith("PM" + datePart), qPrintable(number));
        QCOMPARE(number.size(), 2 + 8 + 4);
        QCOMPARE(scalar("SELECT BILL_DATE || INI_DATE || END_DATE || BILL_KIND FROM "
                        "PSALE_MASTER WHERE MASTERBILLID = '"
                     + number + "'"),
            today() + start + end + "B");
        QVERIFY(w->data().CDS_PRODLIST->active());
        QCOMPARE(w->data().CDS_PRODLIST->recordCount(), 0);
        QCOMPARE(QApplication::focusWidget(), w->SearchEdit1);
        // The same dates again find the new bill without a question.
        prompts.clear();
        setPeriod(start, end);
        QVERIFY(runPeriodAction());
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(w->Ed_MASTERBILLID->text(), number);
    }

    // A kind "A" bill with exactly these dates is passed over: the creation question comes,
    // nothing is answered yes, the result is false and no bill number is shown.
    void billOfAnotherKindIsNeverFound()
    {
        m_db->exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                   "VALUES ('PX1', '2032/01/01', '2032/01/31', 'A')");
        ScriptedPrompter prompts;
        setPeriod("2032/01/01", "2032/01/31");
        QVERIFY(!runPeriodAction());
        QCOMPARE(prompts.texts(), QStringList { "促銷檔期未存在,是否開檔..!" });
        QVERIFY(w->Ed_MASTERBILLID->text().isEmpty());
    }

    // Two kind "B" bills share the dates; the window must take the one the database's own FIRST 1
    // returns, whichever of PB1 and PB2 that is.
    void severalBillsWithTheSameDatesTakeTheFirst()
    {
        m_db->exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                   "VALUES ('PB1', '2033/01/01', '2033/01/31', 'B')");
        m_db->exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                   "VALUES ('PB2', '2033/01/01', '2033/01/31', 'B')");
        ScriptedPrompter prompts;
        setPeriod("2033/01/01", "2033/01/31");
        QVERIFY(runPeriodAction());
        QCOMPARE(w->Ed_MASTERBILLID->text(),
            scalar("SELECT FIRST 1 MASTERBILLID FROM PSALE_MASTER WHERE INI_DATE = "
                   "'2033/01/01' AND END_DATE = '2033/01/31' AND BILL_KIND = 'B'"));
    }

    // The check constraint makes the insert of a new master for 2034/01/01 fail: the creation
    // question, then an error naming the constraint; the counter's sum unchanged and no open
    // transaction show the counter step undone with the insert.
    void failedInsertLeavesNoTrace()
    {
        ScriptedPrompter prompts;
        setPeriod("2026/12/01", "2026/12/14");
        QVERIFY(runPeriodAction());
        m_db->exec("ALTER TABLE PSALE_MASTER ADD CONSTRAINT CHK_NO_NEW CHECK (INI_DATE <> "
                   "'2034/01/01')");
        const QString counterBefore = scalar("SELECT SUM(LAST_ID) FROM TEMP_PSALEID");
        prompts.answerConfirm(true);
        setPeriod("2034/01/01", "2034/01/31");
        QVERIFY(!runPeriodAction());
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.prompts().last().kind, ScriptedPrompter::Prompt::Error);
        QVERIFY2(prompts.lastText().contains("CHK_NO_NEW"), qPrintable(prompts.lastText()));
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
        QCOMPARE(scalar("SELECT SUM(LAST_ID) FROM TEMP_PSALEID"), counterBefore);
        QVERIFY(!w->data().SQLConnection2->inTransaction());
        m_db->exec("ALTER TABLE PSALE_MASTER DROP CONSTRAINT CHK_NO_NEW");
    }

    // Return in the end date runs the same action as the period button.
    void enterInTheEndDateRunsTheAction()
    {
        ScriptedPrompter prompts;
        w->MaskEdit2->setFocus();
        setPeriod("2026/12/01", "2026/12/14");
        QTest::keyClick(w->MaskEdit2, Qt::Key_Return);
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
    }

    // Cancel in the lookup dialog leaves dates, bill number and messages exactly as the period
    // action left them.
    void cancelledPickChangesNothing()
    {
        ScriptedPrompter prompts;
        setPeriod("2026/12/01", "2026/12/14");
        QVERIFY(runPeriodAction());
        whenLookupShows([](TFrmgetdata *d) { d->BDCMDNOT->click(); });
        QVERIFY(ErrorReport::guard([this] { w->N1Click(); }));
        QCOMPARE(w->MaskEdit1->text(), "2026/12/01");
        QCOMPARE(w->MaskEdit2->text(), "2026/12/14");
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
        QCOMPARE(prompts.count(), 0);
    }

    // The dialog reads CDS_PSaleMaster itself, so moving that record set to its second bill before
    // OK picks the bill starting 2026/12/15.
    void billPickOpensThePickedPeriod()
    {
        ScriptedPrompter prompts;
        whenLookupShows([this](TFrmgetdata *d) {
            // The caller's bills are shown; move to the second one and confirm.
            QVERIFY(w->data().CDS_PSaleMaster->recordCount() >= 2);
            w->data().CDS_PSaleMaster->first();
            w->data().CDS_PSaleMaster->next();
            d->BTCMDOK->click();
        });
        QVERIFY(ErrorReport::guard([this] { w->N1Click(); }));
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010002");
        QCOMPARE(w->MaskEdit1->text(), "2026/12/15");
    }

    // Picking an item whose own dates match no kind "B" bill asks the creation question; declined,
    // the pick returns false and the start date is left cleared.
    void itemPickWithoutBillAsksToCreate()
    {
        // An item whose dates have no bill of their own.
        m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, TEMPPRODID, PROD_ID, INI_DATE, "
                   "END_DATE, BILL_KIND) VALUES ('AAA0', 'X', '1000', '2035/05/01', "
                   "'2035/05/31', 'B')");
        ScriptedPrompter prompts;
        prompts.answerConfirm(false);
        whenLookupShows([this](TFrmgetdata *d) {
            RecordSet *items = w->data().CDS_PSaleSub;
            QVERIFY(items->locate("MASTERBILLID", "AAA0"));
            d->BTCMDOK->click();
        });
        QVERIFY(!ErrorReport::guard([this] { w->N2Click(); })); // declined: silent abort
        QCOMPARE(prompts.texts(), QStringList { "促銷檔期未存在,是否開檔..!" });
        QCOMPARE(w->MaskEdit1->text(), kEmptyDate);
    }
};

// QTEST_MAIN makes the application and runs every private slot in order; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestPeriods)
#include "tst_periods.moc"
