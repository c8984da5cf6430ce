#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// A product's barcode as bars: EAN-13 when the code is a valid EAN-13 (isValidEan13),
// otherwise Code 128. Encoded by zint; the bars are kept as rectangles and drawn as
// vectors at any size.
class BarcodeSymbol
{
public:
    explicit BarcodeSymbol(const QString &code);

    // False when the code has no symbol (empty, or characters Code 128 cannot carry).
    bool isValid() const { return m_valid; }
    bool isEan13() const { return m_ean13; }
    // The symbol's width in modules (narrowest bars), without quiet zones.
    int modules() const { return m_modules; }
    // Quiet zone to leave free on either side, in modules.
    static constexpr int kQuietModules = 10;

    // Fills the bars into target (the whole width of the symbol, the height of the bars).
    void draw(QPainter &painter, const QRectF &target) const;

private:
    bool m_valid = false;
    bool m_ean13 = false;
    int m_modules = 0;
    std::vector<QRectF> m_bars; // fractions of the symbol's width and height
};
