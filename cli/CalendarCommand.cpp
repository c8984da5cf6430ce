#include "cli/CalendarCommand.h"

#include "cli/CommandTable.h"
#include "cli/SiteSession.h"
#include "cli/TarnPromoCommand.h"

#include "charts/CalendarChart.h"
#include "charts/ChartFile.h"
#include "charts/TimelineChart.h"

#include "promo/ItemChecks.h"
#include "promo/Period.h"
#include "promo/PricesInEffect.h"
#include "promo/ProductTimeline.h"
#include "promo/PromotionCalendar.h"
#include "promo/PromotionSession.h"
#include "promo/SchemaUpgrade.h"

#include "db/Conversions.h"
#include "db/SqlConnection.h"

#include <QDate>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

QJsonArray dealsJson(const std::vector<TimelineDeal> &deals)
{
    QJsonArray out;
    for (const TimelineDeal &d : deals)
        out.append(QJsonObject {
            { "qty", d.qty }, { "price", d.price }, { "member_price", d.memberPrice } });
    return out;
}

QJsonObject packJson(const TimelinePack &p)
{
    return { { "code", p.code }, { "name", p.name }, { "qty", p.qty }, { "price", p.price },
        { "member_price", p.memberPrice } };
}

QJsonArray packsJson(const std::vector<TimelinePack> &packs)
{
    QJsonArray out;
    for (const TimelinePack &p : packs)
        out.append(packJson(p));
    return out;
}

QString dealsText(const std::vector<TimelineDeal> &deals)
{
    QStringList out;
    for (const TimelineDeal &d : deals)
        out << QStringLiteral("買%1 %2/%3")
                   .arg(formatNumber(d.qty), formatNumber(d.price), formatNumber(d.memberPrice));
    return out.isEmpty() ? QStringLiteral("-") : out.join(QStringLiteral(", "));
}

} // namespace

CalendarCommand::CalendarCommand(
    QTextStream &out, QTextStream &err, const QString &siteDir, const CommandLineOptions &options)
    : m_out(out)
    , m_err(err)
    , m_siteDir(siteDir)
    , m_options(options)
{ }

QString CalendarCommand::value(const char *name) const
{
    return m_options.value(QLatin1String(name)).value(0);
}

bool CalendarCommand::outputUsable(const QString &command) const
{
    if (!m_options.contains(QStringLiteral("output")))
        return true;
    if (chartKind(value("output")) == ChartKind::None) {
        m_err << "--output " << chartKindMessage() << "\n";
        return false;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_err << command << " --output 需要圖形程式庫 (pictures need a QGuiApplication)\n";
        return false;
    }
    return true;
}

bool CalendarCommand::writeOutput(const QString &title, const ChartPaint &paint) const
{
    if (!m_options.contains(QStringLiteral("output")))
        return true;
    const QString error = writeChart(value("output"), title, paint);
    if (!error.isEmpty())
        m_err << error << "\n";
    return error.isEmpty();
}

std::optional<ProductTimeline> CalendarCommand::readTimeline(const QString &product) const
{
    ProductTimeline t = SiteSession(m_siteDir).work().timeline(product);
    if (!t.found) {
        m_err << "查無此商品 (no such product): " << product << "\n";
        return std::nullopt;
    }
    return t;
}

int CalendarCommand::calendar()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("calendar"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const QString from = value("from"), to = value("to");
    if (from.isEmpty() || to.isEmpty()) {
        m_err << "請指定 --from 與 --to (give --from and --to)\n";
        return int(ExitStatus::Usage);
    }
    if (const std::optional<QString> problem = periodProblem(from, to)) {
        m_err << *problem << " (--from/--to: dates as YYYY/MM/DD, --from not after --to)\n";
        return int(ExitStatus::Usage);
    }
    if (!outputUsable(QStringLiteral("calendar")))
        return int(ExitStatus::Usage);

    const PromotionCalendar calendar = SiteSession(m_siteDir).work().calendar(from, to);
    if (!writeOutput(QStringLiteral("促銷行事曆 %1 ~ %2").arg(from, to),
            [&](QPainter &p, const QRectF &area) {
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
        if (calendar.hasSharedProducts())
            m_out << "有促銷單在重疊的日子共用在售商品 (bills share running products)\n";
    }
    m_out.flush();
    return int(calendar.hasSharedProducts() ? ExitStatus::Findings : ExitStatus::Done);
}

int CalendarCommand::timeline()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("timeline"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const QString product = value("product");
    if (product.trimmed().isEmpty()) {
        m_err << "請指定 --product (give --product)\n";
        return int(ExitStatus::Usage);
    }
    const QString from = value("from"), to = value("to");
    for (const QString &d : { from, to })
        if (!d.isEmpty() && !isCompleteDate(d)) {
            m_err << badDateMessage() << " (--from/--to YYYY/MM/DD)\n";
            return int(ExitStatus::Usage);
        }
    if (!from.isEmpty() && !to.isEmpty())
        if (const std::optional<QString> problem = periodProblem(from, to)) {
            m_err << *problem << " (--from not after --to)\n";
            return int(ExitStatus::Usage);
        }
    if (!outputUsable(QStringLiteral("timeline")))
        return int(ExitStatus::Usage);

    const std::optional<ProductTimeline> read = readTimeline(product);
    if (!read)
        return int(ExitStatus::Failed);
    const ProductTimeline &t = *read;
    const std::vector<TimelineItem> items = t.between(from, to);
    if (!writeOutput(QStringLiteral("商品促銷歷程 %1 %2").arg(t.product, t.name),
            [&](QPainter &p, const QRectF &area) {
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

int CalendarCommand::prices()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("prices"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const QString product = value("product"), date = value("date");
    if (product.trimmed().isEmpty() || date.isEmpty()) {
        m_err << "請指定 --product 與 --date (give --product and --date)\n";
        return int(ExitStatus::Usage);
    }
    if (!isCompleteDate(date)) {
        m_err << badDateMessage() << " (--date YYYY/MM/DD)\n";
        return int(ExitStatus::Usage);
    }
    qint64 qty = 1;
    if (m_options.contains(QStringLiteral("qty"))) {
        bool ok = false;
        qty = value("qty").toLongLong(&ok);
        if (!ok || qty < 1 || qty > kMaxQuantity) {
            m_err << "--qty 必須是 1 到 " << kMaxQuantity
                  << " 的整數 (--qty is a whole number, 1 to " << kMaxQuantity << ")\n";
            return int(ExitStatus::Usage);
        }
    }
    const bool member = m_options.contains(QStringLiteral("member"));

    const std::optional<ProductTimeline> t = readTimeline(product);
    if (!t)
        return int(ExitStatus::Failed);
    const PricesOnDay p = pricesInEffect(*t, date, member, qty);
    if (*format == QLatin1String("json")) {
        QJsonArray inEffect;
        for (const BillInEffect &b : p.inEffect)
            inEffect.append(QJsonObject { { "bill", b.item.billId }, { "start", b.item.start },
                { "end", b.item.end }, { "price", b.item.price },
                { "member_price", b.item.memberPrice }, { "deals", dealsJson(b.item.deals) },
                { "total", b.way.total }, { "how", b.way.how } });
        QJsonArray packs;
        for (const PackInEffect &pack : p.packs) {
            QJsonObject o = packJson(pack.pack);
            o.insert("bill", pack.billId);
            packs.append(o);
        }
        const QJsonObject best { { "total", p.best.total },
            { "bill", p.bestBill.isEmpty() ? QJsonValue() : QJsonValue(p.bestBill) },
            { "how", p.best.how } };
        m_out << QJsonDocument(
            QJsonObject { { "product", p.product }, { "date", p.date }, { "member", p.member },
                { "qty", p.qty }, { "regular_total", p.regular.total }, { "in_effect", inEffect },
                { "packs", packs }, { "best", best }, { "overlap", p.overlap() } })
                     .toJson(QJsonDocument::Indented);
    } else {
        m_out << "商品 (product) " << p.product << " " << p.name << "  " << p.date << "  "
              << (member ? "會員 (member)" : "非會員 (guest)") << "  數量 (qty) " << qty << "\n";
        m_out << "原價 (regular)\t" << formatNumber(p.regular.total) << "\t" << p.regular.how
              << "\n";
        for (const BillInEffect &b : p.inEffect)
            m_out << b.item.billId << "\t" << b.item.start << " ~ " << b.item.end << "\t"
                  << formatNumber(b.way.total) << "\t" << b.way.how << "\n";
        for (const PackInEffect &pack : p.packs)
            m_out << "包裝 (pack, another code at the till) " << pack.billId << "\t"
                  << pack.pack.code << " " << pack.pack.name << " x" << formatNumber(pack.pack.qty)
                  << "\t" << formatNumber(pack.pack.price) << "/"
                  << formatNumber(pack.pack.memberPrice) << "\n";
        m_out << "最低 (best)\t" << formatNumber(p.best.total) << "\t"
              << (p.bestBill.isEmpty() ? QStringLiteral("原價 (regular)") : p.bestBill) << "\t"
              << p.best.how << "\n";
        if (p.overlap())
            m_out << overlapNotice(int(p.inEffect.size())) << "\n";
    }
    m_out.flush();
    return int(p.overlap() ? ExitStatus::Findings : ExitStatus::Done);
}
