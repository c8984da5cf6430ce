/*
 * Builds the chain's board at head office. readChainBoard checks that the database is head office,
 * then gathers into a HeadView, in one read snapshot, the published bills' latest versions, each
 * bill's audience stores, its start days, the delivery ledger and the latest versions' rows.
 * Worker threads take stores through a shared counter and run readStore on each. readStore opens
 * the store as its delivery person, reads back what the store holds and sets each bill's state
 * against the HeadView. Rows of any other version are fetched through the HeadView's mutex, one at
 * a time. allWell, toJson and text only read the finished board.
 */
#include "chain/ChainBoard.h"

#include "chain/BillVersions.h"
#include "chain/ChainDelivery.h"
#include "chain/ChainRefusal.h"
#include "chain/StoreApply.h"

#include "item/SchemaStatus.h"
#include "shelf/ShelfDay.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QJsonArray>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One TP_CHAIN_DELIVERY row as the board uses it: since comes from PENDING_SINCE and at from
// DELIVERED_AT. A default entry, meaning no ledger row, has every field empty.
struct LedgerEntry
{
    QString state;
    QString reason;
    QString since;
    QString at;
};

QString stamp(const QVariant &v)
{
    return storedStampText(v);
}

// Each published bill's first day at head office, in one statement.
std::map<QString, QDate> billStarts(SqlConnection &head)
{
    // INI_DATE is parsed as yyyy/MM/dd after trimming. Text in any other form gives an invalid
    // QDate, which readStore treats as no start day, so that bill never turns late.
    std::map<QString, QDate> out;
    SqlQuery q(&head);
    for (q.open(QStringLiteral("SELECT MASTERBILLID, INI_DATE FROM PSALE_MASTER WHERE "
                               "MASTERBILLID IN (SELECT MASTERBILLID FROM TP_CHAIN_VERSION)"));
         !q.eof(); q.next())
        out[q.asString(0).trimmed()]
            = QDate::fromString(q.asString(1).trimmed(), QStringLiteral("yyyy/MM/dd"));
    q.close();
    return out;
}

// What the board knows of head office before it reaches the stores, read once for every
// store; a version's rows read from head office once per run, whichever store asks.
struct HeadView
{
    QStringList bills;
    std::map<QString, int> latest;
    // Per bill, the codes of the stores its audience reaches now. readChainBoard gives every bill
    // in bills an entry, and readStore's at() relies on that.
    std::map<QString, QStringList> audiences;
    std::map<QString, QDate> starts;
    std::map<std::pair<QString, QString>, LedgerEntry> ledger;

    SqlConnection *head = nullptr;
    std::mutex mutex;
    // Filled with every latest version before the workers start; after that, only versionRows
    // touches it, under mutex.
    std::map<std::pair<QString, int>, std::vector<VersionRow>> rows;

    // On a miss, reads the rows from head office with the lock held through the read, so the
    // shared head connection serves one job at a time and each version is read once per run. The
    // reference stays valid after unlocking because entries are never erased and std::map does not
    // move nodes on insert.
    const std::vector<VersionRow> &versionRows(const QString &bill, int version)
    {
        const std::lock_guard lock(mutex);
        const auto key = std::make_pair(bill, version);
        auto it = rows.find(key);
        if (it == rows.end())
            it = rows.emplace(key, BillVersions(*head).rows(bill, version)).first;
        return it->second;
    }
};

// If the store fails to open, it stays unreachable with the engine's message. If only readBackAll
// fails, the store is reachable but every bill goes pending with that message, since nothing it
// holds can be compared.
BoardStore readStore(HeadView &view, const ChainStore &store, const QString &password,
    const QDate &day, const QString &date)
{
    BoardStore s;
    s.store = store;

    SqlConnection connection(QStringLiteral("board-") + store.code);
    std::map<QString, StoreHolding> holdings;
    QString readError;
    try {
        openStore(connection, store, password);
        s.reachable = true;
        SqlQuery q(&connection);
        q.open(
            QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE"));
        s.encrypted = q.asString(0).trimmed() == QLatin1String("TRUE");
        q.close();
        try {
            holdings = StoreApply(connection, store.code).readBackAll();
        } catch (const DbError &e) {
            readError = e.message();
        }
    } catch (const DbError &e) {
        s.reason = e.message();
    }
    for (const QString &b : view.bills) {
        const auto it = view.ledger.find({ store.code, b });
        const bool inAudience = view.audiences.at(b).contains(store.code);
        // A store the bill was never for has no line; one it was taken from keeps its
        // line, "removed".
        if (!inAudience && it == view.ledger.end())
            continue;
        BoardBill bill;
        bill.bill = b;
        const LedgerEntry entry = it == view.ledger.end() ? LedgerEntry() : it->second;
        const auto latest = view.latest.find(b);
        // The ledger's removed stands only while the store cannot be reached. A reachable store's
        // own holding decides instead.
        if (!inAudience && entry.state == QLatin1String("removed") && !s.reachable) {
            // Taken away, as the store acknowledged then.
            bill.state = QStringLiteral("removed");
            bill.at = entry.at;
        } else if (s.reachable && readError.isEmpty()) {
            const auto h = holdings.find(b);
            const StoreHolding held = h == holdings.end() ? StoreHolding() : h->second;
            bill.version = held.version;
            bill.leftOut = held.leftOut;
            for (const StoreHolding::LocalStop &stop : held.localStops)
                bill.localStops.push_back({ stop.product, stop.by, stop.at });
            // Rows are compared only when the store holds a version and its rows were read back.
            // This may reach head office through versionRows.
            if (held.version > 0 && held.rowsRead)
                bill.mismatched = mismatchedProducts(held, view.versionRows(b, held.version));
            bill.at = held.arrivedAt;
            // For a bill no longer for this store, holding nothing means the removal is done, and
            // a held version means it is still owed. In the audience, a mismatch outranks the
            // version check, so the latest version with differing rows shows mismatch. An older
            // version, or none, is pending.
            if (!inAudience && held.version == 0) {
                bill.state = QStringLiteral("removed");
                bill.at = entry.state == QLatin1String("removed") ? entry.at : QString();
            } else if (!inAudience) {
                bill.state = QStringLiteral("pending");
            } else if (!bill.mismatched.isEmpty())
                bill.state = QStringLiteral("mismatch");
            else if (latest != view.latest.end() && held.version == latest->second)
                bill.state = QStringLiteral("delivered");
            else
                bill.state = QStringLiteral("pending");
        } else {
            // The store's holding is unknown here, so the line is pending with the engine's
            // message. This includes a bill taken away whose ledger line is not yet removed.
            bill.state = QStringLiteral("pending");
            bill.reason = s.reachable ? readError : s.reason;
        }
        // Every pending line takes the ledger's PENDING_SINCE as its time, replacing any arrival
        // time. It also takes the ledger's reason when none was set.
        if (bill.state == QLatin1String("pending")) {
            if (bill.reason.isEmpty())
                bill.reason = entry.reason;
            bill.at = entry.since;
            const auto started = view.starts.find(b);
            const QDate start = started == view.starts.end() ? QDate() : started->second;
            // For a bill starting on the 10th, pending turns late on the 9th and on any later day.
            if (start.isValid() && day >= start.addDays(-1))
                bill.state = QStringLiteral("late");
        }
        s.bills.push_back(bill);
    }
    // A DbError leaves shelf empty, which toJson writes as null and text leaves out.
    if (s.reachable) {
        try {
            const ShelfCounts c = readShelfDay(connection, date).counts();
            s.shelf = BoardShelf { c.added, c.changed, c.down, c.unprinted, c.unhung };
        } catch (const DbError &) {
            // A store without the shelf's record: no counts.
        }
    }
    return s;
}

} // namespace

// A reachable store with no lines passes. Pending, late and mismatch each fail the check.
bool ChainBoard::allWell() const
{
    for (const BoardStore &s : stores) {
        if (!s.reachable)
            return false;
        for (const BoardBill &b : s.bills)
            if (b.state != QLatin1String("delivered") && b.state != QLatin1String("removed"))
                return false;
    }
    return true;
}

// A missing shelf is written as an explicit null, so every store object carries the same keys;
// leftOut goes under not_carried.
QJsonObject ChainBoard::toJson() const
{
    QJsonArray list;
    for (const BoardStore &s : stores) {
        QJsonArray bills;
        for (const BoardBill &b : s.bills) {
            QJsonArray stops;
            for (const BoardBill::Stop &stop : b.localStops)
                stops.append(QJsonObject {
                    { "product", stop.product }, { "by", stop.by }, { "at", stop.at } });
            bills.append(QJsonObject { { "bill", b.bill }, { "version", b.version },
                { "state", b.state }, { "at", b.at }, { "reason", b.reason },
                { "mismatched", QJsonArray::fromStringList(b.mismatched) },
                { "not_carried", QJsonArray::fromStringList(b.leftOut) },
                { "local_stops", stops } });
        }
        QJsonObject store { { "code", s.store.code }, { "name", s.store.name },
            { "groups", QJsonArray::fromStringList(s.store.groups) }, { "reachable", s.reachable },
            { "reason", s.reason }, { "encrypted", s.encrypted }, { "bills", bills } };
        if (s.shelf)
            store.insert(QStringLiteral("shelf"),
                QJsonObject { { "new", s.shelf->added }, { "change", s.shelf->changed },
                    { "down", s.shelf->down }, { "unprinted", s.shelf->unprinted },
                    { "unhung", s.shelf->unhung } });
        else
            store.insert(QStringLiteral("shelf"), QJsonValue());
        list.append(store);
    }
    return QJsonObject { { "date", date }, { "stores", list } };
}

// Each store line ends with its reason when unreachable, or its encryption state otherwise. Bills
// follow, indented two spaces, with v0 when the store holds none.
QString ChainBoard::text() const
{
    QString out = QStringLiteral("門市配送 (the chain's board) %1\n").arg(date);
    for (const BoardStore &s : stores) {
        out += QStringLiteral("%1 %2").arg(s.store.code, s.store.name);
        if (!s.store.groups.isEmpty())
            out += QStringLiteral(" [%1]").arg(s.store.groups.join(QLatin1Char(',')));
        if (!s.reachable) {
            out += QStringLiteral(": 無法連線 (unreachable): %1\n").arg(s.reason);
        } else {
            out += s.encrypted ? QStringLiteral(" (加密 encrypted)\n")
                               : QStringLiteral(" (未加密 not encrypted)\n");
        }
        for (const BoardBill &b : s.bills) {
            out += QStringLiteral("  %1 v%2 %3").arg(b.bill).arg(b.version).arg(b.state);
            if (!b.at.isEmpty())
                out += QLatin1Char(' ') + b.at;
            if (!b.reason.isEmpty())
                out += QStringLiteral(": ") + b.reason;
            if (!b.mismatched.isEmpty())
                out += QStringLiteral(" 不符: ") + b.mismatched.join(QLatin1Char(','));
            if (!b.leftOut.isEmpty())
                out += QStringLiteral(" 未經銷: ") + b.leftOut.join(QLatin1Char(','));
            for (const BoardBill::Stop &stop : b.localStops)
                out += QStringLiteral(" 門市停售 %1 (%2 %3)").arg(stop.product, stop.by, stop.at);
            out += QLatin1Char('\n');
        }
        if (s.shelf)
            out += QStringLiteral("  貨架: 新上 %1 變價 %2 撤下 %3, 未列印 %4, 待上架 %5\n")
                       .arg(s.shelf->added)
                       .arg(s.shelf->changed)
                       .arg(s.shelf->down)
                       .arg(s.shelf->unprinted)
                       .arg(s.shelf->unhung);
    }
    return out;
}

ChainBoard readChainBoard(
    SqlConnection &head, const QString &password, const QString &billId, const QDate &day, int jobs)
{
    if (readSchemaStatus(head).chainKind != SchemaStatus::ChainKind::HeadOffice)
        throw ChainRefusal(notHeadOfficeMessage());
    ChainBoard board;
    board.date = day.toString(QStringLiteral("yyyy/MM/dd"));
    HeadView view;
    view.head = &head;
    std::vector<ChainStore> stores;
    // Everything from head office is read in one snapshot, so versions, audiences, ledger and rows
    // agree.
    inReadSnapshot(head, [&] {
        BillVersions versions(head);
        view.latest = versions.latestVersions();
        for (const auto &[bill, version] : view.latest)
            view.bills << bill;
        // An unpublished bill is refused, with only the first 40 characters of its id in the
        // message.
        if (!billId.isEmpty()) {
            if (!view.bills.contains(billId))
                throw ChainRefusal(QStringLiteral("此促銷單未發布 (the bill is not published): %1")
                                       .arg(billId.left(40)));
            view.bills = QStringList { billId };
        }
        stores = ChainStores(head).list();
        const std::map<QString, Audience> audiences = versions.audienceByBill();
        for (const QString &b : view.bills) {
            const auto a = audiences.find(b);
            // A bill without an audience row gets an empty list. Only stores that have a ledger
            // line for it then show it.
            view.audiences[b]
                = a == audiences.end() ? QStringList() : audienceStores(a->second, stores);
        }
        view.starts = billStarts(head);
        SqlQuery q(&head);
        for (q.open(QStringLiteral("SELECT CODE, MASTERBILLID, STATE, REASON, PENDING_SINCE, "
                                   "DELIVERED_AT FROM TP_CHAIN_DELIVERY"));
             !q.eof(); q.next())
            view.ledger[{ q.asString(0).trimmed(), q.asString(1).trimmed() }]
                = { q.asString(2).trimmed(), q.asString(3), stamp(q.value(4)), stamp(q.value(5)) };
        q.close();
        // The latest versions' rows, the ones a store in step asks for.
        for (const QString &b : view.bills)
            view.rows[{ b, view.latest[b] }] = versions.rows(b, view.latest[b]);
    });
    // The stores read in parallel, each on a connection of its own; head office only
    // for an older version's rows, one job at a time.
    board.stores.resize(stores.size());
    // Each worker writes only its own slot of board.stores, so the vector needs no lock after the
    // resize.
    std::atomic<size_t> next { 0 };
    std::mutex failedMutex;
    std::exception_ptr failed;
    // readStore catches the stores' own DbErrors, so what lands in this catch is a head-office
    // failure. The first exception is kept, and next is pushed past the end so the other workers
    // stop after their current store.
    const auto worker = [&] {
        try {
            for (size_t i = next++; i < stores.size(); i = next++)
                board.stores[i] = readStore(view, stores[i], password, day, board.date);
        } catch (...) {
            // Head office failed under a job (a version's rows): thrown once all are done.
            const std::lock_guard lock(failedMutex);
            if (!failed)
                failed = std::current_exception();
            next = stores.size();
        }
    };
    // With jobs 8 and 3 stores, 3 threads start. With one job or a single store, the work runs on
    // the calling thread.
    const int threads = std::clamp(jobs, 1, 32);
    if (threads == 1 || stores.size() < 2) {
        worker();
    } else {
        std::vector<std::thread> pool;
        for (int j = 0; j < threads && size_t(j) < stores.size(); ++j)
            pool.emplace_back(worker);
        for (std::thread &t : pool)
            t.join();
    }
    // Rethrown only after every thread has joined, so no worker still uses view or board.
    if (failed)
        std::rethrow_exception(failed);
    return board;
}
