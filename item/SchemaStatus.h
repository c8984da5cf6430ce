#pragma once

#include "db/SqlStatement.h"

#include <QString>

class SqlConnection;
class SqlQuery;

// What a database has of the tool's additions (the steps themselves are the schema's
// upgrade, schema/SchemaUpgrade): read by every room that asks "can this database ...",
// through DatabaseCapabilities.

// The version the last step of the upgrade reaches.
constexpr int kLatestSchemaVersion = 15;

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
    // The chain's tables (TP_CHAIN_*), the role TP_DELIVERY and its triggers.
    bool chainTables = false;
    // What this database is in a chain: head office (TP_CHAIN_SITE KIND 'H'), a store
    // that holds delivered bills ('S'), or neither.
    enum class ChainKind { Alone, HeadOffice, Store };
    ChainKind chainKind = ChainKind::Alone;
    // TP_CHAIN_SITE.STORE_CODE: a store knows the code head office gave it.
    bool chainStoreCode = false;
    // At a store: its code, as its last delivery stamped it (empty before the first).
    QString storeCode;
    bool upToDate() const;
    // Changes are put on record: the history table in its present form, and rows that
    // know their place.
    bool recordsHistory() const { return historyTable && historyRowValues && itemRowColumn; }
};

// What the connected database has of the tool's additions (read in its own transaction).
SchemaStatus readSchemaStatus(SqlConnection &connection);

// What is said where a command needs an addition the database does not have yet:
// "資料庫尚未升級: 請執行 tarn-promo upgrade".
QString upgradeMessage();

// The system tables asked, each in the connection's open or own transaction.
bool tableExists(SqlQuery &q, const QString &table);
bool columnExists(SqlQuery &q, const QString &table, const QString &column);
// The statement finds a row.
bool statementFindsRow(SqlQuery &q, const SqlStatement &statement);
