#pragma once

#include <QString>
#include <QVariant>
#include <QStringList>

#include <span>

// The columns of PSALE_SUB that a promotion item's save writes, declared once: the
// insert text, its parameter names, the rows a save builds and the tests' read-back all
// come from this table.

enum class ColumnKind { Text, Integer, Number };

struct PsaleSubColumn
{
    const char *name;
    ColumnKind kind;
    int width; // characters of a text column as the suite's schema defines it; 0 for numbers
    // The value every row the tool writes starts with, as text (CHG_USER "SA", an empty
    // gift product); nullptr where rows differ.
    const char *fresh = nullptr;
};

// The 36 columns in the order of the insert.
std::span<const PsaleSubColumn> psaleSubColumns();
// The tool's own column added by the first schema upgrade step: the place of a row in
// its item (0 the single-item row, then the selling units in grid order, then the buy-N
// rows). Null on rows written before the upgrade or by other programs of the suite.
inline constexpr const char *kItemRowColumn = "TP_ITEM_ROW";
// The key of the index TP_PSALE_SUB_SINGLE: a row's bill when the row may be its item's
// single-item row (marked 0, or not marked), null when it is marked as another row:
// "IIF(S.TP_ITEM_ROW <> 0, NULL, S.MASTERBILLID)" for the alias "S" ("" for none).
QString singleRowKey(const QString &alias);

// The bill's distinct products as a derived table named alias, read by IX_PSALE_SUB_ITEM
// with the parameter MASTERBILLID: the first table of a join to PRODUCT by its key, so
// that each product is read by its own index ("PROD_ID IN (SELECT ...)" would read every
// product).
QString billProductsTable(const QString &alias);
// The column of that name, or nullptr.
const PsaleSubColumn *psaleSubColumn(const QString &name);
// The place of the column of that name in a row (StoredRow::values): its place in the
// insert, the row mark TP_ITEM_ROW after the 36 columns; -1 for any other name.
int psaleSubColumnIndex(const char *name);
// The fresh value of the column of that name as a save binds it (a whole number for an
// Integer column, else text); an invalid QVariant when rows differ in it.
QVariant psaleSubFreshValue(const char *name);

// "INSERT INTO PSALE_SUB(...) VALUES (:MASTERBILLID, ...)", thirteen lines, 36
// parameters; with withRowMark, TP_ITEM_ROW as a 37th column at the end of lines 7 and 13.
QStringList psaleSubInsertLines(bool withRowMark = false);
// The parameter names of that insert, in order.
QStringList psaleSubInsertParamNames(bool withRowMark = false);
// "SELECT MASTERBILLID,PROD_ID,...,PROVIDER_NAME FROM PSALE_SUB": the 36 columns (and
// the row mark when asked), for reading rows back.
QString psaleSubSelectList(bool withRowMark = false);
