/*
 * Turns a ShelfTag's plain values into what its tag prints; nothing here reads the database.
 */
#include "shelf/ShelfTag.h"

#include "item/Ean13.h"
#include "item/MoneyText.h"

#include "db/Conversions.h"

bool ShelfTag::showsMember() const
{
    // A member price of zero or less, or one equal to the promotion price, prints nothing.
    return memberPromotion > 0 && memberPromotion != promotionPrice;
}

bool ShelfTag::ean13() const
{
    return isValidEan13(barcode);
}

QString limitText(double limit)
{
    return limit > 0 ? QStringLiteral("每人限購 %1").arg(formatNumber(limit)) : QString();
}

QString dealText(const BuyNDeal &deal)
{
    return QStringLiteral("%1件 %2元").arg(formatNumber(deal.quantity), moneyText(deal.price));
}

QString tagDatesText(const ShelfTag &tag)
{
    return tag.start + QStringLiteral(" ~ ") + tag.end;
}
