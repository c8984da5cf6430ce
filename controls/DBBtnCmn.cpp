/*
 * Forwards the DataLink notifications to optional hooks. Scrolling, a data set change and a record
 * change all go to OnDataChanged.
 */
#include "controls/DBBtnCmn.h"

void TDBBtnDataLink::activeChanged()
{
    if (OnActiveChanged)
        OnActiveChanged();
}

void TDBBtnDataLink::editingChanged()
{
    if (OnEditingChanged)
        OnEditingChanged();
}

void TDBBtnDataLink::dataSetChanged()
{
    if (OnDataChanged)
        OnDataChanged();
}

void TDBBtnDataLink::dataSetScrolled()
{
    if (OnDataChanged)
        OnDataChanged();
}

void TDBBtnDataLink::recordChanged(Field *)
{
    if (OnDataChanged)
        OnDataChanged();
}
