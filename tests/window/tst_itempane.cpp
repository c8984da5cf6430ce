// The item pane's refusals and the item loaded back exactly as saved, through the real
// window: the member promotion price kept when the promotion price is only passed
// through, numbers out of range, texts longer than their columns, a product number with
// a leading blank, a one-unit pack after many saves, and a database not yet upgraded.

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"

#include "controls/DBGrid.h"
#include "controls/MaskEdit.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

class TestItemPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;
    QString m_bill;

    void press(int key) { WindowFixture::press(*w, key); }
    static void retype(QLineEdit *box, const QString &text) { WindowFixture::retype(box, text); }
    QString scalar(const QString &sql) { return m_db->scalar(sql); }
    QString rowCount(const QString &product)
    {
        return scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = '" + m_bill
            + "' AND PROD_ID = '" + product + "'");
    }
    // F5 and a product found by its number: the cursor waits in 促銷售價.
    void newItem(const QString &product) { QVERIFY(WindowFixture::newItem(*w, product)); }
    void save(ScriptedPrompter &prompts)
    {
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
    }
    // The upper grid's row of a pack quantity, as "price/member".
    QString unitPrices(double quantity)
    {
        RecordSet *units = w->data().CDS_DataSub2;
        for (units->first(); !units->eof(); units->next()) {
            if (units->fieldByName("PACK_QTY")->asFloat() == quantity)
                return units->fieldByName("PSALE_PRICE")->asString() + "/"
                    + units->fieldByName("PVIP_PRICE")->asString();
        }
        return "none";
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        m_site = std::make_unique<WindowFixture>(*m_db);
    }
    void init()
    {
        w = WindowFixture::openWindow();
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        QVERIFY(WindowFixture::openPeriod(*w, "2040/01/01", "2040/01/31"));
        m_bill = w->Ed_MASTERBILLID->text();
    }
    void cleanup()
    {
        WindowFixture::closeWindow(w);
        m_db->exec("DELETE FROM PSALE_SUB WHERE MASTERBILLID = '" + m_bill + "'");
    }

    void upgradedDatabaseHasNoNotice()
    {
        QVERIFY(w->editor().schema().itemRowColumn);
        QCOMPARE(w->windowTitle(), "FormTarnPromotion");
        QVERIFY(!w->LabelNotice->isVisible());
    }

    // Passing through 促銷售價 keeps a member promotion price of its own; a price typed
    // there sets it.
    void memberPriceFollowsOnlyATypedPrice()
    {
        ScriptedPrompter prompts;
        newItem("1001");
        QCOMPARE(w->Ed_VIPPRICE->text(), "9");
        press(Qt::Key_Tab);
        QCOMPARE(w->Ed_VIPPRICE->text(), "9");
        retype(w->Ed_PRICE, "8");
        press(Qt::Key_Tab);
        QCOMPARE(w->Ed_VIPPRICE->text(), "8");
        retype(w->Ed_VIPPRICE, "7");
        save(prompts);
        QCOMPARE(w->Ed_VIPPRICE->text(), "7");

        // F7, then the mouse into a pack grid: the stored 7 stays.
        QTest::keyClick(w.get(), Qt::Key_F7);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        w->DBGrid2->setFocus(Qt::MouseFocusReason);
        QCOMPARE(w->Ed_VIPPRICE->text(), "7");
        save(prompts);
        QCOMPARE(scalar("SELECT VIP_PRICE FROM PSALE_SUB WHERE MASTERBILLID = '" + m_bill
                     + "' AND TP_ITEM_ROW = 0"),
            "7");
    }

    void numberOutOfRangeIsRefused()
    {
        ScriptedPrompter prompts;
        newItem("1003");
        retype(w->Ed_PRICE, "1e400");
        press(Qt::Key_Tab);
        QCOMPARE(prompts.lastText(), "1e400 非正確數字格式..!");
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        // Saved without leaving the box: refused before anything runs.
        w->Ed_NEW_COST->setText("-2e308");
        prompts.clear();
        save(prompts);
        QCOMPARE(prompts.lastText(), "1e400 非正確數字格式..!");
        QCOMPARE(rowCount("1003"), "0");
        QVERIFY(w->SBtnPost->isEnabled());
        QCOMPARE(w->Ed_PRICE->text(), "1e400");
    }

    void textLongerThanItsColumnIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        QTest::newRow("note") << "Ed_Note" << 201 << "備註 最多 200 個字, 現有 201 個字..!";
        QTest::newRow("supplier") << "Ed_Providerid" << 11
                                  << "供貨廠商 最多 10 個字, 現有 11 個字..!";
        QTest::newRow("product") << "Ed_PROD_ID" << 21 << "單品編號 最多 20 個字, 現有 21 個字..!";
    }
    void textLongerThanItsColumnIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(int, length);
        QFETCH(QString, message);
        ScriptedPrompter prompts;
        newItem("1003");
        auto *edit = w->findChild<QLineEdit *>(box);
        QVERIFY(edit);
        const QString text = QString(length, QChar(0x8336)); // 茶 …
        edit->setText(text);
        prompts.clear();
        save(prompts);
        QCOMPARE(prompts.texts(), (QStringList { "確定存檔..!", message }));
        QCOMPARE(
            scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = '" + m_bill + "'"), "0");
        QCOMPARE(edit->text(), text);
        QVERIFY(w->SBtnPost->isEnabled());
    }

    // A product number retyped with a leading blank: the rows and the delete agree, so a
    // second save replaces the first.
    void leadingBlankProductNumber()
    {
        ScriptedPrompter prompts;
        newItem("1003");
        w->Ed_PROD_ID->setText(" 1003");
        save(prompts);
        QCOMPARE(rowCount("1003"), "1");
        QCOMPARE(rowCount(" 1003"), "0");
        QTest::keyClick(w.get(), Qt::Key_F7);
        w->Ed_PROD_ID->setText(" 1003");
        save(prompts);
        QCOMPARE(rowCount("1003"), "1");
    }

    // A product sold by the bottle (a one-unit pack) at prices of its own: after many
    // saves the pane still shows the item's prices and the bottle row its own.
    void oneUnitPackLoadsBackAfterManySaves()
    {
        ScriptedPrompter prompts;
        newItem("1001");
        retype(w->Ed_PRICE, "77");
        press(Qt::Key_Tab);
        retype(w->Ed_VIPPRICE, "70");
        save(prompts);
        QCOMPARE(unitPrices(1), "10/9"); // the bottle at its regular prices
        for (int i = 0; i < 25; ++i) {
            const QString price = QString::number(77 + i % 5);
            QTest::keyClick(w.get(), Qt::Key_F7);
            retype(w->Ed_PRICE, price);
            press(Qt::Key_Tab);
            retype(w->Ed_VIPPRICE, "70");
            save(prompts);
            QCOMPARE(w->Ed_PROD_ID->text(), "1001");
            QCOMPARE(w->Ed_PRICE->text(), price);
            QCOMPARE(w->Ed_VIPPRICE->text(), "70");
            QCOMPARE(unitPrices(1), "10/9");
        }
    }

    // A database made by the suite's schema alone: one notice in the period bar, and the
    // road of a save works as it always has, without the row mark.
    void databaseNotUpgraded()
    {
        WindowFixture::closeWindow(w);
        TestDatabase old(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(old.isValid(), qPrintable(old.error()));
        loadPromotionCatalogue(old);
        WindowFixture site(old);
        w = WindowFixture::openWindow();
        QVERIFY(!w->editor().schema().itemRowColumn);
        QCOMPARE(w->windowTitle(), "FormTarnPromotion");
        QVERIFY(w->LabelNotice->isVisible());
        QCOMPARE(w->LabelNotice->text(), "資料庫尚未升級: 請執行 tarn-promo upgrade");
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        QVERIFY(WindowFixture::openPeriod(*w, "2040/01/01", "2040/01/31"));
        const QString bill = w->Ed_MASTERBILLID->text();
        newItem("1001");
        retype(w->Ed_PRICE, "77");
        save(prompts);
        QCOMPARE(w->Ed_PRICE->text(), "77");
        QCOMPARE(unitPrices(1), "10/9");
        QCOMPARE(
            old.scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = '" + bill + "'"), "4");
        WindowFixture::closeWindow(w);
    }
};

QTEST_MAIN(TestItemPane)
#include "tst_itempane.moc"
