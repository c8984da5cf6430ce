#pragma once

#include "chain/BillVersions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class SqlConnection;

// One head-office bill made equal to a version at one store, in ONE transaction of that
// store's database, as its delivery person (role TP_DELIVERY):
//
// 1. The store's TP_CHAIN_SITE row is locked first (written 'S', with the store's code
//    when it bears none or another: the first delivery names the store, and a database
//    copied from another store's takes its own name with its first delivery, even one
//    that finds everything there already): a second delivery to the store waits, then
//    finds the work done. A database that is head office refuses.
// 2. What the store holds of the bill (TP_CHAIN_ARRIVED): the same version: nothing is
//    written (Already); a newer one: refused; none, while the store has a bill of that
//    number of its own: refused (its number is the store's).
// 3. Every product of the version that the store's catalogue (PRODUCT) lacks is left out
//    there (未經銷); the others' rows are made equal to the version's, item by item (an
//    item whose rows are the same is not written; an item head office no longer has is
//    removed). An item the store stopped itself (TP_CHAIN_LOCAL_STOP, under the local
//    rule "stop") stays stopped unless head office stopped it too; under "none" the
//    store's stops are taken back.
// 4. The master, and TP_CHAIN_ARRIVED with the version and the checksum of what the store
//    now holds, then the history: every item written as one change ("deliver") by the
//    delivery person. Commit.
//
// Nothing is prepared across databases: the store's transaction is whole or absent, and
// a rerun after any failure starts from step 1. A lock conflict with the store's own
// work is tried again in a new transaction.

struct ApplyOutcome
{
    enum class Kind { Done, Already, Refused };
    Kind kind = Kind::Refused;
    QString reason; // Refused: why
    QString checksum; // Done, Already: what the store holds, as stamped
    QStringList leftOut; // products the store's catalogue lacks
    bool storeNamed = false; // the store's code written (committed unless Refused)
};

// What a store holds of a head-office bill, read back in one snapshot.
struct StoreHolding
{
    int version = 0; // 0: nothing arrived
    QString stampedChecksum;
    QString rowsChecksum; // of the master and rows as read now
    LocalRule localRule = LocalRule::Stop;
    QStringList leftOut;
    QString arrivedAt;
    std::map<QString, QStringList> rows; // product -> its rows' values, sorted
    // False: rows not read, as nothing but deliveries wrote the bill since it arrived.
    bool rowsRead = true;
    struct LocalStop
    {
        QString product;
        QString by;
        QString at;
    };
    std::vector<LocalStop> localStops;
};

class StoreApply
{
public:
    // connection: to the store, open, as its delivery person; code: the store's code at
    // head office.
    StoreApply(SqlConnection &store, const QString &code);

    // beforeCommit, when given, runs once everything is written (tests stop there).
    ApplyOutcome apply(const BillVersion &version, const std::vector<VersionRow> &rows,
        const std::function<void()> &beforeCommit = {});
    // The bill taken from the store (its audience left it): rows, master, what arrived.
    ApplyOutcome remove(const QString &billId);
    StoreHolding readBack(const QString &billId);
    // Every head-office bill the store holds, read back in one snapshot with a few
    // statements for them all (not per bill), by bill; the rows only of the bills changed
    // at the store by anyone but a delivery (TP_CHAIN_CHANGED).
    std::map<QString, StoreHolding> readBackAll();

private:
    SqlConnection &m_connection;
    QString m_code;
};

// The products whose rows at the store differ from the version's (left-out products not
// counted; an item the store stopped itself, under the local rule "stop", may be stopped).
QStringList mismatchedProducts(const StoreHolding &holding, const std::vector<VersionRow> &rows);
