// The item editor's checks without a window: the findings of the item being typed, the
// notice line's text and tool tip, and the notice of a database that has not been
// upgraded. The catalogue (PromotionCatalogue.h) has 1001 promoted by bill
// PM202612010001 (2026/12/01 .. 14) at 8.

#include "EditorTestCase.h"
#include "PromotionCatalogue.h"
#include "SiteFolder.h"
#include "TestDatabase.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include <QTest>

static const QString kBill = QStringLiteral("PM202612010001");
static const QString kNotUpgraded = QStringLiteral("資料庫尚未升級: 請執行 tarn-promo upgrade");

class TestItemEditorChecks : public EditorTestCase
{
    Q_OBJECT

    // A new item of product on the open bill.
    static void newItem(ItemEditor &editor, const QString &product)
    {
        QVERIFY(editor.insert());
        QCOMPARE(editor.enterProduct(product), ItemEditor::Entry::Entered);
    }
    // The prices typed, the member promotion price following the promotion price as the
    // window's price box makes it during entry; then the checks.
    static void typePrices(ItemEditor &editor, const QString &price, const QString &memberPromotion)
    {
        editor.typedPane().texts.price = price;
        editor.typedPane().texts.memberPromotion = memberPromotion;
        editor.findings();
    }

protected:
    void prepareDatabase(TestDatabase &db) override { storeItemOf1001(db); }

private slots:
    void overlapIsFoundAtProductEntry()
    {
        session().openPeriod("2026/12/10", "2026/12/20");
        QVERIFY(editor().noticeText().isEmpty());
        newItem(editor(), "1001");
        QVERIFY2(editor().noticeText().contains(kBill), qPrintable(editor().noticeText()));
        QVERIFY(editor().noticeToolTip().contains("重疊"));
        QVERIFY(editor().noticeToolTip().contains("2026/12/01~2026/12/14"));
        QVERIFY(editor().cancel());

        // A product no other bill promotes then: no finding, no notice.
        newItem(editor(), "3001");
        QVERIFY(editor().lastFindings().empty());
        QVERIFY(editor().noticeText().isEmpty());
    }

    void findingsFollowThePrice()
    {
        session().openPeriod("2026/12/20", "2026/12/24");
        newItem(editor(), "3001"); // cost 7
        typePrices(editor(), "6", "6");
        QVERIFY2(editor().noticeToolTip().contains("促銷售價 6 不高於促銷進價 7"),
            qPrintable(editor().noticeToolTip()));
        // The member promotion price (6) is under the cost too: two findings, the notice
        // gives the first and their number.
        QCOMPARE(editor().lastFindings().size(), size_t(2));
        QVERIFY2(editor().noticeText().startsWith("⚠ 2 項: "), qPrintable(editor().noticeText()));
        typePrices(editor(), "25", "24");
        QVERIFY(editor().lastFindings().empty());
        QVERIFY(editor().noticeText().isEmpty());
        QVERIFY(editor().noticeToolTip().isEmpty());
    }

    // A database of the suite's schema alone: the notice asks for the upgrade until the
    // item has a finding (its own values are still checked), and again when it has none.
    void notUpgradedDatabaseNoticeGivesWayToFindings()
    {
        TestDatabase old(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(old.isValid(), qPrintable(old.error()));
        loadPromotionCatalogue(old);
        SiteFolder site(old);
        EditorSession s;
        ItemEditor &e = s.editor();
        QVERIFY(!e.schema().productIndex);
        QCOMPARE(e.noticeText(), kNotUpgraded);
        s.openPeriod("2026/12/20", "2026/12/24");
        newItem(e, "3001");
        typePrices(e, "5", "24"); // under the cost, and members above guests
        QCOMPARE(e.lastFindings().size(), size_t(2));
        QVERIFY2(e.noticeText().startsWith("⚠ ") && e.noticeText().contains("促銷售價 5"),
            qPrintable(e.noticeText()));
        typePrices(e, "25", "24");
        QCOMPARE(e.noticeText(), kNotUpgraded);
        QCOMPARE(e.noticeToolTip(), kNotUpgraded);
    }
};

QTEST_GUILESS_MAIN(TestItemEditorChecks)
#include "tst_itemeditorchecks.moc"
