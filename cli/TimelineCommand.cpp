/*
 * Checks the timeline options in order (format, product, dates, period, output), so a usage error
 * exits with Usage before anything is read. Then it reads one product's promotion history and
 * keeps the items within --from/--to. The same filtered items are drawn as a chart through the
 * shared chart output and then written as indented JSON or tab-separated text.
 */
#include "cli/TimelineCommand.h"

#include "cli/CommandTable.h"

#include "charts/TimelineChart.h"

#include "item/Period.h"
#include "service/PromotionSession.h"

#include "db/Conversions.h"

#include <QJsonDocument>

int TimelineCommand::run()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("timeline"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const QString product = option("product");
    if (product.trimmed().isEmpty()) {
        m_err << "請指定 --product (give --product)\n";
        return int(ExitStatus::Usage);
    }
    const QString from = option("from"), to = option("to");
    // An empty date leaves that end open; only a non-empty date must be complete.
    for (const QString &d : { from, to })
        if (!d.isEmpty() && !isCompleteDate(d)) {
            m_err << badDateMessage() << " (--from/--to YYYY/MM/DD)\n";
            return int(ExitStatus::Usage);
        }
    // The order of the two dates is only checked when both are given.
    if (!from.isEmpty() && !to.isEmpty())
        if (const std::optional<QString> problem = periodProblem(from, to)) {
            m_err << *problem << " (--from not after --to)\n";
            return int(ExitStatus::Usage);
        }
    // The output is checked before the read, so an unusable output choice costs no database work.
    if (!outputUsable(QStringLiteral("timeline")))
        return int(ExitStatus::Usage);

    const std::optional<ProductTimeline> read = readTimeline(product);
    if (!read)
        return int(ExitStatus::Failed);
    const ProductTimeline &t = *read;
    // Empty bounds are passed on as they stand. The chart below and the text both use this one
    // list, so they show the same promotions.
    const std::vector<TimelineItem> items = t.between(from, to);
    // If the picture cannot be written, the command fails before any text or JSON is printed.
    if (!writeOutput(QStringLiteral("商品促銷歷程 %1 %2").arg(t.product, t.name),
            [&](QPainter &p, const QRectF &area) {
                // Today's date goes to the chart along with the two bounds as days.
                TimelineChart(t, items, dayOf(from), dayOf(to), QDate::currentDate())
                    .paint(p, area);
            }))
        return int(ExitStatus::Failed);
    if (*format == QLatin1String("json")) {
        QJsonArray list;
        for (const TimelineItem &i : items)
            list.append(QJsonObject { { "bill", i.billId }, { "start", i.start }, { "end", i.end },
                { "price", i.price }, { "member_price", i.memberPrice }, { "cost", i.cost },
                { "stopped", i.stopped }, { "packs", packsJson(i.packs) },
                { "deals", dealsJson(i.deals) } });
        m_out << QJsonDocument(
            QJsonObject { { "product", t.product }, { "name", t.name },
                { "regular_price", t.regularPrice },
                { "regular_member_price", t.regularMemberPrice }, { "items", list } })
                     .toJson(QJsonDocument::Indented);
    } else {
        // The header line carries the regular prices and the number of items kept after the date
        // filter.
        m_out << "商品 (product) " << t.product << " " << t.name << "  門市售價 (price) "
              << formatNumber(t.regularPrice) << "  會員售價 (member) "
              << formatNumber(t.regularMemberPrice) << "  促銷 (items) " << items.size() << "\n";
        for (const TimelineItem &i : items)
            m_out << i.billId << "\t" << i.start << " ~ " << i.end << "\t" << formatNumber(i.price)
                  << "/" << formatNumber(i.memberPrice) << "\t進價 (cost) " << formatNumber(i.cost)
                  << "\t" << (i.stopped ? "停售 (stopped)" : "在售 (running)") << "\t買N (deals) "
                  << dealsText(i.deals) << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}
