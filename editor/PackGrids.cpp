#include "editor/PackGrids.h"

#include "editor/PromotionData.h"

#include "item/BillKind.h"
#include "item/ItemEntry.h"
#include "item/NewItem.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetCommand.h"
#include "recordset/SilentAbort.h"

#include "db/Conversions.h"
#include "db/SqlQuery.h"

#include <QScopeGuard>

namespace {

// A field of the current row as a box shows it: numbers as their shortest text, null as
// an empty box.
QString boxText(const RecordSet *dataSet, const char *field)
{
    return dataSet->fieldByName(QLatin1String(field))->asString();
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

} // namespace

PackGrids::PackGrids(
    PromotionData &data, const ItemPaneTexts &texts, std::function<bool()> editing, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_texts(texts)
    , m_editing(std::move(editing))
{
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

std::vector<PackRowTexts> PackGrids::unitsAsTyped() const
{
    return packRowsAt(m_data.CDS_DataSub2);
}

std::vector<PackRowTexts> PackGrids::buyNAsTyped() const
{
    return packRowsAt(m_data.CDS_DataMQTY);
}

std::vector<PackRowTexts> PackGrids::unitsToSave() const
{
    return packRowsOf(m_data.CDS_DataSub2);
}

std::vector<PackRowTexts> PackGrids::buyNToSave() const
{
    return packRowsOf(m_data.CDS_DataMQTY);
}

void PackGrids::load(const StoredItem &stored)
{
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    loadSellingUnits(stored);
    loadBuyNPacks(stored);
}

void PackGrids::loadSellingUnits(const StoredItem &stored)
{
    const QString &product = m_texts.prodId;
    RecordSet *read = m_data.CDS_DataSub;
    read->close();
    setCommand(*read, packRowsCommandText(m_texts.billId, product, false));
    read->open();
    m_data.CDS_DataSub2->copyFrom(*read);

    ControlsDisabled quiet(m_data.CDS_DataSub2);
    RecordSet &row = *m_data.CDS_DataSub2;
    for (row.first(); !row.eof(); row.next()) {
        row.edit();
        if (const StoredRow *found = takePromotionPrices(row, stored, false))
            fieldOf(row, "PNEW_COST")->setValue(found->value("VNEW_COST"));
        else
            setPackCost(row, m_texts.newCost);
        row.post();
    }
    row.first();
}

void PackGrids::loadBuyNPacks(const StoredItem &stored)
{
    RecordSet &row = *m_data.CDS_DataMQTY;
    row.close();
    setCommand(row, packRowsCommandText(m_texts.billId, m_texts.prodId, true));
    row.open();

    // Buy-N packs that only the bill has (its buy-N rows of kind "B").
    for (const StoredRow *buyN : stored.buyN()) {
        if (buyN->text("BILL_KIND") != QLatin1String(kPromotionBillKind))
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
            setPackCost(row, m_texts.newCost);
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

QString PackGrids::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::SellingUnitQuantity:
        return QStringLiteral("數量已存在於組銷商品中..!");
    case Refusal::QuantityTaken:
        return QStringLiteral("此數量已有買N優惠..!");
    }
    return {};
}

void PackGrids::CDS_DataSubBeforeInsert(RecordSet &)
{
    throw SilentAbort(); // the product's selling units as loaded: never a new row
}

void PackGrids::packRowAfterPost(RecordSet &)
{
    if (checksRows())
        emit rowPosted();
}

void PackGrids::CDS_DataMQTYNewRecord(RecordSet &row)
{
    fieldOf(row, "PROD_ID")->setAsString(m_texts.prodId);
}

void PackGrids::CDS_DataMQTYPACK_QTYValidate(Field &quantity)
{
    if (isSellingUnitQuantity(quantity)) {
        emit refused(Refusal::SellingUnitQuantity);
        throw SilentAbort();
    }
    setBuyNPrices(quantity);
}

void PackGrids::CDS_DataMQTYPSALE_PRICEValidate(Field &price)
{
    // The member promotion price of a buy-N pack follows its promotion price.
    fieldOf(*price.dataSet(), "PVIP_PRICE")->setValue(price.value());
}

void PackGrids::CDS_DataMQTYBeforePost(RecordSet &row)
{
    if (takeBuyNCode(row))
        return;
    emit refused(Refusal::QuantityTaken);
    throw SilentAbort();
}

bool PackGrids::isSellingUnitQuantity(const Field &quantity)
{
    SqlQuery *query = m_data.SQL_PackQty;
    query->setStatement(packQuantityLines(m_texts.prodId.trimmed()));
    if (quantity.isNull())
        query->setParamNull(QStringLiteral("PACK_QTY"));
    else
        query->setParamInteger(QStringLiteral("PACK_QTY"), quantity.asInteger());
    query->open();
    const bool sellingUnit = !query->eof();
    query->close();
    return sellingUnit;
}

void PackGrids::setBuyNPrices(Field &quantity) const
{
    RecordSet &row = *quantity.dataSet();
    const ItemPaneTexts &t = m_texts;
    const BuyNPrices p
        = buyNPrices(t.newCost, t.storePrice, t.memberPrice, t.price, quantity.asFloat());
    fieldOf(row, "PNEW_COST")->setAsFloat(p.cost);
    fieldOf(row, "SAL_PRICE")->setAsFloat(p.packPrice);
    fieldOf(row, "VIP_PRICE")->setAsFloat(p.memberPrice);
    fieldOf(row, "PSALE_PRICE")->setAsFloat(p.promotionPrice);
    fieldOf(row, "PVIP_PRICE")->setAsFloat(p.memberPromotion);
}

bool PackGrids::takeBuyNCode(RecordSet &row) const
{
    Field *quantity = fieldOf(row, "PACK_QTY");
    const QString code
        = buyNCode(m_texts.prodId.trimmed(), quantity->isNull() ? 1 : quantity->asInteger());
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
