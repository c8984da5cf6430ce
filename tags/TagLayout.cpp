#include "tags/TagLayout.h"

#include <QSizeF>

#include <array>

namespace {

// A4 is 210 × 297 mm.
const std::array<TagLayout, 4> kLayouts { {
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

} // namespace

std::span<const TagLayout> tagLayouts()
{
    return kLayouts;
}

QPageSize TagLayout::pageSize() const
{
    return roll() ? QPageSize(QSizeF(paperWidth, paperHeight), QPageSize::Millimeter,
               QLatin1String(name), QPageSize::ExactMatch)
                  : QPageSize(paper);
}

const TagLayout *tagLayout(const QString &name)
{
    for (const TagLayout &l : kLayouts)
        if (name == QLatin1String(l.name))
            return &l;
    return nullptr;
}
