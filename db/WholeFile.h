#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes a file all or nothing: write fills the device and returns an error text, empty
// when it succeeded. The file at path is replaced only when write and the commit both
// succeed; otherwise what was there stays, and the error (write's, or the file's own with
// the path) is returned. Empty on success.
QString writeWholeFile(const QString &path, const std::function<QString(QIODevice &)> &write);
