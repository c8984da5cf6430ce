#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SqlConnection;

// Head office's stores (TP_CHAIN_STORE) and their groups (TP_CHAIN_GROUP). The first
// store added makes the database head office (TP_CHAIN_SITE 'H'); a database that holds
// delivered bills is a store and cannot become one. Every method runs in a transaction
// of its own and throws ChainRefusal for a value that is not one (nothing written), or
// DbError when the engine refuses.
//
// A store's code is 1 to 10 of A-Z, 0-9 and "_"; a group's name 1 to 31 of the same.
// Its database is "host:path" or "host/port:path" as the engine takes it; its delivery
// person a plain name of the engine (staffNameProblem), a person of the role TP_DELIVERY
// at that store.

struct ChainStore
{
    QString code;
    QString name;
    QString database;
    QString deliveryUser;
    QStringList groups; // by name
    bool removed = false;
};

// Why the text is not a store's code (empty when it is one).
QString storeCodeProblem(const QString &code);
// Why the text is not a group's name (empty when it is one).
QString groupNameProblem(const QString &name);
// Why the store cannot be added as it is: its code, a name of 1 to 50 characters on one
// line, a database name, its delivery person (empty when it can).
QString storeProblem(const ChainStore &store);

class ChainStores
{
public:
    explicit ChainStores(SqlConnection &headOffice);

    // Every store by code, the removed ones too when asked.
    std::vector<ChainStore> list(bool withRemoved = false);
    std::optional<ChainStore> find(const QString &code);
    // Adds the store with its groups; a code that is taken (even by a removed store) is
    // refused.
    void add(const ChainStore &store);
    // The store's groups become these (none: in no group).
    void setGroups(const QString &code, const QStringList &groups);
    // A store that holds delivered bills (the ledger names it) is marked removed, its
    // record kept: returns true. Any other is deleted: false.
    bool remove(const QString &code);
    // The codes of the stores of a group that are not removed.
    QStringList group(const QString &name);

private:
    void requireHeadOffice();
    SqlConnection &m_connection;
};

// "不明的門市 (unknown store): CODE"
QString unknownStoreMessage(const QString &code);
// "此資料庫不是總部 (this database is not head office): ..."
QString notHeadOfficeMessage();
