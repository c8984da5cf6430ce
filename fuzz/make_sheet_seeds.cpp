// Writes the sheet fuzzers' starting corpus: make_sheet_seeds csv|xlsx <folder>
// [files...]. The files given (the tests' data) go in as they are; a few hand-made
// texts and parts cover quoting, encodings, every cell type, styles and relationships.

#include "SheetFuzzInput.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>

// Writes the bytes only when the file opens; otherwise the seed is silently absent.
static void save(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

int main(int argc, char **argv)
{
    // Needs a mode, csv or xlsx, and a folder; anything else prints the usage line and exits with
    // 2.
    if (argc < 3 || (std::strcmp(argv[1], "csv") && std::strcmp(argv[1], "xlsx"))) {
        std::fprintf(stderr, "usage: make_sheet_seeds csv|xlsx <folder> [files...]\n");
        return 2;
    }
    const bool csv = !std::strcmp(argv[1], "csv");
    const QString dir = QString::fromLocal8Bit(argv[2]);
    int n = 0;
    // Seeds are numbered in the order written (seed-1, seed-2, ...), across both the given files
    // and the hand-made texts.
    const auto seed = [&](const QByteArray &bytes) {
        save(QStringLiteral("%1/seed-%2").arg(dir).arg(++n), bytes);
    };
    // A given file gets a zero first byte: for CSV the separator and encoding are found; for XLSX
    // the byte is even, so the rest is taken as an archive's bytes as they are. A file that will
    // not open is skipped and takes no number.
    for (int i = 3; i < argc; ++i) {
        QFile f(QString::fromLocal8Bit(argv[i]));
        if (f.open(QIODevice::ReadOnly))
            seed(QByteArray(1, '\0') + f.readAll());
    }
    if (csv) {
        // Quoting with an embedded comma, doubled quotes and a line break, a blank line, leading
        // empty cells, a bare CR, and an unclosed quote at the end.
        seed(QByteArray(1, '\0') + "code,price\r\n\"a,\"\"b\"\"\r\nc\",12.5\r\n\n,,x\r\"open");
        // Options 0x03: bits 0-1 give the semicolon, the encoding is found; one quoted field holds
        // a semicolon.
        seed(QByteArray(1, '\x03') + "a;b;\"c;d\"\n1;2;3\n");
        // Options 0x08: bits 2-3 give Big5, and the separator (a tab here) is found.
        seed(QByteArray(1, '\x08') + "\xAB\x7E\xB8\xB9\t\xBB\xF9\r\n");
        // The length 10 keeps the embedded zero bytes, where the literal would stop at the first
        // one; a UTF-16LE byte order mark leads, with the encoding left to be found.
        seed(QByteArray(1, '\0')
            + QByteArray("\xFF\xFE"
                         "a\0\t\0b\0\n\0",
                10));
        return 0;
    }
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray sep = SheetFuzzInput::separator;
    // Covers shared, inline, boolean, error, formula-string and date cells, a styled number, cells
    // without a reference, and a row number that skips from 1 to 4.
    const QByteArray sheet = "<worksheet " + main
        + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
          "<c r=\"C1\" s=\"1\"><v>46385.5</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c>"
          "<c t=\"str\"><f>A1</f><v>x</v></c><c "
          "t=\"inlineStr\"><is><r><t>a_x000D_</t></r><rPh><t>p</t></rPh></is></c>"
          "<c t=\"d\"><v>2026-12-29T08:00:00</v></c></row><row r=\"4\"><c "
          "r=\"B4\"><v>1E300</v></c></row>"
          "</sheetData></worksheet>";
    const QByteArray strings
        = "<sst " + main + "><si><t>code</t></si><si><r><t>a</t></r><rPh><t>b</t></rPh></si></sst>";
    const QByteArray styles = "<styleSheet " + main
        + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd hh:mm\"/>"
          "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf "
          "numFmtId=\"14\"/></cellXfs></styleSheet>";
    // chopped(1) drops the trailing slash, so the r namespace is the relationships URI itself.
    const QByteArray book = "<workbook " + main + " xmlns:r=\"" + rel.chopped(1)
        + "\"><workbookPr date1904=\"0\"/>"
          "<sheets><sheet name=\"商品\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The targets take three forms: relative, absolute from the package root, and through "..".
    const QByteArray rels
        = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\""
        + rel
        + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\""
        + rel
        + "sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>"
          "<Relationship Id=\"rId3\" Type=\""
        + rel + "styles\" Target=\"../xl/styles.xml\"/></Relationships>";
    // The order must match partNames: worksheet, shared strings, styles, workbook, workbook
    // relationships.
    const QByteArray parts = sheet + sep + strings + sep + styles + sep + book + sep + rels;
    // An odd first byte selects the parts form, which archiveOf packs into a stored archive.
    seed(QByteArray(1, '\x01') + parts);
    // The same as an archive, for the fuzzer to change its bytes.
    seed(QByteArray(1, '\0') + SheetFuzzInput::archiveOf(1, parts));
    return 0;
}
