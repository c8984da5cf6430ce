/*
 * Keys every bill by its trimmed id, so ids that differ only in surrounding spaces share one
 * audience; a single setStores call turns on the store check for the whole value.
 */
#include "item/BillAudiences.h"

void BillAudiences::setStores(const QString &billId, const QSet<QString> &stores)
{
    m_byStore = true;
    m_stores.insert(billId.trimmed(), stores);
}

bool BillAudiences::published(const QString &billId) const
{
    return m_stores.contains(billId.trimmed());
}

const QSet<QString> &BillAudiences::stores(const QString &billId) const
{
    // A bill with no stores gets this shared empty set, which stays valid after the return.
    static const QSet<QString> none;
    const auto it = m_stores.constFind(billId.trimmed());
    return it == m_stores.cend() ? none : *it;
}

bool BillAudiences::meet(const QString &a, const QString &b) const
{
    if (!m_byStore)
        return true;
    const auto first = m_stores.constFind(a.trimmed());
    const auto second = m_stores.constFind(b.trimmed());
    if (first == m_stores.cend() || second == m_stores.cend())
        return true; // not published: it may go anywhere
    // Both published: they meet only when at least one store code is common, so an empty set meets
    // nothing.
    return first->intersects(*second);
}
