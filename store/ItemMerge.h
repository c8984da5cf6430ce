#pragma once

#include "store/ItemDiff.h"
#include "item/StoredItem.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

// Two workstations editing one item: this one loaded the stored item (base) and is about
// to save what the user made of it (ours), while another saved it meanwhile (theirs, the
// stored item read again). The merge keeps both sides' work, row by row and field by
// field.
//
// Rows are matched by their names in the history ("item", "unit 6", "buyN 3") and fields
// compared by their texts, every column but those every save writes anew
// (ItemDiff::recordedField). A field changed on one side only takes that side's value; changed on
// both to the same value, that value; changed on both to different values, it is a
// conflict, ours until resolved otherwise. A row added on one side only is kept; removed
// on one side and unchanged on the other, it is removed; removed on one side and changed
// on the other, the row is a conflict; added on both sides, each field in which they
// differ is a conflict.

struct MergeConflict
{
    QString row; // "item", "unit 6", "buyN 3"
    QString field; // the column; empty when the row as a whole is in conflict
    // The field's texts; "" where a side has no such row, all "" for a whole row.
    QString baseValue;
    QString theirValue;
    QString ourValue;
    // A whole row: removed on their side (and changed on ours), else removed on ours.
    bool removedByThem = false;
    bool takeTheirs = false; // how the merged rows have it now
};

// The two items hold the same rows (by name) with the same values in every field that
// the history records: nothing happened between them that a merge would see.
bool sameStoredItem(const StoredItem &a, const StoredItem &b);

class ItemMerge
{
public:
    ItemMerge(const StoredItem &base, const StoredItem &theirs, const StoredItem &ours);

    // The merged rows by name: the single-item row, the selling units, the buy-N rows,
    // ours in our order, then the rows only they have.
    std::vector<std::pair<QString, StoredRow>> rows() const;
    // The merged rows as an item, their places (TP_ITEM_ROW) numbered in that order.
    StoredItem item() const;

    // What they changed that the merged rows keep (conflicts are not in it), as the
    // history words it: for "其他工作站已修改: 促銷售價 77 → 66".
    const std::vector<FieldChange> &theirChanges() const { return m_theirChanges; }
    const std::vector<MergeConflict> &conflicts() const { return m_conflicts; }
    // Theirs is the base: nothing to merge, the merged rows are ours.
    bool sameAsBase() const { return m_sameAsBase; }
    // They removed the whole item: the merged rows are ours, nothing else is merged.
    bool removedByThem() const { return m_removedByThem; }
    // A merged row is stopped (STOP_SALE "Y") because they stopped it: not stopped in
    // the base nor here.
    bool stoppedByThem() const;

    // Settles a conflict on their value (or row) or on ours, updating the merged rows.
    void resolve(size_t conflict, bool takeTheirs);

private:
    void mergeRow(const QString &name);

    std::map<QString, StoredRow> m_base, m_theirs, m_ours, m_merged;
    std::vector<QString> m_order; // every row name of the three, in merged order
    std::vector<FieldChange> m_theirChanges;
    std::vector<MergeConflict> m_conflicts;
    bool m_sameAsBase = false;
    bool m_removedByThem = false;
};
