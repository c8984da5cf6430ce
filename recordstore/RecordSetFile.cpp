/*
 * Reads and writes record-set files: an 8-byte magic, a 20-byte header, one definition per field,
 * one row after another, and a CRC-32 of all preceding bytes as the trailer. read checks the input
 * in this order: magic, version, minimum length, checksum, header flags and counts, each field
 * definition, each row. It builds one Column per field through that column's append methods. Any
 * refusal throws DbError with the source name, mostly through Reader::damaged. write lays out the
 * same sections for the rows it is given, using the put helpers that mirror Reader's little-endian
 * reads.
 */
#include "recordstore/RecordSetFile.h"

#include "db/DbError.h"
#include "recordstore/TextCollation.h"

#include <QCoreApplication>
#include <QSet>

#include <cstring>

namespace {

// "TRNRSET" and a Ctrl-Z, so that a text file or a file of another program never starts
// the same way.
constexpr char kMagic[8] = { 'T', 'R', 'N', 'R', 'S', 'E', 'T', '\x1a' };
// 8 magic + 2 version + 2 flags + 4 field count + 4 row count = 20 bytes.
constexpr size_t kHeaderBytes = 20; // magic, version, flags, field count, row count
constexpr size_t kTrailerBytes = 4; // CRC-32

// Every message is looked up in the "RecordSet" translation context, including the "what" phrases
// that Reader passes through tr a second time.
QString tr(const char *text)
{
    return QCoreApplication::translate("RecordSet", text);
}

// Reads little-endian values from the input, refusing to read past its end.
class Reader
{
public:
    // A cursor over [data, data + size). source is kept only to name the input in messages.
    Reader(const char *data, size_t size, const QString &source)
        : m_p(reinterpret_cast<const unsigned char *>(data))
        , m_end(m_p + size)
        , m_source(source)
    { }

    size_t remaining() const { return size_t(m_end - m_p); }

    // Every "damaged" refusal ends here, giving the message "<source> is damaged: <why>"; it never
    // returns.
    [[noreturn]] void damaged(const QString &why) const
    {
        throw DbError(tr("%1 is damaged: %2").arg(m_source, why));
    }
    // Called before every read, so the cursor never moves past m_end. what names the item being
    // read, e.g. "the header".
    void need(size_t n, const char *what) const
    {
        if (remaining() < n)
            damaged(tr("it ends in the middle of %1").arg(tr(what)));
    }
    quint8 u8(const char *what)
    {
        need(1, what);
        return *m_p++;
    }
    quint16 u16(const char *what)
    {
        need(2, what);
        // The bytes are promoted to int before the shift, so the high byte is not lost; the first
        // byte is the low one.
        const quint16 v = quint16(m_p[0] | (m_p[1] << 8));
        m_p += 2;
        return v;
    }
    quint32 u32(const char *what)
    {
        need(4, what);
        const quint32 v = quint32(m_p[0]) | (quint32(m_p[1]) << 8) | (quint32(m_p[2]) << 16)
            | (quint32(m_p[3]) << 24);
        m_p += 4;
        return v;
    }
    quint64 u64(const char *what)
    {
        need(8, what);
        quint64 v = 0;
        // Walking from the last byte down leaves the first byte in the lowest 8 bits, e.g. 01 00
        // 00 00 00 00 00 00 reads as 1.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | m_p[i];
        m_p += 8;
        return v;
    }
    // Returns a pointer into the input itself, so the result lives only as long as the caller's
    // bytes.
    const char *bytes(size_t n, const char *what)
    {
        need(n, what);
        const char *p = reinterpret_cast<const char *>(m_p);
        m_p += n;
        return p;
    }
    // A UTF-8 text of n bytes, checked.
    std::string_view utf8(size_t n, const char *what)
    {
        // The bounds check in bytes comes first, so the validator only sees bytes that exist.
        const std::string_view s(bytes(n, what), n);
        if (!TextCollation::isValidUtf8(s))
            damaged(tr("%1 is not valid UTF-8").arg(tr(what)));
        return s;
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
    QString m_source;
};

// Low byte first, the order Reader::u16 expects; putU32 and putU64 do the same for wider values.
void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putU64(QByteArray &out, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// UTF-8 of a text, cut at a character boundary to at most maxBytes.
QByteArray utf8Limited(const QString &text, int maxBytes)
{
    QByteArray b = text.toUtf8();
    if (b.size() <= maxBytes)
        return b;
    qsizetype n = maxBytes;
    // b[n] exists because b is longer than maxBytes. Stepping back over continuation bytes lands
    // on a character's lead byte, e.g. "abé" (61 62 C3 A9) with maxBytes 3 backs up from A9 to C3
    // and keeps "ab".
    while (n > 0 && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80)
        --n;
    b.truncate(n);
    return b;
}

// The codes 0, 1 and 2 must match the mapping in read; a type not listed is written as 0.
quint8 typeCode(FieldType t)
{
    switch (t) {
    case FieldType::String:
        return 0;
    case FieldType::Integer:
        return 1;
    case FieldType::Number:
        return 2;
    }
    return 0;
}

} // namespace

quint32 RecordSetFile::crc32(const char *data, size_t length)
{
    // The 256-entry table for the reflected polynomial 0xEDB88320 is built once, on the first
    // call, as a function-local static.
    static const auto table = [] {
        std::vector<quint32> t(256);
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Standard CRC-32 with all-ones start and final inversion; "123456789" gives 0xCBF43926.
    quint32 crc = 0xFFFFFFFFu;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

RecordSetFile::Content RecordSetFile::read(const QByteArray &bytes, const QString &sourceName)
{
    const size_t size = size_t(bytes.size());
    // Input too short for the magic, or with another magic, is reported as foreign rather than
    // damaged.
    if (size < sizeof kMagic || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        throw DbError(tr("%1 is not a record-set file").arg(sourceName));
    Reader header(bytes.constData() + sizeof kMagic, size - sizeof kMagic, sourceName);
    const quint16 version = header.u16("the header");
    // The version is checked before the length, so a file of another format is reported with its
    // version number even when it is short.
    if (version != kVersion)
        throw DbError(tr("%1 is a record-set file of format %2, which this program cannot read "
                         "(it reads format %3)")
                          .arg(sourceName)
                          .arg(version)
                          .arg(kVersion));
    if (size < kHeaderBytes + kTrailerBytes)
        header.damaged(tr("it is too short"));

    // The checksum covers everything before the trailer, magic and header included, which is what
    // write computes it over.
    const size_t body = size - kTrailerBytes;
    Reader trailer(bytes.constData() + body, kTrailerBytes, sourceName);
    const quint32 storedCrc = trailer.u32("the checksum");
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // In a fuzzing build the comparison is left out so inputs without a matching checksum still
    // reach the parser below.
    if (crc32(bytes.constData(), body) != storedCrc)
        header.damaged(tr("its checksum does not match its contents"));
#else
    (void)storedCrc;
#endif

    // Re-reads from the flags field, skipping the magic and version checked above, over the body
    // only, so rows can never consume the checksum bytes.
    Reader in(bytes.constData() + sizeof kMagic + 2, body - sizeof kMagic - 2, sourceName);
    if (in.u16("the header") != 0)
        in.damaged(tr("its header has unknown flags"));
    const quint32 fieldCount = in.u32("the header");
    const quint32 rowCount = in.u32("the header");
    // The cap is checked before reserve, so a huge count cannot cause a huge allocation.
    if (fieldCount > quint32(kMaxFields))
        in.damaged(tr("it claims %1 fields").arg(fieldCount));

    Content c;
    QSet<QString> names;
    c.fields.reserve(fieldCount);
    for (quint32 i = 0; i < fieldCount; ++i) {
        FieldDef f;
        const quint16 nameBytes = in.u16("a field definition");
        // Names must be non-empty and at most kMaxNameBytes; the same limit is applied by write
        // through utf8Limited.
        if (nameBytes == 0 || nameBytes > kMaxNameBytes)
            in.damaged(tr("field %1 has a name of %2 bytes").arg(i + 1).arg(nameBytes));
        const std::string_view name = in.utf8(nameBytes, "a field name");
        f.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        // Comparing upper-cased names makes "Code" and "CODE" count as the same field.
        if (names.contains(f.name.toUpper()))
            in.damaged(tr("field '%1' is defined twice").arg(f.name));
        names.insert(f.name.toUpper());
        const quint8 type = in.u8("a field definition");
        if (type > 2)
            in.damaged(tr("field '%1' has an unknown type %2").arg(f.name).arg(type));
        f.type
            = type == 0 ? FieldType::String : (type == 1 ? FieldType::Integer : FieldType::Number);
        const quint8 flags = in.u8("a field definition");
        // Only bit 0, meaning required, is defined; any other bit is refused.
        if (flags & ~1u)
            in.damaged(tr("field '%1' has unknown flags").arg(f.name));
        f.required = flags & 1u;
        const quint32 fieldSize = in.u32("a field definition");
        // Only text fields may carry a size, counted in characters; 0 means no limit.
        if (fieldSize > quint32(kMaxFieldSize) || (f.type != FieldType::String && fieldSize))
            in.damaged(tr("field '%1' has an invalid size %2").arg(f.name).arg(fieldSize));
        f.size = int(fieldSize);
        const quint16 labelBytes = in.u16("a field definition");
        if (labelBytes > kMaxLabelBytes)
            in.damaged(tr("field '%1' has a label of %2 bytes").arg(f.name).arg(labelBytes));
        const std::string_view label = in.utf8(labelBytes, "a field label");
        f.label = QString::fromUtf8(label.data(), qsizetype(label.size()));
        c.fields.push_back(f);
    }

    // Every row holds at least its null bitmap: a count that cannot fit is refused
    // before anything is allocated for it.
    const size_t bitmapBytes = (fieldCount + 7) / 8;
    // Each row needs at least bitmapBytes bytes, so with 1000 bytes left and 10 fields (2-byte
    // bitmaps) at most 500 rows fit. With no fields a bitmap takes no bytes, so any non-zero row
    // count is refused.
    if (rowCount > 0 && (bitmapBytes == 0 || rowCount > in.remaining() / bitmapBytes))
        in.damaged(tr("it claims %1 rows that it cannot hold").arg(rowCount));

    c.columns.reserve(fieldCount);
    for (const FieldDef &f : c.fields)
        c.columns.emplace_back(f.type);
    for (quint32 r = 0; r < rowCount; ++r) {
        const auto *bitmap
            = reinterpret_cast<const unsigned char *>(in.bytes(bitmapBytes, "a row"));
        // Bits past the last field must be zero: with 10 fields the last byte has 2 used bits, and
        // shifting it right by 2 must leave 0.
        if ((fieldCount & 7) && (bitmap[bitmapBytes - 1] >> (fieldCount & 7)))
            in.damaged(tr("row %1 has unknown bits in its null map").arg(r + 1));
        for (quint32 i = 0; i < fieldCount; ++i) {
            Column &col = c.columns[i];
            // Field i's null bit is bit i%8 of byte i/8. A null cell has no value bytes after the
            // bitmap.
            if (bitmap[i / 8] & (1u << (i % 8))) {
                col.appendNull();
                continue;
            }
            switch (col.type()) {
            case FieldType::String: {
                const quint32 n = in.u32("a text value");
                // Checked here as well as in need, so that an oversized length gets a message
                // naming the row.
                if (n > in.remaining())
                    in.damaged(tr("a text in row %1 runs past its end").arg(r + 1));
                const std::string_view s = in.utf8(n, "a text value");
                const int limit = c.fields[i].size;
                // The byte length bounds the character count, so the count is taken only when the
                // bytes exceed the limit: with limit 10, an 8-byte text is never counted.
                if (limit > 0 && s.size() > size_t(limit)
                    && TextCollation::codePointCount(s) > limit)
                    in.damaged(tr("a text in row %1 is longer than field '%2' allows")
                                   .arg(r + 1)
                                   .arg(c.fields[i].name));
                col.appendText(s.data(), n);
                break;
            }
            case FieldType::Integer:
                col.appendInteger(qint64(in.u64("an integer value")));
                break;
            case FieldType::Number: {
                const quint64 bits = in.u64("a number value");
                double d;
                // memcpy carries the exact 64 bits that write stored into the double, with no
                // numeric conversion.
                std::memcpy(&d, &bits, sizeof d);
                col.appendNumber(d);
                break;
            }
            }
        }
    }
    // A well-formed file ends exactly where its last row ends.
    if (in.remaining() != 0)
        in.damaged(tr("it has %1 unexpected bytes after its rows").arg(in.remaining()));
    c.rows = rowCount;
    return c;
}

// rows are storage row ids, written in the given order, and the header row count is rows.size().
// columns[i] supplies the values of fields[i].
QByteArray RecordSetFile::write(const std::vector<FieldDef> &fields,
    const std::vector<const Column *> &columns, const std::vector<uint32_t> &rows)
{
    QByteArray out;
    out.append(kMagic, sizeof kMagic);
    putU16(out, kVersion);
    putU16(out, 0);
    putU32(out, quint32(fields.size()));
    putU32(out, quint32(rows.size()));
    for (const FieldDef &f : fields) {
        // Names and labels longer than the reader's limits are cut at a character boundary.
        const QByteArray name = utf8Limited(f.name, kMaxNameBytes);
        const QByteArray label = utf8Limited(f.label, kMaxLabelBytes);
        putU16(out, quint16(name.size()));
        out.append(name);
        out.append(char(typeCode(f.type)));
        out.append(char(f.required ? 1 : 0));
        // A size beyond what the reader accepts is written as "no limit".
        const bool sized = f.type == FieldType::String && f.size > 0 && f.size <= kMaxFieldSize;
        putU32(out, sized ? quint32(f.size) : 0);
        putU16(out, quint16(label.size()));
        out.append(label);
    }
    const size_t bitmapBytes = (fields.size() + 7) / 8;
    // One buffer is reused for every row and zeroed at the start of each row.
    QByteArray bitmap(qsizetype(bitmapBytes), '\0');
    for (const uint32_t row : rows) {
        bitmap.fill('\0');
        for (size_t i = 0; i < columns.size(); ++i) {
            // Same layout as read: bit i%8 of byte i/8 marks field i as null.
            if (columns[i]->isNull(row))
                bitmap[qsizetype(i / 8)] = char(bitmap[qsizetype(i / 8)] | (1 << (i % 8)));
        }
        out.append(bitmap);
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column &col = *columns[i];
            if (col.isNull(row))
                continue;
            switch (col.type()) {
            case FieldType::String: {
                const std::string_view s = col.text(row);
                // The length is the text's size in bytes, as read expects before the UTF-8 bytes.
                putU32(out, quint32(s.size()));
                out.append(s.data(), qsizetype(s.size()));
                break;
            }
            case FieldType::Integer:
                putU64(out, quint64(col.integer(row)));
                break;
            case FieldType::Number: {
                quint64 bits;
                const double d = col.number(row);
                std::memcpy(&bits, &d, sizeof bits);
                putU64(out, bits);
                break;
            }
            }
        }
    }
    // The checksum covers every byte appended so far, the same range that read checks.
    putU32(out, crc32(out.constData(), size_t(out.size())));
    return out;
}
