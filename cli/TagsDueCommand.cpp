#include "cli/TagsDueCommand.h"

#include "cli/CommandTable.h"
#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue faceJson(const std::optional<TagFace> &face)
{
    if (!face)
        return QJsonValue::Null;
    return QJsonObject { { "bill", face->bill }, { "price", face->price },
        { "member", face->member }, { "regular", face->regular }, { "deals", face->deals },
        { "limit", face->limit }, { "dates", face->dates } };
}

QString csvCell(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString faceText(const std::optional<TagFace> &face)
{
    return face ? face->text() : QStringLiteral("-");
}

} // namespace

int TagsDueCommand::run()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("tags due"), QStringLiteral("format")), m_err);
    const QString date = day();
    if (!format || date.isEmpty())
        return int(ExitStatus::Usage);
    const ShelfDay list = SiteSession(m_siteDir).work().shelfDay(date);
    const ShelfCounts counts = list.counts();
    if (*format == QLatin1String("json")) {
        QJsonArray tags;
        for (const ShelfLine &l : list.lines)
            tags.append(
                QJsonObject { { "product", l.product }, { "name", l.name }, { "place", l.place },
                    { "action", actionKey(l.due.action) }, { "shelf", faceJson(l.shows()) },
                    { "due", faceJson(l.must) }, { "bills", QJsonArray::fromStringList(l.bills) },
                    { "state", stateKey(l.due.state) } });
        const QJsonObject root { { "date", list.date },
            { "counts",
                QJsonObject { { "new", counts.added }, { "change", counts.changed },
                    { "down", counts.down }, { "unprinted", counts.unprinted },
                    { "unhung", counts.unhung } } },
            { "tags", tags } };
        m_out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    } else if (*format == QLatin1String("csv")) {
        m_out << "product,name,place,action,state,shelf,due,bills\r\n";
        for (const ShelfLine &l : list.lines)
            m_out << QStringList { csvCell(l.product), csvCell(l.name), csvCell(l.place),
                actionKey(l.due.action), stateKey(l.due.state),
                csvCell(l.shows() ? l.shows()->text() : QString()),
                csvCell(l.must ? l.must->text() : QString()), csvCell(l.bills.join(' ')) }
                         .join(QLatin1Char(','))
                  << "\r\n";
    } else {
        m_out << list.summary() << "\n";
        for (const ShelfLine &l : list.lines) {
            m_out << (l.place.isEmpty() ? QStringLiteral("-") : l.place) << "\t" << l.product
                  << "\t" << l.name << "\t" << actionCaption(l.due.action) << "\t"
                  << stateCaption(l.due.state) << "\t" << faceText(l.shows()) << " -> "
                  << faceText(l.must);
            if (l.overlap())
                m_out << "\t重疊 " << l.bills.join(QLatin1Char(' '));
            m_out << "\n";
        }
    }
    m_out.flush();
    return int(counts.pending ? ExitStatus::Findings : ExitStatus::Done);
}
