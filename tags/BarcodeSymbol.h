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

    bool isValid() const { return m_error.isEmpty(); }
    // Why the code has no symbol (empty, or characters Code 128 cannot carry).
    QString error() const { return m_error; }
    bool isEan13() const { return m_ean13; }
    QString code() const { return m_code; }
    // The symbol's width in modules (narrowest bars), without quiet zones.
    int modules() const { return m_modules; }
    // Quiet zone to leave free on either side, in modules.
    static constexpr int kQuietModules = 10;

    // Fills the bars into target (the whole width of the symbol, the height of the bars).
    void draw(QPainter &painter, const QRectF &target) const;

private:
    QString m_code;
    QString m_error;
    bool m_ean13 = false;
    int m_modules = 0;
    std::vector<QRectF> m_bars; // fractions of the symbol's width and height
};
