/*
 * Joins rows into CSV bytes: each field is escaped by SheetWriter::csvField, fields are separated
 * by commas, and every row, the last included, ends with CRLF.
 */
#include "promo/CsvText.h"

#include "sheet/SheetWriter.h"

QByteArray csvText(const std::vector<QStringList> &rows, bool byteOrderMark)
{
    QString out;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &field : row)
            fields << SheetWriter::csvField(field);
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return (byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8();
}
