/*
 * Names and sorts the outcomes of bulk rows, and writes a planned batch. statusOf() reduces a
 * row's reasons to one status. writePlanned() passes the items to writeItemBatch() and marks as
 * rejected, in-bill, the rows whose products the bill already held. samePlanned() compares two
 * plans, so that a write can tell whether a fresh plan agrees with the one previewed.
 */
#include "batch/BatchVocabulary.h"

#include "store/ItemMerge.h"
#include "store/ItemSave.h"

#include <QDateTime>

#include <QSet>

QString batchStatusName(BatchStatus status)
{
    switch (status) {
    case BatchStatus::Accepted:
        return QStringLiteral("accepted");
    case BatchStatus::Findings:
        return QStringLiteral("findings");
    case BatchStatus::Rejected:
        break;
    }
    return QStringLiteral("rejected");
}

QString batchStatusCaption(BatchStatus status)
{
    switch (status) {
    case BatchStatus::Accepted:
        return QStringLiteral("接受");
    case BatchStatus::Findings:
        return QStringLiteral("接受(有提醒)");
    case BatchStatus::Rejected:
        break;
    }
    return QStringLiteral("拒絕");
}

bool isRejection(const QString &code)
{
    static const QSet<QString> codes { QStringLiteral("product-gone"), QStringLiteral("stopped"),
        QStringLiteral("unknown-product"), QStringLiteral("unknown-pack"),
        QStringLiteral("bad-number"), QStringLiteral("bad-date"), QStringLiteral("bad-value"),
        QStringLiteral("too-long"), QStringLiteral("bad-row"), QStringLiteral("duplicate-row"),
        QStringLiteral("in-bill"), QStringLiteral("item-rejected") };
    return codes.contains(code);
}

BatchStatus statusOf(const std::vector<Finding> &reasons)
{
    BatchStatus status = BatchStatus::Accepted;
    for (const Finding &f : reasons) {
        // A rejection ends the scan at once; otherwise any finding that is not a note lowers the
        // status to Findings. So [number-read, price-changed] gives Findings, and [price-changed,
        // stopped] gives Rejected.
        if (isRejection(f.code))
            return BatchStatus::Rejected;
        if (f.severity != FindingSeverity::Note)
            status = BatchStatus::Findings;
    }
    return status;
}

Finding inBillFinding(const QString &product, const QString &billId)
{
    return finding(QStringLiteral("in-bill"), product,
        QStringLiteral("商品 %1 已在促銷單 %2 中 (選擇取代才會覆蓋)").arg(product, billId));
}

BatchResult writePlanned(SqlConnection &connection, QString *billId, const QString &periodStart,
    const QString &periodEnd, const std::vector<PromotionItem> &items, bool replace,
    bool withRowMark, BatchOptions options, std::vector<BatchRowResult> *results)
{
    BatchTarget target;
    target.billId = *billId;
    target.periodStart = periodStart;
    target.periodEnd = periodEnd;
    // The options are taken by value, so setting replace and withRowMark here leaves the caller's
    // copy as it was.
    options.replace = replace;
    options.withRowMark = withRowMark;
    const BatchResult batch = writeItemBatch(connection, target, items, options);
    *billId = batch.billId;
    const QSet<QString> skipped(batch.skipped.begin(), batch.skipped.end());
    for (BatchRowResult &r : *results) {
        // Rows already rejected are left as they are; any other row whose product the batch
        // skipped becomes rejected, with an in-bill reason naming the bill written into.
        if (r.status == BatchStatus::Rejected || !skipped.contains(r.product))
            continue;
        r.reasons.push_back(inBillFinding(r.product, batch.billId));
        r.status = BatchStatus::Rejected;
    }
    return batch;
}

bool samePlanned(const std::vector<BatchRowResult> &rows, const std::vector<PromotionItem> &items,
    const std::vector<BatchRowResult> &otherRows, const std::vector<PromotionItem> &otherItems)
{
    // Rows and items are compared by position, so both plans must list them in the same order.
    if (rows.size() != otherRows.size() || items.size() != otherItems.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const BatchRowResult &a = rows[i];
        const BatchRowResult &b = otherRows[i];
        if (a.status != b.status || a.product != b.product || a.pack != b.pack
            || a.reasons.size() != b.reasons.size())
            return false;
        for (size_t k = 0; k < a.reasons.size(); ++k)
            if (a.reasons[k].code != b.reasons[k].code || a.reasons[k].text != b.reasons[k].text)
                return false;
    }
    // A fixed clock makes itemRows() stamp both items with the same time, so only their values
    // decide the comparison.
    const QDateTime at(QDate(2000, 1, 1), QTime(0, 0));
    const auto clock = [&at] { return at; };
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].productNumber != otherItems[i].productNumber
            || !sameStoredItem(storedItemOf(itemRows(items[i], clock, true)),
                storedItemOf(itemRows(otherItems[i], clock, true))))
            return false;
    return true;
}

QString planChangedMessage()
{
    return QStringLiteral("本檔期在預覽後已被其他工作站修改, 沒有寫入任何品項; 以下為新的預覽..!");
}
