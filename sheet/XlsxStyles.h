#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The cell formats of an XLSX file's styles part, as far as reading needs them: which
// cell format (the s attribute of a cell) shows its number as a date.
class XlsxStyles
{
public:
    // Parses the styles part. false with *error on XML that is broken or has a DTD.
    bool parse(const QByteArray &xml, QString *error);

    bool isDate(int cellFormat) const
    {
        return cellFormat >= 0 && size_t(cellFormat) < m_date.size() && m_date[cellFormat];
    }

    // A number format shows a date or time: the built-in ones (14 to 22, 27 to 36, 45
    // to 47, and 50 to 58 and 71 to 81 of East Asian spreadsheets) or a format code with
    // y, m, d, h or s outside quotes, escapes and brackets (elapsed [h], [mm], [ss]
    // count too).
    static bool isDateFormat(int id, const QString &code);

private:
    std::vector<bool> m_date;
};
