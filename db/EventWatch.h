#pragma once

#include "db/ConnectionParams.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EventWatchPrivate;

// Waits for events that committed transactions post (POST_EVENT) on a database server,
// on an attachment of its own, without asking the database anything in between.
//
// posted() runs, on a thread of the watch's own, whenever one of the names was posted
// since the last time (also once when the watch starts and after a lost attachment came
// back: whatever happened meanwhile is unknown, so the caller looks). What was posted is
// for the caller to read from the database: an event carries a name, nothing else.
//
// A lost attachment (the server stopped, the network gone) runs lost() once with the
// engine's text, then the watch attaches again every few seconds until it can, runs
// restored() and posted(). The attachment is looked at (a ping) when nothing has come
// for a while, so that a silent loss is noticed too. Callbacks must not block for long;
// they may run until the watch is destroyed, never after.
class EventWatch
{
public:
    struct Callbacks
    {
        std::function<void()> posted;
        std::function<void(const QString &error)> lost;
        std::function<void()> restored;
    };

    // names: at most 15 (one event block), each at most 127 bytes in UTF-8.
    EventWatch(ConnectionParams params, QStringList names, Callbacks callbacks);
    ~EventWatch();
    EventWatch(const EventWatch &) = delete;
    EventWatch &operator=(const EventWatch &) = delete;

    // Attaches and starts waiting; a DbError when the database cannot be reached (the
    // watch is then not running). Only for a database on a server (onServer()).
    void start();
    bool running() const;
    // How often a quiet attachment is looked at, and how soon a lost one is tried again.
    void setIntervals(int pingMs, int retryMs);

private:
    std::unique_ptr<EventWatchPrivate> m_d;
};
