#pragma once

#include "access/AccessRights.h"
#include "chain/ArrivedBill.h"
#include "item/BillCheck.h"
#include "batch/BillStop.h"
#include "changes/ChangeUndo.h"
#include "item/DatabaseCapabilities.h"
#include "batch/ImportPlan.h"
#include "batch/ItemBatch.h"
#include "changes/HistoryEntry.h"
#include "shelf/MorningDigest.h"
#include "schedule/ProductTimeline.h"
#include "schedule/PromotionCalendar.h"
#include "batch/RollForward.h"
#include "shelf/ShelfDay.h"
#include "shelf/ShelfMark.h"
#include "shelf/ShelfRecord.h"
#include "item/SiteSettings.h"
#include "shelf/TagBatch.h"

#include "sheet/SheetReader.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class SqlConnection;

// The whole-bill work of one workstation's window or one tarn-promo run, over its
// connection: what the database can do (asked once), the site's settings, and one
// function per whole-bill command. The window and tarn-promo call the same functions, so
// that a command cannot run one way in the window and another on the command line.
// Database errors pass on as DbError.
class PromotionSession
{
public:
    explicit PromotionSession(SqlConnection &connection);

    SqlConnection &connection() const { return m_connection; }

    // The site configuration ("Vantor.dat"); a DbError leaves the settings as they were.
    void readSite(const QString &path);
    const SiteSettings &site() const { return m_site; }
    // The bill prefix of the site ("" until a site with a prefix was read).
    const QString &billPrefix() const { return m_billPrefix; }

    // What the database can do, asked again (after an upgrade, or a new connection).
    void readCapabilities();
    const DatabaseCapabilities &can() const { return m_can; }
    // What the connected person may do (read with the capabilities); the engine refuses
    // the same anyway.
    const AccessRights &rights() const { return m_rights; }
    // Why the person may not undo the change ("" when they may): at a store, a change of a
    // head-office bill (but a local stop or resume the bill's rule allows), then the role.
    QString undoRefusal(qint64 change) const;
    // At a store of a chain, the bill as it arrived from head office; nullopt anywhere
    // else or for the store's own bills.
    std::optional<ArrivedBill> headOfficeBill(const QString &billId) const;
    // Why the store's people may not change the bill ("" when they may, or it is not
    // head office's): a stop or resume (stopOrResume) follows its local rule, anything
    // else is head office's to change. The engine refuses the same.
    QString headOfficeRefusal(const QString &billId, bool stopOrResume) const;
    // Changes on record where the database keeps them (the default), or never
    // (benchmarks compare).
    void setRecordingHistory(bool on) { m_recordHistory = on; }
    bool recordsHistory() const { return m_can.history() && m_recordHistory; }

    // The bill by its number exists (of any kind).
    bool billExists(const QString &billId) const;

    // Whom the bills are for, as the overlap checks ask it: at head office each
    // published bill's stores (read anew at each call: another workstation may publish),
    // elsewhere every bill meets every other (a store checks its own bills and the
    // delivered ones together).
    BillAudiences billAudiences() const;
    // Every item of the bill checked (F11, tarn-promo check).
    BillCheck checkBill(const QString &billId) const;
    // The bill's history, newest first (see HistoryReader::read). Throws DbError with
    // upgradeMessage() where the database keeps none.
    std::vector<HistoryEntry> history(const QString &billId, const QString &product = {},
        const QString &since = {}, int first = 0, int skip = 0) const;
    // The bill as a sheet the import reads back, header first.
    std::vector<SheetRow> exportRows(const QString &billId) const;

    // A batch's options at this site ("import", "roll").
    BatchOptions batchOptions(const char *kind) const;
    // An import into the bill, or into the period when billId is "".
    ImportRequest importRequest(const QString &billId, const QString &periodStart,
        const QString &periodEnd, bool replace) const;
    ImportPlan planImport(const std::vector<SheetRow> &rows, const ImportRequest &request,
        const std::optional<ImportMapping> &mapping = std::nullopt) const;
    // Writes the plan (see applyImport) with options from batchOptions("import").
    BatchResult applyImport(ImportPlan *plan, const ImportRequest &request, BatchOptions options,
        const std::function<ImportPlan()> &replan = {}) const;
    // The roll as typed, with what this database stores.
    RollRequest rollRequest(RollRequest typed) const;
    RollPlan planRoll(const RollRequest &request) const;
    BatchResult applyRoll(RollPlan *plan, const RollRequest &request, BatchOptions options,
        const std::function<RollPlan()> &replan = {}) const;

    // The promotions of from..to, and a product's over time (its code as the item pane
    // takes it).
    PromotionCalendar calendar(const QString &from, const QString &to) const;
    ProductTimeline timeline(const QString &code) const;

    // A change of the history taken back: its plan, and the write.
    UndoPlan planUndo(qint64 change, bool force) const;
    UndoPlan applyUndo(qint64 change, bool force) const;

    // Every running item of the bill stopped, or every stopped one resumed (products:
    // only these); count says how many it would change, nothing written.
    BillStopRequest billStopRequest(
        const QString &billId, bool stop, const QStringList &products = {}) const;
    BillStopResult countBillStop(const BillStopRequest &request) const;
    BillStopResult applyBillStop(const BillStopRequest &request) const;

    // The bill's shelf tags the choice names (product: the item of TagChoice::Item), and
    // the record that they were printed.
    TagBatch tagBatch(const QString &billId, TagChoice choice, const QString &product = {}) const;
    // printedTo: the printer or file they went to, for the shelf's record.
    void markTagsPrinted(const TagBatch &batch, const QString &printedTo = {}) const;

    // The shelf's work of a day ("YYYY/MM/DD"; product: that product's line only), a
    // product's tag marked hung or taken down by a code, tags put on record as printed
    // to printedTo, and the morning list of a day and the days after it.
    ShelfDay shelfDay(const QString &day, const QString &product = {}) const;
    ShelfMark markShelf(const QString &day, const QString &code) const;
    void recordPrintedTags(const std::vector<PrintedTag> &tags, const QString &printedTo) const;
    // At head office the list gains the chain (ChainDigest): every store read through the
    // board as its delivery person with deliveryPassword; without one the stores are not
    // read and the list says why (whyNoPassword). A store that cannot be read is a line
    // of the list with the engine's reason, never a failure of the list.
    MorningDigest digest(const QString &day, int days, const QString &deliveryPassword = {},
        const QString &whyNoPassword = {}) const;

private:
    SqlConnection &m_connection;
    SiteSettings m_site;
    QString m_billPrefix;
    DatabaseCapabilities m_can;
    AccessRights m_rights = AccessRights::unlimited();
    bool m_recordHistory = true;
};
