// The history views of the window: F12 shows the item's changes newest first in words a
// clerk reads, Shift+F12 the bill's, narrowed by product and date; both save CSV.

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"
#include "window/HistoryDialog.h"

#include "recordset/RecordSet.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QAbstractItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Test class: the database, its catalogue and the window fixture are built once in initTestCase
// and shared by both tests, while init opens a fresh window before each test and cleanup closes it
// afterwards.
class TestWindowHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built over m_db and declared after it, so it is destroyed before the database it uses
    // (members are destroyed in reverse order).
    std::unique_ptr<WindowFixture> m_site;
    // The window under test, replaced by init before each test and handed back to closeWindow
    // afterwards.
    std::unique_ptr<TFormTarnPromotion> w;

    void press(int key) { WindowFixture::press(*w, key); }
    static void retype(QLineEdit *box, const QString &text) { WindowFixture::retype(box, text); }
    // key on the window.
    std::function<void()> keys(int key, Qt::KeyboardModifiers modifiers)
    {
        // Returns the key press instead of sending it, so withDialog can run it as the step that
        // opens the dialog; w is read when the press runs, not when the function is made.
        return [this, key, modifiers] { QTest::keyClick(w.get(), Qt::Key(key), modifiers); };
    }
    static QString cell(HistoryDialog *d, int r, int c)
    {
        // Display text of row r, column c of the dialog's model; an index past the rows gives an
        // invalid value and so an empty string.
        return d->model()->index(r, c).data().toString();
    }
    static QStringList column(HistoryDialog *d, int c)
    {
        QStringList out;
        // Only the rows the model holds so far; with the paged history this can be fewer than all
        // entries, as the second test shows.
        for (int r = 0; r < d->model()->rowCount(); ++r)
            out << cell(d, r, c);
        return out;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        // Fails the whole run with the database's own error text, since every test needs the
        // database.
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        m_site = std::make_unique<WindowFixture>(*m_db);
    }
    void init() { w = WindowFixture::openWindow(); }
    void cleanup() { WindowFixture::closeWindow(w); }

    void itemAndBillHistory()
    {
        ScriptedPrompter prompts;
        prompts.answerConfirm(true); // a new period
        // The confirm queued above lets openPeriod create a new March 2041 period, so the bill
        // starts without items.
        QVERIFY(WindowFixture::openPeriod(*w, "2041/03/01", "2041/03/31"));
        // Kept to check at the end that neither history dialog left the window on another bill.
        const QString bill = w->Ed_MASTERBILLID->text();
        // Each product: F5 starts a new item, Return accepts the typed code, the price is set to
        // 25, Tab leaves the field, and the confirm is queued before F8 saves.
        for (const char *product : { "3001", "1003" }) {
            QTest::keyClick(w.get(), Qt::Key_F5);
            QTest::keyClicks(w->Ed_PROD_ID, product);
            press(Qt::Key_Return);
            retype(w->Ed_PRICE, "25");
            press(Qt::Key_Tab);
            prompts.answerConfirm(true);
            QTest::keyClick(w.get(), Qt::Key_F8);
        }
        // Back to 3001 to change its price from 25 to 22, so its newest history entries come from
        // this edit.
        QVERIFY(w->data().CDS_PRODLIST->locate("PROD_ID", "3001"));
        QTest::keyClick(w.get(), Qt::Key_F7);
        retype(w->Ed_PRICE, "22");
        press(Qt::Key_Tab);
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        // F12 shows the current item's history, so 3001 must be the item on screen when it opens.
        QCOMPARE(w->Ed_PROD_ID->text(), "3001");

        QTemporaryDir dir;
        QVERIFY(WindowFixture::withDialog<HistoryDialog>(
            w.get(), keys(Qt::Key_F12, Qt::NoModifier), [&](HistoryDialog *d) {
                // Needs rows beyond the two price lines of the edit that are compared below.
                QVERIFY(d->model()->rowCount() > 2);
                // Newest first: the change of 25 to 22, both prices.
                QCOMPARE(cell(d, 0, 5), QStringLiteral("促銷售價 25 → 22"));
                QCOMPARE(cell(d, 1, 5), QStringLiteral("會員促銷 25 → 22"));
                QCOMPARE(cell(d, 0, 3), QStringLiteral("存檔"));
                // Column 4 holds the product: the item view must not list the other product, 1003.
                QVERIFY(!column(d, 4).contains("1003"));
                QVERIFY(!cell(d, 0, 1).isEmpty());
                QCOMPARE(
                    d->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("內容"));
                QString error;
                // Saved while the dialog is still open; the file is read back once it has closed.
                QVERIFY2(d->saveCsv(dir.filePath("item.csv"), &error), qPrintable(error));
            }));
        QFile csv(dir.filePath("item.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray text = csv.readAll();
        QVERIFY(text.startsWith(
            "\xEF\xBB\xBFwhen,who,workstation,db_user,kind,product,row,field,old,new"));
        // Unlike the dialog's wording, the CSV holds the raw field name and the plain old and new
        // values, and ends each row with CRLF.
        QVERIFY(text.contains(",save,3001,item,PSALE_PRICE,25,22\r\n"));

        QVERIFY(WindowFixture::withDialog<HistoryDialog>(
            w.get(), keys(Qt::Key_F12, Qt::ShiftModifier), [&](HistoryDialog *d) {
                // Shift+F12 shows the whole bill, so both products are listed.
                QVERIFY(column(d, 4).contains("1003"));
                QVERIFY(column(d, 4).contains("3001"));
                // Return applies the product filter; afterwards every remaining product must
                // contain "1003", since filter() matches substrings.
                d->productFilter()->setText("1003");
                QTest::keyClick(d->productFilter(), Qt::Key_Return);
                const QStringList products = column(d, 4);
                QVERIFY(!products.isEmpty());
                QCOMPARE(products.filter("1003").size(), products.size());
                // A since date later than every entry leaves the list empty.
                d->sinceFilter()->setText("2999/01/01");
                QTest::keyClick(d->sinceFilter(), Qt::Key_Return);
                QCOMPARE(d->model()->rowCount(), 0);
                // Clears the recorded prompts so that only the message for the bad date is
                // compared.
                prompts.clear();
                // A date that cannot be parsed gives exactly one message.
                d->sinceFilter()->setText("soon");
                QTest::keyClick(d->sinceFilter(), Qt::Key_Return);
                QCOMPARE(prompts.texts(), QStringList { "日期格式輸入錯誤..!" });
            }));
        // The history dialogs must not change the bill shown in the window.
        QCOMPARE(bill, w->Ed_MASTERBILLID->text());
    }

    // A long history shows a page at once and reads the next as the list reaches its
    // end; its CSV holds every entry.
    void longHistoryAPageAtATime()
    {
        // Two full pages plus 500 entries, so the last read returns fewer than a page.
        const int total = 2 * HistoryDialog::kPage + 500;
        int reads = 0;
        HistoryDialog d(
            "long", {}, true, [&](const QString &, const QString &, int first, int skip) {
                ++reads;
                std::vector<HistoryEntry> page;
                const int end = first > 0 ? std::min(total, skip + first) : total;
                for (int i = skip; i < end; ++i) {
                    HistoryEntry e;
                    // Ids fall as i grows, so the entries arrive newest first.
                    e.changeId = total - i;
                    // The product holds the entry's index, which makes where a row came from
                    // visible in column 4.
                    e.product = QString::number(i);
                    e.field = "PSALE_PRICE";
                    page.push_back(e);
                }
                return page;
            });
        // Only the first page is read when the dialog is built.
        QCOMPARE(d.model()->rowCount(), HistoryDialog::kPage);
        QCOMPARE(reads, 1);
        QVERIFY(d.model()->canFetchMore({}));
        // Scrolling to the end makes the view ask the model for more rows; QTRY waits for the
        // second page to arrive.
        d.table()->scrollToBottom();
        QTRY_COMPARE(d.model()->rowCount(), 2 * HistoryDialog::kPage);
        // Row kPage is the first row of the second read and holds product kPage, so the pages join
        // with no gap and no overlap.
        QCOMPARE(d.model()->index(HistoryDialog::kPage, 4).data().toString(),
            QString::number(HistoryDialog::kPage));
        QTemporaryDir dir;
        QString error;
        QVERIFY2(d.saveCsv(dir.filePath("all.csv"), &error), qPrintable(error));
        QFile csv(dir.filePath("all.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // One line per entry plus the header line.
        QCOMPARE(csv.readAll().count("\r\n"), total + 1);
        // Reads one and two were the pages; the third brings the remaining 500 entries at once for
        // the file.
        QCOMPARE(reads, 3); // the rest read at once for the file
        // After the save the model holds every entry and has nothing left to fetch.
        QVERIFY(!d.model()->canFetchMore({}));
        QCOMPARE(d.model()->rowCount(), total);
    }
};

QTEST_MAIN(TestWindowHistory)
#include "tst_windowhistory.moc"
