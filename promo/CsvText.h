#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// CSV as spreadsheets read it (RFC 4180): a field with a comma, a quote or a line break
// between quotes, its quotes doubled; lines ended by CRLF; UTF-8, with a byte-order mark
// when asked (a spreadsheet then reads the Chinese).
QString csvField(const QString &text);
QByteArray csvText(const std::vector<QStringList> &rows, bool byteOrderMark);
