#include "promo/Finding.h"

#include "db/Conversions.h"

#include <QStringList>

#include <cmath>

QString severityName(FindingSeverity severity)
{
    return severity == FindingSeverity::Error ? QStringLiteral("error") : QStringLiteral("warning");
}

QString severityCaption(FindingSeverity severity)
{
    return severity == FindingSeverity::Error ? QStringLiteral("錯誤") : QStringLiteral("注意");
}

QString findingLines(const std::vector<Finding> &findings, int maxLines)
{
    QStringList lines;
    for (const Finding &f : findings) {
        if (maxLines > 0 && lines.size() == maxLines) {
            lines << QStringLiteral("…另有 %1 項").arg(findings.size() - size_t(maxLines));
            break;
        }
        lines << QLatin1Char('[') + severityCaption(f.severity) + QStringLiteral("] ") + f.text;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString number(double v)
{
    return std::isnan(v) ? QString() : formatNumber(v);
}

} // namespace

QByteArray findingsCsv(const std::vector<Finding> &findings)
{
    QStringList rows;
    rows << QStringLiteral("severity,code,bill,product,pack,other_bill,other_start,other_end,"
                           "other_price,value,limit,text");
    for (const Finding &f : findings) {
        const QStringList fields { severityName(f.severity), f.code, f.billId, f.product, f.pack,
            f.otherBill, f.otherStart, f.otherEnd, number(f.otherPrice), number(f.value),
            number(f.limit), f.text };
        QStringList out;
        for (const QString &field : fields)
            out << csvField(field);
        rows << out.join(QLatin1Char(','));
    }
    return QByteArray("\xEF\xBB\xBF") + rows.join(QStringLiteral("\r\n")).toUtf8()
        + QByteArray("\r\n");
}
