/*
 * Builds findings and presents them. severityName gives the English word that goes in the CSV, and
 * severityCaption gives the Chinese caption that goes in text lines. findingLines joins the
 * captions and texts for a message, cut off after a limit. findingsCsv writes each finding as one
 * row under a fixed header.
 */
#include "item/Finding.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"

#include "db/Conversions.h"

#include <QStringList>

#include <cmath>

Finding finding(
    const QString &code, const QString &product, const QString &text, FindingSeverity severity)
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
    // Note, and any other value of the enum, ends here as "note".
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
        // A maxLines of 0 or less means no limit. With five findings and maxLines 3, three lines
        // are kept, then one line counting the other 2.
        if (maxLines > 0 && lines.size() == maxLines) {
            lines << QStringLiteral("…另有 %1 項").arg(findings.size() - size_t(maxLines));
            break;
        }
        lines << QLatin1Char('[') + severityCaption(f.severity) + QStringLiteral("] ") + f.text;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// A number as a number cell shown as the tool shows numbers; an empty cell for NaN.
SheetCell numberCell(double v)
{
    return std::isnan(v) ? SheetCell() : CellText::numberCell(v);
}

} // namespace

QByteArray findingsCsv(const std::vector<Finding> &findings)
{
    std::vector<SheetRow> rows { CellText::textRow({ QStringLiteral("severity"),
        QStringLiteral("code"), QStringLiteral("bill"), QStringLiteral("product"),
        QStringLiteral("pack"), QStringLiteral("other_bill"), QStringLiteral("other_start"),
        QStringLiteral("other_end"), QStringLiteral("other_price"), QStringLiteral("value"),
        QStringLiteral("limit"), QStringLiteral("text") }) };
    for (const Finding &f : findings) {
        SheetRow row = CellText::textRow({ severityName(f.severity), f.code, f.billId, f.product,
            f.pack, f.otherBill, f.otherStart, f.otherEnd });
        // The three numbers follow the eight texts, in the header's order: other_price, value,
        // limit. A NaN, which is a Finding's default, leaves its cell empty.
        for (double v : { f.otherPrice, f.value, f.limit })
            row.push_back(numberCell(v));
        row.push_back(CellText::textCell(f.text));
        rows.push_back(std::move(row));
    }
    return SheetWriter::csv(rows, true);
}
