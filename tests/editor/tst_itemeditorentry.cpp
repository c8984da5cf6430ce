// Product entry and the two pack grids on the item editor without a window, over a small
// catalogue (PromotionCatalogue.h): the product search, the stored item, the pack rows,
// the buy-N rules and the supplier's name.

#include "EditorTestCase.h"
#include "TestDatabase.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include <QTest>

static const QString kEmptyBill = QStringLiteral("PM202612150001");

class TestItemEditorEntry : public EditorTestCase
{
    Q_OBJECT

    void openBill() { session().openPeriod("2026/12/01", "2026/12/14"); }
    // A new item on the open bill (insert), then the code entered in the product box.
    ItemEditor::Entry enterProduct(const QString &code)
    {
        if (!editor().insert())
            qFatal("no bill is open");
        return editor().enterProduct(code);
    }
    static QString cell(RecordSet *rs, const char *field)
    {
        return rs->fieldByName(QLatin1String(field))->asString();
    }
    // Every row of a pack grid's record set, the named fields joined by "|".
    static QStringList rows(RecordSet *rs, const QStringList &fields)
    {
        QStringList out;
        for (int r = 0; r < rs->recordCount(); ++r) {
            QStringList values;
            for (const QString &f : fields)
                values << rs->displayTextAt(r, rs->fieldByName(f)->index());
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }
    // A new row in the buy-N grid with quantity typed; whether it was taken.
    bool newBuyNRow(const QVariant &quantity)
    {
        RecordSet *m = data().CDS_DataMQTY;
        return EditorSession::accepted([m, quantity] {
            m->append();
            m->fieldByName("PACK_QTY")->setValue(quantity);
        });
    }
    bool post(RecordSet *rs)
    {
        return EditorSession::accepted([rs] { rs->post(); });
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
        QTest::newRow("barcode before second code") << "4710003"
                                                    << "3001";
        QTest::newRow("no packs") << "4710004"
                                  << "1003";
    }
    void searchFindsByNumberBarcodeOrSecondCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, product);
        openBill();
        QCOMPARE(enterProduct(typed), ItemEditor::Entry::Entered);
        QCOMPARE(editor().pane().texts.prodId, product);
        QCOMPARE(editor().mode(), EditMode::Entering);
        QCOMPARE(data().CDS_PRODLIST->state(), DataSetState::Insert);
    }

    void newItemStartsFromTheProductsPrices()
    {
        openBill();
        editor().typedPane().texts.note = "kept";
        QCOMPARE(enterProduct("4710001"), ItemEditor::Entry::Entered);
        const ItemPane &p = editor().pane();
        const ItemPaneTexts &t = p.texts;
        const QStringList shown = { t.prodId, t.prodBarcode, p.prodId2, t.prodName, p.prodScale,
            p.salePrice, t.storePrice, t.memberPrice, t.price, t.memberPromotion, t.limitQty,
            p.stdCost, t.newCost, t.secDis, t.itemStart, t.itemEnd, p.stopSale, t.note };
        const QStringList expected = { "1001", "4710001", "S1001", "烏龍茶", "600ml", "12", "10",
            "9", "10", "9", "0", "2.5", "2.5", "N", "2026/12/01", "2026/12/14", "N", "" };
        QCOMPARE(shown, expected);
        // The pack grids are loaded for the product: its two regular packs, with no
        // values stored in the bill (pack price, member price, cost x quantity), and its
        // buy-3 pack.
        QCOMPARE(rows(data().CDS_DataSub2,
                     { "SAL_BARCODE", "PACK_QTY", "PSALE_PRICE", "PVIP_PRICE", "PNEW_COST" }),
            QStringList({ "4710001|1|10|9|2.5", "4710001-6|6|58|54|15" }));
        QCOMPARE(rows(data().CDS_DataMQTY,
                     { "SAL_BARCODE", "PACK_QTY", "SAL_PRICE", "VIP_PRICE", "PSALE_PRICE",
                         "PVIP_PRICE", "PNEW_COST" }),
            QStringList({ "M10010003|3|29|0|29|0|7.5" }));
        // Loaded and committed: a new row's quantity is compared with it.
        QCOMPARE(data().CDS_DataMQTY->state(), DataSetState::Browse);
    }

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
        QTest::newRow("statement") << "'; DROP TABLE PSALE_SUB; --";
        QTest::newRow("NUL") << QStringLiteral("1001") + QChar(0);
        QTest::newRow("emoji") << "1001😀";
        QTest::newRow("Big5-only character") << "碁";
    }
    void unknownOrAwkwardTextIsNoProduct()
    {
        QFETCH(QString, typed);
        openBill();
        QCOMPARE(enterProduct(typed), ItemEditor::Entry::NotFound);
        QCOMPARE(editor().pane().texts.prodId, typed);
        QCOMPARE(editor().mode(), EditMode::Entering);
        QCOMPARE(data().CDS_DataSub2->recordCount(), 0);
        QCOMPARE(data().CDS_DataMQTY->recordCount(), 0);
    }

    void productAlreadyInTheBillShowsItsStoredItem()
    {
        openBill();
        const int products = data().CDS_PRODLIST->recordCount();
        QCOMPARE(enterProduct("4710005"), ItemEditor::Entry::InBill);
        // The blank row is gone, the list stands on the product, browsing.
        QCOMPARE(data().CDS_PRODLIST->state(), DataSetState::Browse);
        QCOMPARE(data().CDS_PRODLIST->recordCount(), products);
        QCOMPARE(cell(data().CDS_PRODLIST, "PROD_ID"), "1004");
        QCOMPARE(editor().mode(), EditMode::Browsing);
        // The stored item, numbers in their shortest text.
        const ItemPane &p = editor().pane();
        const ItemPaneTexts &t = p.texts;
        const QStringList shown = { t.prodId, t.price, t.memberPromotion, t.newCost, t.limitQty,
            t.secDis, t.itemStart, t.itemEnd, t.note, p.stopSale, t.providerId, t.providerName,
            t.storePrice, p.prodId2 };
        QCOMPARE(shown,
            QStringList({ "1004", "19.5", "18", "7.25", "3", "Y", "2026/12/02", "2026/12/10",
                "週末", "Y", "P02", "乙供應商", "22", "" }));
        // The pack with stored values shows them; the buy-5 pack that only the bill has
        // is restored with unit "M", its stored promotion prices as pack and member
        // price, and the pane's cost x 5 whatever cost the bill stored.
        QCOMPARE(
            rows(data().CDS_DataSub2, { "SAL_BARCODE", "PSALE_PRICE", "PVIP_PRICE", "PNEW_COST" }),
            QStringList({ "4710005|19.5|18|7.25" }));
        QCOMPARE(rows(data().CDS_DataMQTY,
                     { "SAL_BARCODE", "SAL_UNITNAME", "PACK_QTY", "SAL_PRICE", "VIP_PRICE",
                         "PSALE_PRICE", "PVIP_PRICE", "PNEW_COST", "SAL_NAME", "CHG_DATE" }),
            QStringList({ "M10040005|M|5|99|95|99|95|36.25|奶茶|2026/11/30" }));
    }

    void buyNCostFollowsThePaneAfterEveryLoad()
    {
        // The bill stored 77 as the cost of a buy-4 pack; the item's cost is 2.5.
        m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, TEMPPRODID, PSALE_PRICE, "
                   "VIP_PRICE, NEW_COST, VNEW_COST, PACK_QTY, BILL_KIND) VALUES ('"
            + kEmptyBill + "', '1001', '4710001', 10, 9, 2.5, 2.5, 1, 'B')");
        m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, TEMPPRODID, PSALE_PRICE, "
                   "VIP_PRICE, NEW_COST, VNEW_COST, PACK_QTY, BILL_KIND) VALUES ('"
            + kEmptyBill + "', '1001', 'M10010004', 36, 35, 77, 77, 4, 'B')");
        for (int load = 0; load < 2; ++load) {
            session().openPeriod("2026/12/15", "2026/12/31");
            QCOMPARE(editor().pane().texts.newCost, "2.5");
            QVERIFY(data().CDS_DataMQTY->locate("SAL_BARCODE", "M10010004"));
            QCOMPARE(cell(data().CDS_DataMQTY, "PNEW_COST"), "10");
            QCOMPARE(cell(data().CDS_DataMQTY, "PSALE_PRICE"), "36");
            editor().cancel();
        }
        QVERIFY(session().refusals().isEmpty());
        m_db->exec("DELETE FROM PSALE_SUB WHERE MASTERBILLID = '" + kEmptyBill + "'");
    }

    void productWithoutPacksShowsOnlyTheBillsBuyNRows()
    {
        m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, TEMPPRODID, PSALE_PRICE, "
                   "VIP_PRICE, PACK_QTY, V_NAME, BILL_KIND) VALUES ('"
            + kEmptyBill + "', '1003', 'M10030002', 20, 19, 2, '麥茶', 'B')");
        session().openPeriod("2026/12/15", "2026/12/31");
        QCOMPARE(cell(data().CDS_PRODLIST, "PROD_ID"), "1003");
        QCOMPARE(data().CDS_DataSub2->recordCount(), 0);
        QCOMPARE(rows(data().CDS_DataMQTY, { "SAL_BARCODE", "PACK_QTY", "PSALE_PRICE" }),
            QStringList({ "M10030002|2|20" }));
        m_db->exec("DELETE FROM PSALE_SUB WHERE MASTERBILLID = '" + kEmptyBill + "'");
    }

    void storedBuyNQuantityNowARegularPackStopsTheLoadCleanly()
    {
        m_db->exec("INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, PACK_QTY, SAL_PRICE) VALUES "
                   "('1004', '4710005-5', 5, 100)");
        QVERIFY(!EditorSession::accepted([this] { openBill(); }));
        QCOMPARE(session().refusals(), QStringList { "selling unit" });
        // No half-filled row is left in editing.
        QCOMPARE(data().CDS_DataMQTY->state(), DataSetState::Browse);
        QVERIFY(!data().CDS_DataMQTY->locate("SAL_BARCODE", "M10040005"));
        m_db->exec("DELETE FROM PROD_SALE WHERE SAL_BARCODE = '4710005-5'");
    }

    void buyNCodes()
    {
        openBill();
        QCOMPARE(enterProduct("1001"), ItemEditor::Entry::Entered);
        RecordSet *m = data().CDS_DataMQTY;
        for (const int quantity : { 12345, 12, -3 }) {
            QVERIFY(newBuyNRow(quantity));
            QVERIFY(post(m));
        }
        QCOMPARE(rows(m, { "SAL_BARCODE", "PROD_ID" }),
            QStringList(
                { "M10010003|1001", "M100112345|1001", "M10010012|1001", "M1001-0003|1001" }));
        QVERIFY(session().refusals().isEmpty());
        // A new row with nothing typed in it does not count as changed.
        QVERIFY(EditorSession::accepted([m] { m->append(); }));
        QCOMPARE(cell(m, "PROD_ID"), "1001");
        QVERIFY(!m->modified());
    }

    void quantityOfARegularPackIsRefused()
    {
        openBill();
        QCOMPARE(enterProduct("1001"), ItemEditor::Entry::Entered);
        QVERIFY(newBuyNRow(2));
        QVERIFY(!EditorSession::accepted(
            [this] { data().CDS_DataMQTY->fieldByName("PACK_QTY")->setAsInteger(6); }));
        QCOMPARE(session().refusals(), QStringList { "selling unit" });
        QCOMPARE(cell(data().CDS_DataMQTY, "PACK_QTY"), "2");
        QCOMPARE(data().CDS_DataMQTY->state(), DataSetState::Insert);
    }

    void newBuyNRowDerivesItsPricesFromThePane()
    {
        openBill();
        QCOMPARE(enterProduct("4710004"), ItemEditor::Entry::Entered);
        ItemPaneTexts &t = editor().typedPane().texts;
        t.storePrice = "10";
        t.memberPrice = "9";
        t.price = "8";
        t.newCost = "2.5";
        QVERIFY(newBuyNRow(3));
        QCOMPARE(rows(data().CDS_DataMQTY,
                     { "SAL_PRICE", "VIP_PRICE", "PSALE_PRICE", "PVIP_PRICE", "PNEW_COST" }),
            QStringList({ "30|27|24|27|7.5" }));
        QVERIFY(session().refusals().isEmpty());
    }

    void secondNewRowWithATakenQuantityStaysUnsaved()
    {
        openBill();
        QCOMPARE(enterProduct("4710004"), ItemEditor::Entry::Entered);
        RecordSet *m = data().CDS_DataMQTY;
        QVERIFY(newBuyNRow(4));
        QVERIFY(post(m));
        QVERIFY(newBuyNRow(4));
        QVERIFY(!post(m));
        QCOMPARE(session().refusals(), QStringList { "quantity taken" });
        QCOMPARE(m->state(), DataSetState::Insert);
        QCOMPARE(rows(m, { "PACK_QTY", "PSALE_PRICE", "PNEW_COST" }).last(), "0|0|0");
        // An existing row whose quantity is unchanged keeps its code.
        m->cancel();
        QCOMPARE(m->recordCount(), 1); // the one buy-4 row committed
        m->first();
        QVERIFY(EditorSession::accepted([m] {
            m->edit();
            m->fieldByName("PSALE_PRICE")->setAsFloat(50);
            m->post();
        }));
        QCOMPARE(cell(m, "SAL_BARCODE"), "M10030004");
    }

    void supplierNameByNumber_data()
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
        QTest::newRow("trailing blank") << "P01 "
                                        << "甲供應商";
        QTest::newRow("200 characters") << QString(200, QLatin1Char('P')) << "";
    }
    void supplierNameByNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QCOMPARE(editor().providerName(number), name);
    }
};

QTEST_GUILESS_MAIN(TestItemEditorEntry)
#include "tst_itemeditorentry.moc"
