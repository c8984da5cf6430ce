#pragma once

// How the sheet fuzzers read their input. The CSV fuzzer's first byte picks the options
// (bits 0-1 the separator: found, comma, tab, semicolon; bits 2-3 the encoding: found,
// UTF-8, Big5, UTF-16LE), the rest is the file. The XLSX fuzzer's first byte picks the
// form of the rest: even, an archive's bytes as they are; odd, the texts of five parts
// (worksheet, shared strings, styles, workbook, workbook relationships) separated by
// "\n--part--\n", stored in an archive made here, so that the fuzzer changes the XML
// itself rather than its compressed bytes.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <cstdint>

namespace SheetFuzzInput {

inline const char *partNames[] = { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
    "xl/styles.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels" };
inline const QByteArray separator = "\n--part--\n";

inline void put16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A ZIP archive with the parts stored (not compressed).
inline QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &parts)
{
    QByteArray out, central;
    for (const auto &p : parts) {
        const uint32_t crc = uint32_t(
            crc32(0, reinterpret_cast<const Bytef *>(p.second.constData()), uInt(p.second.size())));
        const uint32_t offset = uint32_t(out.size());
        const auto header = [&](QByteArray &b, bool isCentral) {
            put32(b, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral)
                put16(b, 20);
            put16(b, 20);
            put16(b, 0); // flags
            put16(b, 0); // stored
            put16(b, 0);
            put16(b, 0x21); // 1980/01/01
            put32(b, crc);
            put32(b, uint32_t(p.second.size()));
            put32(b, uint32_t(p.second.size()));
            put16(b, uint32_t(p.first.size()));
            put16(b, 0);
            if (isCentral) {
                put16(b, 0);
                put16(b, 0);
                put16(b, 0);
                put32(b, 0);
                put32(b, offset);
            }
            b += p.first;
        };
        header(out, false);
        out += p.second;
        header(central, true);
    }
    const uint32_t at = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(parts.size()));
    put16(out, uint32_t(parts.size()));
    put32(out, uint32_t(central.size()));
    put32(out, at);
    put16(out, 0);
    return out;
}

inline QByteArray rootRelationships()
{
    return "<?xml version=\"1.0\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/"
           "2006/relationships\"><Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/"
           "officeDocument/2006/relationships/officeDocument\" "
           "Target=\"xl/workbook.xml\"/></Relationships>";
}

// The archive the XLSX fuzzer reads from its input (without the first byte).
inline QByteArray archiveOf(uint8_t form, const QByteArray &rest)
{
    if (!(form & 1))
        return rest;
    QList<QPair<QByteArray, QByteArray>> parts { { "_rels/.rels", rootRelationships() } };
    qsizetype from = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype end = rest.indexOf(separator, from);
        parts.append({ partNames[i], rest.mid(from, end < 0 ? -1 : end - from) });
        if (end < 0)
            break;
        from = end + separator.size();
    }
    return storedZip(parts);
}

} // namespace SheetFuzzInput
