/*
 * Holds one connection with what was read about it: site settings, bill prefix, capabilities and
 * rights. Each whole-bill command goes to a free function, with what the session adds: the
 * row-mark capability, bill audiences, the history switch, the site's batch options and, at a
 * chain store, head office's refusals. Capabilities stay default-constructed and rights unlimited
 * until readCapabilities runs, so it must come before the commands that consult them. At head
 * office, digest adds the chain board's summary to the local morning list.
 */
#include "service/PromotionSession.h"

#include "changes/HistoryReader.h"

#include "batch/BillExport.h"
#include "chain/BillVersions.h"
#include "chain/ChainBoard.h"
#include "chain/ChainRefusal.h"
#include "service/ChainDigest.h"
#include "item/PeriodBill.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

PromotionSession::PromotionSession(SqlConnection &connection)
    : m_connection(connection)
{ }

// Both values are computed before either member is assigned, so a throwing readSiteSettings leaves
// the settings and the prefix as they were.
void PromotionSession::readSite(const QString &path)
{
    const SiteSettings site = readSiteSettings(path);
    const QString prefix = site.billPrefix();
    m_site = site;
    m_billPrefix = prefix;
}

void PromotionSession::readCapabilities()
{
    m_can = DatabaseCapabilities::of(m_connection);
    // The rights depend on the capabilities just read, so this order is needed.
    m_rights = AccessRights::read(m_connection, m_can);
}

QString PromotionSession::undoRefusal(qint64 change) const
{
    // At a chain store, the change's bill and kind are looked up first. A change that is not found
    // gives an empty bill, skips the head-office check and falls through to the role check.
    if (m_can.chainStore()) {
        SqlQuery q(&m_connection);
        q.setText(QStringLiteral("SELECT FIRST 1 MASTERBILLID, CHANGE_KIND FROM TP_ITEM_HISTORY "
                                 "WHERE CHANGE_ID = :C"));
        q.setParamInteger(QStringLiteral("C"), change);
        q.open();
        const QString bill = q.eof() ? QString() : q.asString(0).trimmed();
        const QString kind = q.eof() ? QString() : q.asString(1).trimmed();
        q.close();
        // Only the kinds "stop" and "resume" are treated as a local stop or resume; any other kind
        // counts as a change of the bill.
        const bool stopOrResume = kind == QLatin1String("stop") || kind == QLatin1String("resume");
        if (!bill.isEmpty())
            if (QString refused = headOfficeRefusal(bill, stopOrResume); !refused.isEmpty())
                return refused;
    }
    // Qualified with :: to call the free function, not this member.
    return ::undoRefusal(m_rights, m_connection, change);
}

std::optional<ArrivedBill> PromotionSession::headOfficeBill(const QString &billId) const
{
    // Returns nullopt without a query when not at a chain store or when the number is blank.
    if (!m_can.chainStore() || billId.trimmed().isEmpty())
        return std::nullopt;
    return readArrivedBill(m_connection, billId);
}

QString PromotionSession::headOfficeRefusal(const QString &billId, bool stopOrResume) const
{
    const std::optional<ArrivedBill> arrived = headOfficeBill(billId);
    if (!arrived)
        return {};
    // An arrived bill refuses every other change. A stop or resume is refused only when the
    // arrived bill's localStops() is false.
    if (!stopOrResume)
        return headOfficeChangeRefusal();
    return arrived->localStops() ? QString() : headOfficeStopRefusal();
}

bool PromotionSession::billExists(const QString &billId) const
{
    SqlQuery q(&m_connection);
    return ::billExists(q, billId.trimmed());
}

BillAudiences PromotionSession::billAudiences() const
{
    // Anywhere but head office, the default-constructed audiences are returned without reading the
    // database.
    if (!m_can.headOffice())
        return {};
    return BillVersions(m_connection).audiences();
}

BillCheck PromotionSession::checkBill(const QString &billId) const
{
    return ::checkBill(m_connection, billId, m_can.rowMarks(), billAudiences());
}

std::vector<HistoryEntry> PromotionSession::history(
    const QString &billId, const QString &product, const QString &since, int first, int skip) const
{
    // Checked before any query, so a database without history fails with the upgrade message
    // rather than an engine error.
    if (!m_can.history())
        throw DbError(upgradeMessage());
    SqlQuery q(&m_connection);
    return HistoryReader::read(q, billId, product, since, first, skip);
}

std::vector<SheetRow> PromotionSession::exportRows(const QString &billId) const
{
    return billExportRows(m_connection, m_can, billId);
}

BatchOptions PromotionSession::batchOptions(const char *kind) const
{
    // recordsHistory() is both the database capability and the session's switch, so turning the
    // switch on cannot record where the database keeps no history.
    return siteBatchOptions(m_billPrefix, m_site.billNumberMode, recordsHistory(), kind);
}

ImportRequest PromotionSession::importRequest(
    const QString &billId, const QString &periodStart, const QString &periodEnd, bool replace) const
{
    ImportRequest request;
    request.billId = billId.trimmed();
    request.periodStart = periodStart;
    request.periodEnd = periodEnd;
    request.replace = replace;
    request.withRowMark = m_can.rowMarks();
    // Read anew for each request, so a plan sees bills published since the last one.
    request.audiences = billAudiences();
    return request;
}

ImportPlan PromotionSession::planImport(const std::vector<SheetRow> &rows,
    const ImportRequest &request, const std::optional<ImportMapping> &mapping) const
{
    return ::planImport(m_connection, rows, request, mapping);
}

BatchResult PromotionSession::applyImport(ImportPlan *plan, const ImportRequest &request,
    BatchOptions options, const std::function<ImportPlan()> &replan) const
{
    return ::applyImport(m_connection, plan, request, std::move(options), replan);
}

// Whatever the caller set for withRowMark and audiences is replaced. planRoll and applyRoll both
// pass through here, so planning and writing see the same database facts.
RollRequest PromotionSession::rollRequest(RollRequest typed) const
{
    typed.withRowMark = m_can.rowMarks();
    typed.audiences = billAudiences();
    return typed;
}

RollPlan PromotionSession::planRoll(const RollRequest &request) const
{
    return ::planRoll(m_connection, rollRequest(request));
}

BatchResult PromotionSession::applyRoll(RollPlan *plan, const RollRequest &request,
    BatchOptions options, const std::function<RollPlan()> &replan) const
{
    return ::applyRoll(m_connection, plan, rollRequest(request), std::move(options), replan);
}

PromotionCalendar PromotionSession::calendar(const QString &from, const QString &to) const
{
    return readPromotionCalendar(m_connection, from, to, m_can.schema(), billAudiences());
}

ProductTimeline PromotionSession::timeline(const QString &code) const
{
    return readProductTimeline(m_connection, code, m_can.rowMarks());
}

UndoPlan PromotionSession::planUndo(qint64 change, bool force) const
{
    // At a chain store, a refusal returns an UndoPlan with only its problem set and nothing
    // written. Other sites go straight to ::planUndo.
    if (m_can.chainStore())
        if (QString refused = undoRefusal(change); !refused.isEmpty()) {
            UndoPlan plan;
            plan.problem = refused;
            return plan;
        }
    return ::planUndo(m_connection, m_can, change, force);
}

UndoPlan PromotionSession::applyUndo(qint64 change, bool force) const
{
    // The same refusal check as planUndo is repeated here, because applying does not rely on an
    // earlier plan having been made.
    if (m_can.chainStore())
        if (QString refused = undoRefusal(change); !refused.isEmpty()) {
            UndoPlan plan;
            plan.problem = refused;
            return plan;
        }
    return ::applyUndo(m_connection, m_can, change, force);
}

BillStopRequest PromotionSession::billStopRequest(
    const QString &billId, bool stop, const QStringList &products) const
{
    BillStopRequest request;
    request.billId = billId.trimmed();
    request.stop = stop;
    request.products = products;
    // Fixed when the request is built, so later calls to setRecordingHistory do not change a
    // request already made.
    request.recordHistory = recordsHistory();
    return request;
}

BillStopResult PromotionSession::countBillStop(const BillStopRequest &request) const
{
    return ::countBillStop(m_connection, request);
}

BillStopResult PromotionSession::applyBillStop(const BillStopRequest &request) const
{
    return ::applyBillStop(m_connection, request);
}

TagBatch PromotionSession::tagBatch(
    const QString &billId, TagChoice choice, const QString &product) const
{
    return readTagBatch(m_connection, m_can, billId, choice, product);
}

void PromotionSession::markTagsPrinted(const TagBatch &batch, const QString &printedTo) const
{
    ::markTagsPrinted(m_connection, batch, printedTo);
}

ShelfDay PromotionSession::shelfDay(const QString &day, const QString &product) const
{
    return readShelfDay(m_connection, m_can, day, product);
}

ShelfMark PromotionSession::markShelf(const QString &day, const QString &code) const
{
    return ::markShelf(m_connection, m_can, day, code);
}

void PromotionSession::recordPrintedTags(
    const std::vector<PrintedTag> &tags, const QString &printedTo) const
{
    ::recordPrintedTags(m_connection, tags, printedTo);
}

MorningDigest PromotionSession::digest(const QString &day, int days,
    const QString &deliveryPassword, const QString &whyNoPassword) const
{
    // The local list is read first and returned unchanged anywhere but head office.
    MorningDigest digest = readMorningDigest(m_connection, m_can, day, days, billAudiences());
    if (!m_can.headOffice())
        return digest;
    DigestChain chain;
    if (deliveryPassword.isEmpty()) {
        // Without a password the board is not read; the caller's reason is used, or this default
        // text when the caller gave none.
        chain.reason = whyNoPassword.isEmpty()
            ? QStringLiteral("沒有配送密碼 (no delivery password)")
            : whyNoPassword;
    } else {
        try {
            chain = chainDigest(readChainBoard(m_connection, deliveryPassword, {}, dayOf(day)));
        } catch (const ChainRefusal &e) {
            // A ChainRefusal only becomes the list's reason; any other exception still propagates.
            chain.reason = e.message();
        }
    }
    digest.chain = std::move(chain);
    return digest;
}
