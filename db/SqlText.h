#pragma once

#include <QString>

// Statement-text helpers.

// The value between single quotes, its own quotes doubled: only for a statement that
// takes no parameters (a definition, such as an exception's text in CREATE EXCEPTION).
// Every other value travels as a parameter (SqlQuery::setParamText, SqlStatement).
QString sqlQuote(const QString &value);
// Named parameters (":NAME") of a statement replaced by "?", outside quoted texts,
// quoted identifiers and comments; names come back in their order of appearance,
// in upper case. A name may occur more than once. marks, when given, receives the
// position of each "?" in the result.
QString sqlPositionalParams(
    const QString &text, QStringList *names, QList<qsizetype> *marks = nullptr);
