#pragma once

#include "editor/SaveQuestions.h"

#include "item/Finding.h"
#include "store/ItemMerge.h"
#include "item/StoredItem.h"

#include <QString>

#include <memory>
#include <vector>

class SavingPane;

// F8 of the item in the pane, without a window: the stored item read again and compared
// with the one the pane started from (the base), another workstation's work merged field
// by field or its conflicts settled, the confirmation, the check of the texts, and the
// save all or nothing under the bill's lock, which finds the item changed once more
// rather than write over it. The whole protocol is run(); its steps are public for the
// tests and benchmarks that take them one by one.
class ItemSaving
{
public:
    explicit ItemSaving(SavingPane &editor);
    ~ItemSaving();

    // The stored item the pane was loaded from (empty for a new item); a new base drops
    // any pending merge.
    const StoredItem &base() const { return m_base; }
    void startFrom(StoredItem base);
    // The stored item as this workstation's own stop or resume left it.
    void baseStopFlag(const QString &flag);

    // The comparison on (the default) or off: off, a save writes the pane over whatever
    // is stored (benchmarks compare).
    void setComparing(bool on) { m_comparing = on; }

    enum class StoredState {
        Unchanged, // as the pane's item started from it: save() writes the pane
        Merged, // changed elsewhere, merged with the typing without conflict: the pane
                // shows the merged item, save() writes it
        Conflicts, // changed on both sides to different values: merge()'s conflicts are
                   // to be settled (ItemMerge::resolve), then save() writes the merge
        Removed, // removed from the bill elsewhere: save() writes ours anew
    };
    // The stored item read again and compared with the base.
    StoredState compare();
    // The state of the pending merge (after a save returned ChangedMeanwhile: the merge
    // against what the save found); Merged shows it in the pane.
    StoredState state();
    // The merge the last comparison made; null when the stored item was unchanged (or no
    // comparison is pending).
    ItemMerge *merge() const { return m_merge.get(); }
    // Drops a pending merge (the user declined): the pane keeps what it shows, and the
    // next comparison starts from the stored item that the merge saw.
    void drop();
    // Who changed the item elsewhere and when, as the history has it ("clerk2, POS2,
    // 10:42"); "" when it is not on record.
    const QString &theirAuthor() const { return m_theirAuthor; }
    // What the other side changed, for above "確定存檔..!": "其他工作站 (clerk2, POS2,
    // 10:42) 已修改: 促銷售價 77 → 66", and a line when they stopped the item.
    QString theirChangesText() const;

    // Writes the pane and both grids (or the settled merge) all or nothing, then shows
    // the bill's list again on the saved product, browsing. The stored item is read again
    // under the bill's lock: when it is no longer the one compared (the base, or the
    // merge's theirs), nothing is written, the merge is made anew against it and
    // ChangedMeanwhile returned. An error leaves the stored item, the pane and the mode as
    // they were.
    enum class SaveResult { Saved, ChangedMeanwhile };
    SaveResult save();

    // The whole of F8, asking through questions.
    enum class Outcome {
        NoBill, // no bill's list is open: nothing to save
        Saved, // written; the list shows the saved product, browsing
        Declined, // No to the confirmation: nothing written, the pane as it was shown
        Cancelled, // the conflicts were not settled: nothing written, the typing kept
        LeftRemoved, // removed elsewhere and left so: the bill shown again, browsing
        Refused, // a text the save cannot store: nothing written, the typing kept
        NotPermitted, // the person may not save it (a price at or below cost): nothing
                      // written, the typing kept
    };
    Outcome run(SaveQuestions &questions);
    // Why the person may not save an item with these findings ("" when they may): a
    // price at or below its cost needs a manager.
    QString refusalOf(const std::vector<Finding> &findings) const;
    // "確定存檔..!" with the findings, and what another workstation changed, above it.
    static QString confirmation(const QString &theirChanges, const std::vector<Finding> &findings);

private:
    void mergeWith(StoredItem theirs);
    void readTheirAuthor();
    StoredItem readStored() const;

    SavingPane &m_editor;
    StoredItem m_base;
    bool m_comparing = true;
    // A comparison that found the stored item changed: the merge, the item as the pane
    // had it, and theirs (what a save then expects to find).
    std::unique_ptr<ItemMerge> m_merge;
    StoredItem m_ours;
    StoredItem m_theirs;
    QString m_theirAuthor;
    bool m_paneMerged = false; // the pane shows the merge
};
