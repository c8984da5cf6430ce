/*
 * Maps STOP_SALE values to a SaleState by exact, case-sensitive comparison with the two flags, so
 * "n", "" or a null QVariant is Unknown. It also writes the flag and the matching SQL condition.
 */
#include "item/SaleState.h"

SaleState saleStateOf(const QString &flag)
{
    if (flag == QLatin1String(kRunningFlag))
        return SaleState::Running;
    if (flag == QLatin1String(kStoppedFlag))
        return SaleState::Stopped;
    return SaleState::Unknown;
}

SaleState saleStateOf(const QVariant &flag)
{
    return flag.isNull() ? SaleState::Unknown : saleStateOf(flag.toString());
}

QString stopFlag(bool stopped)
{
    return QLatin1String(stopped ? kStoppedFlag : kRunningFlag);
}

QString runningCondition(const QString &alias)
{
    return (alias.isEmpty() ? QString() : alias + QLatin1Char('.'))
        + QStringLiteral("STOP_SALE = '%1'").arg(QLatin1String(kRunningFlag));
}
