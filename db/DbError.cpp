/*
 * An engine error keeps its message, statement, main code and every code seen; hasCode searches
 * that list.
 */
#include "db/DbError.h"

DbError::DbError(QString message, QString statement, long gdsCode)
    : m_message(std::move(message))
    , m_statement(std::move(statement))
    , m_gdsCode(gdsCode)
    , m_utf8(m_message.toUtf8())
{
    // A zero code is not recorded, so hasCode(0) stays false.
    if (gdsCode)
        m_codes.append(gdsCode);
}

bool DbError::hasCode(long code) const
{
    return m_codes.contains(code);
}

void DbError::addCode(long code)
{
    // Becomes the main code only when none was given.
    if (!m_gdsCode)
        m_gdsCode = code;
    if (!m_codes.contains(code))
        m_codes.append(code);
}
