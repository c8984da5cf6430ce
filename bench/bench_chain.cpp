// A chain of twenty stores on a private Firebird server on loopback: head office and 20
// store databases (500 products each), ten bills published to every store (one of 500
// items, nine of 50, three rows an item). Each figure next to its reference, the two
// timed in turn, pair by pair, medians printed:
// - the 500-item bill's new version delivered to the 20 stores with 4 jobs, next to the
//   same delivery store after store (one job);
// - one store's apply of a 500-item version (StoreApply), next to the item store writing
//   the same rows, with their history, into a bill of the store's own in one transaction;
// - a rerun with nothing due, next to opening head office and reading its ten bills (the
//   least a run must read to know that nothing changed);
// - the board of the 20 stores and 10 bills, next to reaching each store as its delivery
//   person and reading its rows of the ten bills.
// The first store is made and delivered to, the others are copies of its database file.
// TARN_BENCH_CHAIN_PAIRS sets the pairs of the delivery figure (default 1: each pair
// writes 40 stores' 500 items, two minutes on a shared two-core machine). Everything
// lives in the server's temporary folder and goes with it.

#include "bench/BenchReport.h"

#include "FirebirdServer.h"

#include "tools/DemoData.h"

#include "access/StaffAccounts.h"
#include "chain/BillVersions.h"
#include "chain/ChainBoard.h"
#include "chain/ChainDelivery.h"
#include "chain/ChainRefusal.h"
#include "chain/ChainStores.h"
#include "chain/StoreApply.h"
#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"
#include "store/ChangeStamp.h"
#include "store/ItemStore.h"
#include "store/RowValues.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kStores = 20;
constexpr int kProducts = 500;
constexpr int kSmallBillItems = 50;
constexpr int kBills = 10;
const QString kPassword = QStringLiteral("bench-deliver");
const QString kDeliveryUser = QStringLiteral("DELIVER1");
const QString kLocalBill = QStringLiteral("PM202612010901");

QString billNumber(int i)
{
    return QStringLiteral("HQ2026120100%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// The rows of an item: the single-item row, a pack of six and a buy-3 deal, priced by
// variant (each variant differs from the last in every row).
std::vector<ItemRow> itemRows(const QString &bill, const QString &product, int variant)
{
    std::vector<ItemRow> rows;
    const struct
    {
        int pack;
        bool buyN;
    } kinds[] = { { 1, false }, { 6, false }, { 3, true } };
    int place = 0;
    for (const auto &k : kinds) {
        ItemRow r;
        for (const QString &name : itemInsertParamNames(true))
            r.set(name, QString());
        r.set(QStringLiteral("MASTERBILLID"), bill);
        r.set(QStringLiteral("PROD_ID"), product);
        r.set(QStringLiteral("PROD_NAME"), QStringLiteral("測試商品"));
        r.set(QStringLiteral("PSALE_FLAG"),
            k.buyN ? QStringLiteral("2,買N優惠") : QStringLiteral("0,單品促銷"));
        for (const char *n : { "PSALE_PRICE", "OLD_PRICE", "VIP_PRICE", "NEW_COST", "VNEW_COST" })
            r.set(QLatin1String(n), 10.5 * k.pack + variant);
        for (const char *n : { "N_QTY", "G_QTY", "PLIMIT_QTY" })
            r.set(QLatin1String(n), qint64(0));
        r.set(QStringLiteral("PACK_QTY"), qint64(k.pack));
        r.set(QStringLiteral("TEMPPRODID"),
            k.buyN ? QStringLiteral("M%1%2").arg(product).arg(k.pack, 4, 10, QLatin1Char('0'))
                   : QStringLiteral("4710000000000"));
        r.set(QStringLiteral("KEYINTIME"), QStringLiteral("261201-120000 %1").arg(variant));
        r.set(QStringLiteral("STOP_SALE"), QStringLiteral("N"));
        r.set(QStringLiteral("BILL_KIND"), QStringLiteral("B"));
        r.set(QLatin1String(kItemRowColumn), qint64(place++));
        rows.push_back(std::move(r));
    }
    return rows;
}

void insertBill(SqlConnection &c, const QString &bill)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, "
                             "END_DATE, BILL_KIND) VALUES (:B, '2026/11/20', '2026/12/01', "
                             "'2026/12/14', 'B')"));
    q.setParamText(QStringLiteral("B"), bill);
    q.execute();
}

// Every item of products written into the bill in one transaction, each at variant, its
// history recorded when historyKind is given (one change).
void writeItems(SqlConnection &c, const QString &bill, const QStringList &products, int variant,
    const QString &historyKind = {})
{
    SqlQuery lock(&c), del(&c), ins(&c), history(&c);
    runOnLockedBill(lock, bill, [&] {
        std::optional<ChangeStamp> stamp;
        if (!historyKind.isEmpty())
            stamp = ChangeStamp::take(history);
        ItemRowsWrite how;
        how.historyKind = historyKind;
        how.stamp = stamp ? &*stamp : nullptr;
        for (const QString &p : products)
            replaceItemRows(del, ins, history, bill, p, itemRows(bill, p, variant), how);
        return int(products.size());
    });
}

QStringList productsOf(SqlConnection &c)
{
    SqlQuery q(&c);
    QStringList out;
    for (q.open(QStringLiteral("SELECT PROD_ID FROM PRODUCT ORDER BY PROD_ID")); !q.eof(); q.next())
        out << q.asString(0).trimmed();
    q.close();
    return out;
}

// A database of the chain made on the server: the schema and the catalogue.
void makeDatabase(const QString &name)
{
    const ConnectionParams params = FirebirdServer::params(name);
    DemoData::createDatabase(params);
    SqlConnection c;
    c.setParams(params);
    c.open();
    DemoData::CatalogueOptions options;
    options.products = kProducts;
    options.bills = 0;
    DemoData::fillCatalogue(c, options);
}

bool allSettled(const std::vector<DeliveryLine> &lines, size_t expected, const char *what,
    DeliveryLine::State state = DeliveryLine::State::Done)
{
    bool ok = lines.size() == expected;
    for (const DeliveryLine &l : lines)
        if (l.state != state) {
            std::printf("error: %s: %s %s %s: %s\n", what, qPrintable(l.store), qPrintable(l.bill),
                qPrintable(deliveryStateKey(l.state)), qPrintable(l.reason));
            ok = false;
        }
    if (lines.size() != expected)
        std::printf("error: %s: %zu lines instead of %zu\n", what, lines.size(), expected);
    return ok;
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readLine().split(' ').value(0).toDouble();
}

int run(FirebirdServer &server)
{
    QElapsedTimer setup;
    setup.start();
    const QString headName = server.databaseName(QStringLiteral("head.fdb"));
    makeDatabase(headName);
    const ConnectionParams headParams = FirebirdServer::params(headName);
    // The first store made whole, its delivery person added; the apply's own store (the
    // last) a copy of it as it is then.
    QStringList storeFiles, storeNames;
    for (int i = 0; i <= kStores; ++i) {
        storeFiles << QStringLiteral("store%1.fdb").arg(i + 1);
        storeNames << server.databaseName(storeFiles.last());
    }
    const auto copyFirstStore = [&](int i) {
        const QString from = server.folder() + QLatin1Char('/') + storeFiles.first();
        const QString to = server.folder() + QLatin1Char('/') + storeFiles.at(i);
        if (!QFile::copy(from, to))
            throw DbError(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    };
    makeDatabase(storeNames.first());
    {
        SqlConnection c;
        c.setParams(FirebirdServer::params(storeNames.first()));
        c.open();
        StaffAccounts(c).add(kDeliveryUser, kPassword, StaffRole::Delivery, QStringLiteral("配送"));
    }
    copyFirstStore(kStores);

    SqlConnection head(QStringLiteral("head-office"));
    head.setParams(headParams);
    head.open();
    const QStringList products = productsOf(head);
    if (products.size() != kProducts) {
        std::printf("error: %lld products instead of %d\n", qint64(products.size()), kProducts);
        return 1;
    }
    ChainStores stores(head);
    const auto addStore = [&](int i) {
        stores.add({ QStringLiteral("S%1").arg(i + 1, 2, 10, QLatin1Char('0')),
            QStringLiteral("門市%1").arg(i + 1), storeNames.at(i), kDeliveryUser, {}, false });
    };
    addStore(0);
    BillVersions versions(head);
    Audience everyone;
    everyone.all = true;
    int smallRows = 0;
    for (int b = 0; b < kBills; ++b) {
        insertBill(head, billNumber(b));
        const QStringList items
            = b == 0 ? products : products.mid(b * kSmallBillItems, kSmallBillItems);
        if (b)
            smallRows += int(items.size());
        writeItems(head, billNumber(b), items, 0);
        versions.publish(billNumber(b), everyone, LocalRule::Stop);
    }
    // The ten bills delivered to the first store; the other stores copies of it, which
    // the next run finds holding every version (already) and records.
    DeliveryOptions options;
    options.password = kPassword;
    if (!allSettled(deliverChain(headParams, options), size_t(kBills), "first delivery"))
        return 1;
    for (int i = 1; i < kStores; ++i) {
        copyFirstStore(i);
        addStore(i);
    }
    options.jobs = 4;
    if (!allSettled(deliverChain(headParams, options), size_t((kStores - 1) * kBills),
            "the copies' delivery", DeliveryLine::State::Already))
        return 1;
    std::printf("machine: %d cores, load average %.2f; setup (%d bills delivered to %d "
                "stores) %.1f s\n",
        QThread::idealThreadCount(), loadAverage(), kBills, kStores, setup.elapsed() / 1000.0);
    std::fflush(stdout);

    // The 500-item bill changed in every row at head office, its new version made: due at
    // every store.
    const QString big = billNumber(0);
    int variant = 0;
    const auto changeBigBill = [&] {
        writeItems(head, big, products, ++variant);
        versions.refresh();
    };
    bool ok = true;
    const auto deliverWith = [&](int jobs) {
        DeliveryOptions o;
        o.password = kPassword;
        o.jobs = jobs;
        QElapsedTimer t;
        t.start();
        const std::vector<DeliveryLine> lines = deliverChain(headParams, o);
        const double ms = elapsedMs(t);
        ok = allSettled(lines, kStores, jobs > 1 ? "delivery, 4 jobs" : "delivery, 1 job") && ok;
        return ms;
    };
    bool pairsSet = false;
    const int pairs = qEnvironmentVariableIntValue("TARN_BENCH_CHAIN_PAIRS", &pairsSet);
    const int deliveryPairs = pairsSet && pairs > 0 ? pairs : 1;
    Samples parallel, sequential;
    for (int r = 0; r < deliveryPairs; ++r) {
        changeBigBill();
        parallel.add(deliverWith(4));
        changeBigBill();
        sequential.add(deliverWith(1));
    }
    if (!ok)
        return 1;
    benchReport("500-item bill to 20 stores, --jobs 4 (target < 0.5)", parallel.median(), "ms",
        sequential.median(), "one job");
    std::printf("  a store's delivery, one job: %.0f ms (1,500 rows, 500 items' history)\n",
        sequential.median() / kStores);

    // One store's apply next to the item store writing the same rows.
    {
        SqlConnection store(QStringLiteral("apply-store"));
        openStore(store,
            { QStringLiteral("S99"), {}, storeNames.at(kStores), kDeliveryUser, {}, false },
            kPassword);
        insertBill(store, kLocalBill);
        BillVersion version = *versions.latest(big);
        const std::vector<VersionRow> rows[2]
            = { versions.rows(big, version.version), versions.rows(big, version.version - 1) };
        // The same values for the store's own bill: the version's rows, bill number aside.
        const int variants[2] = { variant, variant - 1 };
        writeItems(store, kLocalBill, products, variants[1]);
        StoreApply apply(store, QStringLiteral("S99"));
        int number = 0;
        int turn = 0;
        bool applied = true;
        const auto [applyMs, itemStoreMs] = medianPairMs(
            3,
            [&] {
                version.version = ++number;
                const ApplyOutcome out = apply.apply(version, rows[turn % 2]);
                applied = applied && out.kind == ApplyOutcome::Kind::Done;
            },
            [&] {
                writeItems(store, kLocalBill, products, variants[turn % 2], QStringLiteral("save"));
                ++turn;
            });
        if (!applied) {
            std::printf("error: a store's apply did not write\n");
            return 1;
        }
        benchReport(
            "a store's apply, 500 items (target < 1.3)", applyMs, "ms", itemStoreMs, "item store");
    }

    // A rerun with nothing due.
    {
        size_t rerunLines = 1;
        const auto [rerunMs, readMs] = medianPairMs(
            10,
            [&] {
                DeliveryOptions o;
                o.password = kPassword;
                o.jobs = 4;
                rerunLines = deliverChain(headParams, o).size();
            },
            [&] {
                SqlConnection c(QStringLiteral("head-read"));
                c.setParams(headParams);
                c.open();
                SqlQuery q(&c);
                inReadSnapshot(c, [&] {
                    for (int b = 0; b < kBills; ++b)
                        readBillSnapshot(q, billNumber(b));
                });
            });
        if (rerunLines != 0) {
            std::printf("error: a rerun found %zu deliveries due\n", rerunLines);
            return 1;
        }
        benchReport("rerun, nothing due, 20 stores (target < 200 ms)", rerunMs, "ms", readMs,
            "10 bills read");
    }

    // The board.
    {
        const std::vector<ChainStore> list = stores.list();
        bool well = true;
        qint64 rowsRead = 0;
        const auto [boardMs, reachMs] = medianPairMs(
            3,
            [&] {
                well = readChainBoard(head, kPassword, {}, QDate(2026, 11, 1)).allWell() && well;
            },
            [&] {
                rowsRead = 0;
                for (const ChainStore &s : list) {
                    SqlConnection c(QStringLiteral("reach-") + s.code);
                    openStore(c, s, kPassword);
                    SqlQuery q(&c);
                    q.setText(QStringLiteral("SELECT ") + psaleSubSelectList(true)
                        + QStringLiteral(" FROM PSALE_SUB WHERE MASTERBILLID STARTING WITH :P"));
                    q.setParamText(QStringLiteral("P"), QStringLiteral("HQ"));
                    for (q.open(); !q.eof(); q.next()) {
                        for (int i = 0; i < q.fieldCount(); ++i)
                            (void)q.value(i);
                        ++rowsRead;
                    }
                    q.close();
                }
            });
        const qint64 expectedRows = qint64(kStores) * 3 * (kProducts + smallRows);
        if (!well || rowsRead != expectedRows) {
            std::printf("error: the board is not all delivered, or %lld rows read instead of "
                        "%lld\n",
                rowsRead, expectedRows);
            return 1;
        }
        benchReport("board, 20 stores x 10 bills (target < 1000 ms)", boardMs, "ms", reachMs,
            "stores reached, rows read");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FirebirdServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_chain: no private server: %s\n", qPrintable(error));
        return 1;
    }
    try {
        return run(server);
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_chain: %s\n", qPrintable(e.message()));
    } catch (const ChainRefusal &e) {
        std::fprintf(stderr, "bench_chain: %s\n", qPrintable(e.message()));
    }
    return 1;
}
