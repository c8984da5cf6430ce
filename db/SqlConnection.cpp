/*
 * Attaches to a Firebird database on demand from connection parameters and manages a connection's
 * single explicit transaction. ensureOpen() loads the parameters once and attaches; statements
 * call it before each run and register in the private queries set, so close() can free their
 * engine handles before detaching. endTransaction() is shared with statements for the transactions
 * they start for themselves, and it leaves the handle null whether the engine call succeeds or
 * fails.
 */
#include "db/SqlConnection.h"

#include "db/SqlConnectionPrivate.h"
#include "db/SqlQuery.h"

#include <QDebug>
#include <QFileInfo>

#include <atomic>

using namespace Firebird;

// Tracing starts on when the environment variable holds a nonzero integer at startup; setTrace()
// changes it later for every connection at once.
static std::atomic<bool> g_trace { qEnvironmentVariableIntValue("TARN_TRACE_SQL") != 0 };

static QByteArray dbCharSet(const ConnectionParams &p)
{
    // Used as the connection character set and, when a database is created, as its default set.
    return p.charSet.isEmpty() ? QByteArray("UTF8") : p.charSet.toUtf8();
}

// A pageSize above zero marks a database to create: only then are page size and default character
// set added. The caller disposes the returned builder.
static IXpbBuilder *makeDpb(fbapi::Status &status, const ConnectionParams &p, int pageSize)
{
    IXpbBuilder *dpb = fbapi::util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    // An empty user name falls back to SYSDBA; an empty password is left out entirely.
    const QByteArray user = p.userName.isEmpty() ? QByteArray("SYSDBA") : p.userName.toUtf8();
    dpb->insertString(&status, isc_dpb_user_name, user.constData());
    if (!p.password.isEmpty())
        dpb->insertString(&status, isc_dpb_password, p.password.toUtf8().constData());
    // "RoleName" is the placeholder value the connection file ships with: no role.
    if (!p.roleName.isEmpty() && p.roleName.compare(QLatin1String("RoleName"), Qt::CaseInsensitive))
        dpb->insertString(&status, isc_dpb_sql_role_name, p.roleName.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_lc_ctype, dbCharSet(p).constData());
    dpb->insertInt(&status, isc_dpb_sql_dialect, p.sqlDialect);
    if (pageSize > 0) {
        dpb->insertInt(&status, isc_dpb_page_size, pageSize);
        dpb->insertString(&status, isc_dpb_set_db_charset, dbCharSet(p).constData());
    }
    return dpb;
}

void SqlConnectionPrivate::ensureOpen()
{
    // Already attached: nothing to do, and parameters are not reloaded.
    if (attachment)
        return;
    // Parameters given through setParams() or already loaded by params() are used as they are.
    if (!paramsLoaded) {
        params = ConnectionParams::load(
            connectionFile.isEmpty() ? defaultConnectionFile() : connectionFile, name);
        paramsLoaded = true;
    }
    if (params.database.isEmpty())
        throw DbError(QStringLiteral("Database parameter is empty for connection %1").arg(name));
    fbapi::Status status;
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = makeDpb(status, params, 0);
        IProvider *prov = fbapi::master()->getDispatcher();
        const QByteArray db = params.database.toUtf8();
        attachment = prov->attachDatabase(
            &status, db.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        prov->release();
        // A failure anywhere above disposes the builder in the handler; attachment stays null, so
        // the next call tries again.
        dpb->dispose();
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        attachment = nullptr;
        throw fbapi::toDbError(e);
    }
    if (g_trace)
        qDebug().noquote() << "connected" << name << params.database;
}

ITransaction *SqlConnectionPrivate::startTransaction(TransIsolation isolation, bool readOnly)
{
    ensureOpen();
    fbapi::Status status;
    IXpbBuilder *tpb = nullptr;
    try {
        tpb = fbapi::util()->getXpbBuilder(&status, IXpbBuilder::TPB, nullptr, 0);
        // ReadCommitted with rec_version reads the latest committed version of each row.
        switch (isolation) {
        case TransIsolation::ReadCommitted:
            tpb->insertTag(&status, isc_tpb_read_committed);
            tpb->insertTag(&status, isc_tpb_rec_version);
            break;
        case TransIsolation::Snapshot:
        case TransIsolation::RepeatableRead:
            // Both read one consistent view of the database; neither locks tables.
            tpb->insertTag(&status, isc_tpb_concurrency);
            break;
        }
        // A lock conflict either waits (at most lockTimeoutSeconds when that is positive, e.g. 10)
        // or fails at once.
        tpb->insertTag(&status, params.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
        if (params.waitOnLocks && params.lockTimeoutSeconds > 0)
            tpb->insertInt(&status, isc_tpb_lock_timeout, params.lockTimeoutSeconds);
        tpb->insertTag(&status, readOnly ? isc_tpb_read : isc_tpb_write);
        ITransaction *tra = attachment->startTransaction(
            &status, tpb->getBufferLength(&status), tpb->getBuffer(&status));
        tpb->dispose();
        return tra;
    } catch (const FbException &e) {
        if (tpb)
            tpb->dispose();
        throw fbapi::toDbError(e);
    }
}

void SqlConnectionPrivate::endTransaction(ITransaction *&tra, bool commit)
{
    // A null handle means nothing is pending, so callers may call this unconditionally.
    if (!tra)
        return;
    fbapi::Status status;
    try {
        if (commit)
            tra->commit(&status);
        else
            tra->rollback(&status);
        // Cleared only once the engine accepted the call; on failure the handler below clears it.
        tra = nullptr;
    } catch (const FbException &e) {
        DbError err = fbapi::toDbError(e);
        if (commit) {
            // A failed commit leaves the transaction open: undo it so that nothing
            // half-done stays pending on the connection.
            try {
                tra->rollback(&status);
                tra = nullptr;
            } catch (const FbException &) {
                // Both commit and rollback failed: the handle is only released, so the pointer
                // never dangles.
                tra->release();
                tra = nullptr;
            }
        } else {
            tra->release();
            tra = nullptr;
        }
        // The error reported is always the one from the commit or rollback that was asked for.
        throw err;
    }
}

SqlConnection::SqlConnection(QString connectionName)
    : m_d(std::make_unique<SqlConnectionPrivate>())
{
    // No parameters are read here; the connection file is consulted on first open or first
    // params().
    m_d->name = std::move(connectionName);
}

SqlConnection::~SqlConnection()
{
    try {
        close();
    } catch (...) {
        // Closing at destruction reports nothing: the process or window is going.
    }
}

const QString &SqlConnection::connectionName() const
{
    return m_d->name;
}

void SqlConnection::setConnectionFile(const QString &path)
{
    m_d->connectionFile = path;
}

QString SqlConnection::connectionFile() const
{
    // The default file is resolved on each call, never stored.
    return m_d->connectionFile.isEmpty() ? defaultConnectionFile() : m_d->connectionFile;
}

void SqlConnection::setParams(const ConnectionParams &params)
{
    m_d->params = params;
    // Marked loaded so neither params() nor ensureOpen() reads the file over them.
    m_d->paramsLoaded = true;
}

const ConnectionParams &SqlConnection::params()
{
    if (!m_d->paramsLoaded) {
        m_d->params = ConnectionParams::load(connectionFile(), m_d->name);
        m_d->paramsLoaded = true;
    }
    return m_d->params;
}

bool SqlConnection::paramsLoaded() const
{
    return m_d->paramsLoaded;
}

void SqlConnection::open()
{
    m_d->ensureOpen();
}

void SqlConnection::close()
{
    // Never opened or already closed: returns without touching statements.
    if (!m_d->attachment)
        return;
    // Statements release their engine handles before the attachment goes.
    const auto queries = m_d->queries;
    for (SqlQueryPrivate *q : queries)
        SqlQuery::releaseHandles(q);
    // An open explicit transaction is rolled back, never committed, and a failure there does not
    // stop the detach.
    if (m_d->transaction) {
        try {
            SqlConnectionPrivate::endTransaction(m_d->transaction, false);
        } catch (const DbError &) { }
    }
    fbapi::Status status;
    try {
        m_d->attachment->detach(&status);
        m_d->attachment = nullptr;
    } catch (const FbException &e) {
        // A failed detach still drops the handle, so connected() reports false, and then the error
        // is reported.
        m_d->attachment->release();
        m_d->attachment = nullptr;
        throw fbapi::toDbError(e);
    }
}

bool SqlConnection::connected() const
{
    return m_d->attachment != nullptr;
}

bool SqlConnection::inTransaction() const
{
    return m_d->transaction != nullptr;
}

void SqlConnection::startTransaction(int transactionId, TransIsolation isolation)
{
    (void)transactionId; // one explicit transaction per connection
    if (m_d->transaction)
        throw DbError(QStringLiteral("A transaction is already active on %1").arg(m_d->name));
    // Started read-write, with the connection's isolation-independent lock settings.
    m_d->transaction = m_d->startTransaction(isolation);
}

void SqlConnection::commit()
{
    // Committing without a transaction is an error, while rollback() below quietly returns.
    if (!m_d->transaction)
        throw DbError(QStringLiteral("No transaction is active on %1").arg(m_d->name));
    SqlConnectionPrivate::endTransaction(m_d->transaction, true);
}

void SqlConnection::rollback()
{
    if (!m_d->transaction)
        return;
    SqlConnectionPrivate::endTransaction(m_d->transaction, false);
}

void SqlConnection::executeImmediate(const QString &sql)
{
    // Runs through a temporary statement, so it uses the explicit transaction when one is open,
    // else one of its own committed right after.
    SqlQuery q(this);
    q.setText(sql);
    q.execute();
}

void SqlConnection::createDatabase(const ConnectionParams &params, int pageSize)
{
    fbapi::Status status;
    IXpbBuilder *dpb = nullptr;
    try {
        // Tied to no connection object: the parameters come only from the argument.
        dpb = makeDpb(status, params, pageSize);
        IProvider *prov = fbapi::master()->getDispatcher();
        const QByteArray db = params.database.toUtf8();
        IAttachment *att = prov->createDatabase(
            &status, db.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        prov->release();
        dpb->dispose();
        // Nulled so the handler does not dispose it a second time when detach fails.
        dpb = nullptr;
        // The new database is detached at once; it is used later through a connection.
        att->detach(&status);
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        throw fbapi::toDbError(e);
    }
}

void SqlConnection::setTrace(bool on)
{
    g_trace = on;
}

bool SqlConnection::trace()
{
    return g_trace;
}
