#pragma once

#include <QString>

// How many products the browser held when it was last whole on this workstation, and from
// which database: the total a fill shows while it reads ("商品 420,000 / 1,000,000")
// without counting the table beside the reading, which slows the reading. Kept in the
// user's settings folder ("BrowserTotal.ini"), for the last database read only; a
// database another program has added to since shows its old total until the list passes
// it.
namespace BrowserTotal {

// The total last stored for database; -1 when none is (another database, no file).
int read(const QString &database);
// Stores rows as database's total. Quietly nothing when the folder cannot be written:
// the next start counts instead.
void write(const QString &database, int rows);

} // namespace BrowserTotal
