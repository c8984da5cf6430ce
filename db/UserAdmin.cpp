/*
 * Adds, changes and removes server users through the service manager of the server that holds
 * params' database. run() attaches with params' login (SYSDBA when no user name is given). It then
 * starts the add, modify or delete action with the user's items and polls the service's output
 * until it ends, then detaches. Any FbException is turned into a DbError after the builders and
 * the service still held are freed.
 */
#include "db/UserAdmin.h"

#include "db/FirebirdApi.h"

#include <ibase.h>

using namespace Firebird;

UserAdmin::UserAdmin(ConnectionParams params)
    : m_params(std::move(params))
{ }

QString UserAdmin::serviceName(const QString &database)
{
    // A database that ConnectionParams does not place on a server has no service manager: the
    // result is empty, and run() refuses.
    if (!ConnectionParams { database }.onServer())
        return {};
    const QString db = database.trimmed();
    if (db.startsWith(QLatin1String("inet://"))) {
        // inet://host[:port]/path
        const QString rest = db.mid(7);
        return QStringLiteral("inet://") + rest.section(QLatin1Char('/'), 0, 0)
            + QStringLiteral("/service_mgr");
    }
    // Everything before the first colon is the server part. "db1:/data/x.fdb" gives
    // "db1:service_mgr", and "db1/3050:/data/x.fdb" gives "db1/3050:service_mgr".
    return db.left(db.indexOf(QLatin1Char(':'))) + QStringLiteral(":service_mgr");
}

void UserAdmin::addUser(const QString &name, const QString &password, const QString &fullName)
{
    run(Action::Add, name, password, &fullName);
}

void UserAdmin::modifyUser(const QString &name, const QString &password, const QString *fullName)
{
    run(Action::Modify, name, password, fullName);
}

void UserAdmin::deleteUser(const QString &name)
{
    run(Action::Delete, name, {}, nullptr);
}

void UserAdmin::run(
    Action action, const QString &name, const QString &password, const QString *fullName)
{
    const QString service = serviceName(m_params.database);
    if (service.isEmpty())
        throw DbError(QStringLiteral("人員需要資料庫伺服器: 內嵌的資料庫沒有自己的使用者 (people "
                                     "need a database server)"));
    fbapi::Status status;
    IXpbBuilder *attach = nullptr;
    IXpbBuilder *start = nullptr;
    IService *svc = nullptr;
    try {
        attach = fbapi::util()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        const QByteArray admin
            = m_params.userName.isEmpty() ? QByteArray("SYSDBA") : m_params.userName.toUtf8();
        attach->insertString(&status, isc_spb_user_name, admin.constData());
        if (!m_params.password.isEmpty())
            attach->insertString(&status, isc_spb_password, m_params.password.toUtf8().constData());
        // Declares the SPB's strings as UTF-8, matching the toUtf8() conversions.
        attach->insertTag(&status, isc_spb_utf8_filename);
        IProvider *prov = fbapi::master()->getDispatcher();
        const QByteArray svcName = service.toUtf8();
        svc = prov->attachServiceManager(&status, svcName.constData(),
            attach->getBufferLength(&status), attach->getBuffer(&status));
        // The dispatcher is needed only for the attach. The builder is nulled after disposal so
        // the catch block does not dispose it a second time.
        prov->release();
        attach->dispose();
        attach = nullptr;

        start = fbapi::util()->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0);
        start->insertTag(&status,
            action == Action::Add          ? isc_action_svc_add_user
                : action == Action::Modify ? isc_action_svc_modify_user
                                           : isc_action_svc_delete_user);
        start->insertString(&status, isc_spb_sec_username, name.toUtf8().constData());
        if (!password.isEmpty())
            start->insertString(&status, isc_spb_sec_password, password.toUtf8().constData());
        // fullName is sent as the first-name item. modifyUser with a null fullName leaves this
        // item out.
        if (fullName)
            start->insertString(&status, isc_spb_sec_firstname, fullName->toUtf8().constData());
        svc->start(&status, start->getBufferLength(&status), start->getBuffer(&status));
        start->dispose();
        start = nullptr;
        // The service reports its end (and any error) when asked for its output.
        const unsigned char items[] = { isc_info_svc_line };
        unsigned char buffer[1024];
        for (;;) {
            // Each query asks for one output line. The reply starts with the item tag and then a
            // two-byte little-endian length, so the bytes 0x10 0x00 mean 16; a zero length or
            // another tag ends the loop.
            svc->query(&status, 0, nullptr, sizeof(items), items, sizeof(buffer), buffer);
            if (buffer[0] != isc_info_svc_line)
                break;
            const unsigned length = unsigned(buffer[1]) | (unsigned(buffer[2]) << 8);
            if (length == 0)
                break;
        }
        svc->detach(&status);
        svc = nullptr;
    } catch (const FbException &e) {
        if (attach)
            attach->dispose();
        if (start)
            start->dispose();
        if (svc)
            svc->release();
        throw fbapi::toDbError(e);
    }
}
