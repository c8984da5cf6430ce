/*
 * Lists one day's shelf work as JSON, CSV or tab-separated text. Each ShelfLine carries the face
 * currently shown, the face due, the action and the state; JSON and CSV use keys while the text
 * form uses captions. The text form also adds a summary line and shows bills only where they
 * overlap. The exit is Findings when the day's counts have pending work, otherwise Done.
 */
#include "cli/TagsDueCommand.h"

#include "cli/CommandTable.h"
#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing face becomes JSON null rather than an empty object, so a reader can tell no face from
// a face with empty fields.
QJsonValue faceJson(const std::optional<TagFace> &face)
{
    if (!face)
        return QJsonValue::Null;
    return QJsonObject { { "bill", face->bill }, { "price", face->price },
        { "member", face->member }, { "regular", face->regular }, { "deals", face->deals },
        { "limit", face->limit }, { "dates", face->dates } };
}

// A dash stands for no face in the text output.
QString faceText(const std::optional<TagFace> &face)
{
    return face ? face->text() : QStringLiteral("-");
}

} // namespace

int TagsDueCommand::run()
{
    // Allowed formats come from CommandTable's declaration for "tags due"; an empty result means
    // the value was refused.
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("tags due"), QStringLiteral("format")), m_err);
    // day() returns empty for an unusable date. Both checks run before the site is opened.
    const QString date = day();
    if (!format || date.isEmpty())
        return int(ExitStatus::Usage);
    // The session is a temporary, ended at the end of this statement; the ShelfDay is held as a
    // value and outlives it.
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
        // Through the tool's one CSV writer: its quoting and its guard against a name
        // that a spreadsheet would run as a formula.
        std::vector<SheetRow> rows;
        // Every row, header included, passes through CellText::textRow before SheetWriter turns
        // the rows into CSV.
        auto row = [&rows](const QStringList &texts) { rows.push_back(CellText::textRow(texts)); };
        row({ QStringLiteral("product"), QStringLiteral("name"), QStringLiteral("place"),
            QStringLiteral("action"), QStringLiteral("state"), QStringLiteral("shelf"),
            QStringLiteral("due"), QStringLiteral("bills") });
        for (const ShelfLine &l : list.lines)
            row({ l.product, l.name, l.place, actionKey(l.due.action), stateKey(l.due.state),
                l.shows() ? l.shows()->text() : QString(), l.must ? l.must->text() : QString(),
                l.bills.join(QLatin1Char(' ')) });
        m_out << QString::fromUtf8(SheetWriter::csv(rows, false));
    } else {
        m_out << list.summary() << "\n";
        for (const ShelfLine &l : list.lines) {
            m_out << (l.place.isEmpty() ? QStringLiteral("-") : l.place) << "\t" << l.product
                  << "\t" << l.name << "\t" << actionCaption(l.due.action) << "\t"
                  << stateCaption(l.due.state) << "\t" << faceText(l.shows()) << " -> "
                  << faceText(l.must);
            // The text form lists bills only for overlapping lines, while CSV and JSON always
            // carry them.
            if (l.overlap())
                m_out << "\t重疊 " << l.bills.join(QLatin1Char(' '));
            m_out << "\n";
        }
    }
    m_out.flush();
    // Only counts.pending decides the exit; the other counts are reported but do not change it.
    return int(counts.pending ? ExitStatus::Findings : ExitStatus::Done);
}
