/*
 * Renders a batch into a PDF through the same TagPainter that prints, at 600 dpi on the layout's
 * margin-free page. The device overload refuses an empty batch and sets the page layout before the
 * painter begins. It reports a failing begin or end as text. The path overload hands the device
 * overload to writeWholeFile as the writer of the file's contents.
 */
#include "tags/TagPdf.h"

#include "tags/TagPainter.h"

#include "shelf/TagBatch.h"

#include "db/WholeFile.h"

#include <QPainter>
#include <QPdfWriter>

QString writeTagPdf(
    QIODevice &device, const TagBatch &batch, const TagLayout &layout, int offset, TagShift shift)
{
    if (batch.isEmpty())
        return QStringLiteral("沒有要列印的標籤 (no tags to print)");
    QPdfWriter writer(&device);
    writer.setTitle(QStringLiteral("促銷標籤 %1").arg(batch.billId));
    writer.setCreator(QStringLiteral("TarnPromotion"));
    // The resolution sets the pixels per inch that TagPainter's millimetre conversion uses.
    writer.setResolution(600);
    // Must come before begin(), as TagPainter::prepare requires.
    TagPainter::prepare(writer, layout);
    QPainter painter;
    if (!painter.begin(&writer))
        return QStringLiteral("PDF 無法寫入 (the PDF cannot be written)");
    TagPainter(layout, shift).paint(painter, writer, batch, offset);
    if (!painter.end())
        return QStringLiteral("PDF 無法寫入 (the PDF cannot be written)");
    return {};
}

QString writeTagPdf(
    const QString &path, const TagBatch &batch, const TagLayout &layout, int offset, TagShift shift)
{
    return writeWholeFile(
        path, [&](QIODevice &file) { return writeTagPdf(file, batch, layout, offset, shift); });
}
