// The checks where the user works, through the real window: the notice line shown after
// a product entry that overlaps another bill and refreshed on leaving a price box, the F8
// confirmation with the findings and No as its default, and the bill's list of findings
// moving the product list. What the checks find and the notice says is tested on the
// item editor alone (tests/editor/tst_itemeditorchecks.cpp).

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "WindowTestCase.h"

#include "window/BillFindingsDialog.h"
#include "window/FrmTarnPromotion.h"

#include "controls/QtPrompter.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include <memory>

class TestWindowChecks : public WindowTestCase
{
    Q_OBJECT

    void press(int key) { WindowFixture::press(*w, key); }
    static void retype(QLineEdit *box, const QString &text) { WindowFixture::retype(box, text); }
    void newItem(const QString &product) { QVERIFY(WindowFixture::newItem(*w, product)); }
    bool openNewPeriod(const QString &start, const QString &end)
    {
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        return WindowFixture::openPeriod(*w, start, end);
    }
    QString rows(const QString &bill, const QString &product)
    {
        return m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = '" + bill
            + "' AND PROD_ID = '" + product + "'");
    }

protected:
    void prepareDatabase(TestDatabase &db) override { storeItemOf1001(db); }

private slots:
    void noticeAfterAProductEntry()
    {
        QVERIFY(openNewPeriod("2026/12/10", "2026/12/20"));
        QVERIFY(!w->LabelNotice->isVisible());
        newItem("1001");
        QVERIFY(w->LabelNotice->isVisible());
        // The line shows the editor's notice, its tool tip every finding.
        QCOMPARE(w->LabelNotice->toolTip(), w->editor().noticeToolTip());
        // The keyboard road goes on: the cursor is in 促銷售價.
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        QTest::keyClick(w.get(), Qt::Key_F9);

        // A product no other bill promotes then: no notice.
        newItem("3001");
        QVERIFY(!w->LabelNotice->isVisible());
        QTest::keyClick(w.get(), Qt::Key_F9);
    }

    void noticeFollowsThePrice()
    {
        QVERIFY(openNewPeriod("2026/12/20", "2026/12/24"));
        newItem("3001"); // cost 7
        retype(w->Ed_PRICE, "6");
        press(Qt::Key_Tab);
        QVERIFY(w->LabelNotice->isVisible());
        retype(w->Ed_PRICE, "25");
        press(Qt::Key_Tab);
        retype(w->Ed_VIPPRICE, "24");
        press(Qt::Key_Tab);
        QVERIFY(!w->LabelNotice->isVisible());
        QTest::keyClick(w.get(), Qt::Key_F9);
    }

    // F8 with findings: listed above the question, No the default; Yes saves.
    void saveWithFindingsAsks()
    {
        QVERIFY(openNewPeriod("2026/12/25", "2026/12/28"));
        newItem("3001");
        retype(w->Ed_PRICE, "5");
        press(Qt::Key_Tab);
        const QString bill = w->Ed_MASTERBILLID->text();
        {
            ScriptedPrompter prompts; // no answer given: No
            QTest::keyClick(w.get(), Qt::Key_F8);
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.prompts().first().kind, ScriptedPrompter::Prompt::ConfirmDefaultNo);
            QVERIFY(prompts.lastText().startsWith("[錯誤] 促銷售價 5 不高於促銷進價 7"));
            QVERIFY(prompts.lastText().endsWith("\n\n確定存檔..!"));
            QCOMPARE(rows(bill, "3001"), "0");
        }
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        QCOMPARE(rows(bill, "3001"), "3"); // the item and its two selling units
    }

    // The real box: No is the default (Enter alone answers No), Yes keeps its mnemonic.
    void confirmationWithNoAsItsDefault()
    {
        QtPrompter real;
        QString yesText;
        bool noIsDefault = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            noIsDefault = box->defaultButton()
                == static_cast<QAbstractButton *>(box->button(QMessageBox::No));
            yesText = box->button(QMessageBox::Yes)->text();
            QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible())
                box->reject(); // never left waiting
        });
        QVERIFY(!real.confirmDefaultNo("[錯誤] x\n\n確定存檔..!"));
        QVERIFY(noIsDefault);
        QVERIFY2(yesText.contains("&"), qPrintable(yesText));
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(real.confirmDefaultNo("[錯誤] x\n\n確定存檔..!"));
    }

    // The bill's list: F11, a row picked with Enter moves the product list to it.
    void billListMovesTheProductList()
    {
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/01", "2026/12/14"));
        w->data().CDS_PRODLIST->last();
        QCOMPARE(w->data().CDS_PRODLIST->fieldByName("PROD_ID")->asString(), "1004");
        // 1001 also in a bill of 12/10 .. 20.
        m_db->exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                   "VALUES ('PX', '2026/12/10', '2026/12/20', 'B')");
        m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PSALE_PRICE, PACK_QTY, "
                   "TEMPPRODID, PINI_DATE, PEND_DATE, STOP_SALE, BILL_KIND) VALUES ('PX', '1001', "
                   "7, 1, '4710001', '    /  /  ', '    /  /  ', 'N', 'B')");
        QStringList products;
        QTemporaryDir dir;
        bool shown = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<BillFindingsDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            const auto closed = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject(); // never left waiting
            });
            QTableWidget *grid = dialog->table();
            for (int r = 0; r < grid->rowCount(); ++r)
                products << grid->item(r, 2)->text();
            QString error;
            QVERIFY2(dialog->saveCsv(dir.filePath("b.csv"), &error), qPrintable(error));
            grid->sortItems(2, Qt::DescendingOrder);
            grid->setCurrentCell(0, 0);
            QTest::keyClick(grid, Qt::Key_Return);
        });
        QTest::keyClick(w.get(), Qt::Key_F11);
        QVERIFY(shown);
        // 1001 overlaps PX (1004 is stopped, and has nothing to find).
        QCOMPARE(products, QStringList { "1001" });
        QCOMPARE(w->data().CDS_PRODLIST->fieldByName("PROD_ID")->asString(), "1001");
        QVERIFY(!w->SBtnPost->isEnabled());
        QFile f(dir.filePath("b.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("\xEF\xBB\xBFseverity,code,bill,product"));
    }
};

QTEST_MAIN(TestWindowChecks)
#include "tst_windowchecks.moc"
