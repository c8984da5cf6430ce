/*
 * Builds findings, names their severities for files and for the Chinese interface, and writes a
 * list either as display lines with an optional cap or as UTF-8 CSV with a byte-order mark. A
 * severity value outside the enumeration falls back to note.
 */
#include "promo/Finding.h"

#include "promo/CsvText.h"

#include "db/Conversions.h"

#include <QStringList>

#include <cmath>

Finding finding(const QString &code, const QString &product, const QString &text,
    FindingSeverity severity)
{
    Finding f;
    f.severity = severity;
    f.code = code;
    f.product = product;
    f.text = text;
    return f;
}

QString severityName(FindingSeverity severity)
{
    switch (severity) {
    case FindingSeverity::Error:
        return QStringLiteral("error");
    case FindingSeverity::Warning:
        return QStringLiteral("warning");
    case FindingSeverity::Note:
        break;
    }
    return QStringLiteral("note");
}

QString severityCaption(FindingSeverity severity)
{
    switch (severity) {
    case FindingSeverity::Error:
        return QStringLiteral("錯誤");
    case FindingSeverity::Warning:
        return QStringLiteral("注意");
    case FindingSeverity::Note:
        break;
    }
    return QStringLiteral("說明");
}

QString findingLines(const std::vector<Finding> &findings, int maxLines)
{
    QStringList lines;
    for (const Finding &f : findings) {
        // Once maxLines lines are listed, the rest become one summary line: 5 findings with
        // maxLines 3 give three lines and a fourth counting 2 more. A maxLines of 0 or less lists
        // every finding.
        if (maxLines > 0 && lines.size() == maxLines) {
            lines << QStringLiteral("…另有 %1 項").arg(findings.size() - size_t(maxLines));
            break;
        }
        lines << QLatin1Char('[') + severityCaption(f.severity) + QStringLiteral("] ") + f.text;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

QString number(double v)
{
    // NaN marks an absent number and becomes an empty cell, so the CSV shows a blank rather than
    // "nan".
    return std::isnan(v) ? QString() : formatNumber(v);
}

} // namespace

QByteArray findingsCsv(const std::vector<Finding> &findings)
{
    // The twelve header columns follow the order of the fields in each row pushed below.
    std::vector<QStringList> rows { { QStringLiteral("severity"), QStringLiteral("code"),
        QStringLiteral("bill"), QStringLiteral("product"), QStringLiteral("pack"),
        QStringLiteral("other_bill"), QStringLiteral("other_start"), QStringLiteral("other_end"),
        QStringLiteral("other_price"), QStringLiteral("value"), QStringLiteral("limit"),
        QStringLiteral("text") } };
    for (const Finding &f : findings)
        rows.push_back({ severityName(f.severity), f.code, f.billId, f.product, f.pack,
            f.otherBill, f.otherStart, f.otherEnd, number(f.otherPrice), number(f.value),
            number(f.limit), f.text });
    return csvText(rows, true);
}
