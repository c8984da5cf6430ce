/*
 * Points a record set's provider query at a statement: closed, old parameters cleared, new values
 * bound, and the text set as command text.
 */
#include "recordset/RecordSetCommand.h"

#include "recordset/DataSetProvider.h"
#include "recordset/RecordSet.h"

#include "db/DbError.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

void setCommand(RecordSet &records, const SqlStatement &statement)
{
    SqlQuery *query = records.provider() ? records.provider()->dataSet() : nullptr;
    // Without a provider or its query, a DbError names the record set.
    if (!query)
        throw DbError(QStringLiteral("%1: the record set has no statement").arg(records.name()));
    query->close();
    query->clearParams();
    statement.bindTo(*query);
    records.setCommandText(statement.text());
}
