// One rule for a running item, through every command that asks it: an item runs only
// when its STOP_SALE is "N". "Y" is stopped; anything else another program may write
// (NULL, empty, lower case, another letter) is not running either, and the bill's checks
// ask for it to be set. The item is 1002 of C1 (CalendarFixture), which C3 promotes too.

#include "CalendarFixture.h"
#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "db/SqlConnection.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Run = TarnPromoRun;

// The findings of a check's JSON of that code about 1002.
int findingsOf1002(const QJsonObject &check, const QString &code)
{
    int n = 0;
    for (const QJsonValue &f : check["findings"].toArray())
        n += f["code"].toString() == code && f["product"].toString() == QLatin1String("1002");
    return n;
}

} // namespace

class TestStopFlag : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TarnPromoSite> m_site;

    Run run(const QStringList &arguments) { return m_site->run(arguments); }
    Run program(const QStringList &arguments) { return m_site->program(arguments); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        CalendarFixture::load(*m_db);
        m_site = std::make_unique<TarnPromoSite>(*m_db);
    }

    void everyCommandAgrees_data()
    {
        QTest::addColumn<QString>("flag"); // an SQL value
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("unknown"); // the checks ask for it to be set
        QTest::newRow("N: running") << "'N'" << true << false;
        QTest::newRow("Y: stopped") << "'Y'" << false << false;
        QTest::newRow("NULL") << "NULL" << false << true;
        QTest::newRow("empty") << "''" << false << true;
        QTest::newRow("lower case y") << "'y'" << false << true;
        QTest::newRow("lower case n") << "'n'" << false << true;
        QTest::newRow("another letter") << "'X'" << false << true;
    }

    void everyCommandAgrees()
    {
        QFETCH(QString, flag);
        QFETCH(bool, running);
        QFETCH(bool, unknown);
        m_db->exec(QStringLiteral("UPDATE PSALE_SUB SET STOP_SALE = %1 WHERE MASTERBILLID = 'C1' "
                                  "AND PROD_ID = '1002'")
                       .arg(flag));

        // The calendar: counted running or stopped; shared with C3 only when running.
        Run r
            = run({ "calendar", "--from", "2031/03/01", "--to", "2031/03/31", "--format", "json" });
        const QJsonObject c1 = r.json()["bills"].toArray()[0].toObject();
        QCOMPARE(c1["bill"].toString(), QStringLiteral("C1"));
        QCOMPARE(c1["items"].toInt(), running ? 4 : 3);
        QCOMPARE(c1["stopped"].toInt(), running ? 0 : 1);
        int sharedWithC3 = 0;
        for (const QJsonValue &o : c1["overlaps"].toArray())
            if (o["bill"].toString() == QLatin1String("C3"))
                sharedWithC3 = o["products"].toInt();
        QCOMPARE(sharedWithC3, running ? 1 : 0);

        // The prices in effect before C3 starts: C1's promotion only when running.
        r = run({ "prices", "--product", "1002", "--date", "2031/03/05", "--format", "json" });
        QCOMPARE(r.json()["best"].toObject()["bill"].toString(),
            running ? QStringLiteral("C1") : QString());
        QCOMPARE(r.json()["best"].toObject()["total"].toDouble(), running ? 40.0 : 50.0);

        // The timeline shows the item stopped unless it runs.
        r = run({ "timeline", "--product", "1002", "--format", "json" });
        bool c1Stopped = false;
        for (const QJsonValue &i : r.json()["items"].toArray())
            if (i["bill"].toString() == QLatin1String("C1"))
                c1Stopped = i["stopped"].toBool();
        QCOMPARE(c1Stopped, !running);

        // The checks: an overlap with C3 only when running; the flag asked for when
        // neither N nor Y.
        r = run({ "check", "--bill", "C1", "--format", "json" });
        QCOMPARE(findingsOf1002(r.json(), "overlap") > 0, running);
        QCOMPARE(findingsOf1002(r.json(), "stop-flag-unknown"), unknown ? 1 : 0);

        // The shelf: a promotion tag only when running, else one to take down.
        const QString pdf = m_site->filePath("c1.pdf");
        r = program({ "tags", "--bill", "C1", "--output", pdf });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(running ? QStringLiteral("標籤 (tags) 4, 應撤下 (to take down) 0")
                                        : QStringLiteral("標籤 (tags) 3, 應撤下 (to take down) 1")),
            qPrintable(r.out + r.err));
    }
};

QTEST_GUILESS_MAIN(TestStopFlag)
#include "tst_stopflag.moc"
