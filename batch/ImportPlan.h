#pragma once

#include "batch/BatchVocabulary.h"
#include "batch/ImportColumns.h"
#include "batch/ItemBatch.h"
#include "item/BillAudiences.h"
#include "item/PromotionItem.h"

#include "sheet/SheetCell.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class SqlConnection;

// Importing a buyer's sheet into a bill: every row of the file gets its fate before
// anything is written (read → items → findings → preview), then every accepted item is
// written in one transaction (ItemBatch).
//
// The first non-empty row is the header; every non-empty row after it is a row of an
// item: the item's own row, a selling unit's (銷售編號) or a buy-N row (買N數量), its
// product found by 品號, 條碼 or 第二條碼 as the product search finds it. A product's
// item is complete: its own row's values (or the product's regular ones when the file
// has no such row), every selling unit of the product (the file's prices, or its
// regular prices), and the file's buy-N rows. One rejected row rejects the whole item,
// so that the rejects file holds whole items to fix and import again.
//
// Each item starts at its product's values (newItemFromProduct), the file's values
// over them; a row that gives 促銷售價 without 會員促銷 (no such column, or an empty
// cell) gives that price to members too, for the item, a selling unit and a buy-N row
// alike (NewItem.h). A CSV export's texts come back without the apostrophe it puts before
// a text a spreadsheet would run as a formula (SheetReader takes it off), so that an
// export imports back as it was written.
//
// Reasons (Finding::code, with a Traditional Chinese text; BatchVocabulary.h):
// - rejected: unknown-product, unknown-pack (a selling code the product does not
//   have, or a buy-N quantity that is one of its selling units), bad-number, bad-date
//   (a cell that is no date, or dates the checks refuse), bad-value (會員續折 not Y/N),
//   too-long (a text longer than its column), bad-row (a selling code and a buy-N
//   quantity on one row), duplicate-row (the same row of a product twice: all of them),
//   in-bill (the bill holds the product and replacing was not chosen), item-rejected
//   (another row of the same item was rejected);
// - findings (the item is written): the checks' overlap, below-cost, above-regular,
//   member-above-price, outside-period;
// - notes: number-read (a text read as a number: "1,234", full-width digits).

struct ImportRequest
{
    QString billId; // the bill, or empty: the period's (opened on apply when none)
    QString periodStart; // "YYYY/MM/DD", when billId is empty
    QString periodEnd;
    bool replace = false;
    bool withRowMark = false;
    BillAudiences audiences; // whom the bills are for, as the overlap check asks it
};

struct ImportPlan
{
    // Why nothing can be imported, else "": no header, no product column, or a period
    // that is none (periodProblem's message: a date not complete, the start after the
    // end).
    QString problem;
    QString billId; // the target bill ("" when the period has none yet)
    QString periodStart;
    QString periodEnd;
    int headerIndex = -1; // the header's place in the rows read
    ImportMapping mapping;
    std::vector<BatchRowResult> rows; // the data rows, in the file's order
    std::vector<PromotionItem> items; // the items to write, in the order of their first row
    QString billState; // billStateOf the target when planned

    int count(BatchStatus status) const;
};

// The header's place in a file's rows: the first row that holds something; -1 when
// none does.
int importHeaderRow(const std::vector<SheetRow> &rows);

// Plans the import of rows (the file's rows, header included) into the request's bill
// or period: reads the bill's products, the products of the file and their packs and
// the other bills that promote them in a few statements. mapping overrides the one
// found from the header. A bill that does not exist is a DbError; a period (the
// request's, or the bill's) that is none is the plan's problem, no row read.
ImportPlan planImport(SqlConnection &connection, const std::vector<SheetRow> &rows,
    const ImportRequest &request, const std::optional<ImportMapping> &mapping = std::nullopt);

// Writes the plan's items (accepted rows, with or without findings) as one change of
// kind "import" (when recordHistory), all or nothing. Items that another workstation
// put into the bill since the plan was made are left as they are unless replacing: their
// rows become rejected (in-bill) in *plan.
//
// With replan (a preview shown to someone before the write): when the bill changed
// since the plan was made (billStateOf), the import is planned again with the bill
// locked; when any row's fate or any item's values differ from the plan, nothing is
// written, *plan becomes the new plan and the result says planChanged.
BatchResult applyImport(SqlConnection &connection, ImportPlan *plan, const ImportRequest &request,
    BatchOptions options, const std::function<ImportPlan()> &replan = {});

// The rejected rows to fix and import again: the header with a column "原因" added, then
// each rejected row as it was read with its reasons.
std::vector<SheetRow> importRejects(const std::vector<SheetRow> &rows, const ImportPlan &plan);
