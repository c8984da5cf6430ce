/*
 * Waits for committed changes through a ChangeFollower whose callbacks, run from the event side,
 * only set flags in a shared Wake under its mutex. The command's loop waits on that condition at
 * most 200 ms at a time, so that SIGINT or SIGTERM, which only set a flag, are noticed. After each
 * wake it prints the connection messages and, on a posted event, reads and prints the new changes.
 * The database is checked before the follower is made, and the signal handlers are installed only
 * afterwards and restored before returning.
 */
#include "cli/WatchCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CommandTable.h"
#include "cli/SiteConnection.h"
#include "cli/TarnPromoCommand.h"

#include "changes/ChangeFollower.h"
#include "item/DatabaseCapabilities.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace {

// Written only by the signal handler and cleared before the handlers are installed; volatile
// sig_atomic_t is the type a handler may write under the C standard.
volatile std::sig_atomic_t g_stopSignal = 0;

// Has C linkage because it is handed to sigaction as a plain handler.
extern "C" void stopWatching(int)
{
    g_stopSignal = 1;
}

// What the event thread tells the command's loop.
struct Wake
{
    std::mutex mutex;
    std::condition_variable cv;
    // Set by the posted callback and taken back to false by the loop, so several events before a
    // wake count as one read.
    bool posted = false;
    QStringList lost; // errors to say, once each loss
    // Set by the restored callback and cleared by the loop, so the loop reports a restored
    // connection once per wake.
    bool restored = false;
};

} // namespace

int WatchCommand::run()
{
    const std::optional<QString> format = formatOption(
        m_options, CommandTable::choices(QStringLiteral("watch"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    const bool json = *format == QLatin1String("json");
    qint64 count = 0;
    // A count of 0 means no limit; a given count must be 1 or more.
    if (m_options.contains(QStringLiteral("count"))) {
        bool ok = false;
        count = m_options.value(QStringLiteral("count")).value(0).toLongLong(&ok);
        if (!ok || count < 1) {
            m_err << "--count 需為 1 以上的整數 (a whole number from 1)\n";
            return int(ExitStatus::Usage);
        }
    }
    const QString bill = m_options.value(QStringLiteral("bill")).value(0).trimmed();

    auto connection = connectToSite(m_siteDir);
    // An empty refusal means this database can be followed.
    const QString refused = ChangeFollower::refusal(DatabaseCapabilities::of(*connection));
    if (!refused.isEmpty()) {
        m_err << refused
              << " (changes can only be watched on a database server that keeps the "
                 "history)\n";
        return int(ExitStatus::Failed);
    }
    Wake wake;
    EventWatch::Callbacks callbacks;
    callbacks.posted = [&wake] {
        const std::lock_guard lock(wake.mutex);
        wake.posted = true;
        wake.cv.notify_all();
    };
    callbacks.lost = [&wake](const QString &error) {
        const std::lock_guard lock(wake.mutex);
        wake.lost << error;
        wake.cv.notify_all();
    };
    callbacks.restored = [&wake] {
        const std::lock_guard lock(wake.mutex);
        wake.restored = true;
        wake.cv.notify_all();
    };
    // The follower gets only the connection parameters, so the command's own connection is
    // destroyed right after.
    ChangeFollower follower(connection->params(), bill, std::move(callbacks));
    connection.reset();

    g_stopSignal = 0;
    struct sigaction action
    {
    };
    action.sa_handler = stopWatching;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt
    {
    }, oldTerm {};
    // The old handlers are saved here and put back after the loop.
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    m_err << "等候異動中, Ctrl+C 結束 (waiting for changes, Ctrl+C ends)" << Qt::endl;
    qint64 printed = 0;
    // Ends on a signal or once --count changes have been printed.
    while (!g_stopSignal && (count == 0 || printed < count)) {
        bool posted = false;
        QStringList lost;
        bool restored = false;
        {
            std::unique_lock lock(wake.mutex);
            // Woken by the engine; the short time-out only looks at the signals.
            wake.cv.wait_for(lock, std::chrono::milliseconds(200),
                [&wake] { return wake.posted || !wake.lost.isEmpty() || wake.restored; });
            // Each flag is taken and cleared under the lock, so an event posted after this point
            // waits for the next turn.
            posted = std::exchange(wake.posted, false);
            lost = std::exchange(wake.lost, {});
            restored = std::exchange(wake.restored, false);
        }
        for (const QString &error : lost)
            m_err << "即時通知中斷, 重新連線中 (connection lost, trying again): " << error
                  << Qt::endl;
        if (restored)
            m_err << "即時通知已恢復 (connection restored)" << Qt::endl;
        // Lost and restored messages alone do not cause a read.
        if (!posted)
            continue;
        try {
            for (const ChangeSummary &change : follower.read()) {
                print(change, json);
                // On reaching --count the rest of this batch is not printed.
                if (count > 0 && ++printed >= count)
                    break;
            }
        } catch (const DbError &e) {
            // Read again at the next event, on a new attachment.
            m_err << "資料庫錯誤 (database error): " << e.message() << Qt::endl;
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return int(ExitStatus::Done);
}

// JSON mode writes one compact object per line. Text mode writes one tab-separated line, with at
// most 20 products listed.
void WatchCommand::print(const ChangeSummary &c, bool json)
{
    if (json) {
        m_out << QJsonDocument(
            QJsonObject { { "change", c.change }, { "kind", c.kind }, { "bill", c.billId },
                { "products", QJsonArray::fromStringList(c.products) }, { "who", c.who },
                { "workstation", c.workstation }, { "when", c.when } })
                     .toJson(QJsonDocument::Compact)
              << Qt::endl;
        return;
    }
    m_out << c.when << "\t" << c.kind << "\t" << c.billId << "\t" << productList(c.products, 20)
          << "\t" << c.who << "@" << c.workstation << "\tchange " << c.change << Qt::endl;
}
