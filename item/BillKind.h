#pragma once

#include <QString>

// The kind of a promotion bill: PSALE_MASTER.BILL_KIND (and its rows' BILL_KIND) "B".
// Other programs of the suite keep bills of other kinds in the same tables; only bills of
// this kind are promotions to this tool (its lists, checks, calendar and prices).
inline constexpr char kPromotionBillKind[] = "B";

// "M.BILL_KIND = 'B'" for the alias "M" ("BILL_KIND = 'B'" for ""): a statement's
// condition that a bill is a promotion bill.
inline QString promotionBillCondition(const QString &alias)
{
    return (alias.isEmpty() ? QString() : alias + QLatin1Char('.'))
        + QStringLiteral("BILL_KIND = '%1'").arg(QLatin1String(kPromotionBillKind));
}
