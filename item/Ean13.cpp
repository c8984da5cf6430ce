/*
 * Computes and checks EAN-13 check digits. isValidEan13 recomputes the digit of the first twelve
 * characters and compares it with the thirteenth.
 */
#include "item/Ean13.h"

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

int ean13CheckDigit(const QString &twelveDigits)
{
    if (twelveDigits.size() != 12 || !allDigits(twelveDigits))
        return -1;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelveDigits.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    // The outer modulo turns 10 into 0: twelve digits whose weighted sum is 40 get check digit 0,
    // not 10.
    return (10 - sum % 10) % 10;
}

bool isValidEan13(const QString &code)
{
    if (code.size() != 13 || !allDigits(code))
        return false;
    return ean13CheckDigit(code.left(12)) == code.at(12).unicode() - '0';
}
