#pragma once

#include <QString>

// The section of "dbxconnections.ini" that names the site's database, for the window and
// tarn-promo alike.
inline const QString &siteConnectionSection()
{
    static const QString section = QStringLiteral("Quillon");
    return section;
}

// The site configuration "Vantor.dat": a record-set file whose first record's field
// PROMO_WORD is the prefix of every promotion bill number of the site. The window and
// tarn-promo read it with the same function.
struct SiteSettings
{
    QString sourceName; // the file's name, for messages
    bool promoWordField = false;
    QString promoWord; // "" when the file has no record
    int billNumberMode = 0; // the date form inside a bill number: always 0 (YYYYMMDD)

    // The prefix of bill numbers; throws DbError naming PROMO_WORD when the file has no
    // such field.
    QString billPrefix() const;
};

// Reads the file at path. Throws DbError naming the file when it cannot be opened or
// read or is not a sound record-set file.
SiteSettings readSiteSettings(const QString &path);
