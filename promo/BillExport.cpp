/*
 * Turns a stored promotion bill into spreadsheet rows: a header of import captions, then for each
 * product one single-item row followed by one row per unit pack and one per buy-N pack. The bill,
 * and the catalogue facts for its products, are read in one snapshot transaction that is started
 * here only when the caller has none, so both reads see the same state. RowBuilder places each
 * cell by ImportField at its position in kColumns, so every row has the header's shape.
 */
#include "promo/BillExport.h"

#include "promo/BillCheck.h"
#include "promo/ImportColumns.h"
#include "promo/ImportValues.h"
#include "promo/ItemChecks.h"
#include "promo/ProductCatalogue.h"
#include "promo/PsaleSubColumns.h"
#include "promo/SchemaUpgrade.h"
#include "promo/StoredItem.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <map>

namespace {

SheetCell text(const QString &t)
{
    SheetCell c;
    // An empty text becomes an Empty cell rather than a Text cell holding nothing.
    c.kind = t.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text;
    c.text = t;
    return c;
}

SheetCell number(double v)
{
    SheetCell c;
    c.kind = SheetCell::Kind::Number;
    c.number = v;
    // The number's text form is stored beside it, so the cell shows the same value whichever field
    // is read.
    c.text = numberText(v);
    return c;
}

// The export's columns, in order.
constexpr ImportField kColumns[] = { ImportField::Product, ImportField::Barcode, ImportField::Name,
    ImportField::SellingCode, ImportField::BuyNQuantity, ImportField::PromotionPrice,
    ImportField::MemberPromotion, ImportField::PromotionCost, ImportField::LimitQty,
    ImportField::ExtraDiscount, ImportField::ItemStart, ImportField::ItemEnd, ImportField::Note,
    ImportField::ProviderId, ImportField::ProviderName, ImportField::StorePrice };

class RowBuilder
{
public:
    // Every row starts with one default cell per column, so a field never set stays a default cell
    // in its place.
    RowBuilder() { m_row.resize(std::size(kColumns)); }
    void set(ImportField field, const SheetCell &cell)
    {
        // A linear search over the 16 columns; a field not in kColumns leaves the row unchanged.
        for (size_t i = 0; i < std::size(kColumns); ++i)
            if (kColumns[i] == field)
                m_row[i] = cell;
    }
    // Moves the row out, so a builder gives one row and is not reused after take.
    SheetRow take() { return std::move(m_row); }

private:
    SheetRow m_row;
};

} // namespace

std::vector<SheetRow> billExportRows(SqlConnection &connection, const QString &billId)
{
    // Whether the item rows carry the row-mark column is passed on to loadStoredBill.
    const bool marked = readSchemaStatus(connection).itemRowColumn;
    SqlQuery q(&connection);
    // Joins the caller's transaction when there is one; only a transaction started here is
    // committed or rolled back here.
    const bool own = !connection.inTransaction();
    if (own)
        connection.startTransaction(1, TransIsolation::Snapshot);
    StoredBill bill;
    ProductCatalogue catalogue;
    try {
        bill = loadStoredBill(q, billId, marked);
        QStringList products;
        for (const auto &[product, item] : bill.items)
            products << product;
        catalogue.read(q, products);
        if (own)
            connection.commit();
    } catch (...) {
        // Rolls back only what this call started, then rethrows so that the caller sees the
        // original error.
        if (own && connection.inTransaction())
            connection.rollback();
        throw;
    }
    const QString &start = bill.periodStart;
    const QString &end = bill.periodEnd;

    std::vector<SheetRow> out;
    SheetRow header;
    for (ImportField f : kColumns)
        header.push_back(text(importHeader(f)));
    out.push_back(header);
    for (const auto &[product, stored] : bill.items) {
        const StoredRow *single = stored.single();
        // A product without a single-item row is left out entirely, its unit and buy-N rows
        // included.
        if (!single)
            continue;
        const ProductFacts *facts = catalogue.product(product);
        // These cells are shared by every row of the product. The barcode always comes from the
        // single row, while the name and the three prices come from the row being written.
        const auto common = [&](RowBuilder &b, const StoredRow &row) {
            b.set(ImportField::Product, text(product));
            b.set(ImportField::Barcode, text(single->text("PROD_BARCODE")));
            b.set(ImportField::Name, text(row.text("V_NAME")));
            b.set(ImportField::PromotionPrice, number(row.number("PSALE_PRICE")));
            b.set(ImportField::MemberPromotion, number(row.number("VIP_PRICE")));
            b.set(ImportField::StorePrice, number(row.number("OLD_PRICE")));
        };
        {
            RowBuilder b;
            common(b, *single);
            // The single row's PROD_NAME replaces the V_NAME that common set.
            b.set(ImportField::Name, text(single->text("PROD_NAME")));
            b.set(ImportField::PromotionCost, number(single->number("NEW_COST")));
            b.set(ImportField::LimitQty, number(single->number("PLIMIT_QTY")));
            b.set(ImportField::ExtraDiscount, text(single->text("SEC_DIS")));
            const QString itemStart = single->text("PINI_DATE");
            const QString itemEnd = single->text("PEND_DATE");
            // The period's own dates (or none) travel as empty cells.
            const bool periodDates = (itemStart == start && itemEnd == end)
                || (isEmptyDate(itemStart) && isEmptyDate(itemEnd));
            // Dates equal to the bill's period, or both empty, leave ItemStart and ItemEnd as
            // empty cells. Otherwise both dates are written, and an empty one becomes an empty
            // cell.
            if (!periodDates) {
                b.set(ImportField::ItemStart, text(isEmptyDate(itemStart) ? QString() : itemStart));
                b.set(ImportField::ItemEnd, text(isEmptyDate(itemEnd) ? QString() : itemEnd));
            }
            b.set(ImportField::Note, text(single->text("NOTE")));
            b.set(ImportField::ProviderId, text(single->text("PROVIDER_ID")));
            b.set(ImportField::ProviderName, text(single->text("PROVIDER_NAME")));
            out.push_back(b.take());
        }
        for (const StoredRow *unit : stored.units()) {
            RowBuilder b;
            common(b, *unit);
            // This is the fallback code when no regular pack has this quantity: "x" followed by
            // PACK_QTY as numberText writes it. A catalogue pack of the same quantity supplies its
            // own selling code instead.
            QString code = QStringLiteral("x%1").arg(numberText(unit->number("PACK_QTY")));
            if (facts)
                for (const RegularPack &pack : facts->packs)
                    if (pack.quantity == unit->number("PACK_QTY")) {
                        code = pack.sellingCode;
                        break;
                    }
            b.set(ImportField::SellingCode, text(code));
            // A unit row exports VNEW_COST, the whole pack's cost, whereas single and buy-N rows
            // export NEW_COST.
            b.set(ImportField::PromotionCost, number(unit->number("VNEW_COST")));
            out.push_back(b.take());
        }
        for (const StoredRow *buyN : stored.buyN()) {
            RowBuilder b;
            common(b, *buyN);
            // The buy-N pack quantity goes to its own column, and no selling code is written for
            // it.
            b.set(ImportField::BuyNQuantity, number(buyN->number("PACK_QTY")));
            b.set(ImportField::PromotionCost, number(buyN->number("NEW_COST")));
            out.push_back(b.take());
        }
    }
    return out;
}
