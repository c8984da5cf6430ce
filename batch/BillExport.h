#pragma once

#include "sheet/SheetCell.h"

#include <QString>

#include <vector>

class DatabaseCapabilities;
class SqlConnection;

// A bill as a sheet the import reads back: a header (the import's own headers), then
// one row per stored row of each item (its own row, its selling units with their
// selling codes, its buy-N rows with their quantities), items in product order. Codes
// and texts are Text cells, prices Number cells. An item's own dates are left empty
// when they are the bill's period, so that the sheet imported into another period
// takes that period. Importing the sheet into a new period gives the same items with
// the same promotion values. Throws DbError when the bill does not exist.
std::vector<SheetRow> billExportRows(
    SqlConnection &connection, const DatabaseCapabilities &can, const QString &billId);
