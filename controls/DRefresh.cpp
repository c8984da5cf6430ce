/*
 * Refreshes a record set, and does nothing for a null or closed one.
 */
#include "controls/DRefresh.h"

#include "recordset/RecordSet.h"

void RefreshDataSet(RecordSet *dataSet)
{
    if (!dataSet || !dataSet->active())
        return;
    dataSet->refresh();
}
