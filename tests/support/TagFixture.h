#pragma once

#include "item/PromotionItem.h"

#include <QString>

class SqlConnection;
class TestDatabase;

// A promotion bill with shelf tags of every kind, saved as the window saves (each save
// on record in the history), for the tests of the tags and their print queue:
//
// Bill PM203108010001 of kind "B", 2031/08/01 .. 2031/08/14, items:
//   T001 特級烏龍茶 600ml, EAN-13 4710088430014: 29 (store 35), member 27, limit 2,
//        buy 3 for 79;
//   T002 鮮奶 936ml, barcode A-12345 (Code 128): 85 (store 95), member 85, its own
//        dates 2031/08/05 .. 2031/08/10, buy 2 for 160 and 4 for 300;
//   T003 洗衣精 2000g, EAN-13 4901234567894: 199 (store 249), member 189;
//   T004 礦泉水 1500ml, twelve digits 471234567890 (not EAN-13: Code 128): 18 (store 20).
namespace TagFixture {

extern const char *const kBill;

// Writes the products, the bill and its four items.
void load(TestDatabase &db);
// The typed item of a product of the bill as load() saves it.
PromotionItem item(const QString &product);
// Saves, stops or resumes an item as the window does, with its history.
void save(SqlConnection &connection, const PromotionItem &item);
void stop(SqlConnection &connection, const QString &product);
void resume(SqlConnection &connection, const QString &product);

} // namespace TagFixture
