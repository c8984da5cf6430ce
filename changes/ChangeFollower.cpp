/*
 * Follows changes of one bill, or of every bill when the id is empty, over a connection of its
 * own. The constructor starts the reader on that connection, then an EventWatch on the bill's
 * event or the general change event. read() returns the reader's new summaries, leaving out
 * changes this process stamped.
 */
#include "changes/ChangeFollower.h"

#include "item/DatabaseCapabilities.h"
#include "store/ChangeStamp.h"
#include "item/SchemaStatus.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

// Empty when following can work: it needs a server and the history schema.
QString ChangeFollower::refusal(const DatabaseCapabilities &can)
{
    if (!can.onServer())
        return QStringLiteral("即時通知需要資料庫伺服器");
    if (!can.history())
        return upgradeMessage();
    return {};
}

ChangeFollower::ChangeFollower(
    const ConnectionParams &params, const QString &billId, EventWatch::Callbacks callbacks)
    : m_billId(billId.trimmed())
    , m_connection(std::make_unique<SqlConnection>(QStringLiteral("changes")))
    , m_reader(m_billId)
{
    m_connection->setParams(params);
    SqlQuery query(m_connection.get());
    m_reader.start(query);
    m_watch = std::make_unique<EventWatch>(params,
        QStringList {
            m_billId.isEmpty() ? QString::fromLatin1(kChangeEvent) : billChangeEvent(m_billId) },
        std::move(callbacks));
    m_watch->start();
}

ChangeFollower::~ChangeFollower()
{
    // The watch's thread stops before the connection it may be told about goes.
    m_watch.reset();
}

std::vector<ChangeSummary> ChangeFollower::read()
{
    std::vector<ChangeSummary> news;
    try {
        SqlQuery query(m_connection.get());
        // Changes whose stamp belongs to this process are dropped.
        for (ChangeSummary &c : m_reader.read(query))
            if (!ChangeStamp::ofThisProcess(c.change))
                news.push_back(std::move(c));
    } catch (const DbError &) {
        // A failed read closes the connection, ignoring errors from the close, and rethrows the
        // original error.
        try {
            m_connection->close();
        } catch (const DbError &) { }
        throw;
    }
    return news;
}
