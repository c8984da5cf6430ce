#pragma once

#include "store/ItemSave.h"
#include "item/StoredItem.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class Field;
class PromotionData;
class RecordSet;

// The item pane's two pack grids and their rules, without widgets: the product's selling
// units with the item's promotion prices (CDS_DataSub2, read through CDS_DataSub) and its
// buy-N packs (CDS_DataMQTY). Filled from the stored item for the pane's product and bill
// (texts: the pane as typed, read at each rule), then kept by the rules as they are typed:
// no new selling unit, a buy-N quantity that is none of the product's selling units, its
// prices N times the unit's, one row per quantity.
class PackGrids : public QObject
{
    Q_OBJECT
public:
    // editing: whether an item is being entered or changed (the checks follow the typing
    // then).
    PackGrids(PromotionData &data, const ItemPaneTexts &texts, std::function<bool()> editing,
        QObject *parent = nullptr);

    // Both grids for the pane's product: its packs with the stored item's promotion
    // values where it has them (a buy-N pack that only the bill has among them), else
    // their regular prices; each pack's cost from the pane's promotion cost.
    void load(const StoredItem &stored);
    // A pack row was committed where the checks follow the typing (entering or editing,
    // not while the grids are being loaded).
    bool checksRows() const { return m_editing() && !m_loading; }

    // The rows as typed, without moving the grids (the row being typed reads as typed).
    std::vector<PackRowTexts> unitsAsTyped() const;
    std::vector<PackRowTexts> buyNAsTyped() const;
    // The committed rows as a save reads them: a row still being typed is committed
    // first (its rules may refuse it).
    std::vector<PackRowTexts> unitsToSave() const;
    std::vector<PackRowTexts> buyNToSave() const;

    // Why a buy-N row was refused (the action then ends with a SilentAbort).
    enum class Refusal {
        SellingUnitQuantity, // the quantity is one of the product's selling units
        QuantityTaken, // a new row's quantity has a row already
    };
    // What the user is told of a refusal.
    static QString refusalText(Refusal refusal);

signals:
    // A buy-N row was refused; the action ends without a message of its own.
    void refused(PackGrids::Refusal refusal);
    // A pack row was committed while the checks follow the typing (checksRows).
    void rowPosted();

private:
    void loadSellingUnits(const StoredItem &stored);
    void loadBuyNPacks(const StoredItem &stored);
    // The record sets' events.
    void CDS_DataSubBeforeInsert(RecordSet &dataSet);
    void CDS_DataMQTYNewRecord(RecordSet &dataSet);
    void CDS_DataMQTYPACK_QTYValidate(Field &field);
    void CDS_DataMQTYPSALE_PRICEValidate(Field &field);
    void CDS_DataMQTYBeforePost(RecordSet &dataSet);
    void packRowAfterPost(RecordSet &dataSet);
    bool isSellingUnitQuantity(const Field &quantity);
    void setBuyNPrices(Field &quantity) const;
    bool takeBuyNCode(RecordSet &row) const;

    PromotionData &m_data;
    const ItemPaneTexts &m_texts;
    std::function<bool()> m_editing;
    bool m_loading = false; // the grids are being filled
};
