#pragma once

#include <QString>
#include <QStringList>

// Which product a code names, and which of a product's pack rows are buy-N codes: one
// rule for the item pane's product search and for the catalogue of the bulk operations
// (an import, a roll-forward, an export).
//
// A code names the product of that number; else the product of that barcode; else the
// product of that second code; among several of one kind, the lowest product number.
// A selling code beginning with "M" is a buy-N code (a buy-N pack of the bill), not a
// regular pack of the product.

// "SELECT <columns> FROM PRODUCT" of the products whose number, barcode or second code
// is the parameter CODE, the one the code names first.
QStringList productByCodeLines(const QString &columns);

// "M", the product number, and the quantity written with at least four digits, a
// minus sign kept before them: ("1001", 3) gives "M10010003", ("1001", 12345)
// "M100112345", ("1001", -3) "M1001-0003".
QString buyNCode(const QString &productNumber, qint64 quantity);
// A selling code (PROD_SALE.SAL_BARCODE, PSALE_SUB.TEMPPRODID) of a buy-N pack.
bool isBuyNCode(const QString &sellingCode);
// The condition on a selling-code column that keeps regular packs (buyN false) or
// buy-N packs (buyN true): "LEFT(<column>, 1) <> 'M'" or "= 'M'". It selects the rows
// without an index (LIKE 'M%' would add the range of every buy-N code of an index to
// the plan).
QString packKindCondition(const QString &column, bool buyN);
