// Product entry, the item pane and the two pack grids by keys in the window over a small
// catalogue: where the cursor goes, the warnings and messages, the number check, the
// price boxes and grid cells the window itself copies, the supplier box and the lookups.
// What an entry loads and the buy-N rules compute is tested on the item editor alone
// (tests/editor/tst_itemeditorentry.cpp).

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "WindowTestCase.h"

#include "window/FrmTarnPromotion.h"

#include "lookup/Getdata.h"

#include "controls/DBGrid.h"
#include "controls/DBSearch.h"
#include "controls/ErrorReport.h"
#include "controls/MaskEdit.h"

#include "tools/DemoData.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetModel.h"

#include "db/ConnectionParams.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

static const QString kBill = QStringLiteral("PM202612010001");

class TestItemEntry : public WindowTestCase
{
    Q_OBJECT

    bool openPeriod(const QString &start, const QString &end)
    {
        return WindowFixture::openPeriod(*w, start, end);
    }
    bool openBill() { return openPeriod("2026/12/01", "2026/12/14"); }
    // F5 on the open bill, then text typed into the product box and Enter.
    void enterProduct(const QString &text)
    {
        // F5 must put the cursor in the product box before typing. If this QCOMPARE fails it
        // returns only from this helper, so the calling slot goes on, but the test is already
        // marked failed.
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PROD_ID);
        // setText sends no key events, so the search runs only on the Enter that follows.
        w->Ed_PROD_ID->setText(text);
        QTest::keyClick(w->Ed_PROD_ID, Qt::Key_Return);
    }
    static QString cell(RecordSet *rs, const char *field)
    {
        // Reads the recordset's current row, so callers compare whichever row it is positioned on.
        return rs->fieldByName(QLatin1String(field))->asString();
    }
    void whenLookupShows(const std::function<void(TFrmgetdata *)> &answer)
    {
        // Registers how the next lookup dialog is answered, so a test can pick a row or cancel
        // without anyone at the keyboard.
        WindowFixture::whenLookupShows(this, answer);
    }
    // The user leaves the focused box by clicking another.
    static void leaveFor(QWidget *other) { QTest::mouseClick(other, Qt::LeftButton); }
    // A new row in the buy-N grid with quantity typed; returns whether it was taken.
    bool newBuyNRow(const QVariant &quantity)
    {
        RecordSet *m = w->data().CDS_DataMQTY;
        // guard returns false when the wrapped call fails. A refused append therefore ends here,
        // before any quantity is set.
        if (!ErrorReport::guard([m] { m->append(); }))
            return false;
        // The quantity goes in as a QVariant, so the field's own checks on PACK_QTY decide whether
        // it is taken.
        return ErrorReport::guard(
            [m, quantity] { m->fieldByName("PACK_QTY")->setValue(quantity); });
    }

private slots:
    void searchFindsByNumberBarcodeOrSecondCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("product");
        // 1001 is one product's number, another's barcode and a third's second code;
        // 4710003 is one product's barcode and another's second code.
        QTest::newRow("number before barcode and second code") << "1001"
                                                               << "1001";
        QTest::newRow("barcode") << "4710001"
                                 << "1001";
        QTest::newRow("second code") << "S1001"
                                     << "1001";
        // The expected product 3001 shows that a barcode match wins over another product's second
        // code.
        QTest::newRow("barcode before second code") << "4710003"
                                                    << "3001";
        // Product 1003 has no pack rows and is still found by its barcode.
        QTest::newRow("no packs") << "4710004"
                                  << "1003";
    }
    void searchFindsByNumberBarcodeOrSecondCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, product);
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct(typed);
        // A found product raises no prompt. Focus then moves to the price box, and the enabled
        // Post button shows the window is in entry.
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(w->Ed_PROD_ID->text(), product);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        QVERIFY(w->SBtnPost->isEnabled());
    }

    // Quotes, LIKE wildcards, a backslash, an overlong text and Chinese must all match nothing.
    // The padded " 1001 " shows the typed text is not trimmed before the search.
    void unknownOrAwkwardTextIsNoProduct_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("quote") << "10'01";
        QTest::newRow("doubled quote") << "''";
        QTest::newRow("percent") << "%";
        QTest::newRow("underscore") << "100_";
        QTest::newRow("backslash") << "\\1001";
        QTest::newRow("200 characters") << QString(200, QLatin1Char('7'));
        QTest::newRow("Chinese") << "烏龍茶";
        QTest::newRow("blank around") << " 1001 ";
    }
    void unknownOrAwkwardTextIsNoProduct()
    {
        QFETCH(QString, typed);
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct(typed);
        QCOMPARE(prompts.texts(), QStringList { "品號輸入錯誤..!" });
        QCOMPARE(prompts.prompts().first().kind, ScriptedPrompter::Prompt::Warning);
        // The box keeps the text as typed and holds the cursor, so the user can correct it in
        // place.
        QCOMPARE(w->Ed_PROD_ID->text(), typed);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PROD_ID);
    }

    // Enter on a product the bill has: no prompt, and the buttons show browsing.
    void productAlreadyInTheBillGoesBackToBrowsing()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct("4710005");
        QCOMPARE(prompts.count(), 0);
        QVERIFY(!w->SBtnPost->isEnabled());
        QVERIFY(w->SBtnInsert->isEnabled());
    }

    // A stored buy-N quantity that is now a regular pack stops the bill's opening with
    // the warning.
    void storedBuyNQuantityNowARegularPackIsReported()
    {
        // Adds a regular pack of 5 for product 1004. The DELETE at the end only runs when every
        // check before it passed, because a failed QVERIFY or QCOMPARE returns from the slot
        // first.
        m_db->exec("INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, PACK_QTY, SAL_PRICE) VALUES "
                   "('1004', '4710005-5', 5, 100)");
        ScriptedPrompter prompts;
        // openBill is false here because the warning stops the bill from opening.
        QVERIFY(!openBill());
        QCOMPARE(prompts.texts(), QStringList { "數量已存在於組銷商品中..!" });
        m_db->exec("DELETE FROM PROD_SALE WHERE SAL_BARCODE = '4710005-5'");
    }

    void quantityOfARegularPackIsRefusedWithAWarning()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct("1001");
        QVERIFY(newBuyNRow(2));
        // Quantity 2 was taken on the same row, while 6 is refused: 6 is one of 1001's regular
        // pack quantities, and 2 is not.
        QVERIFY(!ErrorReport::guard(
            [this] { w->data().CDS_DataMQTY->fieldByName("PACK_QTY")->setAsInteger(6); }));
        QCOMPARE(prompts.texts(), QStringList { "數量已存在於組銷商品中..!" });
        QCOMPARE(prompts.prompts().first().kind, ScriptedPrompter::Prompt::Warning);
    }

    void secondNewRowWithATakenQuantityIsToldInAMessage()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        // Product 1003 has no regular packs, so quantity 4 can only clash with the first new row.
        // The clash is told as a Message rather than a Warning, and only once.
        enterProduct("4710004");
        RecordSet *m = w->data().CDS_DataMQTY;
        QVERIFY(newBuyNRow(4));
        QVERIFY(ErrorReport::guard([m] { m->post(); }));
        QVERIFY(newBuyNRow(4));
        QVERIFY(!ErrorReport::guard([m] { m->post(); }));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.prompts().first().kind, ScriptedPrompter::Prompt::Message);
    }

    void promotionPriceCopiesToMemberPriceOnlyInTheLowerGrid()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct("1001");
        RecordSet *upper = w->data().CDS_DataSub2;
        RecordSet *lower = w->data().CDS_DataMQTY;
        // Both grids get the same promotion price of 50. Only the lower grid copies it into
        // PVIP_PRICE; the upper row keeps the 9 it was loaded with.
        QVERIFY(ErrorReport::guard([=] {
            lower->edit();
            lower->fieldByName("PSALE_PRICE")->setAsString("50");
            lower->post();
            upper->edit();
            upper->fieldByName("PSALE_PRICE")->setAsString("50");
            upper->post();
        }));
        QCOMPARE(cell(lower, "PVIP_PRICE"), "50");
        QCOMPARE(cell(upper, "PVIP_PRICE"), "9");
    }

    void enterPastTheLastCellOfEachGrid()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct("1001");
        // Enter on the last cell of the last row appends a row and goes into insert only in
        // DBGrid3. In DBGrid2 the row count and the browse state stay as they were.
        for (TDBGrid *grid : { w->DBGrid2, w->DBGrid3 }) {
            RecordSet *rs = grid->dataSet();
            const int before = rs->recordCount();
            QAbstractItemModel *model = grid->model();
            grid->setFocus();
            grid->setCurrentIndex(model->index(before - 1, model->columnCount() - 1));
            QTest::keyClick(grid, Qt::Key_Return);
            if (grid == w->DBGrid3) {
                QCOMPARE(rs->recordCount(), before + 1);
                QCOMPARE(rs->state(), DataSetState::Insert);
                // The cursor lands on the new row, which is at index before, in its first column.
                QCOMPARE(grid->currentIndex().row(), before);
                QCOMPARE(grid->currentIndex().column(), 0);
            } else {
                QCOMPARE(rs->recordCount(), before);
                QCOMPARE(rs->state(), DataSetState::Browse);
            }
            // Enter inside a row moves one cell on.
            grid->setCurrentIndex(model->index(0, 0));
            QTest::keyClick(grid, Qt::Key_Return);
            // Enter inside a row moves from column 0 to column 1 of the same row.
            QCOMPARE(grid->currentIndex(), model->index(0, 1));
        }
        QCOMPARE(prompts.count(), 0);
    }

    // Blanks around the text, a sign, a leading point and an exponent are all accepted. Grouping
    // commas, trailing letters, empty or blank text, repeated points, a bare exponent and
    // full-width digits are refused.
    void numberCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("plain") << "12" << true;
        QTest::newRow("blanks around") << "  12.5 " << true;
        QTest::newRow("sign") << "-3" << true;
        QTest::newRow("plus sign") << "+.5" << true;
        QTest::newRow("exponent") << "1.5e3" << true;
        QTest::newRow("signed exponent") << "2E-2" << true;
        QTest::newRow("thousands separator") << "1,000" << false;
        QTest::newRow("letter after") << "12a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("two separators") << "1.2.3" << false;
        QTest::newRow("exponent without digits") << "1e" << false;
        QTest::newRow("full-width digits") << "１２" << false;
    }
    void numberCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        // The static check is tested directly first, and then through each box's focus-out below.
        QCOMPARE(TFormTarnPromotion::IsNumberText(text), number);
        // Leaving each of the four boxes checks it (the limit box holds two characters).
        ScriptedPrompter prompts;
        for (QLineEdit *box : { w->Ed_PRICE, w->Ed_VIPPRICE, w->Ed_NEW_COST, w->Ed_LIMIT_QTY }) {
            // QLineEdit cuts text longer than maxLength, so the box would hold something other
            // than the case's text. Such cases are skipped for that box.
            if (text.size() > box->maxLength())
                continue;
            box->setFocus();
            box->setText(text);
            // Clearing the prompts per box makes each count cover only this box's check.
            prompts.clear();
            leaveFor(w->Ed_Note);
            if (number) {
                QCOMPARE(prompts.count(), 0);
                QCOMPARE(QApplication::focusWidget(), w->Ed_Note);
            } else {
                QCOMPARE(prompts.texts(), QStringList { text + " 非正確數字格式..!" });
                QCOMPARE(QApplication::focusWidget(), box);
                QCOMPARE(box->text(), text);
                // A failing box keeps the cursor. Setting a valid 0 stops it warning again when
                // the next box takes the focus.
                box->setText("0");
            }
        }
    }

    void promotionPriceCopiesOnlyDuringEntry()
    {
        ScriptedPrompter prompts;
        w->Ed_VIPPRICE->setText("9");
        w->Ed_PRICE->setText("8");
        w->Ed_PRICE->setFocus();
        leaveFor(w->Ed_Note);
        // While browsing, leaving the price box copies nothing into the member price box.
        QCOMPARE(w->Ed_VIPPRICE->text(), "9"); // browsing
        QVERIFY(openBill());
        enterProduct("1001");
        // Copied even when the check has just failed.
        w->Ed_PRICE->setText("8x");
        leaveFor(w->Ed_Note);
        QCOMPARE(prompts.texts(), QStringList { "8x 非正確數字格式..!" });
        // During entry the promotion price is copied even though its number check has just failed,
        // and the cursor stays on the price box.
        QCOMPARE(w->Ed_VIPPRICE->text(), "8x");
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
    }

    void supplierNameFollowsTheNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("known") << "P01"
                               << "甲供應商";
        QTest::newRow("unknown") << "P99"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("quote") << "P0'1"
                               << "";
        // A trailing blank still finds P01. Unknown, empty, quoted or overlong numbers give an
        // empty name with no prompt.
        QTest::newRow("trailing blank") << "P01 "
                                        << "甲供應商";
        QTest::newRow("200 characters") << QString(200, QLatin1Char('P')) << "";
    }
    void supplierNameFollowsTheNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        ScriptedPrompter prompts;
        // Seeding "old" shows the name is overwritten on every leave, even to empty.
        w->Ed_ProviderName->setText("old");
        w->Ed_Providerid->setFocus();
        w->Ed_Providerid->setText(number);
        leaveFor(w->Ed_Note);
        QCOMPARE(w->Ed_ProviderName->text(), name);
        QCOMPARE(prompts.count(), 0);
    }

    void productBoxRefusesTheFocusOutsideEntry()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        w->Ed_PROD_ID->setEnabled(true);
        w->Ed_PRICE->setFocus();
        w->Ed_PROD_ID->setFocus();
        // Even after being enabled by hand, the product box turns the focus away outside entry and
        // disables itself again.
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        QVERIFY(!w->Ed_PROD_ID->isEnabled());
        QCOMPARE(prompts.count(), 0);
    }

    void productLookupFillsOnlyTheNumber()
    {
        ScriptedPrompter prompts;
        QVERIFY(openBill());
        enterProduct("1001");
        // Kept to show that choosing another product in the lookup does not reload the price
        // boxes.
        const QString price = w->Ed_PRICE->text();
        w->Ed_PROD_ID->setFocus();
        whenLookupShows([this](TFrmgetdata *d) {
            QCOMPARE(d->ComboBox1->count(), 81);
            // Moving CDS_PRODUCT to 1003 before OK is what makes the lookup hand back that
            // product.
            QVERIFY(w->data().CDS_PRODUCT->locate("PROD_ID", "1003"));
            d->BTCMDOK->click();
        });
        QTest::keyClick(w->Ed_PROD_ID, Qt::Key_F4);
        QCOMPARE(w->Ed_PROD_ID->text(), "1003");
        QCOMPARE(w->Ed_PROD_NAME->text(), "烏龍茶");
        QCOMPARE(w->Ed_PRICE->text(), price);
        // The upper grid is reloaded with product 1003's two rows.
        QCOMPARE(w->data().CDS_DataSub2->recordCount(), 2);
        QCOMPARE(prompts.count(), 0);
    }

    void supplierLookupFillsTheNumber()
    {
        ScriptedPrompter prompts;
        w->Ed_ProviderName->setText("old");
        whenLookupShows([this](TFrmgetdata *d) {
            QVERIFY(w->data().CDS_Fac->locate("PROVIDER_ID", "P02"));
            d->BTCMDOK->click();
        });
        // The double-click handler is called directly, with guard reporting whether it threw.
        QVERIFY(ErrorReport::guard([this] { w->Ed_ProvideridDblClick(); }));
        QCOMPARE(w->Ed_Providerid->text(), "P02");
        QCOMPARE(w->Ed_ProviderName->text(), "old"); // filled when the box is left
        whenLookupShows([](TFrmgetdata *d) { d->BDCMDNOT->click(); });
        QVERIFY(ErrorReport::guard([this] { w->Ed_ProvideridDblClick(); }));
        // Cancelling the lookup leaves the number chosen before.
        QCOMPARE(w->Ed_Providerid->text(), "P02");
    }
};

// QTEST_MAIN supplies main, which creates the QApplication the focus checks rely on and runs every
// private slot in order.
QTEST_MAIN(TestItemEntry)
#include "tst_itementry.moc"
