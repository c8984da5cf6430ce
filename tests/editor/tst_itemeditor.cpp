// The item editor's modes and commands without a window: insert, edit and cancel, the
// all-or-nothing save and the rows it writes, stop and resume, over a small catalogue
// (PromotionCatalogue.h).

#include "EditorTestCase.h"
#include "ItemFixture.h"
#include "TestDatabase.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "item/PsaleSubColumns.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

// Bill under which the stored rows are read back.
static const QString kBill = QStringLiteral("PM202612010001");
// Text of a date box with nothing typed; the rows keep it as it is.
static const QString kEmptyDate = QStringLiteral("    /  /  ");

class TestItemEditor : public EditorTestCase
{
    Q_OBJECT

    QString scalar(const QString &sql) { return m_db->scalar(sql); }
    // Opens the period whose list holds one stored item, product 1004, as insertEditAndCancel
    // counts.
    void openBill() { session().openPeriod("2026/12/01", "2026/12/14"); }
    // The pane as a list of texts, so a whole pane can be compared in one check.
    QStringList pane() const { return EditorSession::texts(editor().pane()); }
    // Gives a reference to one box of the typed pane through a pointer to member, so a test writes
    // into it as a user would type.
    QString &typed(QString ItemPaneTexts::*box) { return editor().typedPane().texts.*box; }
    // The stored rows of an item, each as "COLUMN=value" texts, by kind and quantity.
    QList<QStringList> storedRows(const QString &bill, const QString &product)
    {
        return ItemFixture::namedRows(m_db->connection(), bill, product);
    }
    QString itemFlags(const QString &bill, const QString &product)
    {
        // One STOP_SALE flag per stored row of the item, joined, such as "NNN".
        return ItemFixture::stopFlags(m_db->connection(), bill, product);
    }
    // A new buy-N row of that quantity, committed.
    bool addBuyNRow(const QVariant &quantity)
    {
        // Appends to the buy-N grid and posts there, returning what EditorSession::accepted
        // reports for these steps.
        RecordSet *m = data().CDS_DataMQTY;
        return EditorSession::accepted([m, quantity] {
            m->append();
            m->fieldByName("PACK_QTY")->setValue(quantity);
            m->post();
        });
    }

private slots:
    void withoutABillTheCommandsDoNothing()
    {
        typed(&ItemPaneTexts::price) = "5";
        const QStringList before = pane();
        // With no period open, insert, edit and cancel all return false and leave the pane as
        // typed.
        QVERIFY(!editor().insert());
        QVERIFY(!editor().edit());
        QVERIFY(!editor().cancel());
        QCOMPARE(pane(), before);
        QCOMPARE(editor().mode(), EditMode::Browsing);
        QVERIFY(!editor().listOpen());
        QVERIFY(!data().CDS_PRODLIST->active());
        // A resume matches no row, and the pane says the item sells.
        const QString flags = scalar("SELECT LIST(STOP_SALE, '') FROM PSALE_SUB");
        editor().typedPane().stopSale = "Y";
        editor().resume();
        // The pane still switches to selling, even though no row matched.
        QCOMPARE(editor().pane().stopSale, "N");
        QCOMPARE(scalar("SELECT LIST(STOP_SALE, '') FROM PSALE_SUB"), flags);
    }

    void insertEditAndCancel()
    {
        openBill();
        const QStringList stored = pane();
        // Cancel while browsing does nothing: no reload.
        typed(&ItemPaneTexts::note) = "typed";
        // Cancel while browsing returns false and keeps the typed note.
        QVERIFY(!editor().cancel());
        QCOMPARE(editor().pane().texts.note, "typed");
        // Insert empties the pane and the grids; insert again starts over with one blank
        // row.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(editor().insert());
            QCOMPARE(editor().mode(), EditMode::Entering);
            QCOMPARE(data().CDS_PRODLIST->state(), DataSetState::Insert);
            QCOMPARE(data().CDS_PRODLIST->recordCount(), 2); // 1004 and the blank row
            QVERIFY(editor().pane().texts.prodId.isEmpty());
            QVERIFY(editor().pane().texts.price.isEmpty());
            QVERIFY(editor().pane().texts.itemStart.isEmpty());
            QCOMPARE(data().CDS_DataSub2->recordCount(), 0);
            QCOMPARE(data().CDS_DataMQTY->recordCount(), 0);
            // Typing a product and inserting again shows that the second insert clears it.
            typed(&ItemPaneTexts::prodId) = "1001";
        }
        // Cancel drops the blank row and shows the stored item again.
        QVERIFY(editor().cancel());
        QCOMPARE(editor().mode(), EditMode::Browsing);
        // Cancel drops the blank row, leaving only 1004 in the list.
        QCOMPARE(data().CDS_PRODLIST->recordCount(), 1);
        QCOMPARE(pane(), stored);
        // Edit keeps the pane and edits the row.
        QVERIFY(editor().edit());
        QCOMPARE(editor().mode(), EditMode::Editing);
        QCOMPARE(data().CDS_PRODLIST->state(), DataSetState::Edit);
        QCOMPARE(pane(), stored);
    }

    void editOnAnEmptyListStartsABlankRow()
    {
        session().openPeriod("2026/12/15", "2026/12/31");
        QCOMPARE(data().CDS_PRODLIST->recordCount(), 0);
        typed(&ItemPaneTexts::price) = "5";
        // On an empty list, edit starts an inserted row and clears the pane, but the mode is
        // Editing rather than Entering.
        QVERIFY(editor().edit());
        QCOMPARE(data().CDS_PRODLIST->state(), DataSetState::Insert);
        QVERIFY(editor().pane().texts.price.isEmpty());
        QCOMPARE(editor().mode(), EditMode::Editing);
    }

    void savingAStoppedItemRunsItAgainAndDropsEmptyBuyNRows()
    {
        openBill();
        QCOMPARE(editor().pane().stopSale, "Y");
        QVERIFY(editor().edit());
        // Buy-N rows with no, zero and negative quantities are not written.
        RecordSet *m = data().CDS_DataMQTY;
        for (const QVariant &quantity : { QVariant(), QVariant(0), QVariant(-2) }) {
            QVERIFY(EditorSession::accepted([m, quantity] {
                m->append();
                m->fieldByName("PACK_QTY")->setValue(quantity);
                m->fieldByName("PSALE_PRICE")->setAsFloat(1);
                m->post();
            }));
        }
        // Four rows: the stored one plus the three just added, none of which is written.
        QCOMPARE(m->recordCount(), 4);
        editor().save();
        QCOMPARE(itemFlags(kBill, "1004"), "NNN");
        QCOMPARE(scalar("SELECT LIST(TEMPPRODID, ',') FROM (SELECT TEMPPRODID FROM PSALE_SUB "
                        "WHERE PROD_ID = '1004' ORDER BY PSALE_FLAG, TEMPPRODID)"),
            "4710005,4710005,M10040005");
        QCOMPARE(editor().pane().stopSale, "N");
        QCOMPARE(editor().mode(), EditMode::Browsing);
    }

    void saveWhileBrowsingRewritesTheShownItem()
    {
        openBill();
        typed(&ItemPaneTexts::limitQty) = "9";
        editor().save();
        // The typed limit is written into the row that has a limit, the item keeps its three rows
        // and the mode stays Browsing.
        QCOMPARE(scalar("SELECT PLIMIT_QTY FROM PSALE_SUB WHERE PROD_ID = '1004' AND "
                        "PLIMIT_QTY > 0"),
            "9");
        QCOMPARE(scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = '1004'"), "3");
        QCOMPARE(editor().pane().texts.limitQty, "9");
        QCOMPARE(editor().mode(), EditMode::Browsing);
    }

    void productWithoutPacksIsOneRowAndEmptyDatesAreStoredAsShown()
    {
        openBill();
        QVERIFY(editor().insert());
        // Product 1003 has no packs, so its item is a single row.
        QCOMPARE(editor().enterProduct("1003"), ItemEditor::Entry::Entered);
        // The date boxes emptied: their mask's blanks.
        typed(&ItemPaneTexts::itemStart) = kEmptyDate;
        typed(&ItemPaneTexts::itemEnd) = kEmptyDate;
        editor().save();
        const QList<QStringList> rows = storedRows(kBill, "1003");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].contains("PINI_DATE=" + kEmptyDate));
        QVERIFY(rows[0].contains("PEND_DATE=" + kEmptyDate));
        QCOMPARE(data().CDS_PRODLIST->fieldByName("PROD_ID")->asString(), "1003");
        // The list moves to 1003 and now holds two items.
        QCOMPARE(data().CDS_PRODLIST->recordCount(), 2);
        m_db->exec("DELETE FROM PSALE_SUB WHERE PROD_ID = '1003'");
    }

    void productNumberWithBlanksIsKeptInTheRows()
    {
        openBill();
        QVERIFY(editor().insert());
        QCOMPARE(editor().enterProduct("1003"), ItemEditor::Entry::Entered);
        QVERIFY(addBuyNRow(5));
        typed(&ItemPaneTexts::prodId) = "1003 ";
        editor().save();
        // The blank is kept in PROD_ID and in the buy-N id: product "1003 " with quantity 5 gives
        // "M1003 0005".
        QCOMPARE(scalar("SELECT LIST(PROD_ID || '|' || TEMPPRODID, ',') FROM (SELECT PROD_ID, "
                        "TEMPPRODID FROM PSALE_SUB WHERE PROD_ID STARTING WITH '1003' ORDER BY "
                        "TEMPPRODID)"),
            "1003 |4710004,1003 |M1003 0005");
        // The delete and the return to the product use the trimmed number.
        QCOMPARE(data().CDS_PRODLIST->fieldByName("PROD_ID")->asString(), "1003");
        editor().save();
        // The second save replaces the rows rather than adding to them, so the count stays at 2.
        QCOMPARE(scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID STARTING WITH '1003'"), "2");
        m_db->exec("DELETE FROM PSALE_SUB WHERE PROD_ID STARTING WITH '1003'");
    }

    void refusedRowLeavesTheItemAndThePaneAsTheyWere()
    {
        m_db->exec("CREATE EXCEPTION E_NO_BUY_7 'buy-7 packs are not sold here'");
        // The trigger refuses only the buy-7 row, so the save fails partway through its writes.
        m_db->exec("CREATE TRIGGER T_NO_BUY_7 FOR PSALE_SUB BEFORE INSERT AS BEGIN IF "
                   "(NEW.TEMPPRODID = 'M10040007') THEN EXCEPTION E_NO_BUY_7; END");
        openBill();
        const QList<QStringList> before = storedRows(kBill, "1004");
        QVERIFY(editor().edit());
        typed(&ItemPaneTexts::price) = "11";
        typed(&ItemPaneTexts::note) = "new note";
        QVERIFY(addBuyNRow(7));
        QString error;
        try {
            editor().save();
        } catch (const DbError &e) {
            error = e.message();
        }
        QVERIFY2(error.contains("buy-7 packs are not sold here"), qPrintable(error));
        // Nothing written before the refusal remains: the stored rows match the earlier ones
        // exactly.
        QCOMPARE(storedRows(kBill, "1004"), before);
        // Still editing, everything typed kept: the save can run again.
        QCOMPARE(editor().mode(), EditMode::Editing);
        QCOMPARE(data().CDS_PRODLIST->state(), DataSetState::Edit);
        QCOMPARE(editor().pane().texts.price, "11");
        QCOMPARE(editor().pane().texts.note, "new note");
        // The grid still holds the stored row and the added buy-7 row.
        QCOMPARE(data().CDS_DataMQTY->recordCount(), 2);
        QVERIFY(!data().SQLConnection1->inTransaction());
        m_db->exec("DROP TRIGGER T_NO_BUY_7");
        m_db->exec("DROP EXCEPTION E_NO_BUY_7");
        editor().save();
        // Once the trigger is dropped, the same save writes the three earlier rows plus the buy-7
        // row, with the new price.
        QCOMPARE(scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = '1004'"), "4");
        QCOMPARE(scalar("SELECT PSALE_PRICE FROM PSALE_SUB WHERE PROD_ID = '1004' AND "
                        "PLIMIT_QTY > 0"),
            "11");
    }

    void stopOnAnUnsavedItemChangesNoRow()
    {
        openBill();
        QVERIFY(editor().insert());
        QCOMPARE(editor().enterProduct("1001"), ItemEditor::Entry::Entered);
        const QString rows = scalar("SELECT LIST(STOP_SALE, '') FROM PSALE_SUB");
        editor().stop();
        // The flags are unchanged, and the editor stays in Entering mode.
        QCOMPARE(scalar("SELECT LIST(STOP_SALE, '') FROM PSALE_SUB"), rows);
        QCOMPARE(editor().mode(), EditMode::Entering);
    }

    // Stop and resume reach every row of the shown item; only a resume changes the pane
    // at once (a stop shows with the next load).
    void stopAndResumeEveryRowOfTheShownItem()
    {
        openBill();
        const int rows = int(storedRows(kBill, "1004").size());
        // More than one row is needed to show that stop and resume reach every row.
        QVERIFY(rows > 1);
        editor().resume();
        QCOMPARE(itemFlags(kBill, "1004"), QString(rows, 'N'));
        editor().stop();
        QCOMPARE(itemFlags(kBill, "1004"), QString(rows, 'Y'));
        // After a stop the pane still shows the item selling until loadItem reads the rows again.
        QCOMPARE(editor().pane().stopSale, "N");
        editor().loadItem();
        QCOMPARE(editor().pane().stopSale, "Y");
        editor().resume();
        QCOMPARE(itemFlags(kBill, "1004"), QString(rows, 'N'));
        QCOMPARE(editor().pane().stopSale, "N");
        QCOMPARE(editor().mode(), EditMode::Browsing);
    }
};

QTEST_GUILESS_MAIN(TestItemEditor)
#include "tst_itemeditor.moc"
