#pragma once

#include <QString>
#include <QTemporaryDir>

class TestDatabase;

// A shop's site folder for a test database: the database's "dbxconnections.ini" and a
// "Vantor.dat" of prefix "PM". The tool takes it for the folder of its executable from
// the moment it is made (the folder stays in use after the object goes, until another
// site folder is made).
class SiteFolder
{
public:
    explicit SiteFolder(const TestDatabase &db);

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
