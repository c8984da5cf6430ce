#include "item/SchemaStatus.h"

#include "item/PsaleSubColumns.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

bool statementFindsRow(SqlQuery &q, const QString &sql)
{
    q.open(sql);
    const bool found = !q.eof();
    q.close();
    return found;
}

bool tableExists(SqlQuery &q, const QString &table)
{
    return statementFindsRow(q,
        QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '") + table
            + QLatin1Char('\''));
}

bool columnExists(SqlQuery &q, const QString &table, const QString &column)
{
    return statementFindsRow(q,
        QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '") + table
            + QStringLiteral("' AND RDB$FIELD_NAME = '") + column + QLatin1Char('\''));
}

namespace {

int readVersion(SqlQuery &q)
{
    q.open(QStringLiteral("SELECT VERSION FROM TP_SCHEMA WHERE ID = 1"));
    const int version = q.eof() ? 0 : int(q.asInteger(0));
    q.close();
    return version;
}

} // namespace

bool SchemaStatus::upToDate() const
{
    return version >= kLatestSchemaVersion && itemRowColumn && productIndex && historyTable
        && tagPrintedTable && historyRowValues && changeIndex && singleRowIndex && shelfTagTable
        && accessRoles;
}

SchemaStatus readSchemaStatus(SqlConnection &connection)
{
    SchemaStatus s;
    s.database = connection.params().database;
    SqlQuery q(&connection);
    s.versionTable = tableExists(q, QStringLiteral("TP_SCHEMA"));
    if (s.versionTable)
        s.version = readVersion(q);
    s.itemRowColumn = columnExists(q, QStringLiteral("PSALE_SUB"), QLatin1String(kItemRowColumn));
    s.historyTable = tableExists(q, QStringLiteral("TP_ITEM_HISTORY"));
    s.tagPrintedTable = tableExists(q, QStringLiteral("TP_TAG_PRINTED"));
    s.historyRowValues = s.historyTable
        && columnExists(q, QStringLiteral("TP_ITEM_HISTORY"), QStringLiteral("ROW_VALUES"))
        && columnExists(q, QStringLiteral("TP_ITEM_HISTORY"), QStringLiteral("UNDOES"));
    s.changeIndex = statementFindsRow(q,
        QStringLiteral(
            "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TP_ITEM_HISTORY_CHANGE'"));
    s.singleRowIndex = statementFindsRow(q,
        QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TP_PSALE_SUB_SINGLE'"));
    s.shelfTagTable = tableExists(q, QStringLiteral("TP_SHELF_TAG"));
    s.accessRoles = statementFindsRow(q,
        QStringLiteral(
            "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TP_ITEM_HISTORY_STAMP'"));
    s.productIndex = statementFindsRow(q,
        QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TP_PSALE_SUB_PRODUCT'"));
    return s;
}

QString upgradeMessage()
{
    return QStringLiteral("資料庫尚未升級: 請執行 tarn-promo upgrade");
}
