/*
 * Reads a store's record of a head-office bill from TP_CHAIN_ARRIVED and supplies the refusal
 * texts for changing or stopping such a bill at the store.
 */
#include "chain/ArrivedBill.h"

#include "access/AccessSchema.h"

#include "db/SqlQuery.h"

std::optional<ArrivedBill> readArrivedBill(SqlConnection &connection, const QString &billId)
{
    SqlQuery q(&connection);
    q.setText(
        QStringLiteral("SELECT VERSION, LOCAL_RULE FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), billId.trimmed());
    q.open();
    std::optional<ArrivedBill> out;
    // An unrecognised LOCAL_RULE reads as None here, so no local stops, although a default-built
    // ArrivedBill holds Stop.
    if (!q.eof())
        out = ArrivedBill { billId.trimmed(), int(q.asInteger(0)),
            localRuleOf(q.asString(1).trimmed()).value_or(LocalRule::None) };
    q.close();
    return out;
}

QString headOfficeChangeRefusal()
{
    return headOfficeBillRefusalText();
}

QString headOfficeStopRefusal()
{
    return QStringLiteral("總部促銷不開放門市停止或回復, 請由總部修改");
}
