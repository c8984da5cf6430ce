/*
 * Prints which bills are in effect for one product on one day and the cheapest way to buy the
 * asked quantity, as text or as indented JSON. run checks --format, --product, --date and --qty
 * before reading anything. It then reads the product's timeline and hands it to pricesInEffect,
 * which does all the pricing; this file only lays out the result. Packs are listed apart because
 * they ring up under another code at the till. When the result reports an overlap, a notice is
 * shown and the exit is Findings.
 */
#include "cli/PricesCommand.h"

#include "cli/CommandTable.h"

#include "item/Period.h"
#include "schedule/PricesInEffect.h"
#include "service/PromotionSession.h"

#include "db/Conversions.h"

#include <QJsonDocument>

int PricesCommand::run()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("prices"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const QString product = option("product"), date = option("date");
    // A product of only spaces counts as missing. The date is tested only for emptiness here and
    // for its shape just below, so an empty date gets this message rather than the bad-date one.
    if (product.trimmed().isEmpty() || date.isEmpty()) {
        m_err << "請指定 --product 與 --date (give --product and --date)\n";
        return int(ExitStatus::Usage);
    }
    if (!isCompleteDate(date)) {
        m_err << badDateMessage() << " (--date YYYY/MM/DD)\n";
        return int(ExitStatus::Usage);
    }
    // Without --qty the prices are for one unit. With it, text such as "0", "-2", "1.5" or a
    // number above kMaxQuantity is refused before the database is touched.
    qint64 qty = 1;
    if (m_options.contains(QStringLiteral("qty"))) {
        bool ok = false;
        qty = option("qty").toLongLong(&ok);
        if (!ok || qty < 1 || qty > kMaxQuantity) {
            m_err << "--qty 必須是 1 到 " << kMaxQuantity
                  << " 的整數 (--qty is a whole number, 1 to " << kMaxQuantity << ")\n";
            return int(ExitStatus::Usage);
        }
    }
    const bool member = m_options.contains(QStringLiteral("member"));

    // No timeline means the read failed, so the exit is Failed rather than Usage, since the
    // options themselves were fine.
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
        // An empty bestBill means no bill beats the regular price. JSON shows the bill as null,
        // and text prints 原價 (regular) in its place.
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
    // An overlap makes the exit Findings even though everything was printed, so a script can tell
    // it apart from a plain Done.
    return int(p.overlap() ? ExitStatus::Findings : ExitStatus::Done);
}
