#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Writes bytes to path all or nothing (a file that was there stays whole when writing
// fails); false with the reason in error.
bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error);
// Asks where to save a CSV file (starting at defaultName) and writes bytes there; a
// failure is told in a message box, a cancelled question does nothing.
void askAndSaveCsv(QWidget *parent, const QString &defaultName, const QByteArray &bytes);
