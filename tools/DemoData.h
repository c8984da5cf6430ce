#pragma once

#include "db/ConnectionParams.h"

#include <QString>

#include <functional>

class SqlConnection;

// Builds test and demo databases: the schema, a realistic Traditional Chinese
// catalogue of any size, and the files the tool reads beside its executable.
namespace DemoData {

// The schema script (tools/schema.sql) split into statements.
QStringList schemaStatements();
enum class Schema {
    Latest, // the suite's schema with every upgrade step of the tool applied
    SuiteOnly // the suite's schema alone, as a shop's database is before an upgrade
};
// Creates a new embedded or server database at params.database and applies the schema.
void createDatabase(const ConnectionParams &params, Schema schema = Schema::Latest);
// Runs every statement of the schema on an open connection.
void applySchema(SqlConnection &connection);

struct CatalogueOptions
{
    int products = 2000;
    int providers = 0; // 0: about one supplier per 40 products (at least 10)
    int bills = 3; // promotion bills of kind "B" with items
    quint32 seed = 20261210;
    // Told the number of products written so far, every progressEvery products and
    // after the last one. Empty: none.
    std::function<void(int products)> progress;
    int progressEvery = 1000;
};
// Fills PROVIDER, PRODUCT, PROD_SALE (units, packs, a few "M" buy-N packs) and a
// few promotion bills with items. Product numbers are "1000" upwards; every product has
// a shelf place (PUT_IT) in the aisles, "C07-2", the products of a kind side by side.
void fillCatalogue(SqlConnection &connection, const CatalogueOptions &options);

// Adds a history of promotions to a catalogue of products numbered from "1000": weekly
// bills of kind "B" ("PH" and the week's first day, periods of seven days) for the weeks
// before 2026/12/01, each with itemsPerBill products: the single-item row and one
// selling-unit row per regular selling code, numbered as the tool numbers them when the
// database has the row mark. A few products of every bill are staples, back every few
// weeks; the others are spread over the catalogue.
// Returns the rows written.
qint64 addHistory(SqlConnection &connection, int weeks, int itemsPerBill, int products,
    const std::function<void(int weeks)> &progress = {});

// Writes "dbxconnections.ini" with section "Quillon" naming databasePath.
void writeConnectionFile(const QString &iniPath, const QString &databasePath);
// Writes the site configuration ("Vantor.dat") with one record whose PROMO_WORD
// is promoWord, kept exactly (blanks included).
void writeSiteConfig(const QString &path, const QString &promoWord);

} // namespace DemoData
