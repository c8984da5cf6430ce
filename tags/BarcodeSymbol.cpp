/*
 * Encodes a product code with zint and keeps its bars as rectangles in fractions of the symbol's
 * size. The constructor does all the work, and draw only maps the stored fractions onto the target
 * rectangle.
 */
#include "tags/BarcodeSymbol.h"

#include "item/Ean13.h"

#include <QPainter>

#include <memory>

#include <zint.h>

BarcodeSymbol::BarcodeSymbol(const QString &code)
{
    if (code.isEmpty())
        return;
    m_ean13 = isValidEan13(code);
    // The deleter frees the zint symbol on every return below.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(
        ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return;
    symbol->symbology = m_ean13 ? BARCODE_EANX : BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0; // the digits are drawn by the tag, in its own font
    const QByteArray data = code.toUtf8();
    const int encoded = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // zint results below ZINT_ERROR are warnings and still yield a symbol; an empty vector counts
    // as failure.
    if (encoded >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR
        || !symbol->vector || symbol->vector->width <= 0 || symbol->vector->height <= 0)
        return;
    m_valid = true;
    m_modules = symbol->width;
    const float w = symbol->vector->width;
    const float h = symbol->vector->height;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        m_bars.emplace_back(r->x / w, r->y / h, r->width / w, r->height / h);
}

void BarcodeSymbol::draw(QPainter &painter, const QRectF &target) const
{
    // A bar at 0.1 of the width lands at target.left() + 0.1 × target.width(): left 10 and width
    // 50 give x 15.
    for (const QRectF &bar : m_bars)
        painter.fillRect(QRectF(target.left() + bar.left() * target.width(),
                             target.top() + bar.top() * target.height(),
                             bar.width() * target.width(), bar.height() * target.height()),
            Qt::black);
}
