// Hostile values through every reading path of tarn-promo that takes a person's or a
// file's text (history --bill/--product/--since, prices and timeline --product, the
// calendar's dates, tags hung codes given and read from standard input, import cells):
// the right rows or none, a clear message, nothing changed, never a crash.

#include "TagFixture.h"
#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "db/SqlConnection.h"
#include "tools/DemoData.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Run = TarnPromoRun;

const QString kDay = QStringLiteral("2031/08/05");

} // namespace

class TestTarnPromoHostile : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_site;

    Run run(const QStringList &arguments)
    {
        m_db->connection().close();
        const Run r = Run::of(QStringList { "--site-dir", m_site.path() } + arguments);
        m_db->connection().open();
        return r;
    }

    // Every table a reading path could change, counted.
    QString counts()
    {
        return m_db->scalar(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM PSALE_SUB) || '/' || (SELECT COUNT(*) FROM "
            "PSALE_MASTER) || '/' || (SELECT COUNT(*) FROM TP_ITEM_HISTORY) || '/' || (SELECT "
            "COUNT(*) FROM PRODUCT) || '/' || (SELECT COUNT(*) FROM TP_SHELF_TAG) FROM "
            "RDB$DATABASE"));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
        m_db->writeConnectionFile(m_site.path());
        DemoData::writeSiteConfig(m_site.filePath("Vantor.dat"), "PM");
    }
    void cleanupTestCase() { m_db.reset(); }

    void values_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << QStringLiteral("T0'01");
        QTest::newRow("statement") << QStringLiteral("'; DROP TABLE PSALE_SUB; --");
        QTest::newRow("200 characters") << QString(200, QLatin1Char('T'));
        QTest::newRow("NUL") << QStringLiteral("T001") + QChar(0) + QStringLiteral("x");
        QTest::newRow("emoji") << QStringLiteral("T001😀");
        QTest::newRow("Big5-only character") << QStringLiteral("碁");
        QTest::newRow("percent") << QStringLiteral("%");
        QTest::newRow("underscore") << QStringLiteral("T00_");
    }

    void values()
    {
        QFETCH(QString, value);
        const QString bill = QLatin1String(TagFixture::kBill);
        const QString before = counts();
        QVERIFY(!before.startsWith(QLatin1String("0/")));
        const QString file = m_site.filePath(QStringLiteral("hostile.csv"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((QStringLiteral("品號,促銷售價\r\n\"") + QString(value).replace('"', "\"\"")
                + QStringLiteral("\",8\r\n"))
                        .toUtf8());
        }
        const QList<QStringList> paths = {
            { "history", "--bill", bill, "--product", value, "--format", "json" },
            { "history", "--bill", bill, "--since", value, "--format", "json" },
            { "history", "--bill", value, "--format", "json" },
            { "prices", "--product", value, "--date", kDay, "--format", "json" },
            { "timeline", "--product", value, "--format", "json" },
            { "calendar", "--from", value, "--to", kDay, "--format", "json" },
            { "calendar", "--from", kDay, "--to", value, "--format", "json" },
            { "tags", "hung", "--date", kDay, "--product", value },
            { "tags", "due", "--date", kDay, "--product", value, "--format", "json" },
            { "import", file, "--bill", bill, "--format", "json" },
        };
        for (const QStringList &arguments : paths) {
            const Run r = run(arguments);
            const QString said = arguments.join(' ') + "\n" + r.out + r.err;
            // Done with nothing found, findings, a usage error or a refusal: each said.
            QVERIFY2(r.status >= 0 && r.status <= 3, qPrintable(said));
            if (r.status >= 2)
                QVERIFY2(!r.err.trimmed().isEmpty(), qPrintable(said));
            // No value is a statement: the engine never reads one as SQL.
            QVERIFY2(!r.err.contains(QLatin1String("Token unknown")), qPrintable(said));
            QCOMPARE(counts(), before);
            // None of them names a product, a bill or a day: no rows (the day of --since
            // is refused as a date before anything is read).
            if (arguments.first() == QLatin1String("history") && r.status == 0)
                QVERIFY2(r.json().value("changes").toArray().isEmpty(), qPrintable(said));
            if (arguments.first() == QLatin1String("timeline")
                || arguments.first() == QLatin1String("prices"))
                QVERIFY2(r.status != 0, qPrintable(said));
        }
    }
};

QTEST_GUILESS_MAIN(TestTarnPromoHostile)
#include "tst_tarnpromohostile.moc"
