#pragma once

#include "chain/ChainStores.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SqlConnection;

// The chain's board, as head office reads it: per store (each read as its delivery
// person), whether it can be reached (else the engine's reason) and over an encrypted
// line; per bill of its audience: delivered (version, when), pending (reason, since),
// late (pending on the day before the bill starts, or after), removed; whether the rows
// in force there, read back, match the version it holds (不符: the products); its local
// stops; and the store's shelf for the day by the shelf rules run on its own database.

struct BoardBill
{
    QString bill;
    int version = 0; // the version the store holds (0: none)
    QString state; // delivered, pending, late, mismatch, removed
    QString at; // delivered: when; pending: since
    QString reason;
    QStringList mismatched;
    QStringList leftOut; // 未經銷
    struct Stop
    {
        QString product;
        QString by;
        QString at;
    };
    std::vector<Stop> localStops;
};

struct BoardShelf
{
    int added = 0;
    int changed = 0;
    int down = 0;
    int unprinted = 0;
    int unhung = 0;
};

struct BoardStore
{
    ChainStore store;
    bool reachable = false;
    QString reason;
    bool encrypted = false;
    std::vector<BoardBill> bills;
    std::optional<BoardShelf> shelf;
};

struct ChainBoard
{
    QString date; // YYYY/MM/DD
    std::vector<BoardStore> stores;

    // Every bill delivered and matching at every store.
    bool allWell() const;
    QJsonObject toJson() const;
    QString text() const;
};

// billId: only that bill (empty: every published bill). Head office is read once, in one
// snapshot (each version's rows once, whichever stores hold it); then the stores, jobs at
// a time, each on a connection of its own and read back in a few statements for all its
// bills. Throws ChainRefusal for a database that is not head office, DbError when head
// office cannot be read.
inline constexpr int kBoardJobs = 4;
ChainBoard readChainBoard(SqlConnection &headOffice, const QString &password, const QString &billId,
    const QDate &day, int jobs = kBoardJobs);
