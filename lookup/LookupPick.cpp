/*
 * Keeps a confirmed lookup row as plain name and value pairs, copied once from a record set's
 * fields and then searched by name with letter case ignored.
 */
#include "lookup/LookupPick.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

bool LookupPick::hasField(const QString &name) const
{
    for (const auto &[fieldName, fieldValue] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariant LookupPick::value(const QString &name) const
{
    for (const auto &[fieldName, fieldValue] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return fieldValue;
    }
    return {};
}

LookupPick LookupPick::currentRowOf(const RecordSet *shown)
{
    LookupPick pick;
    if (!shown)
        return pick;
    // first stays empty for a closed set or one without fields, while the loop below copies the
    // fields either way.
    if (shown->active() && shown->fieldCount() > 0)
        pick.first = shown->field(0)->asString();
    for (int i = 0; i < shown->fieldCount(); ++i) {
        const Field *field = shown->field(i);
        pick.fields.append({ field->fieldName(), field->value() });
    }
    return pick;
}
