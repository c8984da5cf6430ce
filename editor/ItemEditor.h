#pragma once

#include "editor/ItemPane.h"
#include "editor/ItemSaving.h"
#include "editor/PackGrids.h"
#include "editor/SavingPane.h"

#include "item/Finding.h"
#include "item/PeriodBill.h"
#include "item/PromotionItem.h"
#include "service/PromotionSession.h"
#include "item/StoredItem.h"
#include "shelf/TagBatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PromotionData;
class RecordSet;

// What the editor is doing with the item in the pane.
enum class EditMode {
    Browsing, // showing the list's current item as stored
    Entering, // a new item (F5): its product and values being typed
    Editing, // the shown item being changed (F7)
};

// The promotion window's editing without its widgets: the open bill, the item in the
// pane as typed, the one mode that every command asks, and the operations behind the
// window's keys. The window's boxes write what is typed into the pane (typedPane) and
// show the pane after an operation that changes it (itemLoaded, or the operation's
// result). Its parts: the pack grids (PackGrids), F8's comparison, merge and save
// (ItemSaving), and the whole-bill work of the connection (PromotionSession, which
// tarn-promo runs too).
//
// Operations that ask the user nothing run here whole; where the window must ask first
// (a new period, a stop), it asks, then calls the operation; F8 asks through
// SaveQuestions. Database errors pass on as DbError.
class ItemEditor : public QObject, private SavingPane
{
    Q_OBJECT
public:
    explicit ItemEditor(PromotionData &data, QObject *parent = nullptr);

    ~ItemEditor() override;

    PromotionData &data() const override { return m_data; }
    // The whole-bill work of the window's connection.
    PromotionSession &session() override { return m_session; }
    const PromotionSession &session() const { return m_session; }

    // The site and the database
    // Reads the site configuration ("Vantor.dat"); a DbError leaves the prefix as it was.
    void readSite(const QString &path) { m_session.readSite(path); }
    const QString &billPrefix() const { return m_session.billPrefix(); }
    int billNumberMode() const { return m_session.site().billNumberMode; }
    // What the database can do (a database whose additions cannot be read counts as not
    // upgraded).
    void readSchema() { m_session.readCapabilities(); }
    const DatabaseCapabilities &can() const override { return m_session.can(); }
    const SchemaStatus &schema() const { return m_session.can().schema(); }
    // What the notice line says of a database not upgraded ("" when it is).
    QString schemaNotice() const;
    // Checks on (the default) or off: off, the editor checks nothing (benchmarks compare).
    void setChecking(bool on) { m_checking = on; }
    // F8's comparison with the stored item on (the default) or off: off, a save writes
    // the pane over whatever is stored (benchmarks compare).
    void setComparingStored(bool on) { m_saving.setComparing(on); }
    // Changes on record when the database has the history (the default) or not.
    void setRecordingHistory(bool on) { m_session.setRecordingHistory(on); }
    bool recordsHistory() const override { return m_session.recordsHistory(); }

    // The open bill
    bool listOpen() const override; // a bill's list is open (commands have an item to work on)
    const QString &billId() const override { return m_billId; }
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
    // At a store of a chain: the open bill as it arrived from head office (read with each
    // open of its list); nullopt for the store's own bills and anywhere else.
    const std::optional<ArrivedBill> &headOfficeBill() const { return m_headOffice; }

    // The mode
    EditMode mode() const { return m_mode; }
    bool editing() const { return m_mode != EditMode::Browsing; }
    // The shelf tags can be printed: a bill open and no item being entered or changed
    // (what is typed is not saved: its tag would be wrong).
    bool canPrintTags() const;

    // The item
    const ItemPane &pane() const override { return m_pane; }
    // The pane as typed, for the boxes bound to it (each writes its own text).
    ItemPane &typedPane() { return m_pane; }
    // The stored item the pane was loaded from (empty for a new item).
    const StoredItem &base() const { return m_saving.base(); }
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
    bool cancel() override;
    // The findings of the typed item (none without a product number, or with the
    // checks off); kept as lastFindings().
    const std::vector<Finding> &findings() override;
    const std::vector<Finding> &lastFindings() const { return m_findings; }
    // The notice line after a check: the first finding and how many there are, or the
    // schema notice; its tool tip lists every finding.
    QString noticeText() const;
    QString noticeToolTip() const;
    // A text of the pane the save cannot store, found before anything runs.
    std::optional<ItemTextProblem> textProblem() const override;
    // F8: the whole save, asking through questions (ItemSaving::run); its steps one by
    // one through saving().
    ItemSaving::Outcome saveAsked(SaveQuestions &questions) { return m_saving.run(questions); }
    ItemSaving &saving() { return m_saving; }
    using StoredState = ItemSaving::StoredState;
    using SaveResult = ItemSaving::SaveResult;
    StoredState compareStored() { return m_saving.compare(); }
    StoredState mergeState() { return m_saving.state(); }
    ItemMerge *merge() const { return m_saving.merge(); }
    void dropMerge() { m_saving.drop(); }
    const QString &theirAuthor() const { return m_saving.theirAuthor(); }
    QString theirChangesText() const { return m_saving.theirChangesText(); }
    SaveResult save() { return m_saving.save(); }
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
    void reloadBill() override;
    // A supplier's name ("" for an unknown number).
    QString providerName(const QString &providerId);

    // The pack grids, filled with each item and kept by their rules.
    const PackGrids &packs() const { return m_packs; }
    using Refusal = PackGrids::Refusal;
    static QString refusalText(Refusal refusal) { return PackGrids::refusalText(refusal); }
    // Leaving 促銷售價: a promotion price typed since the box took the focus (its text
    // then) is the member promotion price too, while entering or editing.
    void promotionPriceLeft(const QString &textOnEnter);

    // The shelf tags of the open bill that the choice names (the pane's product for the
    // current item), and the record that they were printed.
    TagBatch tagBatch(TagChoice choice);
    void markTagsPrinted(const TagBatch &batch, const QString &printedTo = {})
    {
        m_session.markTagsPrinted(batch, printedTo);
    }

signals:
    // A buy-N row was refused; the action ends without a message of its own.
    void refused(PackGrids::Refusal refusal);
    // A pack row was committed while the checks follow the typing (PackGrids::checksRows).
    void packRowPosted();
    // The list's current item is about to be loaded (a move in the list, an open, a save
    // or a cancel); itemLoaded follows unless the load fails.
    void loadingItem();
    // The pane, the grids and the base hold the list's current item, browsing (after a
    // move in the list, an open, a save or a cancel).
    void itemLoaded();

private:
    // The list's current item loaded once, after moves that move the list quietly.
    void moveList(const std::function<void(RecordSet &list)> &moves);
    void listMoved();
    void reopenList(const QString &product) override;
    // The pane's item values and both grids show a stored item.
    void showStored(const StoredItem &stored) override;
    void fillPane(const StoredItem &stored);
    std::vector<ItemRow> paneRows() const override;

    PromotionData &m_data;
    PromotionSession m_session;
    bool m_checking = true;

    QString m_billId;
    std::optional<ArrivedBill> m_headOffice;
    EditMode m_mode = EditMode::Browsing;
    ItemPane m_pane;
    PackGrids m_packs;
    ItemSaving m_saving;
    std::vector<Finding> m_findings;
    bool m_quietList = false; // the list is being reopened: one load at the end
};
