/*
 * Gives an entry's change as ChangeText words, and an undo's kind followed by "#" and its target.
 */
#include "changes/HistoryEntry.h"

#include "store/ChangeText.h"

QString HistoryEntry::changeText() const
{
    return ChangeText::of(row, field, oldValue, newValue);
}

QString HistoryEntry::kindText() const
{
    if (undoes > 0)
        return kind + QStringLiteral(" #%1").arg(undoes);
    return kind;
}
