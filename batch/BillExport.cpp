/*
 * Turns a stored bill into sheet rows that the import can read back. The bill, and the catalogue
 * facts of its products, are read in one inReadSnapshot call. A header row of the import's own
 * headers comes first. Then each item gives its own row, one row per selling unit and one row per
 * buy-N row. RowBuilder places each cell by its field into the fixed column order of kColumns, so
 * any field not set stays an empty cell.
 */
#include "batch/BillExport.h"

#include "item/BillCheck.h"
#include "batch/ImportColumns.h"
#include "batch/ImportValues.h"
#include "item/ItemChecks.h"
#include "item/ProductCatalogue.h"
#include "item/PsaleSubColumns.h"
#include "item/DatabaseCapabilities.h"
#include "item/StoredItem.h"

#include "sheet/CellText.h"

#include "db/DbError.h"
#include "db/Transactions.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <map>

namespace {

// The export's columns, in order.
constexpr ImportField kColumns[] = { ImportField::Product, ImportField::Barcode, ImportField::Name,
    ImportField::SellingCode, ImportField::BuyNQuantity, ImportField::PromotionPrice,
    ImportField::MemberPromotion, ImportField::PromotionCost, ImportField::LimitQty,
    ImportField::ExtraDiscount, ImportField::ItemStart, ImportField::ItemEnd, ImportField::Note,
    ImportField::ProviderId, ImportField::ProviderName, ImportField::StorePrice };

class RowBuilder
{
public:
    // A row holds one cell per column from the start; calling set() with a field not in kColumns
    // changes nothing.
    RowBuilder() { m_row.resize(std::size(kColumns)); }
    void set(ImportField field, const SheetCell &cell)
    {
        for (size_t i = 0; i < std::size(kColumns); ++i)
            if (kColumns[i] == field)
                m_row[i] = cell;
    }
    SheetRow take() { return std::move(m_row); }

private:
    SheetRow m_row;
};

} // namespace

std::vector<SheetRow> billExportRows(
    SqlConnection &connection, const DatabaseCapabilities &can, const QString &billId)
{
    const bool marked = can.rowMarks();
    SqlQuery q(&connection);
    StoredBill bill;
    ProductCatalogue catalogue;
    // The bill and the catalogue are read inside the same snapshot, so the product facts match the
    // bill's items as of that read.
    inReadSnapshot(connection, [&] {
        bill = loadStoredBill(q, billId, marked);
        QStringList products;
        for (const auto &[product, item] : bill.items)
            products << product;
        catalogue.read(q, products);
    });
    const QString &start = bill.periodStart;
    const QString &end = bill.periodEnd;

    std::vector<SheetRow> out;
    SheetRow header;
    for (ImportField f : kColumns)
        header.push_back(CellText::textCell(importHeader(f)));
    out.push_back(header);
    for (const auto &[product, stored] : bill.items) {
        const StoredRow *single = stored.single();
        // An item without a single own row is left out of the sheet, together with its unit and
        // buy-N rows.
        if (!single)
            continue;
        const ProductFacts *facts = catalogue.product(product);
        const auto common = [&](RowBuilder &b, const StoredRow &row) {
            b.set(ImportField::Product, CellText::textCell(product));
            // The barcode always comes from the item's own row, even on unit rows and buy-N rows.
            b.set(ImportField::Barcode, CellText::textCell(single->text("PROD_BARCODE")));
            b.set(ImportField::Name, CellText::textCell(row.text("V_NAME")));
            b.set(ImportField::PromotionPrice, CellText::numberCell(row.number("PSALE_PRICE")));
            b.set(ImportField::MemberPromotion, CellText::numberCell(row.number("VIP_PRICE")));
            b.set(ImportField::StorePrice, CellText::numberCell(row.number("OLD_PRICE")));
        };
        {
            RowBuilder b;
            common(b, *single);
            // On the own row, the product's name replaces the V_NAME that common() set.
            b.set(ImportField::Name, CellText::textCell(single->text("PROD_NAME")));
            b.set(ImportField::PromotionCost, CellText::numberCell(single->number("NEW_COST")));
            b.set(ImportField::LimitQty, CellText::numberCell(single->number("PLIMIT_QTY")));
            b.set(ImportField::ExtraDiscount, CellText::textCell(single->text("SEC_DIS")));
            const QString itemStart = single->text("PINI_DATE");
            const QString itemEnd = single->text("PEND_DATE");
            // The period's own dates (or none) travel as empty cells.
            if (!hasPeriodDates(itemStart, itemEnd, start, end)) {
                b.set(ImportField::ItemStart,
                    CellText::textCell(isEmptyDate(itemStart) ? QString() : itemStart));
                b.set(ImportField::ItemEnd,
                    CellText::textCell(isEmptyDate(itemEnd) ? QString() : itemEnd));
            }
            b.set(ImportField::Note, CellText::textCell(single->text("NOTE")));
            b.set(ImportField::ProviderId, CellText::textCell(single->text("PROVIDER_ID")));
            b.set(ImportField::ProviderName, CellText::textCell(single->text("PROVIDER_NAME")));
            out.push_back(b.take());
        }
        for (const StoredRow *unit : stored.units()) {
            RowBuilder b;
            common(b, *unit);
            const double quantity = unit->number("PACK_QTY");
            // A unit's code is the catalogue's selling code for its pack quantity; when no pack
            // matches, it is "x" followed by the quantity as CellText::number writes it.
            const RegularPack *pack = facts ? packOfQuantity(facts->packs, quantity) : nullptr;
            const QString code
                = pack ? pack->sellingCode : QStringLiteral("x%1").arg(CellText::number(quantity));
            b.set(ImportField::SellingCode, CellText::textCell(code));
            // Unit rows take their cost from VNEW_COST, while the own row and buy-N rows take it
            // from NEW_COST.
            b.set(ImportField::PromotionCost, CellText::numberCell(unit->number("VNEW_COST")));
            out.push_back(b.take());
        }
        for (const StoredRow *buyN : stored.buyN()) {
            RowBuilder b;
            common(b, *buyN);
            // Buy-N rows carry their quantity in the buy-N column and leave the selling-code
            // column empty.
            b.set(ImportField::BuyNQuantity, CellText::numberCell(buyN->number("PACK_QTY")));
            b.set(ImportField::PromotionCost, CellText::numberCell(buyN->number("NEW_COST")));
            out.push_back(b.take());
        }
    }
    return out;
}
