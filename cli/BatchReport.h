#pragma once

#include <QJsonValue>
#include <QString>

class QTextStream;
struct BatchRowResult;

// What import and roll print of their rows and items.

// A text as JSON: null when empty.
QJsonValue jsonText(const QString &text);
// A line per row or item: its place, status, product, then its reasons.
void writeBatchLine(QTextStream &out, const QString &where, const BatchRowResult &r);
// 0 when nothing was rejected and nothing found, else 1.
int batchExit(int rejected, int findings);
