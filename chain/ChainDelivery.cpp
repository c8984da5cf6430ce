/*
 * Delivers head office's published bill versions to the stores and keeps the delivery ledger,
 * TP_CHAIN_DELIVERY, at head office. deliverChain checks the database and the store codes asked
 * for, then runs refresh. It asks dueDeliveries which store needs which version, where 0 means
 * take the bill away. It groups that work by store and closes its own connection. Worker threads
 * each take one store at a time on a head-office connection of their own; deliverStore applies or
 * removes each due bill there and records a receipt or a pending line. Every outcome reaches the
 * caller through settle.
 */
#include "chain/ChainDelivery.h"

#include "chain/BillVersions.h"
#include "chain/ChainRefusal.h"
#include "chain/ChainRetry.h"
#include "chain/StoreApply.h"

#include "access/AccessSchema.h"
#include "item/SchemaStatus.h"

#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct LedgerRow
{
    int version = 0;
    QString state;
};

std::map<std::pair<QString, QString>, LedgerRow> readLedger(SqlConnection &c)
{
    std::map<std::pair<QString, QString>, LedgerRow> out;
    SqlQuery q(&c);
    for (q.open(QStringLiteral("SELECT CODE, MASTERBILLID, VERSION, STATE FROM "
                               "TP_CHAIN_DELIVERY"));
         !q.eof(); q.next())
        out[{ q.asString(0).trimmed(), q.asString(1).trimmed() }]
            = { int(q.asInteger(2)), q.asString(3).trimmed() };
    q.close();
    return out;
}

// Creates or overwrites the store's line as delivered, or as removed with a null VERSION. It
// clears REASON and PENDING_SINCE, so a later pending starts a fresh since. Left-out products are
// joined by commas and cut to 2000 characters.
void recordReceipt(SqlConnection &head, const QString &store, const QString &bill,
    const StoreHolding &holding, bool removed)
{
    retryingChainWork(head, [&] {
        SqlQuery q(&head);
        q.setText(QStringLiteral(
            "UPDATE OR INSERT INTO TP_CHAIN_DELIVERY (CODE, MASTERBILLID, VERSION, CHECKSUM, "
            "STATE, REASON, LEFT_OUT, TRIED_AT, PENDING_SINCE, DELIVERED_AT) VALUES (:C, :B, "
            ":V, :K, :S, NULL, :L, CURRENT_TIMESTAMP, NULL, CURRENT_TIMESTAMP) MATCHING "
            "(CODE, MASTERBILLID)"));
        q.setParamText(QStringLiteral("C"), store);
        q.setParamText(QStringLiteral("B"), bill);
        if (removed)
            q.setParamNull(QStringLiteral("V"));
        else
            q.setParamInteger(QStringLiteral("V"), holding.version);
        q.setParamText(QStringLiteral("K"), holding.rowsChecksum);
        q.setParamText(
            QStringLiteral("S"), removed ? QStringLiteral("removed") : QStringLiteral("delivered"));
        q.setParamText(QStringLiteral("L"), holding.leftOut.join(QLatin1Char(',')).left(2000));
        q.execute();
    });
}

QString takingAwayText()
{
    return QStringLiteral("撤回中 (being taken from the store)");
}

// One store's work: every bill due there, in order; head: the job's head-office
// connection.
void deliverStore(SqlConnection &head, const ChainStore &store, const std::vector<DueDelivery> &due,
    const DeliveryOptions &options, const std::function<void(const DeliveryLine &)> &settle)
{
    // If the store cannot be opened, every due bill is recorded pending with the engine's message,
    // and nothing at the store is touched.
    SqlConnection connection(QStringLiteral("store-") + store.code);
    try {
        openStore(connection, store, options.password);
    } catch (const DbError &e) {
        for (const DueDelivery &d : due) {
            recordPending(head, store.code, d.bill, d.version, e.message());
            settle(
                { store.code, d.bill, d.version, DeliveryLine::State::Pending, e.message(), {} });
        }
        return;
    }
    BillVersions versions(head);
    StoreApply apply(connection, store.code);
    // Each bill is tried on its own, so a DbError in one leaves that bill pending and the loop
    // moves to the next.
    for (const DueDelivery &d : due) {
        DeliveryLine line { store.code, d.bill, d.version, DeliveryLine::State::Pending, {}, {} };
        try {
            if (d.version == 0) {
                // The ledger stops claiming the bill before the store loses it: a crash
                // after the store's commit leaves it pending, not delivered.
                recordPending(head, store.code, d.bill, 0, takingAwayText());
                // A refusal keeps the line pending with the store's reason. Any other outcome
                // writes the removed receipt.
                const ApplyOutcome out = apply.remove(d.bill);
                if (out.kind == ApplyOutcome::Kind::Refused) {
                    line.reason = out.reason;
                } else {
                    recordReceipt(head, store.code, d.bill, StoreHolding(), true);
                    line.state = DeliveryLine::State::Removed;
                }
            } else {
                // A missing version becomes a DbError and so ends pending like any other failure.
                const std::optional<BillVersion> v = versions.version(d.bill, d.version);
                if (!v)
                    throw DbError(QStringLiteral("版本不存在 (no such version)"));
                const ApplyOutcome out
                    = apply.apply(*v, versions.rows(d.bill, d.version), options.beforeStoreCommit);
                line.leftOut = out.leftOut;
                if (out.kind == ApplyOutcome::Kind::Refused) {
                    line.reason = out.reason;
                } else {
                    // The delivered receipt is written only when the store reads back the same
                    // version number, so the ledger never claims a version the store does not
                    // show.
                    const StoreHolding held = apply.readBack(d.bill);
                    if (held.version != d.version) {
                        line.reason = QStringLiteral("門市讀回的版本為 %1 (the store reads back "
                                                     "version %1)")
                                          .arg(held.version);
                    } else {
                        recordReceipt(head, store.code, d.bill, held, false);
                        line.leftOut = held.leftOut;
                        line.state = out.kind == ApplyOutcome::Kind::Done
                            ? DeliveryLine::State::Done
                            : DeliveryLine::State::Already;
                    }
                }
            }
        } catch (const DbError &e) {
            line.reason = e.message();
        }
        // This write sits outside the try, so a head-office failure here leaves deliverStore and
        // reaches the worker's catch.
        if (line.state == DeliveryLine::State::Pending)
            recordPending(head, store.code, d.bill, d.version, line.reason);
        settle(line);
    }
}

} // namespace

// A value outside the four cases gives an empty string.
QString deliveryStateKey(DeliveryLine::State state)
{
    switch (state) {
    case DeliveryLine::State::Done:
        return QStringLiteral("done");
    case DeliveryLine::State::Already:
        return QStringLiteral("already");
    case DeliveryLine::State::Pending:
        return QStringLiteral("pending");
    case DeliveryLine::State::Removed:
        return QStringLiteral("removed");
    }
    return {};
}

// Opens the store as its delivery person under the delivery role, with a 30-second lock wait.
// CURRENT_ROLE confirms the session really holds that role, and the schema must have
// TP_CHAIN_ARRIVED and TP_CHAIN_SITE.STORE_CODE. Each failed check closes the connection before
// throwing.
void openStore(SqlConnection &connection, const ChainStore &store, const QString &password)
{
    ConnectionParams p;
    p.database = store.database;
    p.userName = store.deliveryUser;
    p.password = password;
    p.roleName = QLatin1String(kDeliveryRole);
    p.lockTimeoutSeconds = 30;
    connection.setParams(p);
    connection.open();
    SqlQuery q(&connection);
    q.open(QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE"));
    const QString role = q.asString(0).trimmed();
    q.close();
    if (role != QLatin1String(kDeliveryRole)) {
        connection.close();
        throw DbError(QStringLiteral("%1 在門市沒有配送角色 %2 (the person does not hold the "
                                     "delivery role at the store)")
                          .arg(store.deliveryUser, QLatin1String(kDeliveryRole)));
    }
    if (!tableExists(q, QStringLiteral("TP_CHAIN_ARRIVED"))
        || !columnExists(q, QStringLiteral("TP_CHAIN_SITE"), QStringLiteral("STORE_CODE"))) {
        connection.close();
        throw DbError(upgradeMessage());
    }
}

// Updates the existing line first, keeping its VERSION, and COALESCE keeps its first
// PENDING_SINCE. So since shows when the line went pending after its last receipt. A line is
// inserted with a null VERSION only when none exists. Reasons are cut to 1000 characters.
void recordPending(SqlConnection &head, const QString &store, const QString &bill, int version,
    const QString &reason)
{
    retryingChainWork(head, [&] {
        SqlQuery q(&head);
        q.setText(QStringLiteral("UPDATE TP_CHAIN_DELIVERY SET STATE = 'pending', REASON = :R, "
                                 "TRIED_AT = CURRENT_TIMESTAMP, PENDING_SINCE = "
                                 "COALESCE(PENDING_SINCE, CURRENT_TIMESTAMP) WHERE CODE = :C "
                                 "AND MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("R"), reason.left(1000));
        q.setParamText(QStringLiteral("C"), store);
        q.setParamText(QStringLiteral("B"), bill);
        if (q.execute() > 0)
            return;
        q.clear();
        q.setText(QStringLiteral("INSERT INTO TP_CHAIN_DELIVERY (CODE, MASTERBILLID, VERSION, "
                                 "STATE, REASON, TRIED_AT, PENDING_SINCE) VALUES (:C, :B, NULL, "
                                 "'pending', :R, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"));
        q.setParamText(QStringLiteral("C"), store);
        q.setParamText(QStringLiteral("B"), bill);
        q.setParamText(QStringLiteral("R"), reason.left(1000));
        q.execute();
    });
    Q_UNUSED(version);
}

// A store in the audience is due the latest version unless its line is delivered at exactly that
// version. A store outside it whose line exists and is not removed is due version 0. With latest
// 3, a store delivered at 2 gets (store, bill, 3), and one dropped from the audience gets (store,
// bill, 0).
std::vector<DueDelivery> dueDeliveries(SqlConnection &head, const QStringList &only)
{
    std::vector<DueDelivery> due;
    // The versions, the audiences, the stores and the ledger, each in one statement.
    inReadSnapshot(head, [&] {
        BillVersions versions(head);
        const std::map<QString, int> latest = versions.latestVersions();
        const std::map<QString, Audience> audiences = versions.audienceByBill();
        const auto ledger = readLedger(head);
        const std::vector<ChainStore> stores = ChainStores(head).list();
        for (const auto &[bill, version] : latest) {
            const auto a = audiences.find(bill);
            const QStringList audience
                = a == audiences.end() ? QStringList() : audienceStores(a->second, stores);
            for (const ChainStore &s : stores) {
                if (!only.isEmpty() && !only.contains(s.code))
                    continue;
                const auto it = ledger.find({ s.code, bill });
                if (audience.contains(s.code)) {
                    if (it == ledger.end() || it->second.state != QLatin1String("delivered")
                        || it->second.version != version)
                        due.push_back({ s.code, bill, version });
                } else if (it != ledger.end() && it->second.state != QLatin1String("removed")) {
                    due.push_back({ s.code, bill, 0 });
                }
            }
        }
    });
    return due;
}

// Requested codes are checked for form, then existence, before anything is written, so one bad
// code refuses the whole run.
std::vector<DeliveryLine> deliverChain(
    const ConnectionParams &headParams, const DeliveryOptions &options)
{
    SqlConnection head(QStringLiteral("head-office"));
    head.setParams(headParams);
    head.open();
    if (readSchemaStatus(head).chainKind != SchemaStatus::ChainKind::HeadOffice)
        throw ChainRefusal(notHeadOfficeMessage());
    std::vector<ChainStore> stores = ChainStores(head).list();
    for (const QString &code : options.stores) {
        if (const QString p = storeCodeProblem(code); !p.isEmpty())
            throw ChainRefusal(p);
        if (std::none_of(
                stores.begin(), stores.end(), [&](const ChainStore &s) { return s.code == code; }))
            throw ChainRefusal(unknownStoreMessage(code));
    }
    // Versions are brought up to date before the due list is read.
    BillVersions(head).refresh();
    const std::vector<DueDelivery> due = dueDeliveries(head, options.stores);
    // The work by store, in the order of the stores.
    std::vector<std::pair<ChainStore, std::vector<DueDelivery>>> work;
    for (const ChainStore &s : stores) {
        std::vector<DueDelivery> mine;
        for (const DueDelivery &d : due)
            if (d.store == s.code)
                mine.push_back(d);
        if (!mine.empty())
            work.push_back({ s, std::move(mine) });
    }
    head.close();

    std::vector<DeliveryLine> lines;
    std::mutex mutex;
    // lines is appended and progress called under one lock, so progress sees one line at a time.
    const auto settle = [&](const DeliveryLine &line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
        if (options.progress)
            options.progress(line);
    };
    std::atomic<size_t> next { 0 };
    const auto worker = [&] {
        // One head-office connection a job, from one store to the next; opened anew after
        // head office failed.
        std::unique_ptr<SqlConnection> head;
        for (;;) {
            // Cancellation is checked before each store; a store already started finishes all its
            // bills.
            if (options.cancelled && options.cancelled())
                return;
            const size_t i = next++;
            if (i >= work.size())
                return;
            try {
                // The connection is opened lazily and kept from one store to the next.
                if (!head) {
                    head = std::make_unique<SqlConnection>(QStringLiteral("head-office"));
                    head->setParams(headParams);
                    head->open();
                }
                deliverStore(*head, work[i].first, work[i].second, options, settle);
            } catch (const DbError &e) {
                // Head office itself failed for this store: its work stays due.
                head.reset();
                // These lines are settled but not written to the ledger, since head office failed.
                // The reset makes this job's next store open a fresh connection.
                for (const DueDelivery &d : work[i].second)
                    settle({ d.store, d.bill, d.version, DeliveryLine::State::Pending, e.message(),
                        {} });
            }
        }
    };
    // jobs is clamped to 1..32; threads beyond the number of stores find next past the end and
    // return at once.
    const int jobs = std::clamp(options.jobs, 1, 32);
    if (jobs == 1) {
        worker();
    } else {
        std::vector<std::thread> threads;
        for (int j = 0; j < jobs; ++j)
            threads.emplace_back(worker);
        for (std::thread &t : threads)
            t.join();
    }
    return lines;
}
