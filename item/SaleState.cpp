#include "item/SaleState.h"

SaleState saleStateOf(const QString &flag)
{
    if (flag == QLatin1String("N"))
        return SaleState::Running;
    if (flag == QLatin1String("Y"))
        return SaleState::Stopped;
    return SaleState::Unknown;
}

SaleState saleStateOf(const QVariant &flag)
{
    return flag.isNull() ? SaleState::Unknown : saleStateOf(flag.toString());
}

QString runningCondition(const QString &alias)
{
    return (alias.isEmpty() ? QString() : alias + QLatin1Char('.'))
        + QStringLiteral("STOP_SALE = 'N'");
}
