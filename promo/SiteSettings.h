#pragma once

#include <QString>

// The site configuration "Vantor.dat": a record-set file whose first record's field
// PROMO_WORD is the prefix of every promotion bill number of the site. The window and
// tarn-promo read it with the same function.
struct SiteSettings
{
    QString billPrefix; // "" when the file has no record
    int billNumberMode = 0; // the date form inside a bill number: always 0 (YYYYMMDD)
};

// Reads the file at path. Throws DbError naming the file when it cannot be opened or
// read or is not a sound record-set file, and naming PROMO_WORD when it has no such field.
SiteSettings readSiteSettings(const QString &path);
