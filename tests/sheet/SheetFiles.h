/*
 * Helpers that turn test inputs into files and turn reader output into one comparable string.
 * xlsxParts builds the package parts of a workbook (root relationships, workbook, workbook
 * relationships, one part per worksheet, plus optional shared strings and styles), and sheetXml
 * wraps row markup into a worksheet part. writeZip packs those parts into an archive on disk.
 * readJson runs SheetReader over that file and also checks that row numbers arrive as 1, 2, 3 and
 * so on.
 */
#pragma once

// Helpers of the sheet tests: files made from bytes, XLSX archives made part by part,
// and what the reader makes of a file as compact JSON (the texts of the cells).

#include "sheet/SheetReader.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

#include <zip.h>

using Parts = QList<QPair<QString, QByteArray>>;

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // False when the file cannot be opened or fewer bytes than given were written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive holding the parts, deflated.
inline bool writeZip(const QString &path, const Parts &parts)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    for (const auto &p : parts) {
        // With freep set to 0, libzip does not own the buffer, and it reads the bytes when
        // zip_close runs, so the parts must stay alive until then, as the caller's reference keeps
        // them.
        zip_source_t *s
            = zip_source_buffer(z, p.second.constData(), zip_uint64_t(p.second.size()), 0);
        // ZIP_FL_OVERWRITE lets a later part with the same name replace an earlier one.
        if (!s || zip_file_add(z, p.first.toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0) {
            // After a failed add the source is still the caller's to free; zip_discard drops the
            // archive without writing it.
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

inline const char *relsXml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

// The parts of a workbook with the given worksheets (named Sheet1, Sheet2, ... unless
// names are given), shared strings and styles when not empty.
inline Parts xlsxParts(const QList<QByteArray> &sheets, const QByteArray &sharedStrings = {},
    const QByteArray &styles = {}, const QStringList &names = {}, const QByteArray &workbookPr = {})
{
    // rel keeps its trailing slash so relationship types can be appended; chopped(1) drops it to
    // give the r: namespace.
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray book = "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
                      "spreadsheetml/2006/main\" xmlns:r=\""
        + rel.chopped(1) + "\">" + workbookPr + "<sheets>";
    QByteArray rels
        = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\">";
    Parts parts { { "_rels/.rels", relsXml() } };
    for (int i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        // Names shorter than the list of sheets leave the remaining sheets named SheetN.
        const QString name = i < names.size() ? names[i] : QStringLiteral("Sheet%1").arg(i + 1);
        // Sheet i gets sheetId and rId i+1, matching its relationship and the part
        // worksheets/sheet{i+1}.xml.
        book += "<sheet name=\"" + name.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n
            + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel
            + "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts << qMakePair(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets[i]);
    }
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rS\" Type=\"" + rel
            + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts << qMakePair(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    }
    if (!styles.isEmpty()) {
        // The styles target is absolute while the others are relative to xl/, so the reader is
        // given both forms of target.
        rels += "<Relationship Id=\"rT\" Type=\"" + rel + "styles\" Target=\"/xl/styles.xml\"/>";
        parts << qMakePair(QStringLiteral("xl/styles.xml"), styles);
    }
    parts << qMakePair(QStringLiteral("xl/workbook.xml"), book + "</sheets></workbook>")
          << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>");
    return parts;
}

inline QByteArray sheetXml(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
           "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

// The rows as the reader passes them: compact JSON of the cell texts ("[[\"a\"],[]]").
inline QString readJson(const QString &path, const SheetReadOptions &options, QString *error)
{
    QJsonArray rows;
    // The first row the reader passes must be numbered 1.
    qint64 expected = 1;
    bool inOrder = true;
    error->clear();
    const bool ok = SheetReader::read(
        path, options,
        [&](qint64 number, SheetRow &row) {
            // Once a number skips or repeats, inOrder stays false for the rest of the read.
            inOrder = inOrder && number == expected++;
            QJsonArray cells;
            for (const SheetCell &c : row)
                cells.append(c.text);
            rows.append(cells);
            return true;
        },
        error);
    if (!inOrder)
        *error = QStringLiteral("rows out of order");
    // An empty string marks failure or disorder, since a file with no rows still gives "[]".
    return ok && inOrder ? QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))
                         : QString();
}
