#pragma once

#include "item/BillAudiences.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class SqlConnection;
class SqlQuery;
struct ChainStore;

// A head-office bill as its stores get it: whom it is for (its audience), what a store
// may change of it (its local rule), and its versions. A version is the bill as it stood
// when it was made: its PSALE_MASTER row and every PSALE_SUB row, each as its values
// (RowValues: every column but KEYINTIME, the row mark included), with a checksum
// of them all. Versions are numbered from 1 per bill and never change.
//
// A change at head office after a version (a save, an import, an undo, a stop, or any
// other writer) marks the bill (TP_CHAIN_CHANGED, by the engine's triggers); refresh()
// (deliver calls it first) reads only the marked bills, and makes the next version of each
// whose rows now have another checksum. Two runs making the same version at once: the second finds
// the first's (the key of the version) and uses it.

// A row of a version: its product and its values.
struct VersionRow
{
    QString product;
    QString values;
};

// The bill as it stands: its master's values (a JSON object of PSALE_MASTER's columns)
// and its rows, by product and then values.
struct BillSnapshot
{
    QString masterValues;
    std::vector<VersionRow> rows;
    QString checksum() const;
};

// SHA-256 (hex) of the master's values and the rows' values, rows taken in order of
// product and values: the same rows give the same checksum wherever they are read.
QString snapshotChecksum(const QString &masterValues, std::vector<VersionRow> rows);
// Reads the bill's master and rows on query's connection (in its transaction, or one of
// its own per statement). No master: nullopt.
std::optional<BillSnapshot> readBillSnapshot(SqlQuery &query, const QString &billId);
// The same for every bill that bills, a subquery of the statement's own text (never a
// value), selects: the masters and rows of them all in two statements, by bill.
std::map<QString, BillSnapshot> readBillSnapshots(SqlQuery &query, const QString &bills);
// PSALE_MASTER's columns, in the order of its insert.
const QStringList &masterColumns();

// Whom a bill is for: every store, or the stores of groups, or stores by code (a bill
// may name groups and stores together).
struct Audience
{
    bool all = false;
    QStringList groups;
    QStringList stores;
    bool empty() const { return !all && groups.isEmpty() && stores.isEmpty(); }
};

// What a store may change of a head-office bill: stop and resume an item ("stop", the
// default), or nothing ("none"). A price: never.
enum class LocalRule { Stop, None };
QString localRuleText(LocalRule rule); // "stop", "none"
std::optional<LocalRule> localRuleOf(const QString &text);

// The codes of the stores (not removed) of stores that audience is for.
QStringList audienceStores(const Audience &audience, const std::vector<ChainStore> &stores);

struct BillVersion
{
    QString billId;
    int version = 0;
    QString checksum;
    LocalRule localRule = LocalRule::Stop;
    QString masterValues;
    QString madeAt; // "YYYY/MM/DD hh:mm:ss"
};

struct PublishResult
{
    int version = 0;
    bool made = false; // a new version; false: the bill and its rule were as the last one
    QStringList stores; // the audience's stores
};

class BillVersions
{
public:
    explicit BillVersions(SqlConnection &headOffice);

    // Sets the bill's audience and local rule and makes a version when the bill, or its
    // rule, differs from its last one; all in one transaction. Refused (ChainRefusal, nothing
    // written): a database that is not head office, a bill it does not have or that
    // arrived from another head office, an audience naming nobody, an unknown store or
    // a group without stores.
    PublishResult publish(const QString &billId, const Audience &audience, LocalRule rule);
    // Makes the next version of every published bill whose rows changed since its last
    // one; returns those bills.
    QStringList refresh();

    // The bills published, by number.
    QStringList publishedBills();
    // Every published bill's latest version number, read in one statement.
    std::map<QString, int> latestVersions();
    // Every published bill's audience, read in one statement.
    std::map<QString, Audience> audienceByBill();
    std::optional<BillVersion> latest(const QString &billId);
    std::optional<BillVersion> version(const QString &billId, int number);
    std::vector<VersionRow> rows(const QString &billId, int number);
    Audience audience(const QString &billId);
    // The codes of the stores (not removed) the bill is for.
    QStringList storesOf(const QString &billId);
    // Every published bill with the stores (not removed) it is for, read in three
    // statements in one snapshot, as the overlap check asks it.
    BillAudiences audiences();

private:
    // In the open transaction: a new version of the snapshot, unless the last one is it.
    int makeVersion(
        const QString &billId, const BillSnapshot &snapshot, LocalRule rule, bool *made);
    SqlConnection &m_connection;
};
