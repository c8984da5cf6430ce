#pragma once

#include "chain/BillVersions.h"

#include <QString>

#include <optional>

class SqlConnection;

// A head-office bill as a store holds it (TP_CHAIN_ARRIVED): the store's people may not
// change it but, under the local rule "stop", stop and resume its items. The engine's
// triggers refuse the rest (TP_HEAD_OFFICE_BILL); the window and tarn-promo read this to
// say it before they write.
struct ArrivedBill
{
    QString billId;
    int version = 0;
    LocalRule localRule = LocalRule::Stop;

    // Whether a store's person may stop or resume its items.
    bool localStops() const { return localRule == LocalRule::Stop; }
};

// The bill as this database holds it from head office; nullopt: not a head-office bill
// here (or no chain's tables).
std::optional<ArrivedBill> readArrivedBill(SqlConnection &connection, const QString &billId);

// "總部促銷, 請由總部修改": a change of a head-office bill at a store.
QString headOfficeChangeRefusal();
// A stop or resume of a head-office bill published without local stops.
QString headOfficeStopRefusal();
