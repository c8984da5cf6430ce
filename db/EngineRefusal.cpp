#include "db/EngineRefusal.h"

#include "db/DbError.h"

namespace {

// The engine's codes of each refusal, anywhere in the error's status vector.
constexpr long kLogin = 335544472; // isc_login: user name and password not defined
constexpr long kNetworkError = 335544721; // isc_network_error: request to host failed
constexpr long kNetConnect = 335544722; // isc_net_connect_err: no connection made
constexpr long kNetListen = 335544723; // isc_net_connect_listen_err
constexpr long kNetLookup = 335544704; // isc_net_lookup_err: host name not found
constexpr long kNetRead = 335544726; // isc_net_read_err
constexpr long kNetWrite = 335544727; // isc_net_write_err
constexpr long kConnectionLost = 335544648; // isc_conn_lost
constexpr long kIoError = 335544344; // isc_io_error: I/O error during an operation
constexpr long kIoOpen = 335544734; // isc_io_open_err: error while trying to open file
constexpr long kNoPrivilege = 335544352; // isc_no_priv: no permission for ... access
constexpr long kMissingPrivilege = 335545254; // isc_miss_prvlg: privilege is missing

EngineRefusal::Reason reasonOf(const DbError &e)
{
    using Reason = EngineRefusal::Reason;
    if (e.hasCode(kLogin))
        return Reason::WrongLogin;
    for (const long code : { kNetworkError, kNetConnect, kNetListen, kNetLookup, kNetRead,
             kNetWrite, kConnectionLost })
        if (e.hasCode(code))
            return Reason::ServerUnreachable;
    if (e.hasCode(kIoError) && e.hasCode(kIoOpen))
        return Reason::DatabaseMissing;
    if (e.hasCode(kNoPrivilege) || e.hasCode(kMissingPrivilege))
        return Reason::NoRights;
    return Reason::Other;
}

} // namespace

EngineRefusal EngineRefusal::of(const DbError &error)
{
    EngineRefusal r;
    r.m_reason = reasonOf(error);
    r.m_engineText = error.message();
    return r;
}

QString EngineRefusal::sentence(Reason reason)
{
    switch (reason) {
    case Reason::Other:
        break;
    case Reason::WrongLogin:
        return QStringLiteral("使用者名稱或密碼錯誤");
    case Reason::ServerUnreachable:
        return QStringLiteral("無法連線到資料庫伺服器: 請確認伺服器已開機、網路已接通");
    case Reason::DatabaseMissing:
        return QStringLiteral("找不到資料庫或無法開啟: 請確認連線設定的資料庫位置");
    case Reason::NoRights:
        return QStringLiteral("權限不足: 此登入沒有使用這些資料的權限");
    }
    return {};
}

QString EngineRefusal::text() const
{
    return m_reason == Reason::Other ? m_engineText : sentence(m_reason);
}

QString EngineRefusal::detail() const
{
    return m_reason == Reason::Other ? QString() : m_engineText;
}

QString EngineRefusal::fullText() const
{
    const QString more = detail();
    return more.isEmpty() ? text() : text() + QLatin1Char('\n') + more;
}
