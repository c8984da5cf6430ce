// tarn-promo on a private Firebird server, as two workstations would run it: two
// upgrades at once on a database made by the suite's schema alone, then status.

#include "FirebirdServer.h"

#include "tools/DemoData.h"

#include "schema/SchemaUpgrade.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestServerTarnPromo : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    QTemporaryDir m_site;

    QString program() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarn-promo");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
        QString error;
        m_database = m_server.startWithDatabase(&error, DemoData::Schema::SuiteOnly);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        try {
            DemoData::writeConnectionFile(m_site.filePath("dbxconnections.ini"), m_database);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void twoWorkstationsUpgradeAtOnce()
    {
        QProcess a, b;
        for (QProcess *p : { &a, &b })
            p->start(program(), { "--site-dir", m_site.path(), "upgrade" });
        QString out;
        for (QProcess *p : { &a, &b }) {
            QVERIFY(p->waitForFinished(60000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            QVERIFY2(p->exitCode() == 0, qPrintable(err));
            out += QString::fromUtf8(p->readAllStandardOutput());
        }
        // Each step applied by one of them, once.
        QCOMPARE(out.count("已套用第"), int(schemaSteps().size()));
        QCOMPARE(out.count(QStringLiteral("-> %1").arg(latestSchemaVersion())), 2);

        QProcess status;
        status.start(program(), { "--site-dir", m_site.path(), "status" });
        QVERIFY(status.waitForFinished(60000));
        QCOMPARE(status.exitCode(), 0);
        const QString text = QString::fromUtf8(status.readAllStandardOutput());
        QVERIFY2(text.contains("up to date") && text.contains(m_database), qPrintable(text));

        SqlConnection c;
        c.setParams(FirebirdServer::params(m_database));
        QVERIFY(readSchemaStatus(c).upToDate());
    }

    // A server that cannot be reached: status 3 and the reason in Chinese, nothing else.
    void unreachableServer()
    {
        QTemporaryDir site;
        DemoData::writeConnectionFile(
            site.filePath("dbxconnections.ini"), QStringLiteral("127.0.0.1/1:/nowhere/shop.fdb"));
        QProcess p;
        p.start(program(), { "--site-dir", site.path(), "status" });
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 3);
        // Said as the window says it, the engine's own lines indented below.
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("無法連線到資料庫伺服器")), qPrintable(err));
        QVERIFY2(
            err.contains(QLatin1String("\n  Unable to complete network request")), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerTarnPromo)
#include "tst_server_tarnpromo.moc"
