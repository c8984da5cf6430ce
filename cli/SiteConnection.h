#pragma once

#include <QString>

#include <memory>

class SqlConnection;

// The site of tarn-promo: the folder of "dbxconnections.ini" and "Vantor.dat" (the
// executable's, or the one given by --site-dir), and the connection it names.

// The folder, with a trailing separator.
QString siteFolder(const QString &siteDir);
// Opens the connection of section "Quillon" as the file says, or as the person of
// --user (SiteLogin), with the role granted to that person. Throws DbError when it cannot.
std::unique_ptr<SqlConnection> connectToSite(const QString &siteDir);
