/*
 * Reads the site's record-set file into a SiteSettings. It opens the file, checks its size, parses
 * it with RecordSetFile, then finds the PROMO_WORD field by a case-insensitive name and takes the
 * first record's value as text. Whether the field was found is recorded, and billPrefix throws
 * later if it was not.
 */
#include "item/SiteSettings.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "recordstore/RecordSetFile.h"

#include <QFile>
#include <QFileInfo>

SiteSettings readSiteSettings(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    const QString shown = QFileInfo(path).fileName();
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > RecordSetFile::kMaxFileBytes)
        throw DbError(QStringLiteral("%1 is too large for a record-set file").arg(shown));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    const RecordSetFile::Content content = RecordSetFile::read(bytes, shown);

    SiteSettings settings;
    settings.sourceName = shown;
    for (size_t f = 0; f < content.fields.size(); ++f) {
        if (content.fields[f].name.compare(QLatin1String("PROMO_WORD"), Qt::CaseInsensitive) != 0)
            continue;
        settings.promoWordField = true;
        const Column &column = content.columns[f];
        // The field exists but there is no record, or the value is null: promoWordField is true
        // and promoWord is empty. billPrefix then returns "" instead of throwing.
        if (content.rows == 0 || column.isNull(0))
            return settings;
        switch (column.type()) {
        case FieldType::String: {
            const std::string_view text = column.text(0);
            settings.promoWord = QString::fromUtf8(text.data(), qsizetype(text.size()));
            break;
        }
        case FieldType::Integer:
            settings.promoWord = QString::number(column.integer(0));
            break;
        case FieldType::Number:
            // Numbers go through formatNumber, the same form StoredRow::text gives doubles.
            settings.promoWord = formatNumber(column.number(0));
            break;
        }
        // Only the first field named PROMO_WORD is read.
        return settings;
    }
    return settings;
}

QString SiteSettings::billPrefix() const
{
    if (!promoWordField)
        throw DbError(QStringLiteral("Field 'PROMO_WORD' not found in %1").arg(sourceName));
    return promoWord;
}
