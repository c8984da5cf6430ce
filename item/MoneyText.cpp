/*
 * Turns a money value into its shortest text through formatNumber.
 */
#include "item/MoneyText.h"

#include "db/Conversions.h"

QString moneyText(double value)
{
    return formatNumber(value);
}
