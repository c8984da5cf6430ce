#pragma once

#include "chain/ChainStores.h"

#include "db/ConnectionParams.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class SqlConnection;

// Every store with something due, from head office: what `tarn-promo deliver` and the
// window's "配送" run.
//
// First every published bill whose rows changed at head office gets its next version
// (BillVersions::refresh). Then, per store (stores in parallel with jobs > 1, each job
// with connections of its own): the store is opened as its delivery person with the
// role TP_DELIVERY; for each bill whose audience holds the store and whose latest
// version the ledger does not show as delivered there, StoreApply makes the store hold
// it (one transaction at the store); a bill whose audience left the store is taken from
// it, its ledger row set pending first. Only after the store has committed, head office
// reads the store back and records the receipt (version, the checksum of the rows read
// back, what was left out) in its ledger. So a crash at any moment leaves each store at
// the old version or the new one, whole, and the ledger never claims more than the store
// holds (at most an older version than the one the store has, never a bill the store no
// longer has); a rerun finds the work of a store done ("already") and records it.
//
// A store that cannot be reached (server down, wrong path or password, no delivery role,
// not upgraded) or that refuses a bill: pending in the ledger with the reason and when it
// was tried (since when it has been pending is kept); the other stores go on.

struct DeliveryLine
{
    enum class State { Done, Already, Pending, Removed };
    QString store;
    QString bill;
    int version = 0;
    State state = State::Pending;
    QString reason;
    QStringList leftOut; // 未經銷
};
QString deliveryStateKey(DeliveryLine::State state); // done, already, pending, removed

struct DeliveryOptions
{
    QStringList stores; // only these; empty: every store
    int jobs = 1;
    QString password; // the delivery persons' password, never stored
    // Told each line as it is settled (from the job's thread: the window queues it).
    std::function<void(const DeliveryLine &)> progress = {};
    // Asked between stores: true stops before the next store (every store stays whole).
    std::function<bool()> cancelled = {};
    // Runs at a store with everything written, before its commit (tests kill there).
    std::function<void()> beforeStoreCommit = {};
};

// The work due at head office as it stands: a store and a bill, the version due (0: the
// bill is to be taken from the store).
struct DueDelivery
{
    QString store;
    QString bill;
    int version = 0;
};
// Without making new versions; stores: only these (empty: all).
std::vector<DueDelivery> dueDeliveries(SqlConnection &headOffice, const QStringList &stores = {});

// headOffice: its connection parameters (each job opens its own connection). Throws
// ChainRefusal for an unknown store or a database that is not head office, DbError when
// head office cannot be reached.
std::vector<DeliveryLine> deliverChain(
    const ConnectionParams &headOffice, const DeliveryOptions &options);

// A store's database opened as its delivery person, checked: the role TP_DELIVERY held,
// the chain's tables there. Throws DbError with the reason.
void openStore(SqlConnection &connection, const ChainStore &store, const QString &password);
// The ledger's row of a store and a bill set pending with the reason (its PENDING_SINCE
// kept when it was pending already).
void recordPending(SqlConnection &headOffice, const QString &store, const QString &bill,
    int version, const QString &reason);
