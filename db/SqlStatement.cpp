/*
 * Keeps a statement as its lines plus name and value pairs for its text parameters. Callers build
 * it with line() and bind(), then give text() and bindTo() to a SqlQuery.
 */
#include "db/SqlStatement.h"

#include "db/SqlQuery.h"

SqlStatement::SqlStatement(const QString &text)
    : m_lines(text.split(QLatin1Char('\n')))
{ }

SqlStatement::SqlStatement(QStringList lines)
    : m_lines(std::move(lines))
{ }

SqlStatement &SqlStatement::line(const QString &line)
{
    m_lines.append(line);
    return *this;
}

// Names are stored in upper case, as sqlPositionalParams reports them. Binding a name twice keeps
// both pairs: value() finds the first, and bindTo() passes both in order.
SqlStatement &SqlStatement::bind(const QString &name, const QString &value)
{
    m_values.emplace_back(name.toUpper(), value);
    return *this;
}

QString SqlStatement::text() const
{
    return m_lines.join(QLatin1Char('\n'));
}

QString SqlStatement::value(const QString &name) const
{
    for (const auto &[n, v] : m_values)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

void SqlStatement::bindTo(SqlQuery &query) const
{
    for (const auto &[name, value] : m_values)
        query.setParamText(name, value);
}
