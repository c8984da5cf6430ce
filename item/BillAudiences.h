#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Whom bills are for, as the overlap check asks it: two bills can ring together only at
// a till that holds both. In a shop's own database, and at a store of a chain (its local
// bills and the ones delivered to it share its tills), every bill meets every other:
// the default value. At head office each published bill reaches the stores of its
// audience, and two bills meet only when their stores share one:
// - a bill that is not published (no audience yet) may still go anywhere: it meets
//   every bill;
// - a published bill whose audience names no store that is still in the chain (its
//   stores removed, its groups emptied) rings at no till: it meets no bill.
// The stores are a bill's audience resolved to store codes by whoever read it (head
// office's chain tables); this value knows no tables.
class BillAudiences
{
public:
    // Every bill meets every other.
    BillAudiences() = default;

    // The bill reaches these stores (by code). Marks the value as head office's.
    void setStores(const QString &billId, const QSet<QString> &stores);
    // The bills are a chain's: only published bills' stores decide.
    bool byStore() const { return m_byStore; }
    // The bill is published here (its stores are known).
    bool published(const QString &billId) const;
    const QSet<QString> &stores(const QString &billId) const;

    // The two bills may ring at one till (the rules above).
    bool meet(const QString &a, const QString &b) const;

private:
    bool m_byStore = false;
    QHash<QString, QSet<QString>> m_stores;
};
