/*
 * Turns rows into a CSV or XLSX file, and the target is replaced only once the whole file is done:
 * a CSV through QSaveFile's commit, an XLSX through a temporary file renamed over the target. Each
 * CSV line comes from csvLine, which takes every cell's text through cellText (guarded for Text
 * and Error) and then through csvField's quoting; csv() does the same in memory. guardedText and
 * unguardedText share takesGuard, and that is what makes them inverse: both look past the leading
 * apostrophes to the first other character. Both write() overloads end in the RowSource one, which
 * chooses the format by the path's ending.
 */
#include "sheet/SheetWriter.h"

#include "sheet/CellText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString cannotWrite(const QString &path, const QString &detail)
{
    return QStringLiteral("無法寫入檔案 (cannot write the file) %1: %2").arg(path, detail);
}

// A text beginning so is run as a formula by a spreadsheet that opens a CSV file.
bool startsFormula(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// The text after its leading apostrophes (none or more) begins a formula: a text the
// guard is put before, so that a text that was already guarded keeps its own
// apostrophe through a write and a read.
bool takesGuard(const QString &text)
{
    // Example: "''=x" skips two apostrophes and finds '=' (true); "'abc" finds 'a' (false); "'''"
    // runs out of text (false).
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char('\''))
        ++i;
    return i < text.size() && startsFormula(text[i]);
}

// One field of a CSV line (RFC 4180): a field with a comma, a quote, a line break or a
// leading or trailing blank goes in quotes, its quotes doubled.
QString csvField(const QString &text)
{
    // An empty text gives an empty field, never a pair of quotes.
    if (text.isEmpty())
        return text;
    // Example: say "hi" becomes "say ""hi""" inside quotes, and " x" is quoted only for its
    // leading blank (isSpace also counts tabs).
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || text.front().isSpace() || text.back().isSpace();
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString SheetWriter::guardedText(const QString &text)
{
    return takesGuard(text) ? QLatin1Char('\'') + text : text;
}

QString SheetWriter::unguardedText(const QString &text)
{
    // The startsWith test leaves "=x" as it is, since it has no apostrophe to take off. Only a
    // text that takesGuard still flags loses its first apostrophe, so "'abc" stays whole.
    return text.startsWith(QLatin1Char('\'')) && takesGuard(text) ? text.mid(1) : text;
}

namespace {

QString cellText(const SheetCell &cell)
{
    // Error cells are guarded like text because their text is written as it stands. Number,
    // Boolean and Date cells never are, so "-5" stays "-5".
    if (cell.kind == SheetCell::Kind::Text || cell.kind == SheetCell::Kind::Error)
        return SheetWriter::guardedText(cell.text);
    // A cell that already carries its display text is written with it. Only a Boolean, Date or
    // Number cell with an empty text is formatted here by CellText.
    if (!cell.text.isEmpty() || cell.kind == SheetCell::Kind::Empty)
        return cell.text;
    switch (cell.kind) {
    case SheetCell::Kind::Boolean:
        return CellText::boolean(cell.number != 0);
    case SheetCell::Kind::Date:
        return CellText::date(cell.number);
    // Only Number cells reach this case, because every other kind returned above.
    default:
        return CellText::number(cell.number);
    }
}

bool writeCsv(const QString &path, const SheetWriter::RowSource &nextRow, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = cannotWrite(path, file.errorString());
        return false;
    }
    // The UTF-8 byte-order mark opens the file. Lines are buffered and written in batches of a
    // little over 1 MiB, so memory stays bounded.
    QByteArray out("\xEF\xBB\xBF");
    SheetRow row;
    // The comma operator clears row before every nextRow call, so a source that fills only some
    // cells never sees the previous row's leftovers.
    for (qint64 index = 0; (row.clear(), nextRow(index, row)); ++index) {
        out += (SheetWriter::csvLine(row) + QLatin1String("\r\n")).toUtf8();
        if (out.size() > (1 << 20)) {
            // A short write ends the loop. QSaveFile keeps the write failure, so commit() below
            // fails and the target keeps its old content.
            if (file.write(out) != out.size())
                break;
            out.clear();
        }
    }
    file.write(out);
    // commit() puts the finished file in place of the target; until then the target is untouched.
    if (!file.commit()) {
        *error = cannotWrite(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString SheetWriter::csvLine(const SheetRow &row)
{
    QString line;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            line += QLatin1Char(',');
        line += csvField(cellText(row[i]));
    }
    return line;
}

QByteArray SheetWriter::csv(const std::vector<SheetRow> &rows, bool byteOrderMark)
{
    QString out;
    for (const SheetRow &row : rows)
        out += csvLine(row) + QLatin1String("\r\n");
    // The whole text is held in memory, unlike write(). The mark is added as bytes before the
    // text, so it never becomes part of a line.
    return (byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8();
}

namespace {

bool writeXlsx(const QString &path, const SheetWriter::RowSource &nextRow, QString *error,
    const QString &sheetName)
{
    // Written beside the target under another name, then renamed over it.
    const QFileInfo target(path);
    // The temporary lies in the target's folder, so the final rename stays within one file system.
    // It is removed on return unless the rename succeeds.
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".sheet-XXXXXX.xlsx")));
    if (!temporary.open()) {
        *error = cannotWrite(path, temporary.errorString());
        return false;
    }
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    // With constant_memory, libxlsxwriter writes each row out as the next one begins, so rows must
    // come in rising order, as r does here. tmpdir is where libxlsxwriter keeps its own scratch
    // files.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE; // rows go straight to a temporary file
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *book = workbook_new_opt(temporaryName.constData(), &options);
    if (!book) {
        *error = cannotWrite(path, QStringLiteral("libxlsxwriter"));
        return false;
    }
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy/mm/dd");
    lxw_format *dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "yyyy/mm/dd hh:mm:ss");
    // A null sheet (a name libxlsxwriter rejects) skips the loop. status is given a non-zero code
    // only so that the checks below treat it as a failure, and *error keeps the worksheet-name
    // message.
    lxw_error status = sheet ? LXW_NO_ERROR : LXW_ERROR_SHEETNAME_ALREADY_USED;
    if (!sheet)
        *error = cannotWrite(
            path, QStringLiteral("工作表名稱不合用 (bad worksheet name) %1").arg(sheetName));
    SheetRow cells;
    for (qint64 r = 0; sheet && status == LXW_NO_ERROR && (cells.clear(), nextRow(r, cells)); ++r) {
        // A row past LXW_ROW_MAX, or wider than LXW_COL_MAX, stops the export as an error instead
        // of being dropped.
        if (r >= LXW_ROW_MAX || cells.size() > LXW_COL_MAX) {
            status = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            break;
        }
        for (size_t c = 0; status == LXW_NO_ERROR && c < cells.size(); ++c) {
            const SheetCell &cell = cells[c];
            const lxw_row_t row = lxw_row_t(r);
            const lxw_col_t col = lxw_col_t(c);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Number:
                status = worksheet_write_number(sheet, row, col, cell.number, nullptr);
                break;
            case SheetCell::Kind::Boolean:
                status = worksheet_write_boolean(sheet, row, col, cell.number != 0, nullptr);
                break;
            case SheetCell::Kind::Date: {
                // A whole serial such as 45000.0 gets the date format. 45000.5 carries a time of
                // day and gets the date-time format. Either way the value is stored as the serial
                // number.
                const bool whole = cell.number == double(qint64(cell.number));
                status = worksheet_write_number(
                    sheet, row, col, cell.number, whole ? dateFormat : dateTimeFormat);
                break;
            }
            case SheetCell::Kind::Text:
            case SheetCell::Kind::Error:
                // An empty text is left as a blank cell. Strings written this way are never
                // formulas, so no guard is needed.
                if (!cell.text.isEmpty())
                    status = worksheet_write_string(
                        sheet, row, col, cell.text.toUtf8().constData(), nullptr);
                break;
            }
        }
    }
    // workbook_close runs on every path that created the book, even after a failed write. The
    // message comes from status first and from closed only if status was fine.
    const lxw_error closed = workbook_close(book);
    if (sheet && status != LXW_NO_ERROR)
        *error = cannotWrite(path, QString::fromUtf8(lxw_strerror(status)));
    else if (sheet && closed != LXW_NO_ERROR)
        *error = cannotWrite(path, QString::fromUtf8(lxw_strerror(closed)));
    if (!sheet || status != LXW_NO_ERROR || closed != LXW_NO_ERROR)
        return false;
    // On POSIX systems std::rename replaces an existing target in one step.
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // After the rename the temporary's name no longer exists, so its automatic removal is turned
    // off.
    temporary.setAutoRemove(false);
    // QTemporaryFile creates its file readable by the owner only. The finished file is opened up
    // so that group and others can read it.
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace

bool SheetWriter::write(const QString &path, const std::vector<SheetRow> &rows, QString *error,
    const QString &sheetName)
{
    return write(
        path,
        [&rows](qint64 index, SheetRow &row) {
            // Each row is copied out of the vector into the writer's row.
            if (size_t(index) >= rows.size())
                return false;
            row = rows[size_t(index)];
            return true;
        },
        error, sheetName);
}

bool SheetWriter::write(
    const QString &path, const RowSource &nextRow, QString *error, const QString &sheetName)
{
    QString message;
    // Only a case-insensitive ".xlsx" ending gives XLSX. Any other name, ".xls" included, is
    // written as CSV.
    const bool ok = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
        ? writeXlsx(path, nextRow, &message, sheetName)
        : writeCsv(path, nextRow, &message);
    if (!ok && error)
        *error = message;
    return ok;
}
