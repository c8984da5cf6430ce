/*
 * Creates the embedded database file test.fdb in a fresh QTemporaryDir, opens a SqlConnection on
 * it and can fill a demo catalogue. Any DbError during setup is caught and its message kept in
 * m_error, leaving no connection. Callers must check isValid() before connection(), exec() or
 * scalar(), which dereference m_connection without a check.
 */
#include "TestDatabase.h"

#include "tools/DemoData.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QDir>

static QString tempBase()
{
    // CTest points this at a folder inside the build tree; elsewhere the system's.
    const QString base = qEnvironmentVariable("TARN_TEST_TMP");
    if (!base.isEmpty()) {
        QDir().mkpath(base);
        // QTemporaryDir replaces the trailing XXXXXX with random characters, so each database gets
        // its own folder.
        return base + QStringLiteral("/tarn-XXXXXX");
    }
    return QDir::tempPath() + QStringLiteral("/tarn-XXXXXX");
}

TestDatabase::TestDatabase(int products, DemoData::Schema schema)
    : m_dir(tempBase())
{
    // Without a folder there is nowhere for the file, so only m_error is set and m_connection
    // stays null.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    try {
        const ConnectionParams p = params();
        DemoData::createDatabase(p, schema);
        m_connection = std::make_unique<SqlConnection>();
        m_connection->setParams(p);
        m_connection->open();
        if (products > 0) {
            DemoData::CatalogueOptions options;
            options.products = products;
            DemoData::fillCatalogue(*m_connection, options);
        }
    } catch (const DbError &e) {
        m_error = e.message();
        // Dropping the half-built connection is what makes isValid() false.
        m_connection.reset();
    }
}

TestDatabase::~TestDatabase()
{
    // The connection is released here; m_dir is declared first, so it is destroyed last and
    // removes the folder along with the file.
    m_connection.reset();
}

bool TestDatabase::isValid() const
{
    return m_connection != nullptr;
}

QString TestDatabase::error() const
{
    return m_error;
}

QString TestDatabase::dir() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestDatabase::path() const
{
    return dir() + QStringLiteral("test.fdb");
}

ConnectionParams TestDatabase::params() const
{
    return ConnectionParams::embedded(path());
}

SqlConnection &TestDatabase::connection()
{
    return *m_connection;
}

void TestDatabase::exec(const QString &sql)
{
    m_connection->executeImmediate(sql);
}

QString TestDatabase::scalar(const QString &sql)
{
    SqlQuery q(m_connection.get());
    q.setText(sql);
    q.open();
    // An empty result gives an empty string instead of reading a row that does not exist.
    const QString v = q.eof() ? QString() : q.asString(0);
    q.close();
    return v;
}

QString TestDatabase::writeConnectionFile(const QString &folder) const
{
    // Example: "/tmp/x" gets a "/" appended, giving "/tmp/x/dbxconnections.ini"; an empty folder
    // uses dir(), which already ends in "/".
    QString f = folder.isEmpty() ? dir() : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    const QString ini = f + QStringLiteral("dbxconnections.ini");
    DemoData::writeConnectionFile(ini, path());
    return ini;
}
