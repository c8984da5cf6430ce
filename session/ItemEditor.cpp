#include "session/ItemEditor.h"

#include "session/PromotionData.h"

#include "promo/ItemChecks.h"
#include "promo/ItemEntry.h"
#include "promo/ItemSave.h"
#include "promo/ItemStore.h"
#include "promo/NewItem.h"
#include "promo/ProductFacts.h"
#include "promo/PsaleSubColumns.h"
#include "promo/SiteSettings.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/SilentAbort.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlQuery.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>

namespace {

// Closes a statement and gives it new lines.
void setLines(SqlQuery *query, const QStringList &lines)
{
    query->close();
    query->clear();
    for (const QString &line : lines)
        query->addLine(line);
}

// A field of the current row as a box shows it: numbers as their shortest text, null as
// an empty box.
QString boxText(const RecordSet *dataSet, const char *field)
{
    return dataSet->fieldByName(QLatin1String(field))->asString();
}

QString boxText(const SqlQuery *query, const char *field)
{
    return query->asString(QLatin1String(field));
}

Field *fieldOf(RecordSet &row, const char *name)
{
    return row.fieldByName(QLatin1String(name));
}

// Display updates of a record set suspended for as long as it lives.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(RecordSet *dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet->disableControls();
    }
    ~ControlsDisabled() { m_dataSet->enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    RecordSet *m_dataSet;
};

// The committed rows of a pack grid's record set as a save reads them. Going to the
// first row commits a row still being typed (its checks may refuse it); a set whose
// only row is still being typed has no rows.
std::vector<PackRowTexts> packRowsOf(RecordSet *dataSet)
{
    std::vector<PackRowTexts> rows;
    if (!dataSet->active() || dataSet->isEmpty())
        return rows;
    dataSet->first();
    ControlsDisabled quiet(dataSet);
    for (; !dataSet->eof(); dataSet->next()) {
        rows.push_back({ boxText(dataSet, "PSALE_PRICE"), boxText(dataSet, "SAL_PRICE"),
            boxText(dataSet, "PVIP_PRICE"), boxText(dataSet, "PNEW_COST"),
            boxText(dataSet, "PACK_QTY"), boxText(dataSet, "SAL_NAME") });
    }
    return rows;
}

// A grid's rows as texts without moving its cursor; the row being typed reads as typed.
std::vector<PackRowTexts> packRowsAt(const RecordSet *dataSet)
{
    std::vector<PackRowTexts> rows;
    if (!dataSet->active())
        return rows;
    const auto column = [dataSet](const char *name) {
        const Field *f = dataSet->findField(QLatin1String(name));
        return f ? f->index() : -1;
    };
    const int price = column("PSALE_PRICE"), regular = column("SAL_PRICE"),
              member = column("PVIP_PRICE"), cost = column("PNEW_COST"),
              quantity = column("PACK_QTY"), name = column("SAL_NAME"),
              code = column("SAL_BARCODE"), regularMember = column("VIP_PRICE");
    const auto text = [dataSet](int row, int field) {
        if (field < 0 || dataSet->isNullAt(row, field))
            return QString();
        const QVariant v = dataSet->valueAt(row, field);
        return v.typeId() == QMetaType::Double ? formatNumber(v.toDouble()) : v.toString();
    };
    for (int r = 0; r < dataSet->recordCount(); ++r)
        rows.push_back({ text(r, price), text(r, regular), text(r, member), text(r, cost),
            text(r, quantity), text(r, name), text(r, code), text(r, regularMember) });
    return rows;
}

// A pack row's promotion cost: the pane's promotion cost times the pack quantity; none
// without a quantity.
void setPackCost(RecordSet &row, const QString &promotionCost)
{
    const Field *quantity = fieldOf(row, "PACK_QTY");
    Field *cost = fieldOf(row, "PNEW_COST");
    if (quantity->isNull())
        cost->clear();
    else
        cost->setAsFloat(textToNumber(promotionCost) * quantity->asFloat());
}

// A pack row's promotion price and member promotion price, in that order: the bill's
// stored values of its quantity where there are some (returned), else its regular
// prices.
const StoredRow *takePromotionPrices(RecordSet &row, const StoredItem &stored, bool buyN)
{
    const Field *quantity = fieldOf(row, "PACK_QTY");
    const StoredRow *found
        = quantity->isNull() ? nullptr : stored.ofQuantity(quantity->asFloat(), buyN);
    fieldOf(row, "PSALE_PRICE")
        ->setValue(found ? found->value("PSALE_PRICE") : fieldOf(row, "SAL_PRICE")->value());
    fieldOf(row, "PVIP_PRICE")
        ->setValue(found ? found->value("VIP_PRICE") : fieldOf(row, "VIP_PRICE")->value());
    return found;
}

QString todayText()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

ItemEditor::ItemEditor(PromotionData &data, QObject *parent)
    : QObject(parent)
    , m_data(data)
{
    // The list's open and every move in it show its current item: once per reopen.
    m_data.CDS_PRODLIST->AfterOpen = [this](RecordSet &) { listMoved(); };
    m_data.CDS_PRODLIST->AfterScroll = [this](RecordSet &) { listMoved(); };
    // The pack grids' rules.
    for (RecordSet *units : { m_data.CDS_DataSub, m_data.CDS_DataSub2 })
        units->BeforeInsert = [this](RecordSet &rs) { CDS_DataSubBeforeInsert(rs); };
    m_data.CDS_DataSub2->AfterPost = [this](RecordSet &rs) { packRowAfterPost(rs); };
    RecordSet *buyN = m_data.CDS_DataMQTY;
    buyN->OnNewRecord = [this](RecordSet &rs) { CDS_DataMQTYNewRecord(rs); };
    buyN->BeforePost = [this](RecordSet &rs) { CDS_DataMQTYBeforePost(rs); };
    buyN->AfterPost = [this](RecordSet &rs) { packRowAfterPost(rs); };
    buyN->fieldByName(QStringLiteral("PACK_QTY"))->onValidate
        = [this](Field &f) { CDS_DataMQTYPACK_QTYValidate(f); };
    buyN->fieldByName(QStringLiteral("PSALE_PRICE"))->onValidate
        = [this](Field &f) { CDS_DataMQTYPSALE_PRICEValidate(f); };
}

// ---------------------------------------------------------------------------------------
// The site and the database

void ItemEditor::readSite(const QString &path)
{
    const SiteSettings site = readSiteSettings(path);
    const QString prefix = site.billPrefix();
    m_billNumberMode = site.billNumberMode;
    m_billPrefix = prefix;
}

void ItemEditor::readSchema()
{
    // A database that has not been upgraded works as it always has; only the row mark
    // is off, and the notice line says which command turns it on.
    m_schema = SchemaStatus();
    try {
        m_schema = readSchemaStatus(*m_data.SQLConnection1);
    } catch (const DbError &) {
        // Nothing of the tool's own could be read: treated as not upgraded.
    }
}

QString ItemEditor::schemaNotice() const
{
    return m_schema.upToDate() ? QString()
                               : QStringLiteral("資料庫尚未升級: 請執行 tarn-promo upgrade");
}

// ---------------------------------------------------------------------------------------
// The open bill

bool ItemEditor::listOpen() const
{
    return m_data.CDS_PRODLIST->active();
}

QString ItemEditor::findPeriodBill(const QString &start, const QString &end)
{
    return periodBillNumber(*m_data.SQLQuery1, start, end);
}

PeriodBill ItemEditor::createPeriodBill(const QString &start, const QString &end)
{
    // The number, a last look for the period's bill and the insert share the counter's
    // transaction: a bill that another workstation has just opened for the same dates is
    // taken instead, and a failed insert leaves nothing behind.
    return ::createPeriodBill(
        *m_data.SQL_ID, start, end, todayText(), m_billPrefix, m_billNumberMode);
}

bool ItemEditor::openPeriod(
    const QString &start, const QString &end, const std::function<bool()> &openNew)
{
    QString bill = findPeriodBill(start, end);
    if (bill.isEmpty()) {
        if (!openNew())
            return false;
        // A failure leaves nothing behind: the open bill stays the previous one.
        bill = createPeriodBill(start, end).number;
    }
    openBill(bill, start, end);
    return true;
}

void ItemEditor::openBill(const QString &billId, const QString &start, const QString &end)
{
    m_billId = billId;
    m_pane.texts.billId = billId;
    m_pane.texts.periodStart = start;
    m_pane.texts.periodEnd = end;
    reopenList(QString());
}

void ItemEditor::reopenList(const QString &product)
{
    moveList([this, &product](RecordSet &list) {
        list.close();
        list.setCommandText(billProductsCommandText(m_billId));
        list.open();
        if (!product.isEmpty())
            list.locate(QStringLiteral("PROD_ID"), product);
    });
}

void ItemEditor::moveList(const std::function<void(RecordSet &list)> &moves)
{
    {
        m_quietList = true;
        const auto loud = qScopeGuard([this] { m_quietList = false; });
        moves(*m_data.CDS_PRODLIST);
    }
    listMoved();
}

void ItemEditor::listMoved()
{
    if (m_quietList)
        return;
    emit loadingItem();
    loadItem();
    emit itemLoaded();
}

bool ItemEditor::canPrintTags() const
{
    return listOpen() && !m_billId.trimmed().isEmpty() && !editing();
}

// ---------------------------------------------------------------------------------------
// The item

PromotionItem ItemEditor::item() const
{
    return itemFromTexts(
        m_pane.texts, packRowsAt(m_data.CDS_DataSub2), packRowsAt(m_data.CDS_DataMQTY));
}

void ItemEditor::loadItem()
{
    // Findings belong to the item they were found for.
    m_findings.clear();
    m_mode = EditMode::Browsing;
    const RecordSet *list = m_data.CDS_PRODLIST;
    ItemPaneTexts &t = m_pane.texts;
    t.prodId = boxText(list, "PROD_ID");
    t.prodBarcode = boxText(list, "PROD_BARCODE");
    m_pane.prodId2 = boxText(list, "PROD_ID2");
    t.prodName = boxText(list, "PROD_NAME");
    m_pane.prodScale = boxText(list, "PROD_SCALE");
    m_pane.salePrice = boxText(list, "SALE_PRICE");
    t.storePrice = boxText(list, "PSALE_PRICE");
    t.memberPrice = boxText(list, "VIP_PRICE");
    m_pane.stdCost = boxText(list, "STD_COST");

    // The single-item row of the stored item, told from a one-unit pack's row by its
    // place; without a stored row every value reads empty.
    m_base = loadStoredItem(*m_data.SQL_QueryPrice, m_billId, t.prodId, m_schema.itemRowColumn);
    m_merge.reset();
    fillPane(m_base);
    loadPacks(m_base);
}

void ItemEditor::fillPane(const StoredItem &stored)
{
    const StoredRow none;
    const StoredRow &item = stored.single() ? *stored.single() : none;
    ItemPaneTexts &t = m_pane.texts;
    t.price = item.text("PSALE_PRICE");
    t.vipPrice = item.text("VIP_PRICE");
    t.secDis = item.text("SEC_DIS");
    t.newCost = item.text("NEW_COST");
    t.note = item.text("NOTE");
    t.itemStart = item.text("PINI_DATE");
    t.itemEnd = item.text("PEND_DATE");
    t.limitQty = item.text("PLIMIT_QTY");
    m_pane.stopSale = item.text("STOP_SALE");
    t.providerId = item.text("PROVIDER_ID");
    t.providerName = item.text("PROVIDER_NAME");
}

void ItemEditor::showProduct(const QString &product)
{
    moveList([&product](RecordSet &list) {
        list.checkBrowseMode();
        list.locate(QStringLiteral("PROD_ID"), product);
    });
}

bool ItemEditor::insert()
{
    if (!listOpen())
        return false;
    // The blank row's move empties the pane and the grids.
    m_data.CDS_PRODLIST->append();
    m_mode = EditMode::Entering;
    return true;
}

ItemEditor::Entry ItemEditor::enterProduct(const QString &code)
{
    SqlQuery *search = m_data.SQLQuery2;
    setLines(search, productSearchLines(code));
    search->open();
    const auto closed = qScopeGuard([search] { search->close(); });
    if (search->eof()) {
        m_pane.texts.prodId = code;
        loadPacks(StoredItem());
        return Entry::NotFound;
    }
    const QString product = boxText(search, "PROD_ID");
    SqlQuery *inBill = m_data.SQLQuery_PSALE;
    setLines(inBill, billItemLines(m_billId, product));
    inBill->open();
    const bool held = !inBill->eof();
    inBill->close();
    if (held) {
        // Leaving the blank new row drops it; the product's stored item is shown, as
        // browsing shows it.
        if (listOpen())
            showProduct(product);
        return Entry::InBill;
    }
    // The new item's starting values are the product's, by the rule the import follows;
    // a note or a supplier typed before the product is kept.
    ItemPaneTexts &t = m_pane.texts;
    const ItemPaneTexts typed = t;
    t = itemTexts(
        newItemFromProduct(productFactsOf(*search), t.periodStart, t.periodEnd, m_billId));
    t.periodStart = typed.periodStart;
    t.periodEnd = typed.periodEnd;
    t.billId = typed.billId;
    t.note = typed.note;
    t.providerId = typed.providerId;
    t.providerName = typed.providerName;
    // The product's other values, shown beside the item's.
    m_pane.prodId2 = boxText(search, "PROD_ID2");
    m_pane.prodScale = boxText(search, "PROD_SCALE");
    m_pane.salePrice = boxText(search, "SALE_PRICE");
    m_pane.stdCost = boxText(search, "STD_COST");
    m_pane.stopSale = QStringLiteral("N");
    m_base = StoredItem();
    m_merge.reset();
    loadPacks(m_base);
    // The other bills that promote the product at the same time, at once.
    findings();
    return Entry::Entered;
}

bool ItemEditor::edit()
{
    if (!listOpen())
        return false;
    m_data.CDS_PRODLIST->edit();
    m_mode = EditMode::Editing;
    return true;
}

bool ItemEditor::cancel()
{
    RecordSet *list = m_data.CDS_PRODLIST;
    if (!list->active() || (!editing() && list->state() == DataSetState::Browse))
        return false;
    moveList([](RecordSet &list) {
        list.cancel();
        list.cancelUpdates();
    });
    return true;
}

const std::vector<Finding> &ItemEditor::findings()
{
    m_findings.clear();
    if (!m_checking || m_pane.texts.prodId.trimmed().isEmpty())
        return m_findings;
    const PromotionItem typed = item();
    // Without the product index the other bills' rows would be read whole at every
    // check: the item's own values are checked then (F11 and tarn-promo check still look
    // at every bill), and the notice asks for the upgrade.
    if (m_schema.productIndex) {
        SqlQuery query(m_data.SQLConnection1);
        m_findings = checkItem(query, typed, m_schema.itemRowColumn);
    } else {
        m_findings = checkItemValues(typed);
    }
    return m_findings;
}

QString ItemEditor::noticeText() const
{
    if (m_findings.empty())
        return schemaNotice();
    const QString first = m_findings.size() == 1
        ? m_findings.front().text
        : QStringLiteral("%1 項: %2").arg(m_findings.size()).arg(m_findings.front().text);
    return QStringLiteral("⚠ ") + first;
}

QString ItemEditor::noticeToolTip() const
{
    return m_findings.empty() ? schemaNotice() : findingLines(m_findings);
}

std::optional<ItemTextProblem> ItemEditor::textProblem() const
{
    return itemTextProblem(m_pane.texts);
}

std::vector<ItemRow> ItemEditor::paneRows() const
{
    return itemSaveRows(m_pane.texts, packRowsOf(m_data.CDS_DataSub2),
        packRowsOf(m_data.CDS_DataMQTY), &QDateTime::currentDateTime, m_schema.itemRowColumn);
}

StoredItem ItemEditor::readStored() const
{
    return loadStoredItem(
        *m_data.SQL_QueryPrice, m_billId, m_pane.texts.prodId.trimmed(), m_schema.itemRowColumn);
}

void ItemEditor::dropMerge()
{
    // A pane that shows the merge holds their work: it starts from theirs now. A pane
    // that kept the typing still starts from the base.
    if (m_merge && m_paneMerged)
        m_base = m_theirs;
    m_merge.reset();
    m_paneMerged = false;
}

void ItemEditor::mergeWith(StoredItem theirs)
{
    m_theirs = std::move(theirs);
    m_merge = std::make_unique<ItemMerge>(m_base, m_theirs, m_ours);
    m_paneMerged = false;
    readTheirAuthor();
}

void ItemEditor::readTheirAuthor()
{
    m_theirAuthor.clear();
    if (!m_schema.historyTable)
        return;
    SqlQuery query(m_data.SQLConnection1);
    // The newest change of the item that another program made.
    for (const HistoryEntry &e :
        readHistory(query, m_billId, m_pane.texts.prodId.trimmed(), {}, 40)) {
        if (changeOfThisProcess(e.changeId))
            continue;
        m_theirAuthor
            = QStringLiteral("%1, %2, %3").arg(e.osUser, e.workstation, e.when.mid(11, 5));
        return;
    }
}

ItemEditor::StoredState ItemEditor::compareStored()
{
    if (!listOpen())
        throw DbError(QStringLiteral("請先輸入促銷檔期..!"));
    dropMerge();
    if (!m_comparing)
        return StoredState::Unchanged;
    StoredItem stored = readStored();
    if (sameStoredItem(stored, m_base))
        return StoredState::Unchanged;
    m_ours = storedItemOf(paneRows());
    mergeWith(std::move(stored));
    return mergeState();
}

ItemEditor::StoredState ItemEditor::mergeState()
{
    if (!m_merge)
        return StoredState::Unchanged;
    if (m_merge->removedByThem())
        return StoredState::Removed;
    if (!m_merge->conflicts().empty())
        return StoredState::Conflicts;
    if (!m_paneMerged) {
        // Both sides' work, shown before the question.
        const StoredItem merged = m_merge->item();
        fillPane(merged);
        loadPacks(merged);
        m_paneMerged = true;
    }
    return StoredState::Merged;
}

QString ItemEditor::theirChangesText() const
{
    if (!m_merge)
        return {};
    QStringList lines;
    for (const FieldChange &f : m_merge->theirChanges()) {
        HistoryEntry e;
        e.row = f.row;
        e.field = f.field;
        e.oldValue = f.oldValue;
        e.newValue = f.newValue;
        lines << changeText(e);
    }
    const QString who
        = m_theirAuthor.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_theirAuthor);
    QString text
        = QStringLiteral("其他工作站%1 已修改: ").arg(who) + lines.join(QStringLiteral(", "));
    if (m_merge->stoppedByThem())
        text += QStringLiteral("\n此品項已被其他工作站停止銷售, 存檔後仍為停止。");
    return text;
}

ItemEditor::SaveResult ItemEditor::save()
{
    if (!listOpen())
        throw DbError(QStringLiteral("請先輸入促銷檔期..!"));
    const QString saved = m_pane.texts.prodId.trimmed();
    // What the save expects to find stored: the item the pane started from, or the one
    // the merge was made against.
    const bool merged = m_merge != nullptr;
    const std::vector<ItemRow> rows = merged
        ? storedItemRows(m_merge->item(), &QDateTime::currentDateTime, m_schema.itemRowColumn)
        : paneRows();
    const StoredItem &expected = merged ? m_theirs : m_base;
    // All rows or none: a refused row leaves the stored item as it was, the pane as typed
    // and the mode as it was.
    try {
        writeItem(*m_data.SQLQuery3, *m_data.SQL_UPDATE, m_billId, saved, rows, {},
            recordsHistory() ? QStringLiteral("save") : QString(),
            m_comparing ? &expected : nullptr);
    } catch (StoredItemChanged &changed) {
        if (!merged)
            m_ours = storedItemOf(rows);
        mergeWith(std::move(changed.stored));
        return SaveResult::ChangedMeanwhile;
    }
    m_merge.reset();
    reopenList(saved);
    return SaveResult::Saved;
}

ItemEditor::Freshness ItemEditor::refreshShown()
{
    if (!listOpen() || m_pane.texts.prodId.trimmed().isEmpty())
        return Freshness::Same;
    const StoredItem stored = readStored();
    if (sameStoredItem(stored, m_base))
        return Freshness::Same;
    const QString product = m_pane.texts.prodId.trimmed();
    reopenList(product);
    return stored.isEmpty() ? Freshness::Removed : Freshness::Changed;
}

void ItemEditor::reloadBill()
{
    if (!listOpen() || editing())
        return;
    reopenList(m_pane.texts.prodId.trimmed());
}

// The item as stopped or resumed: every row's STOP_SALE flag.
static StoredItem withStopFlags(const StoredItem &item, const QString &flag)
{
    const size_t at
        = size_t(psaleSubColumn(QStringLiteral("STOP_SALE")) - psaleSubColumns().data());
    std::vector<StoredRow> rows = item.rows();
    for (StoredRow &row : rows) {
        if (row.values.size() <= at)
            row.values.resize(at + 1);
        row.values[at] = flag;
    }
    return StoredItem(std::move(rows));
}

void ItemEditor::stop()
{
    stopItem(*m_data.SQL_Stop, m_billId, m_pane.texts.prodId, recordsHistory());
    // The pane shows the stop with the next load; what is stored is known now.
    m_base = withStopFlags(m_base, QStringLiteral("Y"));
}

void ItemEditor::resume()
{
    resumeItem(*m_data.SQL_Resume, m_billId.trimmed(), m_pane.texts.prodId, recordsHistory());
    m_pane.stopSale = QStringLiteral("N");
    m_base = withStopFlags(m_base, QStringLiteral("N"));
}

QString ItemEditor::providerName(const QString &providerId)
{
    SqlQuery *query = m_data.SQL_Provider;
    setLines(query, providerNameLines(providerId));
    query->open();
    const QString name = boxText(query, "PROVIDER_NAME");
    query->close();
    return name;
}

// ---------------------------------------------------------------------------------------
// The pack grids

void ItemEditor::loadPacks(const StoredItem &stored)
{
    m_loadingPacks = true;
    const auto loaded = qScopeGuard([this] { m_loadingPacks = false; });
    loadSellingUnits(stored);
    loadBuyNPacks(stored);
}

void ItemEditor::loadSellingUnits(const StoredItem &stored)
{
    const QString &product = m_pane.texts.prodId;
    RecordSet *read = m_data.CDS_DataSub;
    read->close();
    read->setCommandText(packRowsCommandText(m_billId, product, false));
    read->open();
    m_data.CDS_DataSub2->copyFrom(*read);

    ControlsDisabled quiet(m_data.CDS_DataSub2);
    RecordSet &row = *m_data.CDS_DataSub2;
    for (row.first(); !row.eof(); row.next()) {
        row.edit();
        if (const StoredRow *found = takePromotionPrices(row, stored, false))
            fieldOf(row, "PNEW_COST")->setValue(found->value("VNEW_COST"));
        else
            setPackCost(row, m_pane.texts.newCost);
        row.post();
    }
    row.first();
}

void ItemEditor::loadBuyNPacks(const StoredItem &stored)
{
    RecordSet &row = *m_data.CDS_DataMQTY;
    row.close();
    row.setCommandText(packRowsCommandText(m_billId, m_pane.texts.prodId, true));
    row.open();

    // Buy-N packs that only the bill has (its buy-N rows of kind "B").
    for (const StoredRow *buyN : stored.buyN()) {
        if (buyN->text("BILL_KIND") != QLatin1String("B"))
            continue;
        const QString code = buyN->text("TEMPPRODID");
        if (row.locate(QStringLiteral("SAL_BARCODE"), code))
            continue;
        row.append();
        try {
            fieldOf(row, "PROD_ID")->setValue(buyN->value("PROD_ID"));
            fieldOf(row, "SAL_BARCODE")->setAsString(code);
            fieldOf(row, "SAL_NAME")->setValue(buyN->value("V_NAME"));
            fieldOf(row, "PACK_QTY")->setValue(buyN->value("PACK_QTY"));
            fieldOf(row, "SAL_UNITNAME")->setAsString(QStringLiteral("M"));
            for (const char *zero : { "SAL_PRICE", "STD_COST", "VIP_PRICE" })
                fieldOf(row, zero)->setAsFloat(0);
            fieldOf(row, "CHG_DATE")->setValue(buyN->value("CHG_DATE"));
            fieldOf(row, "P_PRICE")->setAsFloat(0);
            fieldOf(row, "P_PRICE2")->setAsFloat(0);
            fieldOf(row, "PSALE_PRICE")->setAsFloat(0);
            fieldOf(row, "PVIP_PRICE")->setValue(buyN->value("VIP_PRICE"));
            fieldOf(row, "PNEW_COST")->setAsFloat(0);
            row.post();
        } catch (...) {
            // A stored quantity that is now a selling unit (or any refusal) stops the
            // load; the half-filled row goes rather than staying in editing.
            row.cancel();
            throw;
        }
    }

    {
        ControlsDisabled quiet(m_data.CDS_DataMQTY);
        for (row.first(); !row.eof(); row.next()) {
            row.edit();
            // A buy-N pack's cost always follows the item's current promotion cost.
            setPackCost(row, m_pane.texts.newCost);
            takePromotionPrices(row, stored, true);
            if (fieldOf(row, "VIP_PRICE")->asFloat() == 0)
                fieldOf(row, "VIP_PRICE")->setValue(fieldOf(row, "PVIP_PRICE")->value());
            if (fieldOf(row, "SAL_PRICE")->asFloat() == 0)
                fieldOf(row, "SAL_PRICE")->setValue(fieldOf(row, "PSALE_PRICE")->value());
            row.post();
        }
    }
    row.first();
}

QString ItemEditor::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::SellingUnitQuantity:
        return QStringLiteral("數量已存在於組銷商品中..!");
    case Refusal::QuantityTaken:
        return QStringLiteral("此數量已有買N優惠..!");
    }
    return {};
}

void ItemEditor::promotionPriceLeft(const QString &textOnEnter)
{
    // Whether or not the text is a number; passing through the box without a change
    // keeps a member promotion price of its own.
    if (editing() && m_pane.texts.price != textOnEnter)
        m_pane.texts.vipPrice = m_pane.texts.price;
}

void ItemEditor::CDS_DataSubBeforeInsert(RecordSet &)
{
    throw SilentAbort(); // the product's selling units as loaded: never a new row
}

void ItemEditor::packRowAfterPost(RecordSet &)
{
    if (checksPackRows())
        emit packRowPosted();
}

void ItemEditor::CDS_DataMQTYNewRecord(RecordSet &row)
{
    fieldOf(row, "PROD_ID")->setAsString(m_pane.texts.prodId);
}

void ItemEditor::CDS_DataMQTYPACK_QTYValidate(Field &quantity)
{
    if (isSellingUnitQuantity(quantity)) {
        emit refused(Refusal::SellingUnitQuantity);
        throw SilentAbort();
    }
    setBuyNPrices(quantity);
}

void ItemEditor::CDS_DataMQTYPSALE_PRICEValidate(Field &price)
{
    // The member promotion price of a buy-N pack follows its promotion price.
    fieldOf(*price.dataSet(), "PVIP_PRICE")->setValue(price.value());
}

void ItemEditor::CDS_DataMQTYBeforePost(RecordSet &row)
{
    if (takeBuyNCode(row))
        return;
    emit refused(Refusal::QuantityTaken);
    throw SilentAbort();
}

bool ItemEditor::isSellingUnitQuantity(const Field &quantity)
{
    SqlQuery *query = m_data.SQL_PackQty;
    setLines(query, packQuantityLines(m_pane.texts.prodId.trimmed()));
    if (quantity.isNull())
        query->setParamNull(QStringLiteral("PACK_QTY"));
    else
        query->setParamInteger(QStringLiteral("PACK_QTY"), quantity.asInteger());
    query->open();
    const bool sellingUnit = !query->eof();
    query->close();
    return sellingUnit;
}

void ItemEditor::setBuyNPrices(Field &quantity) const
{
    RecordSet &row = *quantity.dataSet();
    const ItemPaneTexts &t = m_pane.texts;
    const BuyNPrices p
        = buyNPrices(t.newCost, t.storePrice, t.memberPrice, t.price, quantity.asFloat());
    fieldOf(row, "PNEW_COST")->setAsFloat(p.cost);
    fieldOf(row, "SAL_PRICE")->setAsFloat(p.packPrice);
    fieldOf(row, "VIP_PRICE")->setAsFloat(p.memberPrice);
    fieldOf(row, "PSALE_PRICE")->setAsFloat(p.promotionPrice);
    fieldOf(row, "PVIP_PRICE")->setAsFloat(p.memberPromotion);
}

bool ItemEditor::takeBuyNCode(RecordSet &row) const
{
    Field *quantity = fieldOf(row, "PACK_QTY");
    const QString code
        = buyNCode(m_pane.texts.prodId.trimmed(), quantity->isNull() ? 1 : quantity->asInteger());
    // Another row of the grid with that code (the row being posted reads as typed).
    const int column = fieldOf(row, "SAL_BARCODE")->index();
    bool taken = false;
    for (int r = 0; r < row.recordCount() && !taken; ++r) {
        taken = r != row.recNo() && !row.isNullAt(r, column)
            && row.valueAt(r, column).toString() == code;
    }
    if (!taken) {
        fieldOf(row, "SAL_BARCODE")->setAsString(code);
        return true;
    }
    if (row.state() != DataSetState::Insert)
        return true; // a changed row keeps its own code
    quantity->setAsInteger(0);
    return false;
}

// ---------------------------------------------------------------------------------------
// Many items at once

ImportRequest ItemEditor::importRequest(const QString &periodStart, const QString &periodEnd) const
{
    ImportRequest request;
    request.billId = m_billId.trimmed();
    request.periodStart = periodStart;
    request.periodEnd = periodEnd;
    request.withRowMark = m_schema.itemRowColumn;
    return request;
}

BatchOptions ItemEditor::batchOptions(const char *kind) const
{
    return siteBatchOptions(m_billPrefix, m_billNumberMode, recordsHistory(), kind);
}

RollRequest ItemEditor::rollRequest(RollRequest typed) const
{
    typed.withRowMark = m_schema.itemRowColumn;
    return typed;
}

TagBatch ItemEditor::tagBatch(TagChoice choice)
{
    return readTagBatch(*m_data.SQLConnection1, m_billId, choice, m_pane.texts.prodId.trimmed());
}

void ItemEditor::markTagsPrinted(const TagBatch &batch, const QString &printedTo)
{
    ::markTagsPrinted(*m_data.SQLConnection1, batch, printedTo);
}
