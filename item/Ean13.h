#pragma once

#include <QString>

// EAN-13, the thirteen-digit article number printed under most shop products: twelve
// digits and a check digit (weights 1 and 3 alternating from the left, the check digit
// making the sum a multiple of ten).

// The check digit of twelve digits; -1 when text is not exactly twelve ASCII digits.
int ean13CheckDigit(const QString &twelveDigits);
// True when code is exactly thirteen ASCII digits whose last is the check digit of the
// first twelve.
bool isValidEan13(const QString &code);
