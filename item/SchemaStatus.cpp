/*
 * Fills a SchemaStatus by probing the RDB$ system tables for the tool's tables, columns, indices
 * and trigger, then reading the TP_SCHEMA version row and the TP_CHAIN_SITE row. One SqlQuery is
 * reused for every probe. Each probe opens, checks for a first row and closes before the next
 * begins. Probes that depend on a table run only after that table is known to exist, so no
 * statement names a missing table or column.
 */
#include "item/SchemaStatus.h"

#include "item/PsaleSubColumns.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

bool statementFindsRow(SqlQuery &q, const SqlStatement &statement)
{
    // Closing before returning is what lets the same query take the next probe.
    q.open(statement);
    const bool found = !q.eof();
    q.close();
    return found;
}

bool tableExists(SqlQuery &q, const QString &table)
{
    return statementFindsRow(q,
        SqlStatement(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"))
            .bind(QStringLiteral("NAME"), table));
}

bool columnExists(SqlQuery &q, const QString &table, const QString &column)
{
    return statementFindsRow(q,
        SqlStatement(QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                    ":TABLE_NAME AND RDB$FIELD_NAME = :FIELD_NAME"))
            .bind(QStringLiteral("TABLE_NAME"), table)
            .bind(QStringLiteral("FIELD_NAME"), column));
}

namespace {

int readVersion(SqlQuery &q)
{
    q.open(QStringLiteral("SELECT VERSION FROM TP_SCHEMA WHERE ID = 1"));
    // A missing ID 1 row reads as version 0, the same as having no TP_SCHEMA table.
    const int version = q.eof() ? 0 : int(q.asInteger(0));
    q.close();
    return version;
}

} // namespace

bool SchemaStatus::upToDate() const
{
    // Needs version 15 or more and every feature flag. versionTable is not tested, because a
    // version above 0 can only come from the table.
    return version >= kLatestSchemaVersion && itemRowColumn && productIndex && historyTable
        && tagPrintedTable && historyRowValues && changeIndex && singleRowIndex && shelfTagTable
        && accessRoles && chainTables && chainStoreCode;
}

SchemaStatus readSchemaStatus(SqlConnection &connection)
{
    SchemaStatus s;
    s.database = connection.params().database;
    SqlQuery q(&connection);
    s.versionTable = tableExists(q, QStringLiteral("TP_SCHEMA"));
    // Without the table, version stays 0, since selecting from a missing table would fail.
    if (s.versionTable)
        s.version = readVersion(q);
    s.itemRowColumn = columnExists(q, QStringLiteral("PSALE_SUB"), QLatin1String(kItemRowColumn));
    s.historyTable = tableExists(q, QStringLiteral("TP_ITEM_HISTORY"));
    s.tagPrintedTable = tableExists(q, QStringLiteral("TP_TAG_PRINTED"));
    // The && stops early, so the history columns are asked about only when TP_ITEM_HISTORY exists.
    s.historyRowValues = s.historyTable
        && columnExists(q, QStringLiteral("TP_ITEM_HISTORY"), QStringLiteral("ROW_VALUES"))
        && columnExists(q, QStringLiteral("TP_ITEM_HISTORY"), QStringLiteral("UNDOES"));
    s.changeIndex = statementFindsRow(q,
        QStringLiteral(
            "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TP_ITEM_HISTORY_CHANGE'"));
    s.singleRowIndex = statementFindsRow(q,
        QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TP_PSALE_SUB_SINGLE'"));
    s.shelfTagTable = tableExists(q, QStringLiteral("TP_SHELF_TAG"));
    // Access roles are judged present by the trigger TP_ITEM_HISTORY_STAMP alone.
    s.accessRoles = statementFindsRow(q,
        QStringLiteral(
            "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TP_ITEM_HISTORY_STAMP'"));
    s.chainTables = tableExists(q, QStringLiteral("TP_CHAIN_ARRIVED"));
    // Without TP_CHAIN_ARRIVED, chainKind stays Alone, storeCode stays empty and TP_CHAIN_SITE is
    // not read.
    if (s.chainTables) {
        s.chainStoreCode
            = columnExists(q, QStringLiteral("TP_CHAIN_SITE"), QStringLiteral("STORE_CODE"));
        // STORE_CODE is selected only when the column exists; naming a missing column would fail
        // the statement.
        q.open(s.chainStoreCode
                ? QStringLiteral("SELECT KIND, STORE_CODE FROM TP_CHAIN_SITE WHERE ID = 1")
                : QStringLiteral("SELECT KIND FROM TP_CHAIN_SITE WHERE ID = 1"));
        const QString kind = q.eof() ? QString() : q.asString(0).trimmed();
        // Only a store ('S') takes a code, trimmed, so "S01  " becomes "S01".
        if (!q.eof() && s.chainStoreCode && kind == QLatin1String("S"))
            s.storeCode = q.asString(1).trimmed();
        q.close();
        // No row or any other KIND gives Alone. KIND is trimmed first, so "H " counts as head
        // office.
        s.chainKind = kind == QLatin1String("H") ? SchemaStatus::ChainKind::HeadOffice
            : kind == QLatin1String("S")         ? SchemaStatus::ChainKind::Store
                                                 : SchemaStatus::ChainKind::Alone;
    }
    s.productIndex = statementFindsRow(q,
        QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TP_PSALE_SUB_PRODUCT'"));
    return s;
}

QString upgradeMessage()
{
    return QStringLiteral("資料庫尚未升級: 請執行 tarn-promo upgrade");
}
