/*
 * Plans an import without writing anything. Each non-empty row after the header is parsed into a
 * ParsedRow tied to its BatchRowResult. Rows are then grouped by the product the catalogue finds,
 * and each group is built into one PromotionItem and checked against the product's other bills and
 * the value checks. Findings go to the rows they concern, and any rejection spreads to the item's
 * other rows. Only items with no rejection enter plan.items. applyImport hands the plan to
 * writePlanned, and importRejects turns the rejected rows back into a sheet with their reasons.
 */
#include "batch/ImportPlan.h"

#include "item/BillCheck.h"
#include "batch/ImportValues.h"
#include "item/ItemChecks.h"
#include "item/NewItem.h"
#include "item/Period.h"
#include "item/PeriodBill.h"
#include "item/StoredItem.h"
#include "item/ProductCatalogue.h"
#include "item/PsaleSubColumns.h"

#include "sheet/CellText.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

// An unmapped field (-1) and a column past the end of a short row both read as one shared empty
// cell, so either gives an empty value rather than an error.
const SheetCell &cellOf(const SheetRow &row, int column)
{
    static const SheetCell empty;
    return column >= 0 && size_t(column) < row.size() ? row[size_t(column)] : empty;
}

QString caption(ImportField field)
{
    return importHeader(field);
}

} // namespace

namespace {

// One data row as read: its values by field, the problems met.
struct ParsedRow
{
    // Points into plan.rows, which is complete before any row is parsed, so the pointer stays
    // valid while the plan is built.
    BatchRowResult *result = nullptr;
    QString code; // 品號, else 條碼, else 第二條碼, as written (trimmed)
    QString sellingCode;
    double buyN = 0;
    std::array<ReadValue, kImportFieldCount> values;

    const ReadValue &value(ImportField f) const { return values[size_t(f)]; }
    // A value counts as given only when it was read without a problem and was not blank, so a
    // refused cell falls back to the otherwise value just as an empty one does.
    bool given(ImportField f) const { return values[size_t(f)].ok && !values[size_t(f)].empty; }
    double number(ImportField f, double otherwise) const
    {
        return given(f) ? value(f).number : otherwise;
    }
    QString text(ImportField f, const QString &otherwise) const
    {
        return given(f) ? value(f).text : otherwise;
    }
    std::optional<double> maybe(ImportField f) const
    {
        return given(f) ? std::optional<double>(value(f).number) : std::nullopt;
    }
    // The promotion values the row gives.
    GivenPrices prices() const
    {
        // An empty or refused cell gives nullopt rather than 0, so a price left out stays distinct
        // from a price of zero.
        return { maybe(ImportField::PromotionPrice), maybe(ImportField::MemberPromotion),
            maybe(ImportField::PromotionCost) };
    }
};

void addReason(BatchRowResult &row, Finding f)
{
    row.reasons.push_back(std::move(f));
}

// The width of the PSALE_SUB column each field's text is stored in (0: none).
using FieldWidths = std::array<int, kImportFieldCount>;
// Computed once per plan and passed to parseRow; a field without a psaleSub gets width 0, which
// readText treats as no limit.
FieldWidths fieldWidths()
{
    FieldWidths widths {};
    for (const ImportColumn &column : importColumns())
        widths[size_t(column.field)]
            = column.psaleSub ? psaleSubColumn(QLatin1String(column.psaleSub))->width : 0;
    return widths;
}

// Reads every column of importColumns, mapped or not, so values holds one entry per field. A
// refused value adds a rejection whose code follows the field's kind: bad-number by default,
// bad-value for flags, bad-date for dates, too-long for texts. A value read with a note adds a
// number-read note.
ParsedRow parseRow(const SheetRow &cells, const ImportMapping &mapping, const FieldWidths &widths,
    BatchRowResult &result)
{
    ParsedRow p;
    p.result = &result;
    for (const ImportColumn &column : importColumns()) {
        const SheetCell cell = cellOf(cells, mapping.column(column.field));
        const int width = widths[size_t(column.field)];
        ReadValue v;
        QString code = QStringLiteral("bad-number");
        switch (column.value) {
        case FieldValue::Code:
            v = readText(cell, 0);
            v.text = v.text.trimmed();
            break;
        case FieldValue::Number:
            v = readNumber(cell);
            break;
        case FieldValue::Quantity:
            v = readQuantity(cell);
            break;
        case FieldValue::Flag:
            v = readFlag(cell);
            code = QStringLiteral("bad-value");
            break;
        case FieldValue::Date:
            v = readDate(cell);
            code = QStringLiteral("bad-date");
            break;
        case FieldValue::Text:
            v = readText(cell, width);
            code = QStringLiteral("too-long");
            break;
        case FieldValue::Ignored:
            v = ReadValue();
            break;
        }
        // Ignored fields are skipped here because a default ReadValue is not ok, and counting it
        // would reject every row.
        if (column.value != FieldValue::Ignored && !v.ok)
            addReason(result,
                finding(code, QString(), caption(column.field) + QStringLiteral(": ") + v.problem));
        if (!v.note.isEmpty())
            addReason(result,
                finding(QStringLiteral("number-read"), QString(),
                    caption(column.field) + QStringLiteral(": ") + v.note, FindingSeverity::Note));
        p.values[size_t(column.field)] = v;
    }
    // The code is the first given of 品號, 條碼 and 第二條碼, so a row with both a product number and a
    // barcode is looked up by the product number alone.
    for (ImportField f : { ImportField::Product, ImportField::Barcode, ImportField::SecondCode }) {
        if (p.given(f)) {
            p.code = p.value(f).text;
            break;
        }
    }
    p.sellingCode = p.text(ImportField::SellingCode, QString());
    p.buyN = p.number(ImportField::BuyNQuantity, 0);
    if (!p.sellingCode.isEmpty() && p.given(ImportField::BuyNQuantity))
        addReason(result,
            finding(QStringLiteral("bad-row"), QString(),
                QStringLiteral("同一列不可同時有銷售編號與買N數量")));
    result.product = p.code;
    // pack names the row in findings and in the duplicate check: the selling code, else the buy-N
    // quantity as text, else empty for the item's own row.
    result.pack = !p.sellingCode.isEmpty()   ? p.sellingCode
        : p.given(ImportField::BuyNQuantity) ? CellText::number(p.buyN)
                                             : QString();
    return p;
}

// The rows of one product in the file.
struct ProductRows
{
    const ProductFacts *facts = nullptr;
    std::vector<ParsedRow *> rows; // in file order
};

// Sorts the group's rows into its own row, its selling-unit rows by code and its buy-N rows. If
// two rows fall in one place, the later row in file order wins. Only groups without rejected rows
// get here, so such duplicates were already rejected. The item starts from the product's values
// with the own row's prices, and each further field is replaced only when the own row gives it.
PromotionItem buildItem(const ProductFacts &facts, const ProductRows &group, const QString &start,
    const QString &end, const QString &billId)
{
    const ParsedRow *own = nullptr;
    std::map<QString, const ParsedRow *> units;
    std::vector<const ParsedRow *> buyN;
    for (const ParsedRow *r : group.rows) {
        if (!r->sellingCode.isEmpty())
            units[r->sellingCode] = r;
        else if (r->buyN > 0)
            buyN.push_back(r);
        else
            own = r;
    }
    PromotionItem item
        = newItemFromProduct(facts, start, end, billId, own ? own->prices() : GivenPrices {});
    const auto number = [&](ImportField f, double otherwise) {
        return own ? own->number(f, otherwise) : otherwise;
    };
    const auto text = [&](ImportField f, const QString &otherwise) {
        return own ? own->text(f, otherwise) : otherwise;
    };
    item.limitQty = number(ImportField::LimitQty, item.limitQty);
    item.extraDiscount = text(ImportField::ExtraDiscount, item.extraDiscount);
    item.itemStart = text(ImportField::ItemStart, item.itemStart);
    item.itemEnd = text(ImportField::ItemEnd, item.itemEnd);
    // Note and provider fields default to empty rather than to the product's values, so an item
    // without its own row gets none.
    item.note = text(ImportField::Note, QString());
    item.providerId = text(ImportField::ProviderId, QString());
    item.providerName = text(ImportField::ProviderName, QString());
    // Only units the item already has are priced from the file; a unit row whose selling code
    // matches none of them is not applied.
    for (PromotionPack &unit : item.units) {
        const auto found = units.find(unit.sellingCode);
        if (found != units.end())
            applyGivenPrices(unit, found->second->prices());
    }
    for (const ParsedRow *row : buyN)
        item.buyN.push_back(newBuyNPack(item, row->buyN, row->prices()));
    return item;
}

// The row of the group a finding concerns: a pack's row when the file has one, else
// the item's own row, else the group's first row.
ParsedRow *rowOfFinding(const ProductRows &group, const Finding &f)
{
    // A finding with an empty pack never matches a row, not even the own row with its empty pack,
    // because of the isEmpty test; the own row is remembered during the same scan as the fallback.
    ParsedRow *own = nullptr;
    for (ParsedRow *r : group.rows) {
        if (!f.pack.isEmpty() && r->result->pack == f.pack)
            return r;
        if (r->sellingCode.isEmpty() && r->buyN <= 0 && !own)
            own = r;
    }
    return own ? own : group.rows.front();
}

bool isEmptyRow(const SheetRow &row)
{
    for (const SheetCell &c : row)
        if (c.kind != SheetCell::Kind::Empty && !c.text.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

int ImportPlan::count(BatchStatus status) const
{
    int n = 0;
    for (const BatchRowResult &r : rows)
        n += r.status == status;
    return n;
}

int importHeaderRow(const std::vector<SheetRow> &rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (!isEmptyRow(rows[i]))
            return int(i);
    return -1;
}

ImportPlan planImport(SqlConnection &connection, const std::vector<SheetRow> &rows,
    const ImportRequest &request, const std::optional<ImportMapping> &mapping)
{
    ImportPlan plan;
    SqlQuery q(&connection);
    // A named bill fixes the period to the bill's dates; the request's period is used only when no
    // bill is named.
    plan.billId = request.billId.trimmed();
    if (!plan.billId.isEmpty()) {
        readBillPeriod(q, plan.billId, &plan.periodStart, &plan.periodEnd);
    } else {
        plan.periodStart = request.periodStart;
        plan.periodEnd = request.periodEnd;
    }
    // A bad period stops the plan before any row is looked at, so rows stays empty and headerIndex
    // stays -1.
    if (const std::optional<QString> problem = periodProblem(plan.periodStart, plan.periodEnd)) {
        plan.problem = *problem;
        return plan;
    }
    if (plan.billId.isEmpty())
        plan.billId = periodBillNumber(q, plan.periodStart, plan.periodEnd);

    plan.headerIndex = importHeaderRow(rows);
    if (plan.headerIndex < 0) {
        plan.problem = QStringLiteral("檔案是空的 (the file holds no rows)");
        return plan;
    }
    QStringList header;
    for (const SheetCell &c : rows[size_t(plan.headerIndex)])
        header << c.text;
    // A caller's mapping replaces header matching entirely; the product-column check below applies
    // to either.
    plan.mapping = mapping ? *mapping : ImportMapping::fromHeader(header);
    if (!plan.mapping.has(ImportField::Product) && !plan.mapping.has(ImportField::Barcode)
        && !plan.mapping.has(ImportField::SecondCode)) {
        plan.problem = QStringLiteral("找不到品號或條碼欄 (no column of product numbers or "
                                      "barcodes: the first row must name the columns)");
        return plan;
    }

    // Every data row read.
    std::vector<ParsedRow> parsed;
    plan.rows.reserve(rows.size());
    // r.row is the 1-based number shown to the user (index 4 gives row 5), while r.index keeps the
    // 0-based place in rows for reading cells again. Blank rows get no result at all.
    for (size_t i = size_t(plan.headerIndex) + 1; i < rows.size(); ++i) {
        if (isEmptyRow(rows[i]))
            continue;
        BatchRowResult r;
        r.row = qint64(i) + 1;
        r.index = int(i);
        plan.rows.push_back(r);
    }
    if (plan.rows.empty()) {
        plan.problem = QStringLiteral("檔案只有標題列, 沒有資料 (a header and no rows)");
        return plan;
    }
    parsed.reserve(plan.rows.size());
    QStringList codes;
    const FieldWidths widths = fieldWidths();
    for (BatchRowResult &r : plan.rows) {
        // Rows without any code are still parsed, so their cell problems are reported, but they
        // add nothing to codes.
        parsed.push_back(parseRow(rows[size_t(r.index)], plan.mapping, widths, r));
        if (!parsed.back().code.isEmpty())
            codes << parsed.back().code;
    }

    // The products, their packs, the bill's products and the other bills, at once.
    ProductCatalogue catalogue;
    catalogue.read(q, codes);
    const QSet<QString> held
        = plan.billId.isEmpty() ? QSet<QString>() : billProductNumbers(q, plan.billId);

    // Rows by product; each row's own problems.
    std::map<QString, ProductRows> groups;
    std::vector<QString> order;
    for (ParsedRow &p : parsed) {
        BatchRowResult &r = *p.result;
        // A row with no code, or an unknown one, is rejected and joins no group, so it never
        // affects another row's item.
        const ProductFacts *facts = p.code.isEmpty() ? nullptr : catalogue.find(p.code);
        if (!facts) {
            addReason(r,
                finding(QStringLiteral("unknown-product"), p.code,
                    p.code.isEmpty() ? QStringLiteral("沒有品號或條碼")
                                     : QStringLiteral("找不到商品 %1").arg(p.code)));
            continue;
        }
        r.product = facts->number;
        r.name = facts->name;
        // Groups are keyed by the catalogue's product number, so a row found by barcode and a row
        // found by 品號 for the same product build one item. order keeps the products in the order
        // of their first row.
        ProductRows &g = groups[facts->number];
        if (g.rows.empty())
            order.push_back(facts->number);
        g.facts = facts;
        g.rows.push_back(&p);
        if (!p.sellingCode.isEmpty()) {
            bool known = false;
            for (const RegularPack &pack : facts->packs)
                known = known || pack.sellingCode == p.sellingCode;
            if (!known)
                addReason(r,
                    finding(QStringLiteral("unknown-pack"), facts->number,
                        QStringLiteral("商品 %1 沒有銷售編號 %2")
                            .arg(facts->number, p.sellingCode)));
        } else if (p.buyN > 0) {
            // A buy-N quantity equal to an existing unit's quantity is refused once for each such
            // unit, e.g. 6 when the product sells a pack of 6.
            for (const RegularPack &pack : facts->packs)
                if (pack.quantity == p.buyN)
                    addReason(r,
                        finding(QStringLiteral("unknown-pack"), facts->number,
                            QStringLiteral("買N數量 %1 已是商品 %2 的銷售包裝 %3")
                                .arg(CellText::number(p.buyN), facts->number, pack.sellingCode)));
        }
        // With replace set, a product already in the bill is not rejected here.
        if (held.contains(facts->number) && !request.replace)
            addReason(r, inBillFinding(facts->number, plan.billId));
    }

    // The same row of a product twice: all of them.
    for (auto &[product, g] : groups) {
        std::map<QString, std::vector<ParsedRow *>> same;
        // Keys separate the own row (empty), buy-N rows ("N " plus the quantity) and unit rows ("U
        // " plus the code). A selling code "6" and a buy-N quantity 6 therefore give "U 6" and "N
        // 6" and do not collide.
        for (ParsedRow *p : g.rows)
            same[p->result->pack.isEmpty()
                    ? QString()
                    : (p->sellingCode.isEmpty() ? QStringLiteral("N ") : QStringLiteral("U "))
                        + p->result->pack]
                .push_back(p);
        for (auto &[key, list] : same) {
            if (list.size() < 2)
                continue;
            QStringList numbers;
            for (ParsedRow *p : list)
                numbers << QString::number(p->result->row);
            // Every row of a duplicated key is rejected, not only the later ones; e.g. rows 5 and
            // 9 both get 第 5、9 列.
            for (ParsedRow *p : list)
                addReason(*p->result,
                    finding(QStringLiteral("duplicate-row"), product,
                        QStringLiteral("商品 %1 的同一列在檔案中出現 %2 次 (第 %3 列)")
                            .arg(product)
                            .arg(list.size())
                            .arg(numbers.join(QStringLiteral("、")))));
        }
    }

    // The items, checked; the other bills of the products that may be written.
    const auto rowRejected = [](const ParsedRow *p) {
        return std::any_of(p->result->reasons.begin(), p->result->reasons.end(),
            [](const Finding &f) { return isRejection(f.code); });
    };
    QStringList candidates;
    for (const QString &product : order) {
        const std::vector<ParsedRow *> &rows = groups[product].rows;
        // Only groups with no rejected row become candidates, so other bills are read just for
        // products that may be written.
        if (std::none_of(rows.begin(), rows.end(), rowRejected))
            candidates << product;
    }
    catalogue.readOtherBills(q, candidates, plan.billId, request.withRowMark);
    const QSet<QString> checked(candidates.begin(), candidates.end());
    for (const QString &product : order) {
        ProductRows &g = groups[product];
        // A candidate's item is checked for overlap with the product's other bills and for its
        // values. Each finding goes to the row it concerns, and any rejecting finding keeps the
        // item out of plan.items.
        if (checked.contains(product)) {
            PromotionItem item
                = buildItem(*g.facts, g, plan.periodStart, plan.periodEnd, plan.billId);
            std::vector<Finding> findings
                = overlapFindings(item, catalogue.otherBills(product), request.audiences);
            const std::vector<Finding> values = checkItemValues(item);
            findings.insert(findings.end(), values.begin(), values.end());
            bool rejected = false;
            for (Finding &f : findings) {
                ParsedRow *row = rowOfFinding(g, f);
                rejected = rejected || isRejection(f.code);
                addReason(*row->result, f);
            }
            if (!rejected)
                plan.items.push_back(std::move(item));
        }
        // One rejected row rejects its whole item.
        QStringList rejectedRows;
        // Runs for candidates and non-candidates alike, after the checks, so rejections just added
        // by overlap or value checks also spread to the item's other rows.
        for (const ParsedRow *p : g.rows)
            if (rowRejected(p))
                rejectedRows << QString::number(p->result->row);
        if (rejectedRows.isEmpty())
            continue;
        for (ParsedRow *p : g.rows) {
            if (!rowRejected(p))
                addReason(*p->result,
                    finding(QStringLiteral("item-rejected"), product,
                        QStringLiteral("同一品項的第 %1 列被拒絕")
                            .arg(rejectedRows.join(QStringLiteral("、")))));
        }
    }
    // Status is set only once all reasons are in, since item-rejected and the checks' findings are
    // added after a row's own parse.
    for (BatchRowResult &r : plan.rows)
        r.status = statusOf(r.reasons);
    // Read last and kept, so a later replan can tell whether the bill changed since this plan.
    plan.billState = billStateOf(q, plan.billId);
    return plan;
}

BatchResult applyImport(SqlConnection &connection, ImportPlan *plan, const ImportRequest &request,
    BatchOptions options, const std::function<ImportPlan()> &replan)
{
    // Set only with replan. The callback captures connection, plan and replan by reference, so it
    // must not be used after this call returns.
    if (replan)
        options.stillAsPlanned = [&](const QString &billId) {
            return stillPlanned(
                connection, *plan, billId, replan, &ImportPlan::rows, &ImportPlan::items);
        };
    // billId goes by pointer so the write can fill it in when it opens the period's bill, and rows
    // so their fates can change during the write.
    return writePlanned(connection, &plan->billId, plan->periodStart, plan->periodEnd, plan->items,
        request.replace, request.withRowMark, std::move(options), &plan->rows);
}

std::vector<SheetRow> importRejects(const std::vector<SheetRow> &rows, const ImportPlan &plan)
{
    std::vector<SheetRow> out;
    if (plan.headerIndex < 0)
        return out;
    SheetRow header = rows[size_t(plan.headerIndex)];
    // Every row is padded to the widest of the header and the rejected rows, so 原因 lands in one
    // column for all of them; e.g. a 5-cell header and a 7-cell row put it at index 7 (column H).
    size_t width = header.size();
    for (const BatchRowResult &r : plan.rows)
        if (r.status == BatchStatus::Rejected)
            width = std::max(width, rows[size_t(r.index)].size());
    const auto withReason = [width](SheetRow row, const QString &text) {
        row.resize(width);
        SheetCell reasonCell;
        reasonCell.kind = SheetCell::Kind::Text;
        reasonCell.text = text;
        row.push_back(reasonCell);
        return row;
    };
    out.push_back(withReason(header, QStringLiteral("原因")));
    for (const BatchRowResult &r : plan.rows) {
        if (r.status != BatchStatus::Rejected)
            continue;
        QStringList texts;
        // Only rejecting reasons are written, joined with "; "; notes and non-rejecting findings
        // stay out of the file.
        for (const Finding &f : r.reasons)
            if (isRejection(f.code))
                texts << f.text;
        out.push_back(withReason(rows[size_t(r.index)], texts.join(QStringLiteral("; "))));
    }
    return out;
}
