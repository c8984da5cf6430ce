#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

class SqlConnection;

// The tool's own additions to a shop's database, in numbered steps. The suite's tables
// keep the meaning of every existing column; a step only adds (a nullable column, an
// index, a table of the tool's own). The version reached is kept in TP_SCHEMA, a table
// of one row (ID 1, VERSION), which the first upgrade creates.

struct SchemaStep
{
    int version; // the version the database has once the step is applied
    const char *title; // what it adds, for `tarn-promo status` and messages
    QStringList statements;
};

// Every step, in order; the last one's version is the latest.
std::span<const SchemaStep> schemaSteps();
int latestSchemaVersion();

struct SchemaStatus
{
    QString database; // as the connection names it
    int version = 0; // 0: no TP_SCHEMA yet
    bool versionTable = false;
    bool itemRowColumn = false; // PSALE_SUB.TP_ITEM_ROW: rows know their place in the item
    bool productIndex = false; // TP_PSALE_SUB_PRODUCT: items found by product across bills
    bool historyTable = false; // TP_ITEM_HISTORY: every change of an item on record
    bool tagPrintedTable = false; // TP_TAG_PRINTED: when each item's tag was last printed
    // TP_ITEM_HISTORY.ROW_VALUES and UNDOES: a row added or removed whole in one history
    // row, and the change an undo took back.
    bool historyRowValues = false;
    bool changeIndex = false; // TP_ITEM_HISTORY_CHANGE: a change found by its number
    // TP_PSALE_SUB_SINGLE: a bill's rows that may be single-item rows, by singleRowKey.
    bool singleRowIndex = false;
    // TP_SHELF_TAG: the tags printed, hung and taken down (and TP_PSALE_SUB_END).
    bool shelfTagTable = false;
    // The roles TP_CLERK, TP_BUYER, TP_MANAGER, their grants and the triggers that keep
    // them (AccessSchema), and the history stamped by the engine.
    bool accessRoles = false;
    bool upToDate() const;
    // Changes are put on record: the history table in its present form, and rows that
    // know their place.
    bool recordsHistory() const { return historyTable && historyRowValues && itemRowColumn; }
};

// What the connected database has of the tool's additions (read in its own transaction).
SchemaStatus readSchemaStatus(SqlConnection &connection);

struct UpgradeResult
{
    int before = 0;
    int after = 0;
};

// Applies the missing steps in order, each in a transaction of its own that also
// records its version: the database is always at the last complete step. Idempotent;
// two workstations running it at once serialise on TP_SCHEMA's row (the second finds
// nothing left to do). A step that the engine refuses because other connections hold
// the table in use throws DbError with a plain Traditional Chinese message that says to
// close the tool on the other workstations; any other refusal passes the engine's text
// on. No transaction may be open on the connection. applied, when given, is told each
// step once it is committed.
UpgradeResult upgradeSchema(
    SqlConnection &connection, const std::function<void(const SchemaStep &)> &applied = {});

// What is said where a command needs an addition the database does not have yet:
// "資料庫尚未升級: 請執行 tarn-promo upgrade".
QString upgradeMessage();

// The message of a step refused because the table is in use elsewhere.
QString schemaInUseMessage(const SchemaStep &step);
