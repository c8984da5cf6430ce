/*
 * Decides, for each cell format of a styles part, whether it shows numbers as dates. parse walks
 * the XML once and collects custom format codes from numFmt elements, keyed by id. For each xf
 * inside cellXfs it appends one flag, computed by isDateFormat from that xf's numFmtId and the
 * code collected for it. A flag's index is therefore the cell format that a cell's s attribute
 * names, and a custom code counts only if its numFmt comes before the xf in the document.
 */
#include "sheet/XlsxStyles.h"

#include "sheet/XlsxXml.h"

#include <QHash>
#include <QXmlStreamReader>

bool XlsxStyles::isDateFormat(int id, const QString &code)
{
    // These ids count as dates whatever code the part gives them.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58) || (id >= 71 && id <= 81))
        return true;
    // Leave out quoted text, escaped characters, fills and paddings, and the brackets
    // of colours, conditions and locales; keep the elapsed-time ones.
    const QString c = code;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (ch == QLatin1Char('"')) {
            // An unclosed quote or bracket ends the scan, so nothing after it can make the code a
            // date.
            const qsizetype end = c.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // The next character is literal after a backslash, or only a fill or padding character
            // after * or _, so it is stepped over.
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const qsizetype end = c.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                break;
            const QString inside = c.mid(i + 1, end - i - 1).toLower();
            // [h], [mm] and [ss] are elapsed times. Brackets such as [Red], [>100] or mixes like
            // [hm] are skipped whole.
            if (!inside.isEmpty()
                && (inside.count(QLatin1Char('h')) == inside.size()
                    || inside.count(QLatin1Char('m')) == inside.size()
                    || inside.count(QLatin1Char('s')) == inside.size()))
                return true;
            i = end;
        } else {
            switch (ch.toLower().unicode()) {
            case 'y':
            case 'm':
            case 'd':
            case 'h':
            case 's':
                return code.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0;
            default:
                break;
            }
        }
    }
    return false;
}

bool XlsxStyles::parse(const QByteArray &data, QString *error)
{
    // Clearing first makes a second parse replace the flags, not extend them.
    m_date.clear();
    QHash<int, QString> codes;
    QXmlStreamReader xml(data);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD)
            return XlsxXml::refuseDtd(QStringLiteral("styles"), error);
        if (t == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("numFmt")) {
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                    xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (name == QLatin1String("xf") && inCellXfs) {
                bool ok = false;
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt(&ok);
                // A missing or non-numeric numFmtId gives false. An id with no collected code is
                // decided by its built-in range alone.
                m_date.push_back(ok && isDateFormat(id, codes.value(id)));
                // Caps the flags held in memory at a million cell formats.
                if (m_date.size() > 1000000)
                    return XlsxXml::broken(
                        QStringLiteral("styles"), QStringLiteral("too many formats"), error);
            }
        } else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        return XlsxXml::broken(QStringLiteral("styles"), xml.errorString(), error);
    return true;
}
