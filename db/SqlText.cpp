/*
 * Rewrites statement text for positional parameters, and quotes literals for statements that take
 * none. sqlPositionalParams scans the text once. It copies quoted texts, quoted identifiers and
 * comments unchanged, turns each :NAME into "?", and records the names and where each mark sits in
 * the output.
 */
#include "db/SqlText.h"

#include <QRegularExpression>
#include <QStringList>

QString sqlQuote(const QString &value)
{
    // For example, O'Neil becomes 'O''Neil'.
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Letters and digits in any script, plus _ and $, make up a parameter name and decide whether AS
// stands as a whole word.
static bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

QString sqlPositionalParams(const QString &text, QStringList *names, QList<qsizetype> *marks)
{
    QString out;
    out.reserve(text.size());
    const int n = int(text.size());
    // In an EXECUTE BLOCK the parameters are those of its header: after the AS that
    // ends it, ":NAME" is one of the block's own variables.
    static const QRegularExpression executeBlock(
        QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\b"), QRegularExpression::CaseInsensitiveOption);
    bool inHeader = executeBlock.match(text).hasMatch();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // Only a whole-word AS outside quotes and comments ends the header, and everything after
        // it is copied as it is. For example, "EXECUTE BLOCK (X INT = :A) AS BEGIN Y = :X; END"
        // gives "EXECUTE BLOCK (X INT = ?) AS BEGIN Y = :X; END" with names ["A"].
        if (inHeader && (c == QLatin1Char('A') || c == QLatin1Char('a'))
            && (i == 0 || !isNameChar(text.at(i - 1))) && i + 1 < n
            && text.at(i + 1).toUpper() == QLatin1Char('S')
            && (i + 2 == n || !isNameChar(text.at(i + 2)))) {
            out += QStringView(text).mid(i);
            return out;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier: copy through to the closing quote
            // (a doubled quote stays inside).
            int j = i + 1;
            while (j < n) {
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote runs to the end of the text, which is copied whole.
            j = qMin(j + 1, n);
            out += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            // The newline itself is left for the next pass to copy.
            int j = int(text.indexOf(QLatin1Char('\n'), i));
            if (j < 0)
                j = n;
            out += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            int j = int(text.indexOf(QLatin1String("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            out += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(text.at(i + 1))
            && (i == 0 || !isNameChar(text.at(i - 1)))) {
            int j = i + 1;
            while (j < n && isNameChar(text.at(j)))
                ++j;
            if (names)
                names->append(text.mid(i + 1, j - i - 1).toUpper());
            if (marks)
                marks->append(out.size());
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
