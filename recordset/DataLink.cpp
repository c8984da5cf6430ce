/*
 * Keeps a link registered with at most one data source: re-pointing it unregisters from the old
 * source before registering with the new one, then calls activeChanged(). Destruction unregisters,
 * and the state queries read through the source's record set.
 */
#include "recordset/DataLink.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSet.h"

DataLink::~DataLink()
{
    if (m_source)
        m_source->removeLink(this);
}

void DataLink::setDataSource(DataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    activeChanged();
}

RecordSet *DataLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

bool DataLink::active() const
{
    const RecordSet *rs = dataSet();
    return rs && rs->active();
}

bool DataLink::editing() const
{
    const RecordSet *rs = dataSet();
    return rs && (rs->state() == DataSetState::Edit || rs->state() == DataSetState::Insert);
}
