#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class SqlQuery;

// A statement's text and the values of its named text parameters: what a function that
// builds a statement around a person's, a file's or a scanner's text hands to the query
// that runs it (SqlQuery::setStatement). The values never enter the text, so no value
// can change what the statement does; a value longer than its column simply matches
// nothing in a condition (see SqlQuery).
class SqlStatement
{
public:
    SqlStatement() = default;
    // A statement without values; a text of several lines is split at its line breaks.
    SqlStatement(const QString &text); // NOLINT: implicit, a text is a statement
    SqlStatement(QStringList lines);

    // Adds a line, or a named text parameter (":NAME" in the text) and its value.
    SqlStatement &line(const QString &line);
    SqlStatement &bind(const QString &name, const QString &value);

    const QStringList &lines() const { return m_lines; }
    QString text() const; // the lines joined with "\n", as SqlQuery::text() gives them
    const std::vector<std::pair<QString, QString>> &values() const { return m_values; }
    // The value bound to name (compared without case); empty when none.
    QString value(const QString &name) const;

    // Sets the parameters on query, leaving its text alone (a record set's provider
    // takes the text as its command text).
    void bindTo(SqlQuery &query) const;

    bool operator==(const SqlStatement &) const = default;

private:
    QStringList m_lines;
    std::vector<std::pair<QString, QString>> m_values;
};
