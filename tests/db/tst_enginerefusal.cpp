// The engine's common refusals, met for real (a database file that is not there, a port
// where no server listens, a login without rights, a statement the engine cannot read):
// each told by its codes and said in the tool's language with the engine's text below.
// A wrong password needs a server: tests/window/tst_server_windowaccess.

#include "TestDatabase.h"

#include "db/DbError.h"
#include "db/EngineRefusal.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

#include <functional>

using Reason = EngineRefusal::Reason;
Q_DECLARE_METATYPE(Reason)

class TestEngineRefusal : public QObject
{
    Q_OBJECT

    TestDatabase m_db;

    // The error of opening params, then running sql when given.
    static DbError failureOf(const ConnectionParams &params, const QString &sql = {})
    {
        SqlConnection connection;
        connection.setParams(params);
        try {
            connection.open();
            if (!sql.isEmpty()) {
                SqlQuery q(&connection);
                q.setText(sql);
                q.open();
            }
        } catch (const DbError &e) {
            return e;
        }
        return DbError(QStringLiteral("no error"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
        m_db.exec(QStringLiteral("CREATE TABLE SECRET (A INTEGER)"));
    }

    void saidByCode_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<QString>("sentence");
        const QString here = m_db.path();
        QTest::newRow("no such file")
            << m_db.dir() + QStringLiteral("gone/none.fdb") << QString() << QString()
            << Reason::DatabaseMissing << QStringLiteral("找不到資料庫");
        // Port 1 of the loopback: nothing listens there.
        QTest::newRow("no server")
            << QStringLiteral("127.0.0.1/1:") + here << QString() << QString()
            << Reason::ServerUnreachable << QStringLiteral("無法連線到資料庫伺服器");
        QTest::newRow("no rights")
            << here << QStringLiteral("NOBODY") << QStringLiteral("SELECT A FROM SECRET")
            << Reason::NoRights << QStringLiteral("權限不足");
        QTest::newRow("other") << here << QString() << QStringLiteral("SELECT FROM NOWHERE")
                               << Reason::Other << QString();
    }
    void saidByCode()
    {
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(Reason, reason);
        QFETCH(QString, sentence);
        ConnectionParams p = m_db.params();
        p.database = database;
        if (!user.isEmpty())
            p.userName = user;
        const DbError error = failureOf(p, sql);
        QVERIFY2(error.message() != QLatin1String("no error"), "the engine refused nothing");
        const EngineRefusal refusal = EngineRefusal::of(error);
        QCOMPARE(refusal.reason(), reason);
        if (reason == Reason::Other) {
            // Nothing to say but the engine's own text.
            QCOMPARE(refusal.text(), error.message());
            QVERIFY(refusal.detail().isEmpty());
            QCOMPARE(refusal.fullText(), error.message());
            return;
        }
        QVERIFY2(refusal.text().startsWith(sentence), qPrintable(refusal.text()));
        QCOMPARE(refusal.detail(), error.message());
        QCOMPARE(refusal.fullText(), refusal.text() + QLatin1Char('\n') + error.message());
    }
};

QTEST_GUILESS_MAIN(TestEngineRefusal)
#include "tst_enginerefusal.moc"
