#pragma once

#include "db/Conversions.h"

#include <QColor>
#include <QDate>
#include <QString>

// What both pictures share: their dates as the domain writes them, and the colours of a
// promotion's bar and of a red outline.

// "YYYY/MM/DD" as a date (invalid for anything else).
inline QDate chartDate(const QString &text)
{
    return dayOf(text);
}

inline const QColor kChartBar(0x9c, 0xc3, 0xe6);
inline const QColor kChartBarEdge(0x2f, 0x55, 0x97);
inline const QColor kChartRed(0xd0, 0x10, 0x10);
