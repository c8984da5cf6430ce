/*
 * Builds the charts' font from an ordered list of Ming families, at a pixel size rounded to the
 * nearest whole pixel, never below one.
 */
#include "charts/ChartFont.h"

#include <QStringList>

QFont chartFont(double pixels, bool bold)
{
    QFont f;
    f.setFamilies({ QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing TW MBE"),
        QStringLiteral("AR PL UMing HK"), QStringLiteral("AR PL New Sung"),
        QStringLiteral("Droid Sans Fallback") });
    f.setPixelSize(std::max(1, int(pixels + 0.5)));
    f.setBold(bold);
    return f;
}
