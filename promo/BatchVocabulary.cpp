/*
 * Names batch outcomes for files and for the Chinese interface, and decides a row's status from
 * its findings. writePlanned runs writeItemBatch and then marks as rejected each row whose product
 * the batch reports as skipped, adding an in-bill finding to it. Any finding whose code is in the
 * rejection set outweighs every other finding.
 */
#include "promo/BatchVocabulary.h"

#include <QSet>

QString batchStatusName(BatchStatus status)
{
    switch (status) {
    case BatchStatus::Accepted:
        return QStringLiteral("accepted");
    case BatchStatus::Findings:
        return QStringLiteral("findings");
    case BatchStatus::Rejected:
        // Rejected, and any value outside the enumeration, fall through to the last return.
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
    // A code not listed here can lift a row to Findings at most, whatever its severity.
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
        // A rejection code ends the scan at once. Otherwise one Warning or Error among Notes gives
        // Findings, and Notes alone, or no finding at all, leave Accepted.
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
    // billId is both input and output: it names the target bill and afterwards receives
    // batch.billId.
    target.billId = *billId;
    target.periodStart = periodStart;
    target.periodEnd = periodEnd;
    options.replace = replace;
    options.withRowMark = withRowMark;
    const BatchResult batch = writeItemBatch(connection, target, items, options);
    *billId = batch.billId;
    const QSet<QString> skipped(batch.skipped.begin(), batch.skipped.end());
    // Rows already rejected keep their own reasons. Any other row whose product is in the skipped
    // list gets an in-bill finding that names the batch's bill, and turns Rejected. results must
    // not be null.
    for (BatchRowResult &r : *results) {
        if (r.status == BatchStatus::Rejected || !skipped.contains(r.product))
            continue;
        r.reasons.push_back(inBillFinding(r.product, batch.billId));
        r.status = BatchStatus::Rejected;
    }
    return batch;
}
