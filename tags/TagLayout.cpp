/*
 * Holds the label stocks a tag can be printed on: four built in, plus site stocks read from a
 * file, all in one list that tagLayout searches by name. loadSiteTagLayouts reads each non-comment
 * line and has siteLayout check its fields and derive the font and barcode sizes. It appends each
 * good result; a bad line is reported and skipped without stopping the load. Layouts keep their
 * name and caption as char pointers, so site texts live in a deque that holds them in place.
 */
#include "tags/TagLayout.h"

#include <QSizeF>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>

namespace {

// A4 is 210 × 297 mm.
const std::array<TagLayout, 4> kTable { {
    // 24 labels of 70 × 37 mm, three across, eight down, no gaps (common label stock).
    { "a4-3x8", "A4 標籤 3 × 8 (70 × 37 mm)", QPageSize::A4, 3, 8, 0, 0.5, 70, 37, 0, 0, 2.5, 8, 26,
        7, 6, 10, 0.3, false },
    // 8 signs of 105 × 74 mm, two across, four down: larger shelf signs.
    { "a4-2x4", "A4 大型價卡 2 × 4 (105 × 74 mm)", QPageSize::A4, 2, 4, 0, 0.5, 105, 74, 0, 0, 5,
        13, 44, 11, 8, 14, 0.4, true },
    // Roll labels of a thermal label printer, one tag a label, the page the label's size.
    { "roll-60x40", "標籤捲 60 × 40 mm", QPageSize::Custom, 1, 1, 0, 0, 60, 40, 0, 0, 2, 7, 24, 6,
        5, 8, 0.3, false, 60, 40 },
    { "roll-50x30", "標籤捲 50 × 30 mm", QPageSize::Custom, 1, 1, 0, 0, 50, 30, 0, 0, 1.5, 6, 17, 5,
        4.5, 6, 0.25, false, 50, 30 },
} };

std::vector<TagLayout> &layouts()
{
    // Starts as a copy of the built-in table; site stocks are appended after it.
    static std::vector<TagLayout> all(kTable.begin(), kTable.end());
    return all;
}

// The site's names and captions, kept for the layouts' pointers.
std::deque<QByteArray> &siteTexts()
{
    // A deque's push_back never moves its existing elements, so pointers into earlier texts stay
    // valid.
    static std::deque<QByteArray> texts;
    return texts;
}

std::optional<QSizeF> paperSize(const QString &text, QPageSize::PageSizeId &id)
{
    const QString t = text.trimmed();
    // Named sizes match case-insensitively; id is set only when a size is returned.
    for (const auto &[name, size] : { std::pair { "A4", QPageSize::A4 },
             std::pair { "A5", QPageSize::A5 }, std::pair { "Letter", QPageSize::Letter } }) {
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            id = size;
            return QPageSize(size).size(QPageSize::Millimeter);
        }
    }
    // Otherwise the text must be width x height in mm with a lowercase x, as in "80x50", width 20
    // to 1000 and height 15 to 1000; the negated range tests also refuse NaN.
    const QStringList wh = t.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const double w = wh.value(0).toDouble(&okW), h = wh.value(1).toDouble(&okH);
    if (wh.size() != 2 || !okW || !okH || !(w >= 20 && w <= 1000) || !(h >= 15 && h <= 1000))
        return std::nullopt;
    id = QPageSize::Custom;
    return QSizeF(w, h);
}

// A site stock of a line's fields, or the reason it cannot be one.
QString siteLayout(const QStringList &f, TagLayout &l)
{
    // Fields in order: name, caption, paper, columns, rows, then left, top, width, height,
    // horizontal gap and vertical gap in mm. A comma inside the caption changes the count and
    // fails the line.
    if (f.size() != 11)
        return QStringLiteral("需要 11 個欄位 (11 fields needed), 有 %1").arg(f.size());
    const QString name = f[0].trimmed();
    static const QRegularExpression nameForm(QStringLiteral("^[a-z0-9][a-z0-9-]{0,30}$"));
    if (!nameForm.match(name).hasMatch())
        return QStringLiteral("名稱只能是小寫英數字與 - (a name of a-z, 0-9 and -): ") + name;
    // Built-in names and earlier site lines both count, so the first of two equal names wins.
    if (tagLayout(name))
        return QStringLiteral("名稱已有 (the name is taken): ") + name;
    QPageSize::PageSizeId id = QPageSize::A4;
    const std::optional<QSizeF> paper = paperSize(f[2], id);
    if (!paper)
        return QStringLiteral("紙張須為 A4、A5、Letter 或 寬x高 毫米 (paper A4, A5, Letter or "
                              "WxH mm): ")
            + f[2].trimmed();
    double n[8];
    bool okColumns = false, okRows = false;
    const int columns = f[3].trimmed().toInt(&okColumns), rows = f[4].trimmed().toInt(&okRows);
    if (!okColumns || !okRows || columns < 1 || columns > 20 || rows < 1 || rows > 40)
        return QStringLiteral("欄數與列數須為 1 到 20、1 到 40 (columns 1 to 20, rows 1 to 40)");
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        n[i] = f[5 + i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(n[i]) || n[i] < 0)
            return QStringLiteral("第 %1 個欄位不是長度 (field %1 is no length in mm): %2")
                .arg(6 + i)
                .arg(f[5 + i].trimmed());
    }
    const double left = n[0], top = n[1], width = n[2], height = n[3], gapX = n[4], gapY = n[5];
    if (width < 30 || height < 20)
        return QStringLiteral("標籤至少 30 × 20 mm (a label of at least 30 x 20 mm)");
    // 0.01 mm of tolerance lets a grid that exactly fills the paper pass despite rounding.
    if (left + columns * width + (columns - 1) * gapX > paper->width() + 0.01
        || top + rows * height + (rows - 1) * gapY > paper->height() + 0.01)
        return QStringLiteral("標籤超出紙張 (the labels do not fit the %1 x %2 mm paper)")
            .arg(paper->width())
            .arg(paper->height());
    siteTexts().push_back(name.toUtf8());
    l.name = siteTexts().back().constData();
    siteTexts().push_back(f[1].trimmed().toUtf8());
    l.caption = siteTexts().back().constData();
    l.paper = id;
    l.columns = columns;
    l.rows = rows;
    l.left = left;
    l.top = top;
    l.width = width;
    l.height = height;
    l.gapX = gapX;
    l.gapY = gapY;
    // What a label shows, sized as on the 70 x 37 mm sheet label, scaled to this one.
    const double s = std::clamp(std::min(height / 37, width / 70), 0.6, 2.0);
    l.padding = 2.5 * std::min(s, 1.0);
    l.namePoints = 8 * s;
    l.pricePoints = 26 * s;
    l.textPoints = 7 * s;
    l.datePoints = 6 * s;
    l.barcodeHeight = 10 * s;
    l.moduleWidth = 0.3 * std::min(s, 1.3);
    l.frame = false;
    l.paperWidth = paper->width();
    l.paperHeight = paper->height();
    return {};
}

} // namespace

const std::vector<TagLayout> &tagLayouts()
{
    return layouts();
}

QStringList loadSiteTagLayouts(const QString &path)
{
    QStringList problems;
    QFile file(path);
    if (!file.exists())
        return problems;
    // A file over 1 MiB is refused as unreadable; a missing file returns no problems at all.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) {
        problems << QStringLiteral("%1 無法讀取 (cannot be read)").arg(path);
        return problems;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Text after # is a comment; trimming also drops the \r of a CRLF line.
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // Starts from the first built-in stock, so any field siteLayout leaves unset keeps that
        // stock's value.
        TagLayout l = kTable.front();
        const QString problem = siteLayout(line.split(QLatin1Char(',')), l);
        if (problem.isEmpty())
            layouts().push_back(l);
        else
            problems << QStringLiteral("%1 第 %2 行 (line %2): %3, 略過 (ignored)")
                            .arg(QFileInfo(path).fileName())
                            .arg(i + 1)
                            .arg(problem);
    }
    return problems;
}

QPageSize TagLayout::pageSize() const
{
    // ExactMatch keeps Qt from replacing the custom millimetre size with a nearby standard one.
    return paper == QPageSize::Custom ? QPageSize(QSizeF(paperWidth, paperHeight),
               QPageSize::Millimeter, QLatin1String(name), QPageSize::ExactMatch)
                                      : QPageSize(paper);
}

const TagLayout *tagLayout(const QString &name)
{
    // The match is case-sensitive; nullptr is returned when no layout has that name.
    for (const TagLayout &l : layouts())
        if (name == QLatin1String(l.name))
            return &l;
    return nullptr;
}
