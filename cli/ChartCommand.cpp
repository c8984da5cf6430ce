/*
 * Helpers for the picture commands. outputUsable checks that --output names a picture kind and
 * that a QGuiApplication is running; writeOutput draws the picture when --output was given;
 * readTimeline reads a product's timeline through a temporary SiteSession. The static helpers turn
 * deals and packs into JSON objects with snake_case keys, or into text.
 */
#include "cli/ChartCommand.h"

#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include "db/Conversions.h"

#include <QGuiApplication>

QJsonArray ChartCommand::dealsJson(const std::vector<TimelineDeal> &deals)
{
    QJsonArray out;
    for (const TimelineDeal &d : deals)
        out.append(QJsonObject {
            { "qty", d.qty }, { "price", d.price }, { "member_price", d.memberPrice } });
    return out;
}

QJsonObject ChartCommand::packJson(const TimelinePack &p)
{
    return { { "code", p.code }, { "name", p.name }, { "qty", p.qty }, { "price", p.price },
        { "member_price", p.memberPrice } };
}

QJsonArray ChartCommand::packsJson(const std::vector<TimelinePack> &packs)
{
    QJsonArray out;
    for (const TimelinePack &p : packs)
        out.append(packJson(p));
    return out;
}

QString ChartCommand::dealsText(const std::vector<TimelineDeal> &deals)
{
    QStringList out;
    for (const TimelineDeal &d : deals)
        out << QStringLiteral("買%1 %2/%3")
                   .arg(formatNumber(d.qty), formatNumber(d.price), formatNumber(d.memberPrice));
    // "-" when there are no deals, so a text column is never empty.
    return out.isEmpty() ? QStringLiteral("-") : out.join(QStringLiteral(", "));
}

bool ChartCommand::outputUsable(const QString &command) const
{
    // With no --output there is nothing to check.
    if (!m_options.contains(QStringLiteral("output")))
        return true;
    // The kind is judged by chartKind from the file name; a name of no known kind is refused with
    // chartKindMessage.
    if (chartKind(option("output")) == ChartKind::None) {
        m_err << "--output " << chartKindMessage() << "\n";
        return false;
    }
    // Pictures need a running QGuiApplication; under a plain QCoreApplication the command stops as
    // a usage error.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_err << command << " --output 需要圖形程式庫 (pictures need a QGuiApplication)\n";
        return false;
    }
    return true;
}

bool ChartCommand::writeOutput(const QString &title, const ChartPaint &paint) const
{
    if (!m_options.contains(QStringLiteral("output")))
        return true;
    // writeChart returns an empty string on success, otherwise the message to show.
    const QString error = writeChart(option("output"), title, paint);
    if (!error.isEmpty())
        m_err << error << "\n";
    return error.isEmpty();
}

std::optional<ProductTimeline> ChartCommand::readTimeline(const QString &product) const
{
    ProductTimeline t = SiteSession(m_siteDir).work().timeline(product);
    // A product code with no match prints the message and returns nullopt for the caller to turn
    // into an exit status.
    if (!t.found) {
        m_err << "查無此商品 (no such product): " << product << "\n";
        return std::nullopt;
    }
    return t;
}
