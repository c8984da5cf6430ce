#pragma once

#include "schedule/ProductTimeline.h"

#include <QDate>
#include <QString>

#include <vector>

// The price of one unit in effect over a span of days, as steps: each step a run of
// days on which the price and the bill it comes from stay the same. A day's price is
// the best of the prices in effect (pricesInEffect, one unit): a promotion's while one
// runs, else the regular price of today. For a member, the member prices.
struct PriceStep
{
    QDate from; // the first day of the step
    QDate to; // the last day
    double price = 0;
    QString billId; // the bill whose price it is, "" for the regular price
};

std::vector<PriceStep> priceSteps(
    const ProductTimeline &timeline, const QDate &from, const QDate &to, bool member);
