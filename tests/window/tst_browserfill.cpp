// The promotion window while the product browser still fills, made slow on purpose: the
// window works meanwhile (a period opened, a product double-clicked, its item saved), a
// search for a product not there yet waits and finds it when it comes, and a title
// click sorts once the list is whole.

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "WindowTestCase.h"

#include "window/FrmTarnPromotion.h"

#include "controls/DBGrid.h"
#include "controls/DBSearch.h"
#include "controls/MaskEdit.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include "recordstore/TextCollation.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Products after the catalogue's five in barcode order (the statement's order).
constexpr int kFillers = 60;

} // namespace

class TestBrowserFill : public WindowTestCase
{
    Q_OBJECT

    RecordSet *browser() const { return w->data().ClientDataSet1; }
    QString fillLine() const { return w->LabelBrowserFill->text(); }

    // A window whose browser takes a chunk of ten rows each msPerChunk.
    void openSlowWindow(int msPerChunk)
    {
        qputenv("TARN_BROWSER_FILL_SLOW_MS", QByteArray::number(msPerChunk));
        w = WindowFixture::openWindow();
        qunsetenv("TARN_BROWSER_FILL_SLOW_MS");
    }

    void clickTitle(int column)
    {
        QHeaderView *header = w->DBGrid4->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    int rowOf(const QString &product) const
    {
        for (int r = 0; r < browser()->recordCount(); ++r) {
            if (browser()->displayTextAt(r, 0) == product)
                return r;
        }
        return -1;
    }

protected:
    void prepareDatabase(TestDatabase &db) override
    {
        for (int i = 1; i <= kFillers; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            db.exec(QStringLiteral("INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, "
                                   "PROVIDER_ID, PROVIDER_NAME, UNITNAME, PSALE_PRICE) VALUES "
                                   "('X%1', '9%1', '填充%2', 'P01', '甲供應商', '個', %3)")
                        .arg(n)
                        .arg(kFillers - i, 3, 10, QLatin1Char('0'))
                        .arg(i));
        }
    }

private slots:
    void init() { } // each test opens its own window

    // By keys and the mouse, nothing of it waiting for the list: the period, a product
    // double-clicked in the browser, its price, F8; the list still filling throughout.
    void windowWorksWhileTheListFills()
    {
        openSlowWindow(1000);
        QVERIFY(browser()->filling());
        QCOMPARE(browser()->recordCount(), 10);
        QCOMPARE(QApplication::focusWidget(), w->MaskEdit1);
        QTRY_COMPARE(fillLine(), QStringLiteral("商品 10 / %1").arg(kFillers + 5));
        QVERIFY(w->LabelBrowserFill->isVisible());

        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/01", "2026/12/14"));
        QCOMPARE(w->Ed_MASTERBILLID->text(), "PM202612010001");
        const int row = rowOf("1003");
        QVERIFY(row >= 0);
        const QModelIndex index = w->DBGrid4->model()->index(row, 2);
        QTest::mouseDClick(
            w->DBGrid4->viewport(), Qt::LeftButton, {}, w->DBGrid4->visualRect(index).center());
        QCOMPARE(w->Ed_PROD_ID->text(), "1003");
        QCOMPARE(QApplication::focusWidget(), w->Ed_PROD_ID);
        WindowFixture::press(*w, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        WindowFixture::retype(w->Ed_PRICE, "17");
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        QCOMPARE(storedColumn(*m_db, "1003", "PSALE_PRICE").toDouble(), 17.0);
        QCOMPARE(w->data().CDS_PRODLIST->fieldByName("PROD_ID")->asString(), "1003");
        QVERIFY2(browser()->filling(), "the list was whole before the work was done");
        QVERIFY(browser()->recordCount() < kFillers + 5);
    }

    // A product not there yet: the box waits (and says so), then finds it as it comes. A
    // text that nothing matches waits until the list is whole, the cursor left alone.
    void aSearchWaitsForTheRest()
    {
        openSlowWindow(150);
        w->SearchEdit1->setFocus();
        w->SearchEdit1->clear();
        QTest::keyClicks(w->SearchEdit1, "9000040");
        QVERIFY(w->SearchEdit1->waiting());
        QVERIFY2(fillLine().contains("搜尋待其餘載入"), qPrintable(fillLine()));
        QTRY_VERIFY_WITH_TIMEOUT(!w->SearchEdit1->waiting(), 10000);
        QCOMPARE(browser()->fieldByName("PROD_ID")->asString(), "X000040");
        QVERIFY(browser()->filling()); // found before the end

        QTest::keyClicks(w->SearchEdit1, "Z");
        QVERIFY(w->SearchEdit1->waiting());
        QTRY_VERIFY_WITH_TIMEOUT(!browser()->filling(), 10000);
        QTRY_VERIFY(!w->SearchEdit1->waiting());
        QCOMPARE(browser()->fieldByName("PROD_ID")->asString(), "X000040");
        QCOMPARE(w->SearchEdit1->text(), "9000040Z");
        QVERIFY(w->LabelBrowserFill->isHidden());
    }

    // A title click while filling: the search box searches that column at once, the sort
    // waits for the whole list (the line says so) and then orders it; the typed search
    // finds its first match in the new order.
    void aTitleClickSortsOnceWhole()
    {
        openSlowWindow(150);
        clickTitle(2); // 商品名稱
        QCOMPARE(w->SearchEdit1->dataField(), "PROD_NAME");
        QCOMPARE(QApplication::focusWidget(), w->SearchEdit1);
        QCOMPARE(w->DBGrid4->columnColor(2), QColor(255, 255, 0));
        QVERIFY2(fillLine().contains("排序待全部載入"), qPrintable(fillLine()));
        QVERIFY(browser()->indexFieldName().isEmpty());
        w->SearchEdit1->insert(QStringLiteral("填充")); // as an input method commits it
        QTRY_VERIFY_WITH_TIMEOUT(!browser()->filling(), 10000);
        QCOMPARE(browser()->indexFieldName(), "PROD_NAME");
        QCOMPARE(browser()->recordCount(), kFillers + 5);
        for (int r = 1; r < browser()->recordCount(); ++r) {
            const QByteArray a = browser()->displayTextAt(r - 1, 2).toUtf8();
            const QByteArray b = browser()->displayTextAt(r, 2).toUtf8();
            QVERIFY2(TextCollation::compareIndexOrder(a.toStdString(), b.toStdString()) <= 0,
                a + " > " + b);
        }
        // The names of the fillers run backwards: the first in name order is the last.
        QTRY_COMPARE(browser()->fieldByName("PROD_ID")->asString(), "X000060");
    }
};

QTEST_MAIN(TestBrowserFill)
#include "tst_browserfill.moc"
