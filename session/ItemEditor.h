#pragma once

#include "session/ItemPane.h"

#include "promo/Finding.h"
#include "promo/ImportPlan.h"
#include "promo/ItemBatch.h"
#include "promo/ItemMerge.h"
#include "promo/PeriodBill.h"
#include "promo/PromotionItem.h"
#include "promo/RollForward.h"
#include "promo/SchemaUpgrade.h"
#include "promo/StoredItem.h"
#include "promo/TagBatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Field;
class PromotionData;
class RecordSet;

// What the editor is doing with the item in the pane.
enum class EditMode {
    Browsing, // showing the list's current item as stored
    Entering, // a new item (F5): its product and values being typed
    Editing, // the shown item being changed (F7)
};

// The promotion window's editing without its widgets: the open bill, the item in the
// pane as typed and the stored item it started from, the one mode that every command
// asks, and the operations behind the window's keys. The window's boxes write what is
// typed into the pane (typedPane) and show the pane after an operation that changes it
// (itemLoaded, or the operation's result); the pack grids are the record sets CDS_DataSub2 and
// CDS_DataMQTY of the data, which the editor fills and reads.
//
// Operations that ask the user nothing run here whole; where the window must ask first
// (a new period, a save, a stop), it asks, then calls the operation. Database errors
// pass on as DbError.
class ItemEditor : public QObject
{
    Q_OBJECT
public:
    explicit ItemEditor(PromotionData &data, QObject *parent = nullptr);

    PromotionData &data() const { return m_data; }

    // The site and the database
    // Reads the site configuration ("Vantor.dat"); a DbError leaves the prefix as it was.
    void readSite(const QString &path);
    const QString &billPrefix() const { return m_billPrefix; }
    int billNumberMode() const { return m_billNumberMode; }
    // Which of the tool's schema additions the database has; a database whose additions
    // cannot be read counts as not upgraded.
    void readSchema();
    const SchemaStatus &schema() const { return m_schema; }
    // What the notice line says of a database not upgraded ("" when it is).
    QString schemaNotice() const;
    // Checks on (the default) or off: off, the editor checks nothing (benchmarks compare).
    void setChecking(bool on) { m_checking = on; }
    // F8's comparison with the stored item on (the default) or off: off, a save writes
    // the pane over whatever is stored (benchmarks compare).
    void setComparingStored(bool on) { m_comparing = on; }
    // Changes on record when the database has the history (the default) or not.
    void setRecordingHistory(bool on) { m_recordHistory = on; }
    bool recordsHistory() const { return m_schema.recordsHistory() && m_recordHistory; }

    // The open bill
    bool listOpen() const; // a bill's list is open (commands have an item to work on)
    const QString &billId() const { return m_billId; }
    // The bill of the period start..end, "" when it has none.
    QString findPeriodBill(const QString &start, const QString &end);
    // A new bill for the period, numbered from the day's counter; the bill another
    // workstation has just opened for the same period is taken instead.
    PeriodBill createPeriodBill(const QString &start, const QString &end);
    // The period bar's open: the bill of the period start..end (a period by
    // periodProblem), a new one when the period has none and openNew() agrees, opened
    // (openBill). False when openNew() declined: nothing changed.
    bool openPeriod(const QString &start, const QString &end, const std::function<bool()> &openNew);
    // Opens the bill's list on its first item (the item loaded once) and browses; the
    // pane's bill and period are the bill's.
    void openBill(const QString &billId, const QString &start, const QString &end);

    // The mode
    EditMode mode() const { return m_mode; }
    bool editing() const { return m_mode != EditMode::Browsing; }
    // The shelf tags can be printed: a bill open and no item being entered or changed
    // (what is typed is not saved: its tag would be wrong).
    bool canPrintTags() const;

    // The item
    const ItemPane &pane() const { return m_pane; }
    // The pane as typed, for the boxes bound to it (each writes its own text).
    ItemPane &typedPane() { return m_pane; }
    // The stored item the pane was loaded from (empty for a new item).
    const StoredItem &base() const { return m_base; }
    // The item as typed: the pane and both grids, read without moving the grids.
    PromotionItem item() const;
    // The list's current item into the pane, the grids and the base; browsing.
    void loadItem();
    // The list on the product's item (a pending new or changed item left as the list
    // leaves it), loaded once; browsing.
    void showProduct(const QString &product);

    // F5: a blank new item, entering; false without an open list.
    bool insert();
    enum class Entry {
        NotFound, // no product has that code
        Entered, // the pane holds the new item of the product, its packs in the grids
        InBill, // the bill has the product: the list is on its stored item, browsing
    };
    // Enter in 單品編號: the product by number, barcode or second code.
    Entry enterProduct(const QString &code);
    // F7: the shown item changed from now on; false without an open list.
    bool edit();
    // F9: back to the item as stored, browsing; false when nothing was being typed.
    bool cancel();
    // The findings of the typed item (none without a product number, or with the
    // checks off); kept as lastFindings().
    const std::vector<Finding> &findings();
    const std::vector<Finding> &lastFindings() const { return m_findings; }
    // The notice line after a check: the first finding and how many there are, or the
    // schema notice; its tool tip lists every finding.
    QString noticeText() const;
    QString noticeToolTip() const;
    // A text of the pane the save cannot store, found before anything runs.
    std::optional<ItemTextProblem> textProblem() const;
    // F8, before asking: the stored item read again and compared with the base.
    enum class StoredState {
        Unchanged, // as the pane's item started from it: save() writes the pane
        Merged, // changed elsewhere, merged with the typing without conflict: the pane
                // shows the merged item, save() writes it
        Conflicts, // changed on both sides to different values: merge()'s conflicts are
                   // to be settled (ItemMerge::resolve), then save() writes the merge
        Removed, // removed from the bill elsewhere: save() writes ours anew
    };
    StoredState compareStored();
    // The state of the pending merge (after a save returned ChangedMeanwhile: the merge
    // against what the save found); Merged shows it in the pane.
    StoredState mergeState();
    // The merge the last comparison made; null when the stored item was unchanged (or no
    // comparison is pending).
    ItemMerge *merge() const { return m_merge.get(); }
    // Drops a pending merge (the user declined): the pane keeps what it shows, and the
    // next comparison starts from the stored item that the merge saw.
    void dropMerge();
    // Who changed the item elsewhere and when, as the history has it ("clerk2, POS2,
    // 10:42"); "" when it is not on record.
    const QString &theirAuthor() const { return m_theirAuthor; }
    // What the other side changed, for above "確定存檔..!": "其他工作站 (clerk2, POS2,
    // 10:42) 已修改: 促銷售價 77 → 66", one line per change, and a line when they stopped
    // the item.
    QString theirChangesText() const;
    // F8 (after Yes): writes the pane and both grids (or the settled merge) all or
    // nothing, then shows the bill's list again on the saved product, browsing. The
    // stored item is read again under the bill's lock: when it is no longer the one
    // compared (the base, or the merge's theirs), nothing is written, the merge is made
    // anew against it and ChangedMeanwhile returned. An error leaves the stored item, the
    // pane and the mode as they were.
    enum class SaveResult { Saved, ChangedMeanwhile };
    SaveResult save();
    // Before F6 and the resume button ask: whether the shown item is still as stored.
    // Changed (or removed) elsewhere, the list is reloaded on the product, so that the
    // pane shows it as it is now.
    enum class Freshness { Same, Changed, Removed };
    Freshness refreshShown();
    // F6 (after Yes) and the resume button: every row of the shown item stopped or
    // selling again; the pane's 促銷停止 follows a resume.
    void stop();
    void resume();
    // The bill's list and the pane read again, on the same product (another workstation
    // changed the bill); only while browsing.
    void reloadBill();
    // A supplier's name ("" for an unknown number).
    QString providerName(const QString &providerId);

    // The pack grids' rules, attached to their record sets by the editor
    // A pack row was committed where the checks follow the typing (entering or editing,
    // not while the grids are being loaded).
    bool checksPackRows() const { return editing() && !m_loadingPacks; }
    // Why a buy-N row was refused (the action then ends with a SilentAbort).
    enum class Refusal {
        SellingUnitQuantity, // the quantity is one of the product's selling units
        QuantityTaken, // a new row's quantity has a row already
    };
    // What the user is told of a refusal.
    static QString refusalText(Refusal refusal);
    // Leaving 促銷售價: a promotion price typed since the box took the focus (its text
    // then) is the member promotion price too, while entering or editing.
    void promotionPriceLeft(const QString &textOnEnter);

    // Many items at once
    // The import into the open bill, or into the period typed when no bill is open.
    ImportRequest importRequest(const QString &periodStart, const QString &periodEnd) const;
    // The roll-forward as the dialog typed it, with what this database stores.
    RollRequest rollRequest(RollRequest typed) const;
    // A batch's options at this site ("import", "roll").
    BatchOptions batchOptions(const char *kind) const;
    // The shelf tags of the open bill that the choice names (the pane's product for the
    // current item), and the record that they were printed.
    TagBatch tagBatch(TagChoice choice);
    void markTagsPrinted(const TagBatch &batch, const QString &printedTo = {});

signals:
    // A buy-N row was refused; the action ends without a message of its own.
    void refused(ItemEditor::Refusal refusal);
    // A pack row was committed while the checks follow the typing (checksPackRows).
    void packRowPosted();
    // The list's current item is about to be loaded (a move in the list, an open, a save
    // or a cancel); itemLoaded follows unless the load fails.
    void loadingItem();
    // The pane, the grids and the base hold the list's current item, browsing (after a
    // move in the list, an open, a save or a cancel).
    void itemLoaded();

private:
    // The record sets' events of the pack grids.
    void CDS_DataSubBeforeInsert(RecordSet &dataSet);
    void CDS_DataMQTYNewRecord(RecordSet &dataSet);
    void CDS_DataMQTYPACK_QTYValidate(Field &field);
    void CDS_DataMQTYPSALE_PRICEValidate(Field &field);
    void CDS_DataMQTYBeforePost(RecordSet &dataSet);
    void packRowAfterPost(RecordSet &dataSet);
    bool isSellingUnitQuantity(const Field &quantity);
    void setBuyNPrices(Field &quantity) const;
    bool takeBuyNCode(RecordSet &row) const;
    // The list's current item loaded once, after moves that move the list quietly.
    void moveList(const std::function<void(RecordSet &list)> &moves);
    void listMoved();
    void reopenList(const QString &product);
    void fillPane(const StoredItem &stored);
    void loadPacks(const StoredItem &stored);
    void loadSellingUnits(const StoredItem &stored);
    void loadBuyNPacks(const StoredItem &stored);
    std::vector<ItemRow> paneRows() const;
    StoredItem readStored() const;
    void mergeWith(StoredItem theirs);
    void readTheirAuthor();

    PromotionData &m_data;
    QString m_billPrefix;
    int m_billNumberMode = 0;
    SchemaStatus m_schema;
    bool m_checking = true;
    bool m_comparing = true;
    bool m_recordHistory = true;

    QString m_billId;
    EditMode m_mode = EditMode::Browsing;
    ItemPane m_pane;
    StoredItem m_base;
    // A comparison that found the stored item changed: the merge, the item as the pane
    // had it, and theirs (what a save then expects to find).
    std::unique_ptr<ItemMerge> m_merge;
    StoredItem m_ours;
    StoredItem m_theirs;
    QString m_theirAuthor;
    bool m_paneMerged = false; // the pane shows the merge
    std::vector<Finding> m_findings;
    bool m_quietList = false; // the list is being reopened: one load at the end
    bool m_loadingPacks = false; // the grids are being filled
};
