// The item commands by keys in the real window over a small catalogue: insert, edit,
// cancel and save (F5, F7, F9, F8), stop (F6) and resume, their prompts, the focus and
// the buttons that show the mode. What the commands load, keep and store is tested on
// the item editor alone (tests/editor/tst_itemeditor.cpp).

#include "ItemFixture.h"
#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "WindowTestCase.h"

#include "window/FrmTarnPromotion.h"

#include "controls/DBGrid.h"
#include "controls/DBSBtn.h"
#include "controls/DBSearch.h"
#include "controls/ErrorReport.h"
#include "controls/MaskEdit.h"

#include "item/PsaleSubColumns.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <memory>

static const QString kBill = QStringLiteral("PM202612010001");
static const QString kEmptyDate = QStringLiteral("    /  /  ");

// The columns of a stored row, in the insert's order.
static const QStringList kColumns = psaleSubInsertParamNames();

class TestItemModes : public WindowTestCase
{
    Q_OBJECT

    QString scalar(const QString &sql) { return m_db->scalar(sql); }
    bool openPeriod(const QString &start, const QString &end)
    {
        return WindowFixture::openPeriod(*w, start, end);
    }
    bool openBill() { return openPeriod("2026/12/01", "2026/12/14"); }
    // A key to the control that has the focus.
    void press(int key) { WindowFixture::press(*w, key); }
    void type(QWidget *box, const QString &text) { QTest::keyClicks(box, text); }
    // The stored rows of an item, each as "COLUMN=value" texts, by kind and quantity.
    QList<QStringList> storedRows(const QString &bill, const QString &product)
    {
        return ItemFixture::namedRows(m_db->connection(), bill, product);
    }
    QString itemFlags(const QString &bill, const QString &product)
    {
        return ItemFixture::stopFlags(m_db->connection(), bill, product);
    }
    void verifyBrowsing()
    {
        QVERIFY(w->SBtnInsert->isEnabled());
        QVERIFY(w->SBtnDelete->isEnabled());
        QVERIFY(w->SBtnEdit->isEnabled());
        QVERIFY(!w->SBtnPost->isEnabled());
        QVERIFY(!w->SBtnCancel->isEnabled());
    }
    void verifyEditing()
    {
        QVERIFY(!w->SBtnInsert->isEnabled());
        QVERIFY(!w->SBtnDelete->isEnabled());
        QVERIFY(!w->SBtnEdit->isEnabled());
        QVERIFY(w->SBtnPost->isEnabled());
        QVERIFY(w->SBtnCancel->isEnabled());
    }
    QStringList pane() const
    {
        QStringList texts;
        for (QLineEdit *box :
            { w->Ed_PROD_ID, w->Ed_PROD_NAME, w->Ed_PRICE, w->Ed_VIPPRICE, w->Ed_NEW_COST,
                w->Ed_LIMIT_QTY, w->Ed_SEC_DIS, w->Ed_Note, w->Ed_STOP_SALE, w->Ed_Providerid })
            texts << box->text();
        texts << w->MaskEdit3->text() << w->MaskEdit4->text();
        return texts;
    }
    // Saves the pane as it stands through F8 answered Yes.
    void save(ScriptedPrompter &prompts)
    {
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
    }

private slots:
    // The whole road of a change, by keys: a new period, a new item with its prices and
    // a buy-3 pack, saved; then stopped, resumed, edited and cancelled.
    void aChangeFromStartToEndByKeys()
    {
        ScriptedPrompter prompts;
        w->MaskEdit1->setFocus();
        type(w->MaskEdit1, "20350301");
        press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->MaskEdit2);
        type(w->MaskEdit2, "20350331");
        prompts.answerConfirm(true);
        press(Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList { "促銷檔期未存在,是否開檔..!" });
        const QString bill = w->Ed_MASTERBILLID->text();
        QVERIFY(bill.startsWith("PM"));
        QCOMPARE(w->data().CDS_PRODLIST->recordCount(), 0);

        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PROD_ID);
        type(w->Ed_PROD_ID, "4710003");
        press(Qt::Key_Return);
        QCOMPARE(w->Ed_PROD_ID->text(), "3001");
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        // Promotion price 25 (copied to the member promotion price on leaving), member
        // promotion price 24, cost 6.5, limit 2, member discount Y, a note.
        w->Ed_PRICE->selectAll();
        type(w->Ed_PRICE, "25");
        press(Qt::Key_Return);
        QCOMPARE(w->Ed_VIPPRICE->text(), "25");
        QCOMPARE(QApplication::focusWidget(), w->Ed_VIPPRICE);
        w->Ed_VIPPRICE->selectAll();
        type(w->Ed_VIPPRICE, "24");
        press(Qt::Key_Tab);
        w->Ed_NEW_COST->selectAll();
        type(w->Ed_NEW_COST, "6.5");
        press(Qt::Key_Tab);
        w->Ed_LIMIT_QTY->selectAll();
        type(w->Ed_LIMIT_QTY, "2");
        press(Qt::Key_Tab);
        w->Ed_SEC_DIS->selectAll();
        type(w->Ed_SEC_DIS, "Y");
        press(Qt::Key_Tab); // item start date
        press(Qt::Key_Tab); // item end date
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Ed_Note);
        w->Ed_Note->insert("試賣"); // through the input method
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Ed_Providerid);
        type(w->Ed_Providerid, "P01");
        press(Qt::Key_Tab);
        QCOMPARE(w->Ed_ProviderName->text(), "甲供應商");
        QCOMPARE(QApplication::focusWidget(), w->DBGrid2);
        // The buy-3 pack: Ctrl+Tab into the lower grid, Insert, the quantity, Enter past
        // the row's last cell.
        QTest::keyClick(w->DBGrid2, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w->DBGrid3);
        press(Qt::Key_Insert);
        press(Qt::Key_Right);
        type(QApplication::focusWidget(), "3");
        for (int cell = 1; cell < 7; ++cell)
            press(Qt::Key_Return);
        QCOMPARE(w->data().CDS_DataMQTY->recordCount(), 2); // the buy-3 row and a new empty one
        QCOMPARE(prompts.count(), 1);

        // F8 answered No first: nothing is written, and F8 can still save. The buy-3 row's
        // member promotion price is three times the member price, above its promotion
        // price of three times 25: the confirmation says so.
        QTest::keyClick(w.get(), Qt::Key_F8);
        QCOMPARE(prompts.texts().last(), "[注意] 買3優惠 會員促銷 81 高於促銷價 75\n\n確定存檔..!");
        QVERIFY(storedRows(bill, "3001").isEmpty());
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        QCOMPARE(prompts.count(), 3);

        const QString today = QDate::currentDate().toString("yyyy/MM/dd");
        const QString common = "MASTERBILLID=" + bill
            + "|PROD_ID=3001|PROD_NAME=紅茶|PROD_BARCODE=4710003|PD_ITEMID=";
        const QString dates = "|INI_DATE=2035/03/01|END_DATE=2035/03/31|TIME_SALE=N"
                              "|INI_TIME=00:00:00|END_TIME=24:00:00";
        const QString tail = "|NOTE=試賣|STOP_SALE=N|BILL_KIND=B|PROVIDER_ID=P01"
                             "|PROVIDER_NAME=甲供應商";
        auto expect = [&](const QString &flag, const QString &price, const QString &old,
                          const QString &code, const QString &vip, const QString &cost,
                          const QString &packCost, const QString &qty, const QString &name,
                          const QString &limit) {
            return QString(common + "|PSALE_FLAG=" + flag + "|PSALE_PRICE=" + price
                + "|OLD_PRICE=" + old + "|N_QTY=0|G_PROD_ID=|G_PROD_NAME=|G_QTY=0"
                + "|TEMPPRODID=" + code + "|STORE_ID=|CHG_DATE=" + today
                + "|CHG_USER=SA|VIP_PRICE=" + vip + dates + "|NEW_COST=" + cost
                + "|KEYINTIME=*|SEC_DIS=Y|PINI_DATE=2035/03/01|PEND_DATE=2035/03/31"
                + "|VNEW_COST=" + packCost + "|PACK_QTY=" + qty + "|V_NAME=" + name
                + "|PLIMIT_QTY=" + limit + tail);
        };
        const QStringList expected = {
            expect("0,單品促銷", "25", "28", "4710003", "24", "6.5", "6.5", "1", "紅茶", "2"),
            // The pack rows were loaded with the standard cost 7 (x quantity).
            expect("0,單品促銷", "28", "28", "4710003", "27", "7", "7", "1", "單瓶", "0"),
            expect("0,單品促銷", "300", "300", "4710003", "290", "7", "84", "12", "箱", "0"),
            expect("2,買N優惠", "75", "84", "M30010003", "81", "19.5", "19.5", "3", "紅茶", "0"),
        };
        const QList<QStringList> stored = storedRows(bill, "3001");
        QCOMPARE(stored.size(), expected.size());
        const QRegularExpression stamp("^KEYINTIME=\\d{6}-\\d{6} \\d{2,3}$");
        for (int i = 0; i < stored.size(); ++i) {
            QStringList row = stored[i];
            const int k = kColumns.indexOf("KEYINTIME");
            QVERIFY2(stamp.match(row[k]).hasMatch(), qPrintable(row[k]));
            row[k] = "KEYINTIME=*";
            QCOMPARE(row.join('|'), expected[i]);
        }
        // Back in browsing on the saved product, the pane and grids as stored.
        verifyBrowsing();
        QCOMPARE(w->data().CDS_PRODLIST->fieldByName("PROD_ID")->asString(), "3001");
        QCOMPARE(w->Ed_PRICE->text(), "25");
        QCOMPARE(w->data().CDS_DataMQTY->recordCount(), 1);
        QVERIFY(!w->Ed_PROD_ID->isEnabled());

        // F6, Yes: every row stopped; the box shows the old flag until the next load.
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F6);
        QCOMPARE(prompts.texts().last(), "促銷檔期未結束,是否停止..!");
        QCOMPARE(itemFlags(bill, "3001"), "YYYY");
        QCOMPARE(w->Ed_STOP_SALE->text(), "N");
        verifyBrowsing();
        // The resume button, Yes: every row running again.
        prompts.answerConfirm(true);
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
        QCOMPARE(prompts.texts().last(), "確定回復銷售狀況. now?");
        QCOMPARE(itemFlags(bill, "3001"), "NNNN");
        QCOMPARE(w->Ed_STOP_SALE->text(), "N");
        // F7, a change, F9: the stored values come back.
        const QStringList before = pane();
        QTest::keyClick(w.get(), Qt::Key_F7);
        verifyEditing();
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        QCOMPARE(pane(), before);
        w->Ed_PRICE->selectAll();
        type(w->Ed_PRICE, "1");
        w->Ed_Note->setText("changed");
        QTest::keyClick(w.get(), Qt::Key_F9);
        QCOMPARE(pane(), before);
        verifyBrowsing();
        QCOMPARE(w->data().CDS_PRODLIST->state(), DataSetState::Browse);
    }

    void withoutAPeriodTheCommandsDoNothing()
    {
        ScriptedPrompter prompts;
        for (int key : { Qt::Key_F5, Qt::Key_F7, Qt::Key_F9, Qt::Key_F6, Qt::Key_F8 }) {
            QTest::keyClick(w.get(), Qt::Key(key));
            verifyBrowsing();
        }
        QCOMPARE(prompts.count(), 0);
        // The resume button asks even now; its statement matches nothing.
        prompts.answerConfirm(true);
        w->Ed_STOP_SALE->setText("Y");
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
        QCOMPARE(prompts.texts(), QStringList { "確定回復銷售狀況. now?" });
        QCOMPARE(w->Ed_STOP_SALE->text(), "N");
    }

    void insertEditAndCancelStates()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        // F9 while browsing does nothing: no focus move.
        w->Ed_Note->setFocus();
        w->Ed_Note->setText("typed");
        QTest::keyClick(w.get(), Qt::Key_F9);
        QCOMPARE(QApplication::focusWidget(), w->Ed_Note);
        // F5 empties the pane (the date boxes show their mask's blanks) and puts the cursor
        // in the product box; F5 again starts over.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(w.get(), Qt::Key_F5);
            verifyEditing();
            QCOMPARE(QApplication::focusWidget(), w->Ed_PROD_ID);
            QCOMPARE(w->MaskEdit3->text(), kEmptyDate);
            w->Ed_PROD_ID->setText("1001");
        }
        // The navigation buttons wait while the blank row is pending.
        QVERIFY(!w->dbSBtnFirst->isEnabled());
        QVERIFY(!w->dbSBtnNext->isEnabled());
        // F9 drops the blank row; the product box is closed again.
        QTest::keyClick(w.get(), Qt::Key_F9);
        verifyBrowsing();
        QVERIFY(!w->Ed_PROD_ID->isEnabled());
        QVERIFY(QApplication::focusWidget() == w.get() || !QApplication::focusWidget()
            || QApplication::focusWidget() == w->SearchEdit1);
        // F7 keeps the product box disabled.
        QTest::keyClick(w.get(), Qt::Key_F7);
        verifyEditing();
        QVERIFY(!w->Ed_PROD_ID->isEnabled());
        QCOMPARE(prompts.count(), 0);
    }

    void editOnAnEmptyListStartsABlankRow()
    {
        ScriptedPrompter prompts;
        QVERIFY(openPeriod("2026/12/15", "2026/12/31"));
        w->Ed_PRICE->setText("5");
        QTest::keyClick(w.get(), Qt::Key_F7);
        QVERIFY(w->Ed_PRICE->text().isEmpty());
        // The emptied price box was left by the command, not by the user: no check.
        QCOMPARE(QApplication::focusWidget(), w->SearchEdit1);
        QCOMPARE(prompts.count(), 0);
        verifyEditing();
    }

    void noAnswersChangeNothing()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        const QString rows = scalar("SELECT COUNT(*) FROM PSALE_SUB");
        QTest::keyClick(w.get(), Qt::Key_F7);
        w->Ed_PRICE->setText("1");
        QTest::keyClick(w.get(), Qt::Key_F8); // No
        QCOMPARE(itemFlags(kBill, "1004"), "YYY");
        QCOMPARE(w->Ed_PRICE->text(), "1");
        QCOMPARE(w->data().CDS_PRODLIST->state(), DataSetState::Edit);
        verifyEditing(); // still editing: every command sees the same mode
        QTest::keyClick(w.get(), Qt::Key_F6); // No
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton); // No
        // A price of 1 under the cost of 7.25, and under the member promotion price: the
        // confirmation lists both above its question.
        QCOMPARE(prompts.texts(),
            QStringList({ "[錯誤] 促銷售價 1 不高於促銷進價 7.25\n[注意] 會員促銷 18 高於促銷售價 1"
                          "\n\n確定存檔..!",
                "促銷檔期未結束,是否停止..!", "確定回復銷售狀況. now?" }));
        QCOMPARE(scalar("SELECT COUNT(*) FROM PSALE_SUB"), rows);
        QCOMPARE(itemFlags(kBill, "1004"), "YYY");
        QCOMPARE(w->Ed_STOP_SALE->text(), "Y");
    }

    // F8 while browsing, without findings: the plain question, and browsing after it.
    void saveWhileBrowsingAsksThePlainQuestion()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        w->Ed_LIMIT_QTY->setText("9");
        save(prompts);
        QCOMPARE(prompts.texts(), QStringList { "確定存檔..!" });
        verifyBrowsing();
    }

    // Emptied date boxes show their mask's blanks, and the pane reads them as shown.
    void emptiedDateBoxesGiveTheMasksBlanks()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        QTest::keyClick(w.get(), Qt::Key_F5);
        w->Ed_PROD_ID->setText("1003");
        QTest::keyClick(w->Ed_PROD_ID, Qt::Key_Return);
        w->MaskEdit3->setText("");
        w->MaskEdit4->setText("");
        QCOMPARE(w->MaskEdit3->text(), kEmptyDate);
        QCOMPARE(w->editor().pane().texts.itemStart, kEmptyDate);
        QCOMPARE(w->editor().pane().texts.itemEnd, kEmptyDate);
    }

    // A row the database refuses: the engine's text in the error report, still editing.
    void refusedSaveReportsTheEngineErrorAndKeepsEditing()
    {
        m_db->exec("CREATE EXCEPTION E_NO_BUY_7 'buy-7 packs are not sold here'");
        m_db->exec("CREATE TRIGGER T_NO_BUY_7 FOR PSALE_SUB BEFORE INSERT AS BEGIN IF "
                   "(NEW.TEMPPRODID = 'M10040007') THEN EXCEPTION E_NO_BUY_7; END");
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        QTest::keyClick(w.get(), Qt::Key_F7);
        QVERIFY(ErrorReport::guard([this] {
            w->data().CDS_DataMQTY->append();
            w->data().CDS_DataMQTY->fieldByName("PACK_QTY")->setAsInteger(7);
            w->data().CDS_DataMQTY->post();
        }));
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        QCOMPARE(prompts.prompts().last().kind, ScriptedPrompter::Prompt::Error);
        QVERIFY2(prompts.lastText().contains("buy-7 packs are not sold here"),
            qPrintable(prompts.lastText()));
        // Still editing: F8 can be pressed again.
        verifyEditing();
        m_db->exec("DROP TRIGGER T_NO_BUY_7");
        m_db->exec("DROP EXCEPTION E_NO_BUY_7");
    }

    // F6 on an item being entered asks, and the entry goes on.
    void stopOnAnUnsavedItemKeepsEntering()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        QTest::keyClick(w.get(), Qt::Key_F5);
        w->Ed_PROD_ID->setText("1001");
        QTest::keyClick(w->Ed_PROD_ID, Qt::Key_Return);
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F6);
        QCOMPARE(prompts.texts(), QStringList { "促銷檔期未結束,是否停止..!" });
        verifyEditing(); // still inserting
        QVERIFY(!w->Ed_PROD_ID->isEnabled());
    }
};

QTEST_MAIN(TestItemModes)
#include "tst_itemmodes.moc"
