// Product entry, the item pane and pack grids, the save of an item, the period open
// and the bill's product list, measured through the promotion window on the
// 1,000,000-product database. The bench makes a bill of 200 items, each product with
// two regular packs and one buy-N pack and each item stored as a save writes it (the
// single-item row, two selling-unit rows, one buy-N row), and removes it at the end.
//
// Each figure is the median of many runs; its reference, measured in the same run
// (a window run and a reference run in turn), does the same work through the database
// layer without the window:
// - product search by barcode and by second code (Enter in the product box of a new
//   row: the search, the bill check and the pack grids), next to the same statements;
// - the item pane and both pack grids of one product of the bill, next to the same
//   statements;
// - the save of one item (F8 answered Yes, through to the list back on the saved
//   product with its pane and grids), next to the same write, the list's statement
//   and one pane and grids load;
// - the period open of the bill, next to its 200 product rows fetched by key;
// - one step of the bill's product list (pane and grids reloaded), next to the
//   statements of one pane and grids load.
// The list's open-and-scroll handler (pane and grids) is timed inside the window's
// runs as well: how often the period open and the save run it, and what it costs.

#include "window/FrmTarnPromotion.h"

#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "tools/DemoData.h"

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "item/ItemChecks.h"
#include "item/ItemEntry.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PeriodBill.h"
#include "item/StoredItem.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kBill = QStringLiteral("PMBENCHITEMS0001");
const QString kStart = QStringLiteral("2031/09/01");
const QString kEnd = QStringLiteral("2031/09/30");
constexpr int kItems = 200;

// Answers every question Yes; anything else the window says is an error of the run.
class YesPrompter : public Prompter
{
public:
    YesPrompter() { Prompter::setCurrent(this); }
    ~YesPrompter() override { Prompter::setCurrent(nullptr); }
    YesPrompter(const YesPrompter &) = delete;
    YesPrompter &operator=(const YesPrompter &) = delete;

    QStringList unexpected;

    void message(const QString &text) override { unexpected << text; }
    void warning(const QString &text) override { unexpected << text; }
    void error(const QString &text) override { unexpected << text; }
    bool confirm(const QString &) override { return true; }
    MsgButton ask(const QString &, MsgButtons, int) override { return mbYes; }
};

// A product with two regular packs and one buy-N pack, and the item a save of its
// pane and grids writes (promotion prices a tenth below the product's).
struct BenchProduct
{
    QString id, barcode, secondCode;
    ItemPaneTexts pane;
    std::vector<PackRowTexts> units, buyN;
};

QString number(double value)
{
    return QString::number(value, 'g', 15);
}

BenchProduct readProduct(SqlConnection &c, const QString &id)
{
    BenchProduct p;
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT * FROM PRODUCT WHERE PROD_ID = ") + sqlQuote(id));
    q.open();
    if (q.eof())
        throw DbError(QStringLiteral("product %1 not found").arg(id));
    auto text = [&](const char *name) { return q.asString(QLatin1String(name)); };
    p.id = id;
    p.barcode = text("PROD_BARCODE");
    p.secondCode = text("PROD_ID2");
    const double price = q.asNumber(QStringLiteral("PSALE_PRICE"));
    p.pane = { kBill, kStart, kEnd, id, p.barcode, text("PROD_NAME"), number(price),
        number(std::round(price * 0.9)), number(std::round(price * 0.85)), QStringLiteral("N"),
        text("STD_COST"), QStringLiteral("0"), kStart, kEnd, QString(), text("PROVIDER_ID"),
        text("PROVIDER_NAME") };
    q.close();
    q.setText(QStringLiteral("SELECT * FROM PROD_SALE WHERE PROD_ID = ") + sqlQuote(id)
        + QStringLiteral(" ORDER BY SAL_BARCODE"));
    for (q.open(); !q.eof(); q.next()) {
        const double packPrice = q.asNumber(QStringLiteral("SAL_PRICE"));
        const double packVip = q.asNumber(QStringLiteral("VIP_PRICE"));
        const PackRowTexts row { number(std::round(packPrice * 0.9)), number(packPrice),
            number(std::round(packVip * 0.9)), text("STD_COST"), text("PACK_QTY"),
            text("SAL_NAME") };
        (text("SAL_BARCODE").startsWith(QLatin1Char('M')) ? p.buyN : p.units).push_back(row);
    }
    q.close();
    if (p.units.size() != 2 || p.buyN.size() != 1)
        throw DbError(QStringLiteral("product %1 has not 2 regular and 1 buy-N pack").arg(id));
    return p;
}

// count products spread over the catalogue, each with exactly two regular packs and one
// buy-N pack.
QStringList productsWithThreePacks(SqlConnection &c, int count)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral(
        "SELECT S.PROD_ID FROM PROD_SALE S WHERE S.SAL_BARCODE STARTING WITH 'M' AND "
        "(SELECT COUNT(*) FROM PROD_SALE R WHERE R.PROD_ID = S.PROD_ID) = 3 "
        "ORDER BY S.PROD_ID"));
    QStringList all;
    for (q.open(); !q.eof(); q.next())
        all << q.asString(0);
    q.close();
    all.removeDuplicates();
    if (all.size() < count)
        throw DbError(QStringLiteral("only %1 products with three packs").arg(all.size()));
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << all[int(qint64(i) * all.size() / count)];
    return picked;
}

// The reference: what the window's statements do, run back to back on a connection
// of its own, each row's columns read as text.
class Reference
{
public:
    explicit Reference(SqlConnection &c)
        : m_connection(c)
        , m_query(&c)
        , m_values(&c)
        , m_delete(&c)
        , m_insert(&c)
    { }

    // Enter in the product box: the product by number, barcode or second code, whether
    // the bill has it, the pack grids, then the other bills' rows of the product that
    // the checks read.
    void search(const QString &text, const QString &product)
    {
        m_query.setStatement(productSearchLines(text));
        fetchAll(m_query);
        m_query.setStatement(billItemLines(kBill, product));
        fetchAll(m_query);
        packs(product);
        m_query.setStatement(otherBillRowsLines(kBill, product, true));
        fetchAll(m_query);
    }
    // LoadItemPane: the stored item's rows.
    void pane(const QString &product)
    {
        m_query.setStatement(storedRowsLines(kBill, product, true));
        fetchAll(m_query);
    }
    // LoadPackGrids: the regular packs and the buy-N packs, and the stored item's rows
    // that give their promotion values.
    void packs(const QString &product)
    {
        m_values.setStatement(storedRowsLines(kBill, product, true));
        fetchAll(m_values);
        for (const bool buyN : { false, true }) {
            m_query.setStatement(packRowsCommandText(kBill, product, buyN));
            fetchAll(m_query);
        }
    }
    // The save: the item written all or nothing, the bill's product list read again,
    // the saved product's pane and grids.
    void save(const BenchProduct &p, const std::vector<ItemRow> &rows)
    {
        writeItem(m_delete, m_insert, kBill, p.id, rows);
        m_query.setStatement(billProductsCommandText(kBill));
        fetchAll(m_query);
        pane(p.id);
        packs(p.id);
    }
    // The bill's products, each fetched by its key, in one transaction.
    int byKey(const QStringList &products)
    {
        if (m_query.text() != m_byKey) {
            m_query.clear();
            m_query.setText(m_byKey);
        }
        int rows = 0;
        m_connection.startTransaction();
        for (const QString &id : products) {
            m_query.setParamText(QStringLiteral("PROD_ID"), id);
            rows += fetchAll(m_query);
        }
        m_connection.commit();
        return rows;
    }

private:
    SqlConnection &m_connection;
    SqlQuery m_query, m_values, m_delete, m_insert;
    const QString m_byKey = QStringLiteral("SELECT * FROM PRODUCT WHERE PROD_ID = :PROD_ID");
};

// Runs of the list's open-and-scroll handler (pane and grids) and their time.
struct HandlerRuns
{
    int runs = 0;
    double ms = 0;
};

// Counts the loads of the list's current item (pane and grids) that the editor runs
// after an open or a move of the list, and adds up their time.
void countListHandler(TFormTarnPromotion &w, HandlerRuns &runs)
{
    auto *t = new QElapsedTimer;
    QObject::connect(&w.editor(), &ItemEditor::loadingItem, &w.editor(), [t] { t->start(); });
    QObject::connect(&w.editor(), &ItemEditor::itemLoaded, &w.editor(), [t, &runs] {
        runs.ms += elapsedMs(*t);
        ++runs.runs;
    });
    QObject::connect(&w.editor(), &QObject::destroyed, [t] { delete t; });
}

// The item's stored rows and how many of them hold the promotion price, as "rows n".
QString storedItem(SqlConnection &c, const QString &product, const QString &price)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN PSALE_PRICE = ") + price
        + QStringLiteral(" THEN 1 ELSE 0 END) FROM PSALE_SUB WHERE MASTERBILLID = ")
        + sqlQuote(kBill) + QStringLiteral(" AND PROD_ID = ") + sqlQuote(product));
    q.open();
    return q.asString(0) + QLatin1Char(' ') + q.asString(1);
}

qint64 historyCount(SqlConnection &c)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY"));
    q.open();
    return q.asInteger(0);
}

QString listProduct(const TFormTarnPromotion &w)
{
    return w.data().CDS_PRODLIST->fieldByName(QStringLiteral("PROD_ID"))->asString();
}

// Enter pressed and released in a box, as the keyboard delivers it.
void pressEnter(QWidget *box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(box, &release);
}

// Delivers what the window has pending (redraws, deferred calls) outside any timing.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

int g_errors = 0;

void check(bool ok, const char *what, const QString &detail = {})
{
    if (ok)
        return;
    if (++g_errors <= 10)
        std::printf("error: %s %s\n", what, qPrintable(detail));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The catalogue with ten years of weekly bills when scripts/bench has made it (the
    // checks of a save then meet a realistic history), else the catalogue alone.
    const QString db = millionProductDatabase();
    if (db.isEmpty())
        return 0;
    QTemporaryDir site;
    SqlConnection c;
    c.setParams(ConnectionParams::embedded(db));
    YesPrompter prompter;
    try {
        c.open();
        // The bill's items, and twice as many products that are not in it: each search,
        // in the window and in the reference, is of a product not read before.
        std::vector<BenchProduct> items, others;
        const QStringList ids = productsWithThreePacks(c, 3 * kItems);
        for (int i = 0; i < ids.size(); ++i)
            (i % 3 ? others : items).push_back(readProduct(c, ids[i]));

        BenchBill bill(c, kBill, kStart, kEnd);
        {
            SqlQuery del(&c), ins(&c);
            for (const BenchProduct &p : items)
                writeItem(del, ins, kBill, p.id,
                    itemSaveRows(p.pane, p.units, p.buyN, &QDateTime::currentDateTime, true));
        }

        if (!site.isValid())
            throw DbError(QStringLiteral("cannot create a temporary folder"));
        DemoData::writeConnectionFile(site.filePath(QStringLiteral("dbxconnections.ini")), db);
        DemoData::writeSiteConfig(
            site.filePath(QStringLiteral("Vantor.dat")), QStringLiteral("PM"));
        overrideExecutableFolder(site.path());

        auto window = std::make_unique<TFormTarnPromotion>();
        TFormTarnPromotion &w = *window;
        w.show();
        QApplication::setActiveWindow(&w);
        w.activateWindow();
        settle();
        // The product browser fills behind the window on a thread and a connection of its
        // own; the figures are of the work alone, not of it sharing the processors with
        // the filling.
        while (!w.data().browserFill()->done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle();
        HandlerRuns handler;
        countListHandler(w, handler);
        Reference ref(c);
        QElapsedTimer t;
        t.start();

        // The period open.
        Samples open, openRef, openHandlerMs;
        HandlerRuns openHandler;
        QStringList billProducts;
        for (const BenchProduct &p : items)
            billProducts << p.id;
        const int opens = 40;
        for (int r = 0; r <= opens; ++r) { // run 0 warms up
            w.MaskEdit1->setText(kStart);
            w.MaskEdit2->setText(kEnd);
            settle();
            const HandlerRuns before = handler;
            t.restart();
            w.SpeedButton1->click();
            const double ms = elapsedMs(t);
            check(w.data().CDS_PRODLIST->recordCount() == kItems, "period open: list of",
                QString::number(w.data().CDS_PRODLIST->recordCount()));
            t.restart();
            const int rows = ref.byKey(billProducts);
            const double refMs = elapsedMs(t);
            check(rows == kItems, "by key:", QString::number(rows));
            if (r) {
                open.add(ms);
                openRef.add(refMs);
                openHandler.runs += handler.runs - before.runs;
                openHandlerMs.add(handler.ms - before.ms);
            }
        }

        // One step of the bill's product list.
        Samples step, stepRef;
        const int steps = 200;
        w.data().CDS_PRODLIST->first();
        for (int r = 0; r <= steps; ++r) {
            if (w.data().CDS_PRODLIST->recNo() == w.data().CDS_PRODLIST->recordCount() - 1)
                w.data().CDS_PRODLIST->first();
            settle();
            t.restart();
            w.data().CDS_PRODLIST->next();
            const double ms = elapsedMs(t);
            const QString product = listProduct(w);
            check(w.data().CDS_DataSub2->recordCount() == 2
                    && w.data().CDS_DataMQTY->recordCount() == 1,
                "step: packs of", product);
            // The reference loads the item half the list away, which the window reaches
            // as many steps later (or earlier).
            const QString other = items[size_t((r + kItems / 2) % kItems)].id;
            t.restart();
            ref.pane(other);
            ref.packs(other);
            const double refMs = elapsedMs(t);
            if (r) {
                step.add(ms);
                stepRef.add(refMs);
            }
        }

        // The item pane and pack grids of one product.
        Samples load, loadRef;
        const int loads = 200;
        for (int r = 0; r <= loads; ++r) {
            if (w.data().CDS_PRODLIST->recNo() == w.data().CDS_PRODLIST->recordCount() - 1)
                w.data().CDS_PRODLIST->first();
            else
                w.data().CDS_PRODLIST->next();
            const QString product = listProduct(w);
            settle();
            t.restart();
            w.LoadItemPane();
            const double ms = elapsedMs(t);
            check(w.Ed_PROD_ID->text() == product && w.data().CDS_DataSub2->recordCount() == 2
                    && w.data().CDS_DataMQTY->recordCount() == 1,
                "load: pane and packs of", product);
            t.restart();
            ref.pane(product);
            ref.packs(product);
            const double refMs = elapsedMs(t);
            if (r) {
                load.add(ms);
                loadRef.add(refMs);
            }
        }

        // The save of one item: F7, a new promotion price, F8 answered Yes.
        Samples save, saveRef, saveHandlerMs;
        HandlerRuns saveHandler;
        const int saves = 60;
        for (int r = 0; r <= saves; ++r) {
            const BenchProduct &p = items[size_t(r * 7 % kItems)];
            check(w.data().CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), p.id), "save: no", p.id);
            w.ActionF7->trigger();
            const QString price = QString::number(100 + r);
            w.Ed_PRICE->setText(price);
            settle();
            const HandlerRuns before = handler;
            t.restart();
            w.ActionF8->trigger();
            const double ms = elapsedMs(t);
            check(listProduct(w) == p.id && storedItem(c, p.id, price) == "4 1"
                    && w.data().CDS_PRODLIST->state() == DataSetState::Browse
                    && w.data().CDS_DataSub2->recordCount() == 2
                    && w.data().CDS_DataMQTY->recordCount() == 1,
                "save: back on", p.id);
            // The reference saves another item in the same way.
            BenchProduct typed = items[size_t((r * 7 + kItems / 2) % kItems)];
            typed.pane.price = price;
            const std::vector<ItemRow> rows = itemSaveRows(
                typed.pane, typed.units, typed.buyN, &QDateTime::currentDateTime, true);
            t.restart();
            ref.save(typed, rows);
            const double refMs = elapsedMs(t);
            if (r) {
                save.add(ms);
                saveRef.add(refMs);
                saveHandler.runs += handler.runs - before.runs;
                saveHandlerMs.add(handler.ms - before.ms);
            }
        }

        // The same save with the checks and without them, alternating.
        Samples checked, unchecked;
        const int pairs = 40;
        for (int r = 0; r <= 2 * pairs + 1; ++r) {
            const bool on = r % 2 == 0;
            w.editor().setChecking(on);
            const BenchProduct &p = items[size_t(r * 11 % kItems)];
            check(w.data().CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), p.id), "save: no", p.id);
            w.ActionF7->trigger();
            const QString price = QString::number(200 + r) + QStringLiteral(".37");
            w.Ed_PRICE->setText(price);
            settle();
            t.restart();
            w.ActionF8->trigger();
            const double ms = elapsedMs(t);
            check(storedItem(c, p.id, price) == "4 1", "checked save of", p.id);
            if (r > 1)
                (on ? checked : unchecked).add(ms);
        }
        w.editor().setChecking(true);

        // The same save with F8's comparison with the stored item and without it.
        Samples compared, uncompared;
        for (int r = 0; r <= 2 * pairs + 1; ++r) {
            const bool on = r % 2 == 0;
            w.editor().setComparingStored(on);
            const BenchProduct &p = items[size_t(r * 17 % kItems)];
            check(w.data().CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), p.id), "save: no", p.id);
            w.ActionF7->trigger();
            const QString price = QString::number(400 + r) + QStringLiteral(".37");
            w.Ed_PRICE->setText(price);
            settle();
            t.restart();
            w.ActionF8->trigger();
            const double ms = elapsedMs(t);
            check(storedItem(c, p.id, price) == "4 1", "compared save of", p.id);
            if (r > 1)
                (on ? compared : uncompared).add(ms);
        }
        w.editor().setComparingStored(true);

        // The same save with its changes on record and without, alternating.
        Samples recorded, unrecorded;
        double historyRows = 0;
        const bool history = w.editor().recordsHistory();
        for (int r = 0; history && r <= 2 * pairs + 1; ++r) {
            const bool on = r % 2 == 0;
            w.editor().setRecordingHistory(on);
            const BenchProduct &p = items[size_t(r * 13 % kItems)];
            check(w.data().CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), p.id), "save: no", p.id);
            w.ActionF7->trigger();
            const QString price = QString::number(300 + r) + QStringLiteral(".37");
            w.Ed_PRICE->setText(price);
            settle();
            const qint64 before = historyCount(c);
            t.restart();
            w.ActionF8->trigger();
            const double ms = elapsedMs(t);
            check(storedItem(c, p.id, price) == "4 1", "recorded save of", p.id);
            if (on)
                historyRows += double(historyCount(c) - before);
            if (r > 1)
                (on ? recorded : unrecorded).add(ms);
        }
        w.editor().setRecordingHistory(true);

        // Product search by barcode and by second code in a new row (F5).
        Samples byBarcode, byBarcodeRef, bySecond, bySecondRef;
        w.data().CDS_PRODLIST->first();
        w.ActionF5->trigger();
        const int searches = 100;
        for (int r = 0; r <= 2 * searches + 1; ++r) {
            const BenchProduct &p = others[size_t(2 * r % others.size())];
            const BenchProduct &q = others[size_t((2 * r + 1) % others.size())];
            const bool barcode = r % 2 == 0;
            const QString typed = barcode ? p.barcode : p.secondCode;
            w.Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
            w.Ed_PROD_ID->setText(typed);
            settle();
            check(w.Ed_PROD_ID->hasFocus(), "search: the product box has no focus");
            t.restart();
            pressEnter(w.Ed_PROD_ID);
            const double ms = elapsedMs(t);
            check(w.Ed_PROD_ID->text() == p.id && w.data().CDS_DataSub2->recordCount() == 2
                    && w.data().CDS_DataMQTY->recordCount() == 1,
                "search: found", typed + QStringLiteral(" as ") + w.Ed_PROD_ID->text());
            t.restart();
            ref.search(barcode ? q.barcode : q.secondCode, q.id);
            const double refMs = elapsedMs(t);
            if (r > 1) {
                (barcode ? byBarcode : bySecond).add(ms);
                (barcode ? byBarcodeRef : bySecondRef).add(refMs);
            }
        }
        w.ActionF9->trigger();
        settle();

        benchReport("product search by barcode (1M)", byBarcode.median(), "ms",
            byBarcodeRef.median(), "statements");
        benchReport("product search by second code (1M)", bySecond.median(), "ms",
            bySecondRef.median(), "statements");
        benchReport("item pane + pack grids, bill of 200 (1M)", load.median(), "ms",
            loadRef.median(), "statements");
        benchReport("item save F8 to list back on it (1M)", save.median(), "ms", saveRef.median(),
            "statements");
        benchReport("  its list handler (pane + grids) runs per save",
            saveHandler.runs / double(saves), "runs", 1.0, "one load");
        benchReport("  its list handler time per save (median)", saveHandlerMs.median(), "ms",
            loadRef.median(), "statements");
        benchReport("item save F8 with the checks (target <= 1.15x)", checked.median(), "ms",
            unchecked.median(), "no checks");
        benchReport("item save F8 with the comparison (target <= 1.1x)", compared.median(), "ms",
            uncompared.median(), "no comparison");
        if (history) {
            benchReport("item save F8 with its history (target <= 1.2x)", recorded.median(), "ms",
                unrecorded.median(), "no history");
            std::printf("  history rows per save of a new price: %.1f (about 150 bytes each)\n",
                historyRows / (pairs + 1));
        } else {
            std::printf("skipped: F8 with its history (the database has no history table)\n");
        }
        benchReport("period open, bill of 200 items (1M)", open.median(), "ms", openRef.median(),
            "200 rows by key");
        benchReport("  its list handler (pane + grids) runs per open",
            openHandler.runs / double(opens), "runs", 1.0, "one load");
        benchReport("  its list handler time per open (median)", openHandlerMs.median(), "ms",
            loadRef.median(), "statements");
        benchReport("product list step (next), bill of 200 (1M)", step.median(), "ms",
            stepRef.median(), "statements");
        if (!prompter.unexpected.isEmpty())
            check(false, "the window said:", prompter.unexpected.join(QStringLiteral(" / ")));
        window.reset();
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return g_errors ? 1 : 0;
}
