// A change's event between workstations: from the commit of a write on one connection to
// the callback of the event watch on another (EventWatch), on a private Firebird server
// on loopback. Reference: the same connection's round trip of a one-row query.

#include "bench/BenchReport.h"

#include "FirebirdServer.h"

#include "store/ChangeEvents.h"

#include "db/DbError.h"
#include "db/EventWatch.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <mutex>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // startWithDatabase returns an empty path when the private server or its database cannot be
    // made, with the reason left in error.
    FirebirdServer server;
    QString error;
    const QString database = server.startWithDatabase(&error);
    if (database.isEmpty()) {
        std::fprintf(stderr, "bench_events: no private server: %s\n", qPrintable(error));
        return 1;
    }
    try {
        const ConnectionParams params = FirebirdServer::params(database);
        SqlConnection writer;
        writer.setParams(params);
        writer.open();

        // The posted flag is guarded by the mutex: the callback sets it and notifies under the
        // lock, and each wait uses it as its predicate, so a delivery that lands before the wait
        // begins is still seen.
        std::mutex mutex;
        std::condition_variable cv;
        bool posted = false;
        EventWatch::Callbacks callbacks;
        callbacks.posted = [&] {
            const std::lock_guard lock(mutex);
            posted = true;
            cv.notify_all();
        };
        const QString bill = QStringLiteral("PM202612010001");
        EventWatch watch(params, { billChangeEvent(bill) }, std::move(callbacks));
        watch.start();
        // The first delivery may come at once (what was posted before the watch).
        {
            std::unique_lock lock(mutex);
            cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return posted; });
            // Clears any early delivery so that the first timed run cannot count it as its own
            // event.
            posted = false;
        }

        Samples event, roundTrip;
        SqlQuery post(&writer), one(&writer);
        one.setText(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        const int runs = 60;
        // Runs 0 to 60 make 61 commits; run 0 warms up and is dropped, leaving 60 samples of each
        // figure.
        for (int r = 0; r <= runs; ++r) {
            writer.startTransaction();
            postBillChange(post, bill);
            // The timer starts after the post statement has run, so only the commit and the
            // event's way to the callback are timed.
            QElapsedTimer t;
            t.start();
            writer.commit();
            bool heard = false;
            {
                std::unique_lock lock(mutex);
                // wait_for with a predicate returns false only if posted is still unset when the 5
                // seconds run out.
                heard = cv.wait_for(lock, std::chrono::seconds(5), [&] { return posted; });
                posted = false;
            }
            const double ms = elapsedMs(t);
            if (!heard) {
                std::fprintf(stderr, "bench_events: run %d: no event within 5 s\n", r);
                return 1;
            }
            // The reference is a one-row query's open and close on the same writer connection,
            // right after the event.
            t.restart();
            one.open();
            one.close();
            const double refMs = elapsedMs(t);
            if (r) {
                event.add(ms);
                roundTrip.add(refMs);
            }
        }
        benchReport("change event, commit to callback (target < 200 ms)", event.median(), "ms",
            roundTrip.median(), "one-row query");
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_events: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
