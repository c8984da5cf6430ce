// Two workstations on one item, without a window: this editor changes the item while
// another session (a second workstation on the same database) saves, stops or removes
// it; F8's comparison merges both sides' work field by field, row by row.

#include "EditorTestCase.h"
#include "PromotionCatalogue.h"
#include "TestDatabase.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "store/ItemMerge.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include <QTest>

#include <functional>

namespace {

const QString kBill = QStringLiteral("PM202612010001");
using State = ItemEditor::StoredState;
using Change = std::function<void(EditorSession &)>;

QString &typed(EditorSession &s, QString ItemPaneTexts::*box)
{
    return s.editor().typedPane().texts.*box;
}

// The buy-N grid's row of that quantity, or false.
bool toBuyNRow(EditorSession &s, int quantity)
{
    RecordSet *m = s.data().CDS_DataMQTY;
    for (m->first(); !m->eof(); m->next())
        if (m->fieldByName("PACK_QTY")->asInteger() == quantity)
            return true;
    return false;
}

Change price(const char *value)
{
    return
        [value](EditorSession &s) { typed(s, &ItemPaneTexts::price) = QString::fromUtf8(value); };
}

Change limit(const char *value)
{
    return [value](
               EditorSession &s) { typed(s, &ItemPaneTexts::limitQty) = QString::fromUtf8(value); };
}

Change addBuyN(int quantity, double price)
{
    return [quantity, price](EditorSession &s) {
        RecordSet *m = s.data().CDS_DataMQTY;
        QVERIFY(EditorSession::accepted([&] {
            m->append();
            m->fieldByName("PACK_QTY")->setValue(quantity);
            m->fieldByName("PSALE_PRICE")->setAsFloat(price);
            m->post();
        }));
    };
}

Change buyNPrice(int quantity, double price)
{
    return [quantity, price](EditorSession &s) {
        QVERIFY(toBuyNRow(s, quantity));
        RecordSet *m = s.data().CDS_DataMQTY;
        m->edit();
        m->fieldByName("PSALE_PRICE")->setAsFloat(price);
        m->post();
    };
}

Change removeBuyN(int quantity)
{
    return [quantity](EditorSession &s) {
        QVERIFY(toBuyNRow(s, quantity));
        s.data().CDS_DataMQTY->deleteRecord();
    };
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(ItemEditor::StoredState)

class TestItemEditorMerge : public EditorTestCase
{
    Q_OBJECT

    void prepareDatabase(TestDatabase &db) override { storeItemOf1001(db); }

    QString scalar(const QString &sql) { return m_db->scalar(sql); }
    // A column of the item's single-item row (TP_ITEM_ROW 0).
    QString stored(const char *product, const char *column)
    {
        return storedColumn(*m_db, product, column);
    }
    QString buyNRows(const char *product)
    {
        return scalar(QStringLiteral(
            "SELECT LIST(CAST(PACK_QTY AS INTEGER) || '=' || CAST(PSALE_PRICE AS INTEGER), "
            "',') FROM "
            "(SELECT PACK_QTY, PSALE_PRICE FROM PSALE_SUB WHERE "
            "MASTERBILLID = '%1' AND PROD_ID = '%2' AND TEMPPRODID "
            "STARTING WITH 'M' ORDER BY PACK_QTY)")
                          .arg(kBill, QLatin1String(product)));
    }
    void restore1001() { restoreItemOf1001(*m_db); }
    // This session starts editing the product's item (F7).
    void startEditing(const char *product)
    {
        session().openPeriod("2026/12/01", "2026/12/14");
        editor().showProduct(QLatin1String(product));
        QCOMPARE(editor().pane().texts.prodId, QLatin1String(product));
        QVERIFY(editor().edit());
    }
    // Another workstation changes the item and saves it (F7, the change, F8).
    static void theySave(const char *product, const Change &change)
    {
        EditorSession other;
        other.openPeriod("2026/12/01", "2026/12/14");
        other.editor().showProduct(QLatin1String(product));
        QVERIFY(other.editor().edit());
        change(other);
        QCOMPARE(other.editor().compareStored(), State::Unchanged);
        QCOMPARE(other.editor().save(), ItemEditor::SaveResult::Saved);
    }

private slots:
    // Each rule of the merge, on the item of 1001.
    void mergesBothSidesWork_data()
    {
        QTest::addColumn<bool>("withBuyN"); // the item starts with a buy-4 row at 25
        QTest::addColumn<Change>("theirs");
        QTest::addColumn<Change>("ours");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("price"); // the single row's PSALE_PRICE after the save
        QTest::addColumn<QString>("limitQty");
        QTest::addColumn<QString>("buyN"); // "quantity=price,..."
        QTest::addColumn<QString>("told"); // in the question's words about their changes

        // The product's buy-3 deal is in its selling codes: every save writes it (3=29).
        QTest::newRow("changed there only: theirs kept")
            << false << price("6") << limit("3") << State::Merged << "6"
            << "3"
            << "3=29"
            << "促銷售價 8 → 6";
        QTest::newRow("changed on both sides alike: no conflict")
            << false << price("6") << price("6") << State::Merged << "6"
            << "0"
            << "3=29"
            << "";
        QTest::newRow("a buy-N row added there")
            << false << addBuyN(4, 25) << limit("3") << State::Merged << "8"
            << "3"
            << "3=29,4=25"
            << "買N 4";
        QTest::newRow("a buy-N row added on both sides alike")
            << false << addBuyN(4, 25) << addBuyN(4, 25) << State::Merged << "8"
            << "0"
            << "3=29,4=25"
            << "";
        QTest::newRow("a buy-N row changed here, another added there: both kept")
            << true << addBuyN(2, 15) << buyNPrice(4, 20) << State::Merged << "8"
            << "0"
            << "2=15,3=29,4=20"
            << "買N 2";
        QTest::newRow("a buy-N row removed there, unchanged here")
            << true << removeBuyN(3) << limit("3") << State::Merged << "8"
            << "3"
            << "4=25"
            << "買N 3";
        QTest::newRow("a buy-N row removed here, changed there: a conflict")
            << true << buyNPrice(4, 20) << removeBuyN(4) << State::Conflicts << ""
            << ""
            << ""
            << "";
        QTest::newRow("changed on both sides differently: a conflict")
            << false << price("6") << price("7") << State::Conflicts << ""
            << ""
            << ""
            << "";
    }

    void mergesBothSidesWork()
    {
        QFETCH(bool, withBuyN);
        QFETCH(Change, theirs);
        QFETCH(Change, ours);
        QFETCH(State, state);
        const char *p = "1001";
        restore1001();
        if (withBuyN)
            theySave(p, addBuyN(4, 25));
        startEditing(p);
        ours(session());
        theySave(p, theirs);
        QCOMPARE(editor().compareStored(), state);
        if (state == State::Conflicts) {
            // Nothing is written until the conflicts are settled.
            QVERIFY(editor().merge() && !editor().merge()->conflicts().empty());
            return;
        }
        QFETCH(QString, told);
        QVERIFY2(
            editor().theirChangesText().contains(told), qPrintable(editor().theirChangesText()));
        QCOMPARE(editor().save(), ItemEditor::SaveResult::Saved);
        QFETCH(QString, price);
        QFETCH(QString, limitQty);
        QFETCH(QString, buyN);
        if (!price.isEmpty())
            QCOMPARE(stored(p, "PSALE_PRICE"), price);
        QCOMPARE(stored(p, "PLIMIT_QTY"), limitQty);
        QCOMPARE(buyNRows(p), buyN);
        QCOMPARE(editor().mode(), EditMode::Browsing);
    }

    // A conflict settled either way; Escape (the merge dropped) writes nothing and the
    // pane keeps the typing.
    void conflictsAreSettledFieldByField()
    {
        for (const bool takeTheirs : { true, false }) {
            restore1001();
            startEditing("1001");
            typed(session(), &ItemPaneTexts::price) = "7";
            typed(session(), &ItemPaneTexts::limitQty) = "2";
            theySave("1001", price("6"));
            QCOMPARE(editor().compareStored(), State::Conflicts);
            const auto &conflicts = editor().merge()->conflicts();
            QCOMPARE(conflicts.size(), size_t(1));
            QCOMPARE(conflicts[0].row, "item");
            QCOMPARE(conflicts[0].field, "PSALE_PRICE");
            QCOMPARE(conflicts[0].baseValue, "8");
            QCOMPARE(conflicts[0].theirValue, "6");
            QCOMPARE(conflicts[0].ourValue, "7");
            // Escape first: nothing written, the typing kept.
            editor().dropMerge();
            QCOMPARE(stored("1001", "PSALE_PRICE"), "6");
            QCOMPARE(editor().pane().texts.price, "7");
            QCOMPARE(editor().mode(), EditMode::Editing);
            // F8 again, settled.
            QCOMPARE(editor().compareStored(), State::Conflicts);
            editor().merge()->resolve(0, takeTheirs);
            QCOMPARE(editor().save(), ItemEditor::SaveResult::Saved);
            QCOMPARE(stored("1001", "PSALE_PRICE"), takeTheirs ? "6" : "7");
            QCOMPARE(stored("1001", "PLIMIT_QTY"), "2");
        }
    }

    // Stopped there and not here: the save keeps it stopped, and says so.
    void stoppedThereStaysStopped()
    {
        restore1001();
        startEditing("1001");
        typed(session(), &ItemPaneTexts::limitQty) = "3";
        {
            EditorSession other;
            other.openPeriod("2026/12/01", "2026/12/14");
            other.editor().showProduct("1001");
            other.editor().stop();
        }
        QCOMPARE(editor().compareStored(), State::Merged);
        QVERIFY(editor().merge()->stoppedByThem());
        QVERIFY(editor().theirChangesText().contains("停止"));
        QCOMPARE(editor().pane().stopSale, "Y");
        QCOMPARE(editor().save(), ItemEditor::SaveResult::Saved);
        QCOMPARE(stored("1001", "STOP_SALE"), "Y");
        QCOMPARE(stored("1001", "PLIMIT_QTY"), "3");
    }

    // Removed from the bill there: the comparison says so; saving writes ours anew.
    void removedThereIsSavedAnewOnlyWhenAsked()
    {
        restore1001();
        startEditing("1001");
        typed(session(), &ItemPaneTexts::limitQty) = "3";
        m_db->exec(QStringLiteral("DELETE FROM PSALE_SUB WHERE PROD_ID = '1001'"));
        QCOMPARE(editor().compareStored(), State::Removed);
        editor().dropMerge();
        QCOMPARE(scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = '1001'"), "0");
        QCOMPARE(editor().compareStored(), State::Removed);
        QCOMPARE(editor().save(), ItemEditor::SaveResult::Saved);
        QCOMPARE(stored("1001", "PLIMIT_QTY"), "3");
        QCOMPARE(stored("1001", "PSALE_PRICE"), "8");
    }

    // Changed again between the comparison and the save: the save writes nothing and
    // the merge is made against what it found under the bill's lock.
    void changedAgainBeforeTheSaveIsMergedAgain()
    {
        restore1001();
        startEditing("1001");
        typed(session(), &ItemPaneTexts::limitQty) = "3";
        QCOMPARE(editor().compareStored(), State::Unchanged);
        theySave("1001", price("6"));
        QCOMPARE(editor().save(), ItemEditor::SaveResult::ChangedMeanwhile);
        QCOMPARE(stored("1001", "PLIMIT_QTY"), "0");
        QCOMPARE(editor().mergeState(), State::Merged);
        QCOMPARE(editor().pane().texts.price, "6");
        theySave("1001", price("5"));
        QCOMPARE(editor().save(), ItemEditor::SaveResult::ChangedMeanwhile);
        QCOMPARE(editor().mergeState(), State::Merged);
        QCOMPARE(editor().save(), ItemEditor::SaveResult::Saved);
        QCOMPARE(stored("1001", "PSALE_PRICE"), "5");
        QCOMPARE(stored("1001", "PLIMIT_QTY"), "3");
    }

    // Before a stop or a resume: an item changed elsewhere is shown as it is now.
    void aChangedItemIsShownAgainBeforeAStop()
    {
        restore1001();
        session().openPeriod("2026/12/01", "2026/12/14");
        editor().showProduct("1001");
        QCOMPARE(editor().refreshShown(), ItemEditor::Freshness::Same);
        theySave("1001", price("6"));
        QCOMPARE(editor().refreshShown(), ItemEditor::Freshness::Changed);
        QCOMPARE(editor().pane().texts.price, "6");
        QCOMPARE(editor().refreshShown(), ItemEditor::Freshness::Same);
        m_db->exec(QStringLiteral("DELETE FROM PSALE_SUB WHERE PROD_ID = '1001'"));
        QCOMPARE(editor().refreshShown(), ItemEditor::Freshness::Removed);
    }
};

QTEST_GUILESS_MAIN(TestItemEditorMerge)
#include "tst_itemeditormerge.moc"
