/*
 * Printing shared by import and roll: a text as JSON that is null when empty, one tab-separated
 * line per row or item, and the exit status chosen from the rejected and findings counts.
 */
#include "cli/BatchReport.h"

#include "cli/Command.h"

#include "batch/BatchVocabulary.h"
#include "batch/ItemBatch.h"

#include <QStringList>
#include <QTextStream>

QJsonValue jsonText(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

void writeBatchLine(QTextStream &out, const QString &where, const BatchRowResult &r)
{
    QStringList texts;
    for (const Finding &f : r.reasons)
        texts << QStringLiteral("%1 %2").arg(f.code, f.text);
    // "-" fills an empty product or an empty reason list, so every line has four fields.
    out << where << "\t" << batchStatusCaption(r.status) << "\t"
        << (r.product.isEmpty() ? QStringLiteral("-") : r.product) << "\t"
        << (texts.isEmpty() ? QStringLiteral("-") : texts.join(QStringLiteral("; "))) << "\n";
}

int batchExit(int rejected, int findings)
{
    return int(rejected + findings == 0 ? ExitStatus::Done : ExitStatus::Findings);
}
