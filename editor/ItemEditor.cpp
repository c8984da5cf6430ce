#include "editor/ItemEditor.h"

#include "access/AccessRights.h"

#include "editor/PromotionData.h"

#include "item/ItemChecks.h"
#include "item/ItemEntry.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/NewItem.h"
#include "item/ProductFacts.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/SiteSettings.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetCommand.h"
#include "recordset/SilentAbort.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlQuery.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>

namespace {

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

QString todayText()
{
    return dayText(QDate::currentDate());
}

} // namespace

ItemEditor::ItemEditor(PromotionData &data, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_session(*data.SQLConnection1)
    , m_packs(data, m_pane.texts, [this] { return editing(); })
    , m_saving(*this)
{
    // The list's open and every move in it show its current item: once per reopen.
    m_data.CDS_PRODLIST->AfterOpen = [this](RecordSet &) { listMoved(); };
    m_data.CDS_PRODLIST->AfterScroll = [this](RecordSet &) { listMoved(); };
    connect(&m_packs, &PackGrids::refused, this, &ItemEditor::refused);
    connect(&m_packs, &PackGrids::rowPosted, this, &ItemEditor::packRowPosted);
}

ItemEditor::~ItemEditor() = default;

// ---------------------------------------------------------------------------------------
// The site and the database

QString ItemEditor::schemaNotice() const
{
    return can().upToDate() ? QString() : upgradeMessage();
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
        *m_data.SQL_ID, start, end, todayText(), billPrefix(), billNumberMode());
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
    m_headOffice = m_session.headOfficeBill(m_billId);
    moveList([this, &product](RecordSet &list) {
        list.close();
        setCommand(list, billProductsCommandText(m_billId));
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
    return itemFromTexts(m_pane.texts, m_packs.unitsAsTyped(), m_packs.buyNAsTyped());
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
    m_saving.startFrom(
        loadStoredItem(*m_data.SQL_QueryPrice, m_billId, t.prodId, can().rowMarks()));
    showStored(m_saving.base());
}

void ItemEditor::showStored(const StoredItem &stored)
{
    fillPane(stored);
    m_packs.load(stored);
}

void ItemEditor::fillPane(const StoredItem &stored)
{
    // The item's own values as the stored item gives them; without a stored row every
    // value reads empty.
    const StoredRow *single = stored.single();
    const ItemPaneTexts item
        = single ? itemTexts(itemFromStored(stored, {}, {}, {})) : ItemPaneTexts();
    ItemPaneTexts &t = m_pane.texts;
    for (QString ItemPaneTexts::*value : { &ItemPaneTexts::price, &ItemPaneTexts::memberPromotion,
             &ItemPaneTexts::secDis, &ItemPaneTexts::newCost, &ItemPaneTexts::note,
             &ItemPaneTexts::itemStart, &ItemPaneTexts::itemEnd, &ItemPaneTexts::limitQty,
             &ItemPaneTexts::providerId, &ItemPaneTexts::providerName })
        t.*value = item.*value;
    m_pane.stopSale = single ? single->text("STOP_SALE") : QString();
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
    search->setStatement(productSearchLines(code));
    search->open();
    const auto closed = qScopeGuard([search] { search->close(); });
    if (search->eof()) {
        m_pane.texts.prodId = code;
        m_packs.load(StoredItem());
        return Entry::NotFound;
    }
    const QString product = boxText(search, "PROD_ID");
    SqlQuery *inBill = m_data.SQLQuery_PSALE;
    inBill->setStatement(billItemLines(m_billId, product));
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
    m_pane.stopSale = stopFlag(false);
    m_saving.startFrom(StoredItem());
    m_packs.load(m_saving.base());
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
    if (can().productIndex()) {
        SqlQuery query(m_data.SQLConnection1);
        m_findings = checkItem(query, typed, can().rowMarks(), m_session.billAudiences());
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
    return itemSaveRows(m_pane.texts, m_packs.unitsToSave(), m_packs.buyNToSave(),
        &QDateTime::currentDateTime, can().rowMarks());
}

ItemEditor::Freshness ItemEditor::refreshShown()
{
    if (!listOpen() || m_pane.texts.prodId.trimmed().isEmpty())
        return Freshness::Same;
    const StoredItem stored = loadStoredItem(
        *m_data.SQL_QueryPrice, m_billId, m_pane.texts.prodId.trimmed(), can().rowMarks());
    if (sameStoredItem(stored, m_saving.base()))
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

void ItemEditor::stop()
{
    stopItem(*m_data.SQL_Stop, m_billId, m_pane.texts.prodId, recordsHistory());
    // The pane shows the stop with the next load; what is stored is known now.
    m_saving.baseStopFlag(stopFlag(true));
}

void ItemEditor::resume()
{
    resumeItem(*m_data.SQL_Resume, m_billId.trimmed(), m_pane.texts.prodId, recordsHistory());
    m_pane.stopSale = stopFlag(false);
    m_saving.baseStopFlag(stopFlag(false));
}

QString ItemEditor::providerName(const QString &providerId)
{
    SqlQuery *query = m_data.SQL_Provider;
    query->setStatement(providerNameLines(providerId));
    query->open();
    const QString name = boxText(query, "PROVIDER_NAME");
    query->close();
    return name;
}

void ItemEditor::promotionPriceLeft(const QString &textOnEnter)
{
    // Whether or not the text is a number; passing through the box without a change
    // keeps a member promotion price of its own.
    if (editing() && m_pane.texts.price != textOnEnter)
        m_pane.texts.memberPromotion = m_pane.texts.price;
}

// ---------------------------------------------------------------------------------------
// Many items at once

TagBatch ItemEditor::tagBatch(TagChoice choice)
{
    return m_session.tagBatch(m_billId, choice, m_pane.texts.prodId.trimmed());
}
