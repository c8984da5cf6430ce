/*
 * Runs SQL statements on a SqlConnection through the Firebird object API. Text with named
 * parameters is prepared once and reused, values are packed into an input message whose format is
 * rebuilt only when their kinds or rounded lengths change, and rows are fetched into one buffer
 * laid out in the statement's own output format. run() chooses the transaction (the explicit one,
 * or one of the statement's own, read-only for a SELECT) and attempt() prepares, binds and
 * executes; fetchRow() advances the cursor and commits the own transaction when the rows run out.
 * decodeMessage() turns each value into a Cell, which value(), fetchInto() and decodeRaw() hand
 * out as QVariants or RowSink calls. A text longer than its parameter's place is typed by a CAST
 * of its own length and, unless it holds "%", shortened.
 */
#include "db/SqlQuery.h"

#include "db/Conversions.h"
#include "db/RowSink.h"
#include "db/SqlConnection.h"
#include "db/SqlConnectionPrivate.h"
#include "db/SqlStatement.h"
#include "db/SqlText.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Firebird;

namespace {

// Null is both the default and the kind setParamNull stores.
enum class ParamKind { Text, Integer, Number, Null };

struct ParamValue
{
    ParamKind kind = ParamKind::Null;
    QByteArray text;
    qint64 integer = 0;
    double number = 0;
};

// How one input parameter is described to the engine.
struct InputSlot
{
    unsigned type = 0; // message type (without the null bit)
    unsigned length = 0;
    // Compared as a whole in inputMessage to decide whether the described input format can be
    // reused.
    bool operator==(const InputSlot &) const = default;
};

struct OutColumn
{
    ColumnInfo info;
    unsigned type = 0; // message type (without the null bit)
    int scale = 0;
    unsigned length = 0;
    // offset and nullOffset locate the value and its short null flag in outBuffer, and equally in
    // each raw row copied from it.
    unsigned offset = 0;
    unsigned nullOffset = 0;
    // For a blob of any sub-type other than 1, describeOutput replaces this with OCTETS.
    unsigned charSet = 0;
    // A blob's slot in the message holds only its id; the content is fetched separately by
    // readBlob.
    bool blob = false;
};

QString decodeText(const char *data, int len, unsigned charSet)
{
    // For NONE and OCTETS, valid UTF-8 is taken as is and anything else as one character per byte;
    // every other set is decoded as UTF-8.
    if (charSet == fbapi::kCharSetNone || charSet == fbapi::kCharSetOctets) {
        // Undeclared bytes: UTF-8 when they are, else one character per byte.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString s = utf8(QByteArrayView(data, len));
        if (!utf8.hasError())
            return s;
        return QString::fromLatin1(data, len);
    }
    return QString::fromUtf8(data, len);
}

// One value of the current row as read from the message buffer.
struct Cell
{
    // Only the members matching kind are meaningful; a Cell is reused from column to column, so
    // members of other kinds may hold stale values.
    enum Kind { Null, Integer, Number, Text } kind = Null;
    qint64 integer = 0;
    double number = 0;
    const char *data = nullptr; // UTF-8 text (into the buffer or into converted)
    int length = 0;
    QByteArray converted;
};

} // namespace

class SqlQueryPrivate
{
public:
    // Not owned; while set, the connection's queries set holds this object so the connection's
    // close() can release it.
    SqlConnection *connection = nullptr;
    QStringList lines;
    // Keyed by upper-case name and kept across runs and text changes until cleared.
    QHash<QString, ParamValue> params;

    // Prepared statement, kept while the text and connection stay the same.
    IStatement *statement = nullptr;
    // preparedText and preparedOn, with statement, decide reuse: another text or another
    // attachment prepares again.
    QString preparedText;
    IAttachment *preparedOn = nullptr;
    unsigned preparedType = 0; // isc_info_sql_stmt_* of the prepared statement
    // The prepared SELECT was refused in a read-only transaction (WITH LOCK, a procedure
    // that writes): it runs read-write from then on.
    bool preparedSelectWrites = false;
    // paramNames[i] names the i-th placeholder of the prepared text.
    QStringList paramNames;
    // The longest text each parameter of the plain text takes where the engine placed
    // it (characters; bytes in a single-byte set; -1: no text), and the parameters
    // that the prepared text types by their value (CAST) because this run's value is
    // longer.
    std::vector<int> inLimits;
    std::vector<std::pair<unsigned, unsigned>> preparedCasts; // parameter, VARCHAR length
    std::vector<unsigned> overlong; // this run's values longer than inLimits
    // What this run sends of an overlong value (see prepare); null: the value itself.
    std::vector<QByteArray> sentValues;
    // Set by readInputLimits from the text; suppresses the CAST rewrite in prepare().
    bool executeBlock = false;
    // The input message format last described for the prepared statement.
    IMessageMetadata *inputMeta = nullptr;
    // inShape, inOffsets, inNullOffsets and inLength describe inputMeta's layout and are valid
    // only while inputMeta is non-null.
    std::vector<InputSlot> inShape;
    std::vector<unsigned> inOffsets;
    std::vector<unsigned> inNullOffsets;
    unsigned inLength = 0;

    // Started by attempt() only when the connection has no explicit transaction; ended by
    // closeCursor(), by fetchRow() at end of data, or by release().
    ITransaction *ownTransaction = nullptr; // a transaction of this statement alone
    IResultSet *cursor = nullptr;
    IMessageMetadata *outMeta = nullptr;
    std::vector<unsigned char> outBuffer;
    std::vector<OutColumn> columns;
    // active: a cursor or a returned row can be read; hasRow: outBuffer holds a current row.
    bool active = false;
    bool hasRow = false;
    // Set when fetchRaw or fetchInto has handed out the current row, so the next batch fetches
    // before copying.
    bool rowConsumed = false;
    // Copied from the connection's parameters at each run.
    bool trimChar = false;

    // The owning SqlQuery's destructor removes this object from the connection's set; here only
    // the engine handles go.
    ~SqlQueryPrivate() { release(); }

    // The lines joined, kept until they change (a statement run again and again joins
    // them once).
    const QString &sqlText() const
    {
        // Mutable members let this const accessor fill the cache on first use.
        if (!textJoined) {
            joinedText = lines.join(QLatin1Char('\n'));
            textJoined = true;
        }
        return joinedText;
    }
    void setLines(QStringList newLines)
    {
        lines = std::move(newLines);
        // Any change invalidates the cache; addLine, which appends directly, resets textJoined
        // itself.
        textJoined = false;
    }
    mutable QString joinedText;
    mutable bool textJoined = false;
    ITransaction *transaction() const
    {
        // An explicit transaction of the connection wins over the statement's own.
        return connection->d()->transaction ? connection->d()->transaction : ownTransaction;
    }

    void release()
    {
        fbapi::Status status;
        // The cursor is closed before the own transaction is committed, and both before the
        // statement is freed.
        if (cursor) {
            try {
                cursor->close(&status);
            } catch (const FbException &) {
                // A failed close only releases the handle; the pointer is cleared either way.
                cursor->release();
            }
            cursor = nullptr;
        }
        if (ownTransaction) {
            try {
                // Committed even while the statement is torn down; a failure is ignored.
                SqlConnectionPrivate::endTransaction(ownTransaction, true);
            } catch (const DbError &) { }
        }
        releaseInput();
        if (outMeta) {
            outMeta->release();
            outMeta = nullptr;
        }
        if (statement) {
            try {
                statement->free(&status);
            } catch (const FbException &) {
                statement->release();
            }
            statement = nullptr;
        }
        // Clearing preparedOn and preparedText forces the next run to prepare again.
        preparedOn = nullptr;
        preparedText.clear();
        preparedCasts.clear();
        active = false;
        hasRow = false;
    }

    void releaseInput()
    {
        // The cached shape goes with the metadata, so the next inputMessage describes the format
        // anew.
        if (inputMeta)
            inputMeta->release();
        inputMeta = nullptr;
        inShape.clear();
    }

    void closeCursor(bool commit)
    {
        fbapi::Status status;
        if (cursor) {
            try {
                cursor->close(&status);
            } catch (const FbException &) {
                cursor->release();
            }
            cursor = nullptr;
        }
        // commit chooses between committing and rolling back the own transaction; unlike
        // release(), a failure of that end propagates as DbError.
        if (ownTransaction)
            SqlConnectionPrivate::endTransaction(ownTransaction, commit);
    }

    void prepare(fbapi::Status &status);
    void prepareText(fbapi::Status &status, const QString &text,
        const std::vector<std::pair<unsigned, unsigned>> &casts);
    void readInputLimits(fbapi::Status &status);
    std::vector<unsigned> overlongParams() const;
    DbError lengthError(const DbError &engine) const;
    IMessageMetadata *inputMessage(fbapi::Status &status, std::vector<unsigned char> &buffer);
    void describeOutput(fbapi::Status &status);
    void run(bool wantCursor, int *affected);
    void attempt(bool wantCursor, int *affected, bool readOnly);
    bool fetchRow();
    QByteArray readBlob(const OutColumn &c);

    const OutColumn &column(int i) const
    {
        // Any index outside 0..fieldCount()-1 throws rather than reading outside the columns.
        if (i < 0 || i >= int(columns.size()))
            throw DbError(QStringLiteral("Field index %1 out of range").arg(i), sqlText());
        return columns[size_t(i)];
    }
    int indexOf(const QString &name) const
    {
        // The first match wins when two columns share a name; -1 when none matches.
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].info.name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    int requireIndex(const QString &name) const
    {
        const int i = indexOf(name);
        if (i < 0)
            throw DbError(QStringLiteral("Field '%1' not found").arg(name), sqlText());
        return i;
    }
    bool isNull(int i) const
    {
        const OutColumn &c = column(i);
        // Without a current row every column reads as null; the index is still checked first.
        if (!hasRow)
            return true;
        // A short null flag accompanies every value; nonzero means SQL NULL.
        return *reinterpret_cast<const short *>(&outBuffer[c.nullOffset]) != 0;
    }
    QVariant value(int i);
    // The column's value in the current row; a blob is read through the connection.
    void decode(const OutColumn &c, Cell &out);
    // The column's value in message, an output message of this statement; a blob column
    // reads null (its value is not in the message: rawRowsDecodable).
    void decodeMessage(const OutColumn &c, Cell &out, const unsigned char *message) const;
};

// The first n characters (code points) of a UTF-8 text.
QByteArray firstCharacters(const QByteArray &utf8, int n)
{
    const QString text = QString::fromUtf8(utf8);
    qsizetype at = 0;
    // Counts code points, stepping over a surrogate pair as one: n = 3 of "abcdef" keeps "abc",
    // and a pair followed by "b" with n = 1 keeps only the pair.
    for (int count = 0; at < text.size() && count < n; ++count)
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    return text.left(at).toUtf8();
}

// The longest text a value may have to be typed as its own: VARCHAR(8191) is the
// longest text in UTF-8.
constexpr unsigned kLongestCast = 8191;

unsigned describedLength(qsizetype bytes);

void SqlQueryPrivate::prepare(fbapi::Status &status)
{
    IAttachment *att = connection->d()->attachment;
    const QString &text = sqlText();
    // A new text or a new attachment prepares the plain text first and learns each parameter's
    // limit from it; the same text again skips both.
    if (!statement || preparedText != text || preparedOn != att) {
        prepareText(status, text, {});
        readInputLimits(status);
    }
    // overlong and sentValues are recomputed from this run's values every time, even when the
    // statement is reused.
    overlong = overlongParams();
    sentValues.assign(size_t(paramNames.size()), QByteArray());
    // A block's parameters are declared in its header with their types: no CAST there.
    std::vector<std::pair<unsigned, unsigned>> casts;
    if (!executeBlock) {
        for (const unsigned i : overlong) {
            const QByteArray &value = params.constFind(paramNames[qsizetype(i)])->text;
            // One character more than its place takes is as long as the whole value for
            // every comparison but LIKE (nothing that long is equal, starts or contains
            // it; nothing that long is written), and keeps a long value within the
            // engine's index keys. A pattern with "%" may match by its wildcards: whole.
            QByteArray sent = value;
            if (!value.contains('%'))
                sent = firstCharacters(value, inLimits[i] + 1);
            // Limit 10, a 50-character ASCII value without "%": 11 characters are sent, 11 bytes
            // describe as 32, and the placeholder becomes CAST(? AS VARCHAR(32) CHARACTER SET
            // UTF8). The length never exceeds 8191.
            casts.emplace_back(i, qMin(describedLength(sent.size()), kLongestCast));
            sentValues[i] = std::move(sent);
        }
    }
    // Prepared again only when the casts differ, e.g. a value that fits after an overlong one
    // brings back the plain text.
    if (casts != preparedCasts)
        prepareText(status, text, casts);
}

void SqlQueryPrivate::prepareText(fbapi::Status &status, const QString &text,
    const std::vector<std::pair<unsigned, unsigned>> &casts)
{
    IAttachment *att = connection->d()->attachment;
    // Old output metadata and statement are freed first; describeOutput below builds new ones.
    if (statement) {
        if (outMeta) {
            outMeta->release();
            outMeta = nullptr;
        }
        try {
            statement->free(&status);
        } catch (const FbException &) {
            statement->release();
        }
        statement = nullptr;
    }
    releaseInput();
    paramNames.clear();
    QList<qsizetype> marks;
    // marks holds the text position of each placeholder, in parameter order.
    QString positional = sqlPositionalParams(text, &paramNames, &marks);
    // A value longer than its place takes is typed by its own length, so that the
    // engine compares it (matching nothing) or refuses it where it is written, instead
    // of refusing the message.
    for (auto it = casts.rbegin(); it != casts.rend(); ++it)
        positional.replace(marks[qsizetype(it->first)], 1,
            QStringLiteral("CAST(? AS VARCHAR(%1) CHARACTER SET UTF8)").arg(it->second));
    // Casts were applied from the last parameter back, so each replacement, longer than the single
    // "?", leaves the positions of earlier marks valid; this needs casts in ascending parameter
    // order, as prepare() builds them.
    const QByteArray sql = positional.toUtf8();
    // Prepared in the current transaction, which attempt() starts before prepare(); the dialect
    // comes from the connection's parameters.
    statement = att->prepare(&status, transaction(), 0, sql.constData(),
        unsigned(connection->params().sqlDialect), IStatement::PREPARE_PREFETCH_METADATA);
    preparedText = text;
    preparedOn = att;
    preparedCasts = casts;
    preparedType = statement->getType(&status);
    // A new prepare forgets an earlier read-only refusal; run() learns it again if the engine
    // refuses once more.
    preparedSelectWrites = false;
    describeOutput(status);
}

void SqlQueryPrivate::readInputLimits(fbapi::Status &status)
{
    static const QRegularExpression block(
        QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\b"), QRegularExpression::CaseInsensitiveOption);
    // Matched on the text without casts; leading blanks and any case are allowed.
    executeBlock = block.match(preparedText).hasMatch();
    inLimits.assign(size_t(paramNames.size()), -1);
    IMessageMetadata *in = statement->getInputMetadata(&status);
    // Only as many slots as both the engine and paramNames report; the rest keep -1.
    const unsigned n = qMin(in->getCount(&status), unsigned(inLimits.size()));
    for (unsigned i = 0; i < n; ++i) {
        // Clearing the low bit drops the nullable flag from the type.
        const unsigned type = in->getType(&status, i) & ~1u;
        if (type != SQL_TEXT && type != SQL_VARYING)
            continue;
        // Byte length over the set's widest character: a UTF8 VARCHAR(10) is described as 40
        // bytes, giving 10. Non-text slots keep -1 and are never overlong.
        inLimits[i]
            = int(in->getLength(&status, i)) / fbapi::bytesPerChar(in->getCharSet(&status, i));
    }
    in->release();
}

std::vector<unsigned> SqlQueryPrivate::overlongParams() const
{
    std::vector<unsigned> out;
    for (size_t i = 0; i < inLimits.size(); ++i) {
        const int limit = inLimits[i];
        if (limit < 0)
            continue;
        // A missing value is left for inputMessage() to report.
        const auto it = params.constFind(paramNames[qsizetype(i)]);
        // A UTF-8 text has at most as many characters as bytes: most values are
        // settled by their bytes alone.
        if (it == params.constEnd() || it->kind != ParamKind::Text || it->text.size() <= limit)
            continue;
        // Only a value with more bytes than the limit is decoded and counted: with limit 10, 12
        // bytes of three-byte characters are 4 characters and fit.
        if (QString::fromUtf8(it->text).toUcs4().size() > limit)
            out.push_back(unsigned(i));
    }
    return out;
}

// The engine's refusal of a text too long for its column, said plainly with the
// parameters whose values are longer than their places take.
DbError SqlQueryPrivate::lengthError(const DbError &engine) const
{
    constexpr long kStringTruncation = 335544914; // isc_string_truncation
    constexpr long kMalformedString = 335544849; // isc_malformed_string
    // Any other error, or no overlong value in this run, passes through unchanged.
    if (overlong.empty()
        || !(engine.hasCode(kStringTruncation) || engine.hasCode(kMalformedString)))
        return engine;
    QStringList named;
    // One entry per placeholder may repeat a name, so identical entries are merged.
    for (const unsigned i : overlong) {
        const QString name = paramNames[qsizetype(i)];
        const QString said = QStringLiteral("%1 (最多 %2 字)").arg(name).arg(inLimits[i]);
        if (!named.contains(said))
            named << said;
    }
    // The engine's statement text and primary code are kept; truncation is always added as a code
    // and malformed string only when the engine raised it, so callers testing codes still find
    // them.
    DbError plain(QStringLiteral("欄位長度超過: ") + named.join(QStringLiteral(", ")),
        engine.statement(), engine.gdsCode());
    plain.addCode(kStringTruncation);
    if (engine.hasCode(kMalformedString))
        plain.addCode(kMalformedString);
    return plain;
}

void SqlQueryPrivate::describeOutput(fbapi::Status &status)
{
    // Rows are read in the statement's own message format and converted here: a
    // coerced output format is not honoured by every remote server's cursor fetch.
    columns.clear();
    // Columns are rebuilt whenever the text is prepared, and outBuffer is sized below to one row
    // of this format.
    outMeta = statement->getOutputMetadata(&status);
    const unsigned n = outMeta->getCount(&status);
    // No output (DDL, a plain UPDATE): outMeta stays null, which attempt() takes as no row to
    // read.
    if (n == 0) {
        outMeta->release();
        outMeta = nullptr;
        outBuffer.clear();
        return;
    }
    columns.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        OutColumn &c = columns[i];
        const char *alias = outMeta->getAlias(&status, i);
        // The alias wins; a missing or empty alias falls back to the field name.
        c.info.name = QString::fromUtf8(alias && *alias ? alias : outMeta->getField(&status, i));
        c.type = outMeta->getType(&status, i);
        c.scale = outMeta->getScale(&status, i);
        c.length = outMeta->getLength(&status, i);
        c.charSet = outMeta->getCharSet(&status, i);
        c.offset = outMeta->getOffset(&status, i);
        c.nullOffset = outMeta->getNullOffset(&status, i);
        switch (c.type) {
        case SQL_TEXT:
        case SQL_VARYING:
            c.info.type = FieldType::String;
            // CHAR is fixed width and blank-padded; VARCHAR carries its own length.
            c.info.fixedChar = c.type == SQL_TEXT;
            // Size in characters: a UTF8 CHAR(5) is 20 bytes over 4, giving 5.
            c.info.size = int(c.length) / fbapi::bytesPerChar(c.charSet);
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A scaled integer, such as a SQL_LONG with scale -2, is reported as a Number.
            c.info.type = c.scale == 0 ? FieldType::Integer : FieldType::Number;
            break;
        case SQL_BOOLEAN:
            c.info.type = FieldType::Integer;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.info.type = FieldType::Number;
            break;
        case SQL_BLOB:
            c.info.type = FieldType::String;
            c.blob = true;
            // Only sub-type 1 keeps its character set; every other blob is decoded as octets.
            if (outMeta->getSubType(&status, i) != 1)
                c.charSet = fbapi::kCharSetOctets;
            break;
        default: // dates and times, as text
            c.info.type = FieldType::String;
            // decodeMessage writes at most "YYYY-MM-DD HH:MM:SS", 19 characters, within this size.
            c.info.size = 24;
            break;
        }
    }
    outBuffer.assign(outMeta->getMessageLength(&status), 0);
}

// The length a text parameter is described with: rounded up, so that the same
// statement run with texts of other lengths keeps the same message format.
unsigned describedLength(qsizetype bytes)
{
    // The smallest power of two from 32 up that holds bytes, capped at 32765: 0 or 20 bytes give
    // 32, 100 give 128, 20000 give 32768, capped to 32765.
    unsigned length = 32;
    while (length < unsigned(bytes))
        length *= 2;
    return qMin(length, 32765u);
}

IMessageMetadata *SqlQueryPrivate::inputMessage(
    fbapi::Status &status, std::vector<unsigned char> &buffer)
{
    const unsigned n = unsigned(paramNames.size());
    // No placeholders: no input message, and execute or openCursor get null.
    if (n == 0)
        return nullptr;
    std::vector<const ParamValue *> values(n);
    std::vector<const QByteArray *> texts(n);
    std::vector<InputSlot> shape(n);
    for (unsigned i = 0; i < n; ++i) {
        const auto it = params.constFind(paramNames[int(i)]);
        // Every placeholder needs a value; a name set nowhere throws before anything is sent.
        if (it == params.constEnd())
            throw DbError(
                QStringLiteral("No value for parameter '%1'").arg(paramNames[int(i)]), sqlText());
        values[i] = &it.value();
        // An overlong value sends its shortened form from prepare(); any other the value as set.
        texts[i] = i < sentValues.size() && !sentValues[i].isNull() ? &sentValues[i] : &it->text;
        switch (it->kind) {
        case ParamKind::Text:
        // Null is described as a VARYING of length 32 so the slot exists to carry the null flag.
        case ParamKind::Null:
            shape[i].type = SQL_VARYING;
            shape[i].length = describedLength(texts[i]->size());
            break;
        case ParamKind::Integer:
            shape[i].type = SQL_INT64;
            break;
        case ParamKind::Number:
            shape[i].type = SQL_DOUBLE;
            break;
        }
    }
    // A statement run again and again with values of the same kinds (rows written one
    // after another) describes its message once.
    if (!inputMeta || shape != inShape) {
        // Rebuilt only when kinds or rounded lengths change: texts of 10 and 30 bytes both
        // describe as 32 and reuse the format, one of 40 bytes describes as 64 and rebuilds it.
        releaseInput();
        IMetadataBuilder *b = fbapi::master()->getMetadataBuilder(&status, n);
        try {
            for (unsigned i = 0; i < n; ++i) {
                // The low bit makes every slot nullable, so any parameter may carry NULL.
                b->setType(&status, i, shape[i].type | 1);
                if (shape[i].type == SQL_VARYING) {
                    // Texts are declared UTF8, matching the toUtf8() bytes kept in ParamValue.
                    b->setCharSet(&status, i, fbapi::kCharSetUtf8);
                    b->setLength(&status, i, shape[i].length);
                } else if (shape[i].type == SQL_INT64) {
                    b->setScale(&status, i, 0);
                }
            }
            inputMeta = b->getMetadata(&status);
        } catch (...) {
            // The builder is released on failure too before the error goes on to attempt().
            b->release();
            throw;
        }
        b->release();
        inShape = std::move(shape);
        // Offsets are read once per format and reused by every run that keeps it.
        inLength = inputMeta->getMessageLength(&status);
        inOffsets.resize(n);
        inNullOffsets.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            inOffsets[i] = inputMeta->getOffset(&status, i);
            inNullOffsets[i] = inputMeta->getNullOffset(&status, i);
        }
    }
    // Zeroed each run, so no byte of an earlier value survives in the message.
    buffer.assign(inLength, 0);
    for (unsigned i = 0; i < n; ++i) {
        const ParamValue &v = *values[i];
        unsigned char *p = buffer.data() + inOffsets[i];
        // -1 in the short null flag marks NULL, 0 a present value.
        const short nullFlag = v.kind == ParamKind::Null ? -1 : 0;
        std::memcpy(buffer.data() + inNullOffsets[i], &nullFlag, sizeof nullFlag);
        switch (v.kind) {
        case ParamKind::Text: {
            // A VARYING slot is a two-byte length followed by the bytes; setParamText refuses
            // values over 32000 bytes, so the text fits the described length.
            const unsigned short len = static_cast<unsigned short>(texts[i]->size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + sizeof len, texts[i]->constData(), len);
            break;
        }
        case ParamKind::Integer:
            std::memcpy(p, &v.integer, sizeof v.integer);
            break;
        case ParamKind::Number:
            std::memcpy(p, &v.number, sizeof v.number);
            break;
        case ParamKind::Null:
            break;
        }
    }
    // An extra reference for the caller, which releases it after execution; the cached reference
    // stays with inputMeta.
    inputMeta->addRef();
    return inputMeta;
}

void SqlQueryPrivate::run(bool wantCursor, int *affected)
{
    if (!connection)
        throw DbError(QStringLiteral("Statement has no connection"), sqlText());
    const QString &text = sqlText();
    // A text of only whitespace, or of no lines at all, is refused before connecting.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        throw DbError(QStringLiteral("Statement text is empty"));
    // Any earlier cursor is closed and its own transaction committed before the new run.
    closeCursor(true);
    active = false;
    hasRow = false;
    rowConsumed = false;
    SqlConnectionPrivate *cd = connection->d();
    // Connects on the connection's first use.
    cd->ensureOpen();
    trimChar = cd->params.trimChar;
    if (SqlConnection::trace()) {
        QStringList ps;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            ps << it.key() + QLatin1Char('=')
                    + (it->kind == ParamKind::Text           ? QString::fromUtf8(it->text)
                            : it->kind == ParamKind::Integer ? QString::number(it->integer)
                            : it->kind == ParamKind::Number  ? QString::number(it->number)
                                                             : QStringLiteral("NULL"));
        qDebug().noquote() << "SQL:" << sqlText() << ps;
    }
    // Outside an explicit transaction a SELECT reads in a read-only transaction of its
    // own: it reads the same rows, and the engine starts and ends it without the
    // synchronous write to the database file that a read-write one costs with forced
    // writes (0.6 ms on the benchmark machine, as much as a hundred small reads by an
    // index). Anything else runs in a read-write one; so does a SELECT that the engine
    // refuses to run read-only (WITH LOCK, a procedure that writes), run once more.
    const bool prepared = statement && preparedText == sqlText() && preparedOn == cd->attachment;
    // With no explicit transaction, a new text or a prepared SELECT starts read-only; a prepared
    // INSERT, or a SELECT refused once, starts read-write.
    const bool readOnly = !cd->transaction
        && !(prepared && (preparedType != isc_info_sql_stmt_select || preparedSelectWrites));
    try {
        attempt(wantCursor, affected, readOnly);
    } catch (const DbError &e) {
        // Only a read-only attempt refused with isc_read_only_trans is retried; attempt() has
        // already rolled back its transaction.
        if (!readOnly || !e.hasCode(isc_read_only_trans))
            throw;
        // Kept until the text is prepared again.
        preparedSelectWrites = true;
        attempt(wantCursor, affected, false);
    }
}

void SqlQueryPrivate::attempt(bool wantCursor, int *affected, bool readOnly)
{
    SqlConnectionPrivate *cd = connection->d();
    // The own transaction must exist before prepare(), which prepares in transaction().
    if (!cd->transaction)
        ownTransaction = cd->startTransaction(cd->params.isolation, readOnly);
    fbapi::Status status;
    IMessageMetadata *inMeta = nullptr;
    try {
        prepare(status);
        const unsigned type = preparedType;
        // A SELECT ... FOR UPDATE has its own type and so moves to read-write here too.
        if (readOnly && type != isc_info_sql_stmt_select) {
            // A new text that is no SELECT: read-write from the start.
            SqlConnectionPrivate::endTransaction(ownTransaction, true);
            ownTransaction = cd->startTransaction(cd->params.isolation);
        }
        std::vector<unsigned char> inBuffer;
        inMeta = inputMessage(status, inBuffer);
        const bool isSelect
            = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        if (isSelect) {
            // Rows arrive in outMeta's format, one at a time, into outBuffer.
            cursor = statement->openCursor(
                &status, transaction(), inMeta, inMeta ? inBuffer.data() : nullptr, outMeta, 0);
            active = true;
            // open() fetches the first row at once so eof() is meaningful; execute() does not and
            // closes the cursor afterwards.
            if (wantCursor)
                fetchRow();
        } else {
            statement->execute(&status, transaction(), inMeta, inMeta ? inBuffer.data() : nullptr,
                outMeta, outMeta ? outBuffer.data() : nullptr);
            // Read before the own transaction ends.
            if (affected)
                *affected = int(statement->getAffectedRecords(&status));
            if (outMeta) {
                // RETURNING or a procedure's output: one row to read.
                active = true;
                hasRow = true;
            }
            // A non-SELECT's own transaction is committed right after execution; the returned row
            // stays in outBuffer.
            if (ownTransaction)
                SqlConnectionPrivate::endTransaction(ownTransaction, true);
        }
        if (inMeta)
            inMeta->release();
    } catch (const FbException &e) {
        if (inMeta)
            inMeta->release();
        // Converted before the rollback, so the message describes the statement's failure.
        DbError err = lengthError(fbapi::toDbError(e, sqlText()));
        try {
            // Rolls back the own transaction; a failure there is dropped in favour of the
            // statement's error.
            closeCursor(false);
        } catch (const DbError &) { }
        active = false;
        hasRow = false;
        throw err;
    } catch (...) {
        if (inMeta)
            inMeta->release();
        try {
            closeCursor(false);
        } catch (const DbError &) { }
        active = false;
        hasRow = false;
        throw;
    }
}

bool SqlQueryPrivate::fetchRow()
{
    if (!cursor) {
        hasRow = false;
        return false;
    }
    fbapi::Status status;
    try {
        // RESULT_OK means a row was placed in outBuffer; any other result is taken as end of data.
        if (cursor->fetchNext(&status, outBuffer.data()) == IStatus::RESULT_OK) {
            hasRow = true;
            rowConsumed = false;
            return true;
        }
        hasRow = false;
        // Every row read: the statement's own transaction has nothing more to do.
        closeCursor(true);
        return false;
    } catch (const FbException &e) {
        DbError err = fbapi::toDbError(e, sqlText());
        hasRow = false;
        try {
            // A failed fetch rolls the own transaction back.
            closeCursor(false);
        } catch (const DbError &) { }
        throw err;
    }
}

QByteArray SqlQueryPrivate::readBlob(const OutColumn &c)
{
    QByteArray out;
    fbapi::Status status;
    IBlob *blob = nullptr;
    try {
        ISC_QUAD id;
        // The slot holds the blob id; it is copied out instead of read in place, which avoids an
        // unaligned access.
        std::memcpy(&id, &outBuffer[c.offset], sizeof id);
        blob = connection->d()->attachment->openBlob(&status, transaction(), &id, 0, nullptr);
        // Read in 16 KB chunks; RESULT_SEGMENT means the segment goes on in the next call, and any
        // other result ends the loop.
        char buf[16384];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&status, sizeof buf, buf, &got);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                out.append(buf, int(got));
            else
                break;
        }
        blob->close(&status);
    } catch (const FbException &e) {
        if (blob)
            blob->release();
        throw fbapi::toDbError(e, sqlText());
    }
    return out;
}

void SqlQueryPrivate::decode(const OutColumn &c, Cell &out)
{
    // A null blob has no id to open, so it takes decodeMessage's null branch, as every non-blob
    // column does.
    if (c.type != SQL_BLOB || *reinterpret_cast<const short *>(&outBuffer[c.nullOffset]) != 0) {
        decodeMessage(c, out, outBuffer.data());
        return;
    }
    out.converted = readBlob(c);
    // UTF8 content is kept as read; other sets, binary blobs as octets among them, go through
    // decodeText.
    if (c.charSet != fbapi::kCharSetUtf8)
        out.converted
            = decodeText(out.converted.constData(), int(out.converted.size()), c.charSet).toUtf8();
    out.kind = Cell::Text;
    out.data = out.converted.constData();
    out.length = int(out.converted.size());
}

void SqlQueryPrivate::decodeMessage(
    const OutColumn &c, Cell &out, const unsigned char *message) const
{
    out.kind = Cell::Null;
    // Nonzero null flag: Null, and nothing else is read.
    if (*reinterpret_cast<const short *>(message + c.nullOffset) != 0)
        return;
    const unsigned char *p = message + c.offset;
    auto scaled = [&](qint64 v) {
        if (c.scale == 0) {
            out.kind = Cell::Integer;
            out.integer = v;
        } else {
            out.kind = Cell::Number;
            // The value is v times ten to the scale: 12345 with scale -2 gives 123.45.
            out.number = double(v) / std::pow(10.0, -c.scale);
        }
    };
    auto text = [&](const char *data, int n) {
        out.kind = Cell::Text;
        // UTF8 and set 3 bytes are referenced in place, valid only while the message is; other
        // sets are copied into converted.
        if (c.charSet == fbapi::kCharSetUtf8 || c.charSet == 3) {
            out.data = data;
            out.length = n;
        } else {
            out.converted = decodeText(data, n, c.charSet).toUtf8();
            out.data = out.converted.constData();
            out.length = int(out.converted.size());
        }
    };
    switch (c.type) {
    case SQL_SHORT: {
        qint16 v;
        std::memcpy(&v, p, sizeof v);
        scaled(v);
        break;
    }
    case SQL_LONG: {
        qint32 v;
        std::memcpy(&v, p, sizeof v);
        scaled(v);
        break;
    }
    case SQL_INT64: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        scaled(v);
        break;
    }
    case SQL_BOOLEAN:
        out.kind = Cell::Integer;
        // Any nonzero byte is true.
        out.integer = *p ? 1 : 0;
        break;
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        out.kind = Cell::Number;
        out.number = v;
        break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, p, sizeof v);
        out.kind = Cell::Number;
        out.number = v;
        break;
    }
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, p, sizeof len);
        text(reinterpret_cast<const char *>(p + sizeof len), len);
        break;
    }
    case SQL_TEXT: {
        const char *data = reinterpret_cast<const char *>(p);
        // A CHAR value fills all c.length bytes, blank-padded.
        int n = int(c.length);
        // With trimChar every trailing blank goes: "ab   " gives "ab".
        if (trimChar) {
            while (n > 0 && data[n - 1] == ' ')
                --n;
            text(data, n);
        } else {
            // The padding of a multi-byte CHAR(n) beyond its n characters is dropped.
            text(data, n);
            // Untrimmed, a UTF8 CHAR(3) holding "ab" is 12 bytes, "ab" plus ten blanks; left(3)
            // gives "ab ".
            const QString s = QString::fromUtf8(out.data, out.length).left(c.info.size);
            out.converted = s.toUtf8();
            out.data = out.converted.constData();
            out.length = int(out.converted.size());
        }
        break;
    }
    // A blob id alone is not a value; decode() reads blobs through the connection.
    case SQL_BLOB:
        out.kind = Cell::Null;
        break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, frac = 0;
        QString t;
        if (c.type != SQL_TYPE_TIME) {
            ISC_DATE date;
            std::memcpy(&date, p, sizeof date);
            fbapi::util()->decodeDate(date, &y, &mo, &d);
            t = QString::asprintf("%04u-%02u-%02u", y, mo, d);
        }
        if (c.type != SQL_TYPE_DATE) {
            ISC_TIME time;
            // In a TIMESTAMP the time follows the date; a TIME value starts with it.
            std::memcpy(&time, p + (c.type == SQL_TIMESTAMP ? sizeof(ISC_DATE) : 0), sizeof time);
            fbapi::util()->decodeTime(time, &h, &mi, &sec, &frac);
            if (!t.isEmpty())
                t += QLatin1Char(' ');
            // Fractions of a second are decoded but not written.
            t += QString::asprintf("%02u:%02u:%02u", h, mi, sec);
        }
        out.converted = t.toUtf8();
        out.kind = Cell::Text;
        out.data = out.converted.constData();
        out.length = int(out.converted.size());
        break;
    }
    default:
        // Any type not listed throws rather than returning a wrong value.
        throw DbError(
            QStringLiteral("Field '%1' has a type this tool cannot read").arg(c.info.name),
            sqlText());
    }
}

QVariant SqlQueryPrivate::value(int i)
{
    const OutColumn &c = column(i);
    // Before the first row or after the last, every column reads as an invalid QVariant.
    if (!hasRow)
        return {};
    Cell cell;
    decode(c, cell);
    switch (cell.kind) {
    case Cell::Null:
        return {};
    case Cell::Integer:
        return cell.integer;
    case Cell::Number:
        return cell.number;
    case Cell::Text:
        break;
    }
    // Copied into a QString here, so the QVariant outlives the buffer.
    return QString::fromUtf8(cell.data, cell.length);
}

// --- SqlQuery -------------------------------------------------------------------

SqlQuery::SqlQuery(SqlConnection *connection)
    : m_d(std::make_unique<SqlQueryPrivate>())
{
    // Registers with the connection so SqlConnection::close() can release this statement's
    // handles.
    setConnection(connection);
}

SqlQuery::~SqlQuery()
{
    // Only unregisters; m_d's destructor then releases the handles.
    if (m_d->connection)
        m_d->connection->d()->queries.remove(m_d.get());
}

void SqlQuery::releaseHandles(SqlQueryPrivate *d)
{
    d->release();
}

void SqlQuery::setConnection(SqlConnection *connection)
{
    if (m_d->connection == connection)
        return;
    // Handles belong to the old attachment, so they go before switching and the text is prepared
    // again on the new connection.
    m_d->release();
    if (m_d->connection)
        m_d->connection->d()->queries.remove(m_d.get());
    m_d->connection = connection;
    if (connection)
        connection->d()->queries.insert(m_d.get());
}

SqlConnection *SqlQuery::connection() const
{
    return m_d->connection;
}

void SqlQuery::clear()
{
    // clear() drops text and parameters; setText() and addLine() keep the parameters.
    close();
    m_d->setLines({});
    m_d->params.clear();
}

void SqlQuery::addLine(const QString &line)
{
    close();
    m_d->lines.append(line);
    // The joined text is rebuilt on next use, and the changed text is prepared anew on the next
    // run.
    m_d->textJoined = false;
}

void SqlQuery::setLines(const QStringList &lines)
{
    // Parameters are cleared too, unlike setText().
    clear();
    m_d->setLines(lines);
}

void SqlQuery::setText(const QString &text)
{
    close();
    // Split on "\n", so sqlText() joins back the same text.
    m_d->setLines(text.split(QLatin1Char('\n')));
}

QString SqlQuery::text() const
{
    return m_d->sqlText();
}

const QStringList &SqlQuery::lines() const
{
    return m_d->lines;
}

void SqlQuery::setParamText(const QString &name, const QString &value)
{
    ParamValue v;
    v.kind = ParamKind::Text;
    v.text = value.toUtf8();
    // The limit is on UTF-8 bytes: 11000 three-byte characters (33000 bytes) are refused.
    if (v.text.size() > 32000)
        throw DbError(QStringLiteral("Value of parameter '%1' is too long").arg(name));
    // Stored under the upper-case name, so names differing only in case set the same parameter,
    // and a later set replaces an earlier one.
    m_d->params.insert(name.toUpper(), v);
}

void SqlQuery::setParamInteger(const QString &name, qint64 value)
{
    ParamValue v;
    v.kind = ParamKind::Integer;
    v.integer = value;
    m_d->params.insert(name.toUpper(), v);
}

void SqlQuery::setParamNumber(const QString &name, double value)
{
    ParamValue v;
    v.kind = ParamKind::Number;
    v.number = value;
    m_d->params.insert(name.toUpper(), v);
}

void SqlQuery::setParamChar(const QString &name, QChar value)
{
    setParamText(name, QString(value));
}

void SqlQuery::setParamNull(const QString &name)
{
    // A default ParamValue has kind Null.
    m_d->params.insert(name.toUpper(), ParamValue {});
}

void SqlQuery::clearParams()
{
    m_d->params.clear();
}

void SqlQuery::open()
{
    m_d->run(true, nullptr);
}

void SqlQuery::open(const QString &text)
{
    // Parameters set before this call are dropped before the text runs.
    clear();
    setText(text);
    open();
}

void SqlQuery::open(const SqlStatement &statement)
{
    // setStatement clears text and parameters, then binds the statement's own.
    setStatement(statement);
    open();
}

void SqlQuery::setStatement(const SqlStatement &statement)
{
    setLines(statement.lines());
    statement.bindTo(*this);
}

void SqlQuery::close()
{
    try {
        // Ends the own transaction with a commit; a failure is dropped.
        m_d->closeCursor(true);
    } catch (const DbError &) {
        // A failing commit of a read leaves nothing to undo.
    }
    m_d->active = false;
    m_d->hasRow = false;
}

bool SqlQuery::active() const
{
    return m_d->active;
}

int SqlQuery::execute()
{
    int affected = 0;
    // The engine's affected-record count for a non-SELECT; a SELECT leaves 0.
    m_d->run(false, &affected);
    if (m_d->cursor) {
        // A SELECT run through execute(): nothing to return, release it again.
        close();
    }
    return affected;
}

int SqlQuery::fieldCount() const
{
    return int(m_d->columns.size());
}

QList<ColumnInfo> SqlQuery::columns() const
{
    QList<ColumnInfo> out;
    for (const OutColumn &c : m_d->columns)
        out.append(c.info);
    return out;
}

int SqlQuery::fieldIndex(const QString &name) const
{
    return m_d->indexOf(name);
}

bool SqlQuery::eof() const
{
    return !m_d->hasRow;
}

void SqlQuery::next()
{
    // At end of data nothing happens; otherwise the fetch may end the cursor and commit the own
    // transaction.
    if (m_d->hasRow)
        m_d->fetchRow();
}

bool SqlQuery::isNull(int field) const
{
    return m_d->isNull(field);
}

bool SqlQuery::isNull(const QString &name) const
{
    return m_d->isNull(m_d->requireIndex(name));
}

QVariant SqlQuery::value(int field) const
{
    return m_d->value(field);
}

QVariant SqlQuery::value(const QString &name) const
{
    return m_d->value(m_d->requireIndex(name));
}

QString SqlQuery::asString(int field) const
{
    const QVariant v = value(field);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double) {
        // Doubles go through formatNumber instead of QVariant's own conversion.
        return formatNumber(v.toDouble());
    }
    return v.toString();
}

QString SqlQuery::asString(const QString &name) const
{
    return asString(m_d->requireIndex(name));
}

qint64 SqlQuery::asInteger(int field) const
{
    const QVariant v = value(field);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Parsed after trimming: " 42 " gives 42, while "4.2" throws.
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return i;
    }
    // Doubles are truncated toward zero, 123.45 giving 123; null gives 0.
    return v.typeId() == QMetaType::Double ? qint64(v.toDouble()) : v.toLongLong();
}

qint64 SqlQuery::asInteger(const QString &name) const
{
    return asInteger(m_d->requireIndex(name));
}

double SqlQuery::asNumber(int field) const
{
    const QVariant v = value(field);
    if (!v.isValid())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Parsed after trimming; text that is no number throws.
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw DbError(
                QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return d;
    }
    // Null gives 0.0; integers are converted to double.
    return v.toDouble();
}

double SqlQuery::asNumber(const QString &name) const
{
    return asNumber(m_d->requireIndex(name));
}

namespace {

void deliverCell(RowSink &sink, int column, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Null:
        sink.putNull(column);
        break;
    case Cell::Integer:
        sink.putInteger(column, cell.integer);
        break;
    case Cell::Number:
        sink.putNumber(column, cell.number);
        break;
    case Cell::Text:
        sink.putText(column, cell.data, cell.length);
        break;
    }
}

} // namespace

int SqlQuery::fetchRaw(char *into, int maxRows)
{
    SqlQueryPrivate &d = *m_d;
    const size_t length = d.outBuffer.size();
    int delivered = 0;
    // A row left current by an earlier batch was already copied, so step past it first; the row
    // open() fetched is not yet consumed.
    if (d.hasRow && d.rowConsumed)
        d.fetchRow();
    while (d.hasRow && delivered < maxRows) {
        // into must hold maxRows rows of rawRowLength() bytes each; row r starts at r * length.
        std::memcpy(into + size_t(delivered) * length, d.outBuffer.data(), length);
        ++delivered;
        d.rowConsumed = true;
        // Stops without fetching ahead, so the last copied row stays current and marked consumed.
        if (delivered >= maxRows)
            break;
        d.fetchRow();
    }
    return delivered;
}

size_t SqlQuery::rawRowLength() const
{
    // 0 when the statement has no output columns.
    return m_d->outBuffer.size();
}

void SqlQuery::decodeRaw(const char *rows, int rowCount, RowSink &sink) const
{
    const SqlQueryPrivate &d = *m_d;
    const size_t length = d.outBuffer.size();
    Cell cell;
    for (int r = 0; r < rowCount; ++r) {
        const auto *message = reinterpret_cast<const unsigned char *>(rows + size_t(r) * length);
        for (int i = 0; i < int(d.columns.size()); ++i) {
            // Blob columns decode as null here (see rawRowsDecodable()); text cells may point into
            // rows and are valid only while those bytes are.
            d.decodeMessage(d.columns[size_t(i)], cell, message);
            deliverCell(sink, i, cell);
        }
        sink.endRow();
    }
}

bool SqlQuery::rawRowsDecodable() const
{
    return std::none_of(
        m_d->columns.begin(), m_d->columns.end(), [](const OutColumn &c) { return c.blob; });
}

int SqlQuery::fetchInto(RowSink &sink, int maxRows)
{
    int delivered = 0;
    SqlQueryPrivate &d = *m_d;
    if (d.hasRow && d.rowConsumed)
        d.fetchRow();
    // A negative maxRows delivers every remaining row.
    while (d.hasRow && (maxRows < 0 || delivered < maxRows)) {
        Cell cell;
        for (int i = 0; i < int(d.columns.size()); ++i) {
            // Unlike decodeRaw, blobs are read through the connection here.
            d.decode(d.columns[size_t(i)], cell);
            deliverCell(sink, i, cell);
        }
        sink.endRow();
        ++delivered;
        d.rowConsumed = true;
        if (maxRows >= 0 && delivered >= maxRows)
            break;
        d.fetchRow();
    }
    return delivered;
}
