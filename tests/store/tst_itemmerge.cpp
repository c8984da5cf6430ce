// Two workstations editing one item: the rows this one loaded, what another saved
// meanwhile and what this one is about to save, merged row by row and field by field.

#include "store/ItemDiff.h"
#include "store/ItemMerge.h"
#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include <QTest>

namespace {

// The column's index is the distance from the start of psaleSubColumns() to the entry
// psaleSubColumn returns for the name.
void set(StoredRow &row, const char *column, const QVariant &value)
{
    row.values[size_t(psaleSubColumn(QLatin1String(column)) - psaleSubColumns().data())] = value;
}

// An item from rows written "item 77/70", "unit 6 400/390", "buyN 3 200/190 stop": the
// row's name, its promotion and member prices, stopped or not. Each side saves on its
// own day: the rows' time stamps differ from side to side.
StoredItem item(const QStringList &rows, int day)
{
    // An "item" row has no pack size, so its prices are in the second word. Other rows keep the
    // pack size there and their prices in the third word. For example, "unit 6 400/390" gives
    // PACK_QTY 6, PSALE_PRICE 400 and VIP_PRICE 390.
    std::vector<StoredRow> out;
    for (const QString &written : rows) {
        const QStringList w = written.split(QLatin1Char(' '));
        const bool single = w[0] == QLatin1String("item");
        const QStringList prices = w[single ? 1 : 2].split(QLatin1Char('/'));
        StoredRow r;
        r.values.resize(psaleSubColumns().size() + 1);
        set(r, "MASTERBILLID", QStringLiteral("PM203108010001"));
        set(r, "PROD_ID", QStringLiteral("1001"));
        set(r, "PACK_QTY", single ? 1.0 : w[1].toDouble());
        set(r, "PSALE_PRICE", prices[0].toDouble());
        set(r, "VIP_PRICE", prices[1].toDouble());
        set(r, "STOP_SALE", w.last() == QLatin1String("stop") ? "Y" : "N");
        // Only buyN rows get TEMPPRODID M0001. That is why removing the buy-N row there lists
        // "TEMPPRODID M0001>".
        if (w[0] == QLatin1String("buyN"))
            set(r, "TEMPPRODID", QStringLiteral("M0001"));
        set(r, "KEYINTIME", QStringLiteral("3108%1-101500 007").arg(day, 2, 10, QLatin1Char('0')));
        set(r, "CHG_DATE", QStringLiteral("2031/08/%1").arg(day, 2, 10, QLatin1Char('0')));
        r.values.back() = int(out.size());
        out.push_back(r);
    }
    return StoredItem(std::move(out));
}

// The base is stamped day 1, their side day 2 and our side day 3.
StoredItem base()
{
    return item({ "item 77/70", "unit 6 400/390", "buyN 3 200/190" }, 1);
}
StoredItem theirs(const QStringList &rows)
{
    return item(rows, 2);
}
StoredItem ours(const QStringList &rows)
{
    return item(rows, 3);
}

// The merged rows written as item() takes them.
QStringList mergedRows(const ItemMerge &merge)
{
    QStringList out;
    // Row names such as "item", "unit 6" and "buyN 3", followed by the prices, rebuild the same
    // words item() reads.
    for (const auto &[name, row] : merge.rows())
        out << name + " " + row.text("PSALE_PRICE") + "/" + row.text("VIP_PRICE")
                + (row.text("STOP_SALE") == "Y" ? " stop" : "");
    return out;
}

QString conflictText(const MergeConflict &c)
{
    // An empty field marks a whole-row conflict: the row was removed on one side and changed on
    // the other.
    if (c.field.isEmpty())
        return c.row + (c.removedByThem ? " removed by them" : " removed here");
    // The values are written as base|theirs|ours. An added row has an empty base, as in "unit 12
    // PSALE_PRICE |800|790".
    return c.row + " " + c.field + " " + c.baseValue + "|" + c.theirValue + "|" + c.ourValue;
}

int conflictOn(const ItemMerge &merge, const QString &row)
{
    // This returns the first conflict on the row, or -1 if there is none. Callers check for >= 0
    // before casting to size_t.
    for (size_t i = 0; i < merge.conflicts().size(); ++i)
        if (merge.conflicts()[i].row == row)
            return int(i);
    return -1;
}

} // namespace

class TestItemMerge : public QObject
{
    Q_OBJECT

private slots:
    void merges_data()
    {
        QTest::addColumn<StoredItem>("theirs");
        QTest::addColumn<StoredItem>("ours");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<QStringList>("conflicts");
        QTest::addColumn<QStringList>("theirChanges");
        QTest::addColumn<QStringList>("flags");

        // These rows are the same as base(), so ours(asLoaded) means nothing changed here.
        const QStringList asLoaded { "item 77/70", "unit 6 400/390", "buyN 3 200/190" };
        QTest::newRow("changed there only")
            << theirs({ "item 66/70", "unit 6 400/390", "buyN 3 200/190" }) << ours(asLoaded)
            << QStringList { "item 66/70", "unit 6 400/390", "buyN 3 200/190" } << QStringList {}
            << QStringList { "item PSALE_PRICE 77>66" } << QStringList {};
        QTest::newRow("changed here only, another row there")
            << theirs({ "item 77/70", "unit 6 380/390", "buyN 3 200/190" })
            << ours({ "item 77/65", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 77/65", "unit 6 380/390", "buyN 3 200/190" } << QStringList {}
            << QStringList { "unit 6 PSALE_PRICE 400>380" } << QStringList {};
        // The merge works field by field: their 66 and our 65 in the same row combine to "item
        // 66/65" with no conflict.
        QTest::newRow("another field of the same row on each side")
            << theirs({ "item 66/70", "unit 6 400/390", "buyN 3 200/190" })
            << ours({ "item 77/65", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 66/65", "unit 6 400/390", "buyN 3 200/190" } << QStringList {}
            << QStringList { "item PSALE_PRICE 77>66" } << QStringList {};
        QTest::newRow("same value on both sides")
            << theirs({ "item 66/70", "unit 6 400/390", "buyN 3 200/190" })
            << ours({ "item 66/70", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 66/70", "unit 6 400/390", "buyN 3 200/190" } << QStringList {}
            << QStringList { "item PSALE_PRICE 77>66" } << QStringList {};
        // Two different values for one field give a conflict, and our 70 stands until it is
        // resolved.
        QTest::newRow("different values on both sides: ours until resolved")
            << theirs({ "item 66/70", "unit 6 400/390", "buyN 3 200/190" })
            << ours({ "item 70/70", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 70/70", "unit 6 400/390", "buyN 3 200/190" }
            << QStringList { "item PSALE_PRICE 77|66|70" } << QStringList {} << QStringList {};
        // Their new unit 12 is placed after our units and before the buy-N row. Its fields are
        // listed as changes from an empty base.
        QTest::newRow("unit added there, after our units")
            << theirs({ "item 77/70", "unit 6 400/390", "unit 12 800/780", "buyN 3 200/190" })
            << ours({ "item 77/65", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 77/65", "unit 6 400/390", "unit 12 800/780", "buyN 3 200/190" }
            << QStringList {}
            << QStringList { "unit 12 PACK_QTY >12", "unit 12 PSALE_PRICE >800",
                   "unit 12 VIP_PRICE >780" }
            << QStringList {};
        // A removal there lists every field of the row going to empty.
        QTest::newRow("buy-N removed there")
            << theirs({ "item 77/70", "unit 6 400/390" }) << ours(asLoaded)
            << QStringList { "item 77/70", "unit 6 400/390" } << QStringList {}
            << QStringList { "buyN 3 PACK_QTY 3>", "buyN 3 PSALE_PRICE 200>",
                   "buyN 3 TEMPPRODID M0001>", "buyN 3 VIP_PRICE 190>" }
            << QStringList {};
        QTest::newRow("removed there, changed here")
            << theirs({ "item 77/70", "unit 6 400/390" })
            << ours({ "item 77/70", "unit 6 400/390", "buyN 3 180/190" })
            << QStringList { "item 77/70", "unit 6 400/390", "buyN 3 180/190" }
            << QStringList { "buyN 3 removed by them" } << QStringList {} << QStringList {};
        QTest::newRow("changed there, removed here")
            << theirs({ "item 77/70", "unit 6 380/390", "buyN 3 200/190" })
            << ours({ "item 77/70", "buyN 3 200/190" })
            << QStringList { "item 77/70", "buyN 3 200/190" }
            << QStringList { "unit 6 removed here" } << QStringList {} << QStringList {};
        // Our removal of an unchanged row stands without a conflict, and their item price still
        // comes in.
        QTest::newRow("removed here, left there")
            << theirs({ "item 66/70", "unit 6 400/390", "buyN 3 200/190" })
            << ours({ "item 77/70", "buyN 3 200/190" })
            << QStringList { "item 66/70", "buyN 3 200/190" } << QStringList {}
            << QStringList { "item PSALE_PRICE 77>66" } << QStringList {};
        QTest::newRow("added on both sides, different prices")
            << theirs({ "item 77/70", "unit 6 400/390", "unit 12 800/780", "buyN 3 200/190" })
            << ours({ "item 77/70", "unit 6 400/390", "unit 12 790/780", "buyN 3 200/190" })
            << QStringList { "item 77/70", "unit 6 400/390", "unit 12 790/780", "buyN 3 200/190" }
            << QStringList { "unit 12 PSALE_PRICE |800|790" }
            << QStringList { "unit 12 PACK_QTY >12", "unit 12 VIP_PRICE >780" } << QStringList {};
        // Their stop reaches every row on top of our 65, so stoppedByThem is set.
        QTest::newRow("stopped there")
            << theirs({ "item 77/70 stop", "unit 6 400/390 stop", "buyN 3 200/190 stop" })
            << ours({ "item 77/65", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 77/65 stop", "unit 6 400/390 stop", "buyN 3 200/190 stop" }
            << QStringList {}
            << QStringList { "buyN 3 STOP_SALE N>Y", "item STOP_SALE N>Y", "unit 6 STOP_SALE N>Y" }
            << QStringList { "stoppedByThem" };
        // Both sides stopped the item, so their stop is listed as a change but stoppedByThem stays
        // false.
        QTest::newRow("stopped on both sides")
            << theirs({ "item 77/70 stop", "unit 6 400/390", "buyN 3 200/190" })
            << ours({ "item 77/70 stop", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 77/70 stop", "unit 6 400/390", "buyN 3 200/190" }
            << QStringList {} << QStringList { "item STOP_SALE N>Y" } << QStringList {};
        // An empty StoredItem stands for the item removed there: our rows are kept, and
        // removedByThem is set.
        QTest::newRow("item removed there")
            << StoredItem() << ours({ "item 77/65", "unit 6 400/390" })
            << QStringList { "item 77/65", "unit 6 400/390" } << QStringList {} << QStringList {}
            << QStringList { "removedByThem" };
        // Only the time stamps differ from base on their side, so sameAsBase holds.
        QTest::newRow("saved there unchanged")
            << theirs(asLoaded) << ours({ "item 77/65", "unit 6 400/390", "buyN 3 200/190" })
            << QStringList { "item 77/65", "unit 6 400/390", "buyN 3 200/190" } << QStringList {}
            << QStringList {} << QStringList { "sameAsBase" };
    }
    void merges()
    {
        QFETCH(StoredItem, theirs);
        QFETCH(StoredItem, ours);
        QFETCH(QStringList, merged);
        QFETCH(QStringList, conflicts);
        QFETCH(QStringList, theirChanges);
        QFETCH(QStringList, flags);
        const ItemMerge merge(base(), theirs, ours);

        QCOMPARE(mergedRows(merge), merged);
        QStringList gotConflicts;
        for (const MergeConflict &c : merge.conflicts())
            gotConflicts << conflictText(c);
        QCOMPARE(gotConflicts, conflicts);
        QStringList gotChanges;
        for (const FieldChange &f : merge.theirChanges())
            gotChanges << f.row + " " + f.field + " " + f.oldValue + ">" + f.newValue;
        // Their changes are sorted before comparing, so each expected list is in sorted order,
        // with "buyN 3" before "item".
        gotChanges.sort();
        QCOMPARE(gotChanges, theirChanges);
        QStringList gotFlags;
        if (merge.sameAsBase())
            gotFlags << "sameAsBase";
        if (merge.stoppedByThem())
            gotFlags << "stoppedByThem";
        if (merge.removedByThem())
            gotFlags << "removedByThem";
        QCOMPARE(gotFlags, flags);

        // The merged rows as an item are told apart into the same rows again.
        QStringList names, again;
        for (const auto &[name, row] : merge.rows())
            names << name;
        // merge.item() regrouped by ItemDiff::rowsByName is expected to give the merged row names
        // in sorted order.
        for (const auto &[name, row] : ItemDiff::rowsByName(merge.item()))
            again << name;
        names.sort();
        QCOMPARE(again, names);
    }

    // Each conflict settled on their side and back on ours: a field, a row removed there
    // and a row removed here.
    void resolves()
    {
        // There are three conflicts: item 77 with their 66 against our 70, unit 6 changed there
        // and removed here, and buyN 3 removed there and changed here.
        ItemMerge merge(base(), theirs({ "item 66/70", "unit 6 380/390" }),
            ours({ "item 70/70", "buyN 3 180/190" }));
        QCOMPARE(merge.conflicts().size(), size_t(3));
        QCOMPARE(mergedRows(merge), (QStringList { "item 70/70", "buyN 3 180/190" }));

        // Taking their side everywhere gives 66, brings unit 6 back at 380, and drops buyN 3.
        for (const QString row : { "item", "unit 6", "buyN 3" }) {
            QVERIFY2(conflictOn(merge, row) >= 0, qPrintable(row));
            merge.resolve(size_t(conflictOn(merge, row)), true);
        }
        QCOMPARE(mergedRows(merge), (QStringList { "item 66/70", "unit 6 380/390" }));
        QVERIFY(merge.conflicts()[size_t(conflictOn(merge, "item"))].takeTheirs);

        // Going back to ours on item and buyN 3 while unit 6 stays theirs mixes the two sides row
        // by row.
        merge.resolve(size_t(conflictOn(merge, "item")), false);
        merge.resolve(size_t(conflictOn(merge, "buyN 3")), false);
        QCOMPARE(
            mergedRows(merge), (QStringList { "item 70/70", "unit 6 380/390", "buyN 3 180/190" }));
        // The merged item keeps one unit row and one buy-N row, and the buy-N row has our 180.
        const StoredItem item = merge.item();
        QCOMPARE(item.units().size(), size_t(1));
        QCOMPARE(item.buyN().size(), size_t(1));
        QCOMPARE(item.buyN().front()->text("PSALE_PRICE"), QStringLiteral("180"));
    }

    // Stopped there, and here the row they stopped was removed: theirs taken brings the
    // row back stopped.
    void stoppedRowTakenBack()
    {
        ItemMerge merge(base(), theirs({ "item 77/70", "unit 6 400/390 stop", "buyN 3 200/190" }),
            ours({ "item 77/70", "buyN 3 200/190" }));
        // Our removal of the stopped row stands, so their stop is not in the merge.
        QVERIFY(!merge.stoppedByThem());
        merge.resolve(size_t(conflictOn(merge, "unit 6")), true);
        // Taking their side brings unit 6 back stopped, and stoppedByThem becomes true.
        QVERIFY(merge.stoppedByThem());
    }
};

QTEST_GUILESS_MAIN(TestItemMerge)
#include "tst_itemmerge.moc"
