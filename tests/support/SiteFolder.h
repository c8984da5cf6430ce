#pragma once

#include <QString>
#include <QTemporaryDir>

class TestDatabase;

// A shop's site folder for a test database: the database's "dbxconnections.ini" and a
// "Vantor.dat" of prefix "PM". The tool takes it for the folder of its executable while
// the object lives; the folder it took before comes back when the object goes.
class SiteFolder
{
public:
    explicit SiteFolder(const TestDatabase &db);
    // The same for a database by name (one on a server: "host/port:path").
    explicit SiteFolder(const QString &database);
    ~SiteFolder();
    SiteFolder(const SiteFolder &) = delete;
    SiteFolder &operator=(const SiteFolder &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_before;
};
