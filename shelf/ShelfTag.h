#pragma once

#include <QString>

#include <vector>

// What the shelf tag of one promotion item shows, read from the database (TagBatch):
// plain values and the texts a tag prints, no drawing.

struct BuyNDeal
{
    double quantity = 0; // units bought together
    double price = 0; // the price of them all
};

struct ShelfTag
{
    QString productNumber;
    QString name; // PRODUCT.PROD_NAME (the item's own when the product is gone)
    QString size; // PRODUCT.PROD_SCALE
    QString barcode; // PRODUCT.PROD_BARCODE (the item's own when the product is gone)
    double promotionPrice = 0;
    double regularPrice = 0; // today's store price (the stored one when the product is gone)
    double memberPromotion = 0;
    QString start; // the item's own dates when both are complete days, else the period's
    QString end;
    double limit = 0; // 0: no limit
    std::vector<BuyNDeal> deals; // by quantity
    bool stopped = false;
    // Saved, stopped or resumed since the tag was last printed, or never printed.
    bool changed = true;
    qint64 lastChange = 0; // the item's latest change on record when read (0: none)
    QString printedAt; // "YYYY/MM/DD hh:mm:ss" (server clock) of the last print, or ""

    // The member promotion price is printed when it is set and differs.
    bool showsMember() const;
    // The barcode is printed as EAN-13 when it is a valid EAN-13, else as Code 128.
    bool ean13() const;
};

// "每人限購 N"; "" without a limit.
QString limitText(double limit);
// "3件 231元".
QString dealText(const BuyNDeal &deal);
// "2026/12/29 ~ 2027/01/11".
QString tagDatesText(const ShelfTag &tag);
