/*
 * Runs tarn-promo calendar. It checks --format, requires --from and --to as a valid period and
 * checks --output, all before reading the calendar. It then reads the range's bills, writes the
 * picture when --output names one, and prints the bills as JSON or as text lines. The exit status
 * is 1 when bills share running products, whatever the format.
 */
#include "cli/CalendarCommand.h"

#include "cli/CommandTable.h"
#include "cli/SiteSession.h"

#include "charts/CalendarChart.h"

#include "item/Period.h"
#include "service/PromotionSession.h"

#include "db/Conversions.h"

#include <QJsonDocument>

int CalendarCommand::run()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("calendar"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const QString from = option("from"), to = option("to");
    if (from.isEmpty() || to.isEmpty()) {
        m_err << "請指定 --from 與 --to (give --from and --to)\n";
        return int(ExitStatus::Usage);
    }
    // periodProblem rejects a bad date or a --from after --to, e.g. 2024/05/10 to 2024/05/01.
    if (const std::optional<QString> problem = periodProblem(from, to)) {
        m_err << *problem << " (--from/--to: dates as YYYY/MM/DD, --from not after --to)\n";
        return int(ExitStatus::Usage);
    }
    // A bad --output is a usage error found before the calendar is read.
    if (!outputUsable(QStringLiteral("calendar")))
        return int(ExitStatus::Usage);

    // The SiteSession is a temporary that lives only for this statement; the calendar is kept by
    // value.
    const PromotionCalendar calendar = SiteSession(m_siteDir).work().calendar(from, to);
    // Without --output, writeOutput draws nothing and returns true; a picture that cannot be
    // written ends with exit 3 before any text is printed.
    if (!writeOutput(QStringLiteral("促銷行事曆 %1 ~ %2").arg(from, to),
            [&](QPainter &p, const QRectF &area) {
                // The chart takes the range as days and today's date.
                CalendarChart(calendar, dayOf(from), dayOf(to), QDate::currentDate())
                    .paint(p, area);
            }))
        return int(ExitStatus::Failed);
    if (*format == QLatin1String("json")) {
        QJsonArray bills;
        for (const CalendarBill &b : calendar.bills) {
            QJsonArray overlaps;
            for (const CalendarOverlap &o : b.overlaps)
                overlaps.append(QJsonObject { { "bill", o.billId }, { "products", o.products } });
            bills.append(QJsonObject { { "bill", b.billId }, { "start", b.start }, { "end", b.end },
                { "items", b.items }, { "stopped", b.stopped }, { "overlaps", overlaps } });
        }
        m_out << QJsonDocument(QJsonObject { { "from", from }, { "to", to }, { "bills", bills } })
                     .toJson(QJsonDocument::Indented);
    } else {
        m_out << "促銷行事曆 (calendar) " << from << " ~ " << to << "  促銷單 (bills) "
              << calendar.bills.size() << "\n";
        for (const CalendarBill &b : calendar.bills) {
            QStringList overlaps;
            for (const CalendarOverlap &o : b.overlaps)
                overlaps << QStringLiteral("%1:%2").arg(o.billId).arg(o.products);
            m_out << b.billId << "\t" << b.start << " ~ " << b.end << "\t品項 (items) " << b.items
                  << "\t停售 (stopped) " << b.stopped << "\t重疊 (overlaps) "
                  << (overlaps.isEmpty() ? QStringLiteral("-") : overlaps.join(QLatin1Char(' ')))
                  << "\n";
        }
        // This line appears only in text; JSON output relies on the exit status alone.
        if (calendar.hasSharedProducts())
            m_out << "有促銷單在重疊的日子共用在售商品 (bills share running products)\n";
    }
    m_out.flush();
    return int(calendar.hasSharedProducts() ? ExitStatus::Findings : ExitStatus::Done);
}
