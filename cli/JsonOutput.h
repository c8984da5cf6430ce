#pragma once

#include <QJsonObject>

struct Finding;
struct BatchRowResult;

// The JSON of tarn-promo's results, one shape wherever they appear.

// A finding of check, or a reason of an import's row or a roll's item: every key always
// there, a number that does not apply null: severity, code, bill, product, pack,
// other_bill, other_start, other_end, other_price, value, limit, text.
QJsonObject findingJson(const Finding &finding);

// A row of an import or an item of a roll: row (the file's row number, null for a
// roll), status, product, name, pack, reasons (each a findingJson).
QJsonObject rowResultJson(const BatchRowResult &result);
