/*
 * Reads one worksheet of an XLSX archive row by row. readWorkbook follows the root relationships
 * to the workbook part, then the workbook's relationships to its shared strings and styles, then
 * the workbook's sheet list to each worksheet's part. read() picks a sheet, loads the shared
 * strings and styles whole into memory, and streams only the worksheet through streamXml into a
 * SheetParser. SheetParser turns cells into SheetCells and passes whole rows to the caller. Every
 * part is parsed with QXmlStreamReader, a part holding a DTD is refused, and the parts are read
 * under partLimit, sharedStringsLimit or sheetLimit.
 */
#include "sheet/XlsxReader.h"

#include "sheet/CellText.h"
#include "sheet/XlsxArchive.h"
#include "sheet/XlsxStyles.h"
#include "sheet/XlsxXml.h"

#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Filled by readWorkbook. names[i] and parts[i] describe the same worksheet, and sharedStrings and
// styles stay empty when the workbook has no such relationship.
struct Workbook
{
    QStringList names; // the worksheets in their order
    QStringList parts; // their parts
    QString sharedStrings, styles;
    bool date1904 = false;
};

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a part at the root gives "".
QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a part name, relative to the folder of the part that has
// it, or from the root when it begins with "/".
QString resolve(const QString &folder, const QString &target)
{
    // Example: "worksheets/sheet1.xml" from "xl/" gives "xl/worksheets/sheet1.xml",
    // "/xl/styles.xml" gives "xl/styles.xml", and "../a.xml" from "xl/" gives "a.xml". A ".." at
    // the root is dropped, so the result never climbs above the root and never starts with a
    // slash.
    QStringList path;
    const QString full = target.startsWith(QLatin1Char('/')) ? target : folder + target;
    for (const QString &piece : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".."))
            path.isEmpty() ? void() : path.removeLast();
        else if (piece != QLatin1String("."))
            path << piece;
    }
    return path.join(QLatin1Char('/'));
}

struct Relationship
{
    QString type; // the last piece of its type: "worksheet", "sharedStrings", ...
    QString target;
};

bool readRelationships(const XlsxArchive &archive, const QString &part,
    QHash<QString, Relationship> *relationships, QString *error)
{
    QByteArray data;
    if (!archive.read(part, XlsxReader::partLimit, &data, error))
        return false;
    // Targets are relative to the folder of the part the relationships belong to.
    QString folder = folderOf(part);
    // A .rels part sits in a _rels folder beside its source part. So "xl/_rels/workbook.xml.rels"
    // gives "xl/", and "_rels/.rels" gives the root.
    if (folder.endsWith(QLatin1String("_rels/")))
        folder.chop(6);
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD)
            return XlsxXml::refuseDtd(part, error);
        if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            // External targets are not parts of the archive, so they are left out.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString type = a.value(QLatin1String("Type")).toString();
            // A later Relationship with the same Id replaces an earlier one.
            relationships->insert(a.value(QLatin1String("Id")).toString(),
                { type.section(QLatin1Char('/'), -1),
                    resolve(folder, a.value(QLatin1String("Target")).toString()) });
        }
    }
    if (xml.hasError())
        return XlsxXml::broken(part, xml.errorString(), error);
    return true;
}

bool readWorkbook(const XlsxArchive &archive, Workbook *book, QString *error)
{
    QHash<QString, Relationship> root;
    if (!archive.contains(QStringLiteral("_rels/.rels"))) {
        *error = QStringLiteral("不是試算表檔案 (not a spreadsheet file): no workbook");
        return false;
    }
    if (!readRelationships(archive, QStringLiteral("_rels/.rels"), &root, error))
        return false;
    QString workbookPart;
    // Only the relationship typed officeDocument names the workbook part. A root without one, or
    // one naming a part missing from the archive, is not a spreadsheet.
    for (const Relationship &r : std::as_const(root))
        if (r.type == QLatin1String("officeDocument"))
            workbookPart = r.target;
    if (workbookPart.isEmpty() || !archive.contains(workbookPart)) {
        *error = QStringLiteral("不是試算表檔案 (not a spreadsheet file): no workbook");
        return false;
    }
    QHash<QString, Relationship> rels;
    // Example: "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels".
    const QString relsPart = folderOf(workbookPart) + QStringLiteral("_rels/")
        + workbookPart.section(QLatin1Char('/'), -1) + QStringLiteral(".rels");
    if (!readRelationships(archive, relsPart, &rels, error))
        return false;
    for (const Relationship &r : std::as_const(rels)) {
        if (r.type == QLatin1String("sharedStrings"))
            book->sharedStrings = r.target;
        else if (r.type == QLatin1String("styles"))
            book->styles = r.target;
    }
    QByteArray data;
    if (!archive.read(workbookPart, XlsxReader::partLimit, &data, error))
        return false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD)
            return XlsxXml::refuseDtd(workbookPart, error);
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("workbookPr")) {
            // Only "1" and "true" turn on the 1904 date system. Any other value, or a missing
            // attribute, leaves the 1900 system.
            const auto v = a.value(QLatin1String("date1904"));
            book->date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            // The relationship id is r:id in the relationships namespace.
            QString id;
            // attribute.name() is the local name, so r:id matches "id" whatever prefix the file
            // binds to the namespace.
            for (const QXmlStreamAttribute &attribute : a)
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            const Relationship r = rels.value(id);
            // A sheet whose id is unknown, or whose relationship is not of type worksheet, is left
            // out. Names and positions therefore count worksheets only.
            if (r.type == QLatin1String("worksheet")) {
                book->names << a.value(QLatin1String("name")).toString();
                book->parts << r.target;
            }
        }
    }
    if (xml.hasError())
        return XlsxXml::broken(workbookPart, xml.errorString(), error);
    if (book->names.isEmpty()) {
        *error = QStringLiteral("活頁簿沒有工作表 (the workbook has no worksheet)");
        return false;
    }
    return true;
}

// Feeds a part to a token handler as it inflates. handle(xml) returns false to stop
// with *error set (or with stop set).
template<typename Handler>
bool streamXml(const XlsxArchive &archive, const QString &part, qint64 limit, Handler handle,
    QString *error, const SheetReader::ProgressCallback &progress = {})
{
    // Chunks are added to one reader as they inflate, so a token cut at a chunk's end is finished
    // by the next chunk.
    QXmlStreamReader xml;
    bool failed = false, stopped = false;
    const bool ok = archive.stream(
        part, limit,
        [&](const QByteArray &chunk, qint64 done, qint64 total) {
            xml.addData(chunk);
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType t = xml.readNext();
                // Invalid comes both when the data so far runs out and with a real error. The
                // hasError check after the loop tells them apart.
                if (t == QXmlStreamReader::Invalid)
                    break;
                if (t == QXmlStreamReader::DTD) {
                    failed = true;
                    return XlsxXml::refuseDtd(part, error);
                }
                // The handler returns 1 to go on, 0 to stop with success, and a negative value for
                // an error whose message it has already set.
                const int r = handle(xml, t);
                if (r < 0) {
                    failed = true;
                    return false;
                }
                if (r == 0) {
                    stopped = true;
                    return false;
                }
            }
            if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                failed = true;
                return XlsxXml::broken(part, xml.errorString(), error);
            }
            // Progress is reported once per chunk, after its tokens are handled, in bytes of the
            // inflated part.
            if (progress)
                progress(done, total);
            return true;
        },
        error);
    if (!ok || failed)
        return false;
    // A stop by the handler skips the end-of-document checks, since the rest of the part was never
    // read.
    if (stopped)
        return true;
    if (xml.hasError())
        return XlsxXml::broken(part, xml.errorString(), error);
    // An empty part (no token at all), or one whose document never ends, is broken even though
    // every chunk parsed.
    if (!xml.atEnd() || xml.tokenType() == QXmlStreamReader::NoToken)
        return XlsxXml::broken(part, QStringLiteral("the part ends early"), error);
    return true;
}

bool readSharedStrings(
    const XlsxArchive &archive, const QString &part, std::vector<QString> *strings, QString *error)
{
    QString text;
    // rPh holds phonetic readings. Counting its depth keeps the text of its <t> out of the string.
    int phonetic = 0; // inside <rPh>
    bool inText = false;
    const auto handle = [&](QXmlStreamReader &xml, QXmlStreamReader::TokenType t) -> int {
        if (t == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            // Each <si> is one shared string, so a string's position in strings is the number that
            // a cell of type "s" refers to.
            if (name == QLatin1String("si"))
                text.clear();
            else if (name == QLatin1String("rPh"))
                ++phonetic;
            else if (name == QLatin1String("t") && !phonetic)
                inText = true;
        } else if (t == QXmlStreamReader::Characters) {
            if (inText) {
                text += xml.text();
                // The length is checked as the text grows, so an overlong string fails before it
                // is stored whole.
                if (text.size() > XlsxReader::maxTextLength) {
                    XlsxXml::broken(part, QStringLiteral("a text is too long"), error);
                    return -1;
                }
            }
        } else if (t == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("t"))
                inText = false;
            else if (name == QLatin1String("rPh"))
                phonetic = qMax(0, phonetic - 1);
            else if (name == QLatin1String("si")) {
                // The count is checked before push_back, so at most maxSharedStrings entries are
                // ever stored.
                if (strings->size() >= size_t(XlsxReader::maxSharedStrings)) {
                    XlsxXml::broken(part,
                        QStringLiteral("more than %1 texts").arg(XlsxReader::maxSharedStrings),
                        error);
                    return -1;
                }
                strings->push_back(XlsxXml::unescape(text));
            }
        }
        return 1;
    };
    return streamXml(archive, part, XlsxReader::sharedStringsLimit, handle, error);
}

// The rows of a worksheet as they stream by.
class SheetParser
{
public:
    SheetParser(const std::vector<QString> &strings, const XlsxStyles &styles, bool date1904,
        const SheetReader::RowCallback &onRow, const QString &part, QString *error)
        : m_strings(strings)
        , m_styles(styles)
        , m_date1904(date1904)
        , m_onRow(onRow)
        , m_part(part)
        , m_error(error)
    { }

    // 1 go on, 0 stop (the callback said so), -1 error.
    int handle(QXmlStreamReader &xml, QXmlStreamReader::TokenType t)
    {
        if (t == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            // <c> and <row> are handled in any state. The other elements matter only inside a
            // cell.
            if (name == QLatin1String("c"))
                return startCell(xml.attributes());
            if (name == QLatin1String("row"))
                return startRow(xml.attributes());
            if (!m_inCell)
                return 1;
            if (name == QLatin1String("v")) {
                m_collect = true;
            } else if (name == QLatin1String("is")) {
                m_inline = true;
            } else if (name == QLatin1String("rPh")) {
                ++m_phonetic;
            } else if (name == QLatin1String("t") && m_inline && !m_phonetic) {
                m_collect = true;
            }
        } else if (t == QXmlStreamReader::Characters) {
            // Text from <v> and from inline <t> goes into the one m_value, and the length limit
            // applies while it grows.
            if (m_collect) {
                m_value += xml.text();
                if (m_value.size() > XlsxReader::maxTextLength)
                    return fail(QStringLiteral("a cell's text is too long"));
            }
        } else if (t == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("v") || name == QLatin1String("t"))
                m_collect = false;
            else if (name == QLatin1String("rPh"))
                m_phonetic = qMax(0, m_phonetic - 1);
            else if (name == QLatin1String("is"))
                m_inline = false;
            else if (name == QLatin1String("c"))
                return endCell();
            else if (name == QLatin1String("row"))
                return endRow();
        }
        return 1;
    }

private:
    int fail(const QString &detail)
    {
        XlsxXml::broken(m_part, detail, m_error);
        return -1;
    }

    int startRow(const QXmlStreamAttributes &a)
    {
        // A row without an r attribute follows the last one: after row 4 comes row 5.
        qint64 number = m_lastRow + 1;
        const auto r = a.value(QLatin1String("r"));
        if (!r.isEmpty()) {
            bool ok = false;
            number = r.toLongLong(&ok);
            if (!ok)
                return fail(QStringLiteral("row number \"%1\"").arg(r.toString()));
        }
        // Row numbers must rise strictly, so a repeated or earlier number is an error rather than
        // a merged row. maxRows also bounds how many empty rows endRow may deliver before a jump.
        if (number <= m_lastRow || number > XlsxReader::maxRows)
            return fail(QStringLiteral("row %1 out of order or past the last row").arg(number));
        m_lastRow = number;
        m_row.clear();
        m_lastColumn = 0;
        return 1;
    }

    int startCell(const QXmlStreamAttributes &a)
    {
        if (m_lastRow == 0)
            m_lastRow = 1; // a cell outside any row: row 1
        // A cell without r follows the previous cell of its row: after B comes C (3). With r only
        // the letters count, so "C7" gives column 3 whatever row it names.
        int column = m_lastColumn + 1;
        const auto r = a.value(QLatin1String("r"));
        if (!r.isEmpty()) {
            column = XlsxReader::column(r);
            if (column <= 0)
                return fail(QStringLiteral("cell reference \"%1\"").arg(r.toString()));
        }
        if (column > XlsxReader::maxColumns)
            return fail(QStringLiteral("cell past the last column"));
        m_lastColumn = column;
        const auto type = a.value(QLatin1String("t"));
        // An unknown type is read as a number, like a missing one. "str" and "inlineStr" both give
        // text.
        m_type = type.isEmpty() || type == QLatin1String("n")                    ? Type::Number
            : type == QLatin1String("s")                                         ? Type::Shared
            : type == QLatin1String("inlineStr") || type == QLatin1String("str") ? Type::Text
            : type == QLatin1String("b")                                         ? Type::Boolean
            : type == QLatin1String("e")                                         ? Type::Error
            : type == QLatin1String("d")                                         ? Type::IsoDate
                                                                                 : Type::Number;
        bool ok = false;
        // A missing or unreadable style index falls back to style 0.
        m_style = a.value(QLatin1String("s")).toInt(&ok);
        if (!ok)
            m_style = 0;
        m_value.clear();
        m_inCell = true;
        // All per-cell state is reset here, so nothing from the previous cell carries into this
        // one.
        m_collect = m_inline = false;
        m_phonetic = 0;
        return 1;
    }

    int endCell()
    {
        m_inCell = m_collect = false;
        SheetCell cell;
        // Each branch either builds the cell or returns 1 without storing anything. An empty value
        // gives no cell for the shared, boolean, error and number types.
        if (m_type == Type::Shared) {
            if (m_value.trimmed().isEmpty())
                return 1;
            bool ok = false;
            // The value is an index into the shared strings: "3" picks the fourth <si>. A negative
            // or missing index fails the whole read.
            const qint64 index = m_value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || size_t(index) >= m_strings.size())
                return fail(QStringLiteral("shared string %1 does not exist").arg(m_value));
            cell = CellText::textCell(m_strings[size_t(index)]);
        } else if (m_type == Type::Text) {
            cell = CellText::textCell(XlsxXml::unescape(m_value));
        } else if (m_type == Type::Boolean) {
            if (m_value.isEmpty())
                return 1;
            cell.kind = SheetCell::Kind::Boolean;
            // Any value other than "0" reads as TRUE.
            cell.number = m_value.trimmed() == QLatin1String("0") ? 0 : 1;
            cell.text = CellText::boolean(cell.number != 0);
        } else if (m_type == Type::Error) {
            if (m_value.isEmpty())
                return 1;
            cell.kind = SheetCell::Kind::Error;
            cell.text = m_value;
        } else if (m_type == Type::IsoDate) {
            // A type "d" cell holds an ISO 8601 date-time. A value QDateTime cannot parse, or one
            // CellText cannot show as a date, is kept as text.
            const QDateTime when = QDateTime::fromString(m_value.trimmed(), Qt::ISODate);
            if (!when.isValid()) {
                cell = CellText::textCell(m_value);
            } else {
                const QDate d = when.date();
                const QTime t = when.time();
                cell.kind = SheetCell::Kind::Date;
                cell.number = CellText::serial(
                    d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), m_date1904);
                cell.text = CellText::date(cell.number, m_date1904);
                if (cell.text.isEmpty())
                    cell = CellText::textCell(m_value);
            }
        } else {
            const QString v = m_value.trimmed();
            if (v.isEmpty())
                return 1;
            bool ok = false;
            const double number = v.toDouble(&ok);
            // A value that is not a finite number is kept as text instead of failing the read.
            if (!ok || !std::isfinite(number)) {
                cell = CellText::textCell(m_value);
            } else if (m_styles.isDate(m_style)
                && !(cell.text = CellText::date(number, m_date1904)).isEmpty()) {
                cell.kind = SheetCell::Kind::Date;
                cell.number = number;
            } else {
                cell = CellText::numberCell(number);
            }
        }
        if (cell.kind == SheetCell::Kind::Empty)
            return 1;
        // The row grows to the cell's column, so any gap before it becomes Empty cells: a lone
        // cell in C gives [Empty, Empty, C]. A later cell with the same column replaces the
        // earlier one.
        if (m_row.size() < size_t(m_lastColumn))
            m_row.resize(size_t(m_lastColumn));
        m_row[size_t(m_lastColumn - 1)] = std::move(cell);
        return 1;
    }

    int endRow()
    {
        // A row with no stored cell is not delivered. It goes out later as a gap row only if a row
        // with data follows.
        if (m_row.empty())
            return 1;
        // Rows skipped since the last delivered one go out first as empty vectors. With data in
        // rows 1 and 4, the callback sees 1, then 2 and 3 empty, then 4.
        for (qint64 r = m_delivered + 1; r < m_lastRow; ++r) {
            SheetRow empty;
            if (!m_onRow(r, empty))
                return 0;
        }
        m_delivered = m_lastRow;
        const bool more = m_onRow(m_lastRow, m_row);
        // Clearing the row here lets finish() tell whether any cells are still pending.
        m_row.clear();
        return more ? 1 : 0;
    }

public:
    // Cells outside any <row> (not written by any known program) end with the part.
    int finish() { return m_row.empty() ? 1 : endRow(); }
    // The last row number handed to the callback; 0 means no row has been delivered yet.
    qint64 delivered() const { return m_delivered; }

private:
    const std::vector<QString> &m_strings;
    const XlsxStyles &m_styles;
    const bool m_date1904;
    const SheetReader::RowCallback &m_onRow;
    const QString m_part;
    QString *m_error;

    qint64 m_lastRow = 0;
    qint64 m_delivered = 0;
    int m_lastColumn = 0;
    SheetRow m_row;
    bool m_inCell = false, m_collect = false, m_inline = false;
    int m_phonetic = 0;
    enum class Type { Number, Shared, Text, Boolean, Error, IsoDate };
    Type m_type = Type::Number;
    QString m_value;
    int m_style = 0;
};

} // namespace

// Letters are read as base 26 with A as 1: "AB12" gives 1 × 26 + 2 = 28 and stops at the first
// digit. A reference starting with a non-letter gives 0. One past maxColumns gives maxColumns + 1
// at once, so the value cannot overflow.
int XlsxReader::column(QStringView reference)
{
    int column = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        column = column * 26 + (u - 'A' + 1);
        if (column > maxColumns)
            return maxColumns + 1;
    }
    return column;
}

QStringList XlsxReader::sheetNames(const XlsxArchive &archive, QString *error)
{
    Workbook book;
    if (!readWorkbook(archive, &book, error))
        return {};
    return book.names;
}

bool XlsxReader::read(const XlsxArchive &archive, const SheetReadOptions &options,
    const SheetReader::RowCallback &onRow, QString *error,
    const SheetReader::ProgressCallback &progress)
{
    Workbook book;
    if (!readWorkbook(archive, &book, error))
        return false;
    int index = 0;
    // A number in range picks by position first, so "2" is the second worksheet even if another
    // sheet is named "2". Any other text, or a number out of range, is looked up as a name.
    if (!options.sheet.isEmpty()) {
        bool isNumber = false;
        const int position = options.sheet.toInt(&isNumber);
        if (isNumber && position >= 1 && position <= book.names.size())
            index = position - 1;
        else if ((index = int(book.names.indexOf(options.sheet))) < 0) {
            *error = QStringLiteral("找不到工作表 (no such worksheet): %1; 工作表 (worksheets): %2")
                         .arg(options.sheet, book.names.join(QStringLiteral(", ")));
            return false;
        }
    }
    std::vector<QString> strings;
    // Shared strings and styles are optional. A missing relationship or part leaves strings empty,
    // so any cell of type "s" then fails, and leaves styles default-constructed.
    if (!book.sharedStrings.isEmpty() && archive.contains(book.sharedStrings)
        && !readSharedStrings(archive, book.sharedStrings, &strings, error))
        return false;
    XlsxStyles styles;
    if (!book.styles.isEmpty() && archive.contains(book.styles)) {
        QByteArray data;
        if (!archive.read(book.styles, partLimit, &data, error) || !styles.parse(data, error))
            return false;
    }
    const QString part = book.parts[index];
    SheetParser parser(strings, styles, book.date1904, onRow, part, error);
    bool stopped = false;
    // stopped records whether the handler's last result was 0. streamXml returns true in that
    // case, and the check below keeps finish() from delivering rows after the callback has said
    // stop.
    const bool ok = streamXml(
        archive, part, sheetLimit,
        [&](QXmlStreamReader &xml, QXmlStreamReader::TokenType t) {
            const int r = parser.handle(xml, t);
            stopped = r == 0;
            return r;
        },
        error, progress);
    if (!ok)
        return false;
    if (stopped)
        return true;
    // finish() delivers a row still pending. A sheet that then has delivered no row at all is
    // reported as holding no data.
    const int last = parser.finish();
    if (last < 0)
        return false;
    // A last value of 0 means the callback stopped on that final row, which counts as success.
    if (last > 0 && parser.delivered() == 0) {
        *error = QStringLiteral("工作表「%1」沒有資料 (the worksheet holds no data)")
                     .arg(book.names[index]);
        return false;
    }
    return true;
}
