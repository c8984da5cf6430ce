#pragma once

#include <QString>

class DbError;

// The engine's common refusals said in the tool's own language, told apart by the
// engine's error codes (never by its English): a login the server does not know, a
// server that cannot be reached, a database file that is not there, a login without the
// rights it needs. The window (the login dialog, the general error report) and
// tarn-promo say them alike: the sentence first, the engine's own text as a detail line
// below it, for whoever has to look further.
class EngineRefusal
{
public:
    enum class Reason {
        Other, // none of these: the engine's text alone
        WrongLogin, // the user name or the password is wrong
        ServerUnreachable, // no server answers at that address, or the line dropped
        DatabaseMissing, // no database file at that path, or it cannot be opened
        NoRights, // the login may not read or write what it asked for
    };

    static EngineRefusal of(const DbError &error);

    Reason reason() const { return m_reason; }
    // The sentence of the reason; the engine's text for Other.
    QString text() const;
    // The engine's own text ("" for Other: text() is already that).
    QString detail() const;
    // text(), then detail() on a line of its own when there is one.
    QString fullText() const;

    // The sentence of a reason ("" for Other).
    static QString sentence(Reason reason);

private:
    Reason m_reason = Reason::Other;
    QString m_engineText;
};
