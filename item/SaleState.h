#pragma once

#include <QString>
#include <QVariant>

// The one rule for "is this item's sale running?", read from STOP_SALE: "N" running, "Y"
// stopped. Any other value (empty, NULL, lower case, anything another program of the suite
// may have written) is not running: the till cannot be trusted to charge it, so no reader
// shows its promotion, and the checks ask for the flag to be set (stop-flag-unknown).
enum class SaleState { Running, Stopped, Unknown };

// The flag's two values: the only place they are written.
inline constexpr const char *kRunningFlag = "N";
inline constexpr const char *kStoppedFlag = "Y";
// The flag a stop (stopped) or a resume writes: "Y" or "N".
QString stopFlag(bool stopped);

// The state the flag's value stands for (a null value is Unknown).
SaleState saleStateOf(const QString &flag);
SaleState saleStateOf(const QVariant &flag);
inline bool isRunning(const QString &flag)
{
    return saleStateOf(flag) == SaleState::Running;
}
// "S.STOP_SALE = 'N'" for the alias "S" ("STOP_SALE = 'N'" for ""): the same rule as a
// statement's condition (a NULL flag does not hold it).
QString runningCondition(const QString &alias);
