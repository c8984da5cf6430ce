#pragma once

#include <QString>

// What the XLSX reader's parts share: the messages for XML that is broken or has a
// document type declaration (refused at the first one: no entity is ever expanded or
// fetched), and the decoding of a text's _xHHHH_ escapes.
class XlsxXml
{
public:
    static bool refuseDtd(const QString &part, QString *error);
    static bool broken(const QString &part, const QString &detail, QString *error);
    // "_x000D_" is a carriage return; "_x005F_" escapes an underscore.
    static QString unescape(const QString &text);
};
