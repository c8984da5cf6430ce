#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// CSV as spreadsheets read it (RFC 4180, each field as SheetWriter::csvField writes it);
// lines ended by CRLF; UTF-8, with a byte-order mark when asked (a spreadsheet then reads
// the Chinese).
QByteArray csvText(const std::vector<QStringList> &rows, bool byteOrderMark);
