#pragma once

#include <QString>

// What the chain refuses before it writes anything, for what a person asked (an unknown
// store, a code with a space, an audience that names nobody, a bill that is not head
// office's): tarn-promo says it and exits 2, the window shows it. The database's own
// refusals stay DbError.
class ChainRefusal
{
public:
    explicit ChainRefusal(QString message)
        : m_message(std::move(message))
    { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
