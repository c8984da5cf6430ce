/*
 * Streams a CSV or text file row by row into a caller's callback. The encoding is settled first:
 * the one given, a byte-order mark's, or one found by scanning the whole file. The file is then
 * decoded chunk by chunk, and each piece is fed to a Splitter, whose state machine carries fields
 * and rows across chunk edges. Rows without data are held back and passed on as empty rows only
 * when a later row has data, so row numbers stay contiguous and trailing blank lines vanish. A
 * callback that returns false stops the read without an error.
 */
#include "sheet/CsvReader.h"

#include "sheet/CellText.h"

#include <QIODevice>
#include <QStringDecoder>

#include <memory>

namespace {

// Each chunk goes through one stateful decoder, so a character cut at a chunk edge is still
// decoded whole.
constexpr qint64 chunkSize = 1 << 16;

struct Encoding
{
    QString name; // QStringDecoder's
    // The number of mark bytes skipped before decoding; 0 when none is skipped.
    int bomLength = 0;
};

// Finds the encoding from a byte-order mark or the bytes themselves (see CsvReader).
bool findEncoding(QIODevice &device, const QString &given, Encoding *found, QString *error)
{
    // peek leaves the position at byte 0, so the whole-file scan below starts at the beginning.
    device.seek(0);
    const QByteArray head = device.peek(4);
    Encoding bom;
    if (head.startsWith("\xEF\xBB\xBF"))
        bom = { QStringLiteral("UTF-8"), 3 };
    else if (head.startsWith("\xFF\xFE"))
        bom = { QStringLiteral("UTF-16LE"), 2 };
    else if (head.startsWith("\xFE\xFF"))
        bom = { QStringLiteral("UTF-16BE"), 2 };

    if (!given.isEmpty()) {
        found->name = CsvReader::decoderName(given);
        if (found->name.isEmpty()) {
            *error = QStringLiteral("不支援的編碼 (unknown encoding): %1").arg(given);
            return false;
        }
        // A mark of the given encoding is not text ("UTF-16" reads its own mark).
        found->bomLength
            = found->name.compare(bom.name, Qt::CaseInsensitive) == 0 ? bom.bomLength : 0;
        return true;
    }
    if (bom.bomLength) {
        *found = bom;
        return true;
    }
    // Every byte valid UTF-8, or else Big5; a NUL byte is no text at all.
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool valid = true;
    // The scan reads to the end even after UTF-8 has failed, so a NUL anywhere still rejects the
    // file; read() seeks back afterwards.
    while (!device.atEnd()) {
        const QByteArray chunk = device.read(chunkSize);
        if (chunk.isEmpty())
            break;
        if (chunk.contains('\0')) {
            *error = QStringLiteral("不是試算表或文字檔 (not a spreadsheet or text file)");
            return false;
        }
        if (valid) {
            (void)QString(utf8(chunk));
            valid = !utf8.hasError();
        }
    }
    found->name = valid ? QStringLiteral("UTF-8") : QStringLiteral("windows-950");
    found->bomLength = 0;
    return true;
}

// Picks the separator from the first line: the most frequent of comma, tab and semicolon
// outside quotes (comma first on a tie, then tab).
QChar findSeparator(const QString &text)
{
    // A quote flips the quoted state, so a doubled quote inside a quoted field flips it twice and
    // leaves it quoted.
    int comma = 0, tab = 0, semicolon = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char('\t'))
            ++tab;
        else if (c == QLatin1Char(';'))
            ++semicolon;
    }
    // Tab needs strictly more than comma, and semicolon strictly more than both. For "a;b;c\td"
    // the counts are 0, 1 and 2, so semicolon wins; one of each gives comma.
    if (tab > comma && tab >= semicolon)
        return QLatin1Char('\t');
    if (semicolon > comma && semicolon > tab)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

// The splitting state machine, fed text piece by piece.
class Splitter
{
public:
    // The callback is held by reference and must outlive the Splitter; in read() it is read()'s
    // own parameter.
    Splitter(QChar separator, const SheetReader::RowCallback &onRow)
        : m_separator(separator)
        , m_onRow(onRow)
    { }

    // false when stopped (by the callback or an error: see error()).
    bool feed(const QString &text)
    {
        const QChar *const data = text.constData();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = data[i];
            switch (m_state) {
            // An LF right after a CR is swallowed, so CRLF ends one row. Any other character falls
            // through and is handled as the start of a field.
            case State::AfterCr:
                m_state = State::FieldStart;
                if (c == QLatin1Char('\n'))
                    continue;
                [[fallthrough]];
            case State::FieldStart:
            case State::Unquoted:
                if (c == m_separator) {
                    if (!endField())
                        return false;
                    m_state = State::FieldStart;
                } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                    if (!endField() || !endRow())
                        return false;
                    m_state = c == QLatin1Char('\r') ? State::AfterCr : State::FieldStart;
                } else if (c == QLatin1Char('"') && m_state == State::FieldStart) {
                    m_state = State::Quoted;
                    m_quoteRow = m_rowNumber + 1;
                    m_started = true;
                } else {
                    // The run of plain characters up to the next separator or line end.
                    qsizetype end = i + 1;
                    while (end < size && data[end] != m_separator && data[end] != QLatin1Char('\n')
                        && data[end] != QLatin1Char('\r'))
                        ++end;
                    if (!append(QStringView(data + i, end - i)))
                        return false;
                    m_state = State::Unquoted;
                    // The run is appended at once, and i moves to its last character so that the
                    // loop's increment lands on the separator or line end for the next pass.
                    i = end - 1;
                }
                break;
            case State::Quoted: {
                // Everything up to the next quote, line breaks included.
                qsizetype end = i;
                while (end < size && data[end] != QLatin1Char('"'))
                    ++end;
                if (!append(QStringView(data + i, end - i)))
                    return false;
                i = end;
                // If the chunk ends before a quote, the state stays Quoted and the field goes on
                // in the next feed. Otherwise i is on the quote, which the increment skips.
                if (end < size)
                    m_state = State::QuoteInQuoted;
                break;
            }
            case State::QuoteInQuoted:
                if (c == QLatin1Char('"')) {
                    if (!append(QStringView(&c, 1)))
                        return false;
                    m_state = State::Quoted;
                } else {
                    // After the closing quote: the field goes on unquoted up to the
                    // separator or the end of the line.
                    m_state = State::Unquoted;
                    // Stepping back makes the character after the closing quote be read again as
                    // Unquoted. So "ab"c gives abc, and a separator or line end right after the
                    // quote ends the field.
                    --i;
                }
                break;
            }
        }
        return true;
    }

    // The end of the text: the last row, unless it is open in quotes.
    bool finish()
    {
        if (m_state == State::Quoted) {
            m_error = QStringLiteral("第 %1 列的引號沒有結束 (a quote opened in row %1 is never "
                                     "closed)")
                          .arg(m_quoteRow);
            return false;
        }
        // After a final separator the state is FieldStart with cells already in the row, so the
        // last, empty field still ends. A file ending in a line break leaves FieldStart or AfterCr
        // with an empty row and adds nothing.
        if (m_state == State::Unquoted || m_state == State::QuoteInQuoted || !m_row.empty()
            || m_started) {
            if (!endField() || !endRow())
                return false;
        }
        return true;
    }

    QString error() const { return m_error; }
    bool stopped() const { return m_stopped; }
    qint64 rowsWithData() const { return m_delivered; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterCr };

    bool append(QStringView piece)
    {
        // The length is checked before appending, so a field never passes maxFieldLength. The
        // message names the row being read, m_rowNumber + 1.
        if (m_field.size() + piece.size() > CsvReader::maxFieldLength) {
            m_error = QStringLiteral("第 %1 列有超過 %2 字的欄位 (a field of row %1 is longer "
                                     "than %2 characters)")
                          .arg(m_rowNumber + 1)
                          .arg(CsvReader::maxFieldLength);
            return false;
        }
        m_field.append(piece);
        return true;
    }

    bool endField()
    {
        // The check comes before adding, so a row holds at most maxColumns fields. An empty field
        // becomes an Empty cell through textCell.
        if (m_row.size() >= size_t(CsvReader::maxColumns)) {
            m_error = QStringLiteral("第 %1 列超過 %2 欄 (row %1 has more than %2 fields)")
                          .arg(m_rowNumber + 1)
                          .arg(CsvReader::maxColumns);
            return false;
        }
        m_row.push_back(CellText::textCell(m_field));
        m_field.clear();
        m_started = false;
        return true;
    }

    bool endRow()
    {
        ++m_rowNumber;
        // Trailing Empty cells are dropped: "a,," passes on one cell, and ",," is a row without
        // data.
        while (!m_row.empty() && m_row.back().kind == SheetCell::Kind::Empty)
            m_row.pop_back();
        if (m_row.empty())
            return true; // delivered when a row with data follows
        // Rows without data between the last row passed on and this one go out now as empty rows.
        // Data in rows 1 and 3 gives callbacks for 1, then 2 (empty), then 3.
        for (qint64 r = m_delivered + 1; r < m_rowNumber; ++r) {
            SheetRow empty;
            if (!m_onRow(r, empty)) {
                m_stopped = true;
                return false;
            }
        }
        m_delivered = m_rowNumber;
        // A false return marks the stop, which read() reports as success, not as an error.
        const bool more = m_onRow(m_rowNumber, m_row);
        m_row.clear();
        m_stopped = !more;
        return more;
    }

    const QChar m_separator;
    const SheetReader::RowCallback &m_onRow;
    State m_state = State::FieldStart;
    QString m_field;
    SheetRow m_row;
    bool m_started = false; // a quoted field has begun (it may be empty)
    qint64 m_rowNumber = 0; // rows ended so far
    qint64 m_delivered = 0; // the last row passed on
    qint64 m_quoteRow = 0;
    bool m_stopped = false;
    QString m_error;
};

} // namespace

QString CsvReader::decoderName(const QString &encoding)
{
    const QString e = encoding.trimmed().toLower();
    QString name = encoding.trimmed();
    // Big5 aliases map to the decoder's name for it, and "utf8" maps to "UTF-8". Any other name is
    // passed on trimmed in its own case, and is kept only when QStringDecoder accepts it.
    if (e == "big5" || e == "cp950" || e == "ms950" || e == "windows-950" || e == "big-5")
        name = QStringLiteral("windows-950");
    else if (e == "utf8")
        name = QStringLiteral("UTF-8");
    if (name.isEmpty() || !QStringDecoder(name.toLatin1().constData()).isValid())
        return {};
    return name;
}

bool CsvReader::read(QIODevice &device, const SheetReadOptions &options,
    const SheetReader::RowCallback &onRow, QString *error,
    const SheetReader::ProgressCallback &progress)
{
    const qint64 total = device.size();
    Encoding encoding;
    if (!findEncoding(device, options.encoding, &encoding, error))
        return false;
    // A file of zero bytes, or of only its byte-order mark, counts as empty.
    if (total <= encoding.bomLength) {
        *error = QStringLiteral("檔案是空的 (the file is empty)");
        return false;
    }
    // Skips the mark, and also returns to the start after findEncoding's whole-file scan.
    device.seek(encoding.bomLength);
    QStringDecoder decoder(encoding.name.toLatin1().constData());

    std::unique_ptr<Splitter> splitter;
    while (!device.atEnd()) {
        const QByteArray chunk = device.read(chunkSize);
        if (chunk.isEmpty())
            break;
        const QString text = decoder(chunk);
        // The Splitter is made on the first chunk so the separator is found in decoded text; only
        // that chunk's first line is counted.
        if (!splitter) {
            const QChar separator
                = options.separator.isNull() ? findSeparator(text) : options.separator;
            splitter = std::make_unique<Splitter>(separator, onRow);
        }
        if (!splitter->feed(text)) {
            if (splitter->stopped())
                return true;
            *error = splitter->error();
            return false;
        }
        if (progress)
            progress(device.pos(), total);
    }
    // No Splitter means that not one chunk was read.
    if (!splitter || !splitter->finish()) {
        if (splitter && splitter->stopped())
            return true;
        *error
            = splitter ? splitter->error() : QStringLiteral("無法讀取檔案 (cannot read the file)");
        return false;
    }
    // A file of only blank lines or separators passes nothing on and is refused here.
    if (splitter->rowsWithData() == 0) {
        *error = QStringLiteral("檔案沒有資料 (the file holds no data)");
        return false;
    }
    return true;
}
