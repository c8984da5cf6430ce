/*
 * Formats, joins and compares the customer-facing texts of a tag: faceOf formats a ShelfTag's
 * numbers into a TagFace, text joins them into one line, and differences names the fields where
 * two faces disagree.
 */
#include "shelf/TagFace.h"

#include "shelf/ShelfTag.h"

#include "item/MoneyText.h"

QString TagFace::text() const
{
    // Empty member, deals and limit are left out; price, dates and the regular price are always
    // written, even when empty.
    QStringList parts { price };
    if (!member.isEmpty())
        parts << QStringLiteral("會員價 ") + member;
    if (!deals.isEmpty())
        parts << deals;
    if (!limit.isEmpty())
        parts << limit;
    parts << dates << QStringLiteral("原價 ") + regular;
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" (") + bill + QLatin1Char(')');
}

QStringList TagFace::differences(const TagFace &other) const
{
    QStringList out;
    // Each text field is listed once, so names come out in this fixed order, e.g. a changed price
    // and dates give "price", "dates".
    const std::pair<const char *, QString TagFace::*> fields[] = {
        { "price", &TagFace::price },
        { "member", &TagFace::member },
        { "regular", &TagFace::regular },
        { "deals", &TagFace::deals },
        { "limit", &TagFace::limit },
        { "dates", &TagFace::dates },
        { "bill", &TagFace::bill },
    };
    for (const auto &[name, field] : fields)
        if (this->*field != other.*field)
            out << QLatin1String(name);
    return out;
}

TagFace faceOf(const ShelfTag &tag, const QString &bill)
{
    TagFace face;
    face.bill = bill.trimmed();
    face.price = moneyText(tag.promotionPrice);
    face.member = tag.showsMember() ? moneyText(tag.memberPromotion) : QString();
    face.regular = moneyText(tag.regularPrice);
    QStringList deals;
    for (const BuyNDeal &d : tag.deals)
        deals << dealText(d);
    face.deals = deals.join(QStringLiteral("; "));
    face.limit = limitText(tag.limit);
    face.dates = tagDatesText(tag);
    return face;
}
