/*
 * Builds the error messages the XLSX parts share, each setting *error (which must not be null) and
 * returning false for the caller to pass on, and decodes _xHHHH_ escapes in text.
 */
#include "sheet/XlsxXml.h"

bool XlsxXml::refuseDtd(const QString &part, QString *error)
{
    *error = QStringLiteral("試算表的 %1 含有文件類型宣告 (DTD), 拒絕讀取 (the %1 part has a "
                            "document type declaration: refused)")
                 .arg(part);
    return false;
}

bool XlsxXml::broken(const QString &part, const QString &detail, QString *error)
{
    *error
        = QStringLiteral("試算表檔案損毀 (the spreadsheet is corrupt): %1: %2").arg(part, detail);
    return false;
}

QString XlsxXml::unescape(const QString &text)
{
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        bool ok = false;
        // Four hex digits between _x and a closing _ decode to one character; otherwise the search
        // resumes two characters on and the text is kept. In _x005F_x000D_ the first escape
        // becomes _ and the scan resumes after it, so _x000D_ stays literal.
        const ushort code = at + 7 <= text.size() && text[at + 6] == QLatin1Char('_')
            ? text.mid(at + 2, 4).toUShort(&ok, 16)
            : 0;
        if (ok) {
            out += QStringView(text).mid(from, at - from);
            out += QChar(code);
            from = at + 7;
            at = text.indexOf(QLatin1String("_x"), from);
        } else {
            at = text.indexOf(QLatin1String("_x"), at + 2);
        }
    }
    out += QStringView(text).mid(from);
    return out;
}
