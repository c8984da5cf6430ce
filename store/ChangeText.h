#pragma once

#include <QString>

struct FieldChange;

// How a clerk reads a change of a field: the column's caption, the row's name, the old and
// the new value.
class ChangeText
{
public:
    // The caption a clerk reads for a column ("促銷售價" for PSALE_PRICE), the column's
    // name when it has none.
    static QString fieldCaption(const QString &field);
    // How a clerk reads a row's name before a field's caption: "" for the item's own row,
    // "包裝 6 ", "買N 3 ".
    static QString rowCaption(const QString &row);
    // "促銷售價 77 → 66", "買N 3 新增", ...
    static QString of(
        const QString &row, const QString &field, const QString &oldValue, const QString &newValue);
    static QString of(const FieldChange &change);
};
