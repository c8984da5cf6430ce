/*
 * Turns findings and batch row results into JSON objects that always carry the same keys, with
 * each finding nested as a reason under its row. A NaN number and a row number below 1 both become
 * JSON null rather than being left out.
 */
#include "cli/JsonOutput.h"

#include "item/Finding.h"
#include "batch/BatchVocabulary.h"

#include <QJsonArray>

#include <cmath>

namespace {

QJsonValue jsonNumber(double v)
{
    // NaN marks a number that does not apply. It becomes null so that the key is still present.
    return std::isnan(v) ? QJsonValue() : QJsonValue(v);
}

} // namespace

QJsonObject findingJson(const Finding &f)
{
    return QJsonObject { { "severity", severityName(f.severity) }, { "code", f.code },
        { "bill", f.billId }, { "product", f.product }, { "pack", f.pack },
        { "other_bill", f.otherBill }, { "other_start", f.otherStart }, { "other_end", f.otherEnd },
        { "other_price", jsonNumber(f.otherPrice) }, { "value", jsonNumber(f.value) },
        { "limit", jsonNumber(f.limit) }, { "text", f.text } };
}

QJsonObject rowResultJson(const BatchRowResult &r)
{
    QJsonArray reasons;
    for (const Finding &f : r.reasons)
        reasons.append(findingJson(f));
    return QJsonObject { { "row", r.row > 0 ? QJsonValue(r.row) : QJsonValue() },
        { "status", batchStatusName(r.status) }, { "product", r.product }, { "name", r.name },
        { "pack", r.pack }, { "reasons", reasons } };
}
