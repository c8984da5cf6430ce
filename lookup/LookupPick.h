#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class RecordSet;

// The row confirmed in the lookup dialog, as values: it outlives the dialog.
struct LookupPick
{
    // The first column's value as text; "" when the grid showed no open record set.
    QString first;
    // Every field of the row in field order: its name and its value (invalid for null).
    QList<std::pair<QString, QVariant>> fields;

    // Whether the row has a field of that name (letter case ignored).
    bool hasField(const QString &name) const;
    // The value of the field of that name (letter case ignored); invalid for null and
    // when the row has no such field.
    QVariant value(const QString &name) const;

    // The current row of shown (none: an empty pick).
    static LookupPick currentRowOf(const RecordSet *shown);
};
