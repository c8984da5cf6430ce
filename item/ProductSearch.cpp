/*
 * Builds the shared rules for finding a product by a typed code and for telling buy-N selling
 * codes, which start with "M", from regular packs, both as C++ checks and as SQL text.
 */
#include "item/ProductSearch.h"

QStringList productByCodeLines(const QString &columns)
{
    const QString code = QStringLiteral(":CODE");
    // The one parameter CODE appears five times. The CASE ranks a number match 0, a barcode match
    // 1 and a second-code match 2, so the first row returned is the product the code names first.
    return { QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM PRODUCT "),
        QStringLiteral(" WHERE PROD_ID = ") + code, QStringLiteral(" OR PROD_BARCODE = ") + code,
        QStringLiteral(" OR PROD_ID2 = ") + code,
        QStringLiteral(" ORDER BY CASE WHEN PROD_ID = ") + code
            + QStringLiteral(" THEN 0 WHEN PROD_BARCODE = ") + code
            + QStringLiteral(" THEN 1 ELSE 2 END, PROD_ID") };
}

QString buyNCode(const QString &productNumber, qint64 quantity)
{
    return QLatin1Char('M') + productNumber + QString::asprintf("%.4lld", quantity);
}

bool isBuyNCode(const QString &sellingCode)
{
    return sellingCode.startsWith(QLatin1Char('M'));
}

QString packKindCondition(const QString &column, bool buyN)
{
    return QStringLiteral("LEFT(%1, 1) %2 'M'")
        .arg(column, buyN ? QStringLiteral("=") : QStringLiteral("<>"));
}
