// The overlap checks at head office: two bills on one product on overlapping days
// overlap only when their audiences share a store; a bill not published yet may go
// anywhere and overlaps every bill; one published only to stores since removed rings
// nowhere. The bill's checks (F11, tarn-promo check, the morning list) and an import
// into the bill ask the same audiences through the session. A database of one shop checks
// every bill against every other, as before.

#include "PromotionCatalogue.h"
#include "SheetRows.h"
#include "TestDatabase.h"

#include "service/PromotionSession.h"

#include "chain/BillVersions.h"
#include "chain/ChainStores.h"

#include "item/PsaleSubColumns.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

namespace {

const QString kA = QStringLiteral("PM202612010001"); // 2026/12/01 .. 2026/12/14
const QString kB = QStringLiteral("HQ202612050001"); // 2026/12/05 .. 2026/12/20

const QStringList kHeader { "品號", "銷售編號", "買N數量", "促銷售價", "會員促銷", "促銷進價",
    "促銷限購", "會員續折", "開始日期", "結束日期", "備註" };

// The bills B's 1001 overlaps, by its bill's checks.
QStringList overlapsOfB(const PromotionSession &session)
{
    QStringList bills;
    for (const Finding &f : session.checkBill(kB).findings)
        if (f.code == QLatin1String("overlap") && f.product == QLatin1String("1001"))
            bills << f.otherBill;
    return bills;
}

// An import of 1001 into B (replacing its item) finds the overlap.
bool importFindsOverlap(const PromotionSession &session)
{
    const ImportRequest request = session.importRequest(kB, {}, {}, true);
    const ImportPlan plan = session.planImport(sheetOf(kHeader, { "1001|||8|7|3" }), request);
    for (const BatchRowResult &r : plan.rows)
        for (const Finding &f : r.reasons)
            if (f.code == QLatin1String("overlap"))
                return true;
    return false;
}

} // namespace

class TestChainAudience : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // The bill's audience as a test names it: "-" not published, "*" every store,
    // "@G" a group, "S" a store, joined by ","; "S9" a store since removed.
    void setAudience(const QString &bill, const QString &named)
    {
        SqlQuery q(&m_db->connection());
        q.setText(QStringLiteral("DELETE FROM TP_CHAIN_AUDIENCE WHERE MASTERBILLID = :B"));
        q.setParamText(QStringLiteral("B"), bill);
        q.execute();
        if (named == QLatin1String("S9")) {
            // As publishing to S9 and removing S9 afterwards leaves it.
            q.clear();
            q.setText(QStringLiteral("INSERT INTO TP_CHAIN_AUDIENCE (MASTERBILLID, KIND, NAME) "
                                     "VALUES (:B, 'S', 'S9')"));
            q.setParamText(QStringLiteral("B"), bill);
            q.execute();
        }
        if (named == QLatin1String("-") || named == QLatin1String("S9"))
            return;
        Audience audience;
        for (const QString &part : named.split(QLatin1Char(','))) {
            if (part == QLatin1String("*"))
                audience.all = true;
            else if (part.startsWith(QLatin1Char('@')))
                audience.groups << part.mid(1);
            else
                audience.stores << part;
        }
        BillVersions(m_db->connection()).publish(bill, audience, LocalRule::Stop);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        storeItemOf1001(*m_db);
        m_db->exec(QStringLiteral(
            "INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, BILL_KIND) "
            "VALUES ('HQ202612050001', '2026/11/20', '2026/12/05', '2026/12/20', 'B')"));
        const QString columns = psaleSubSelectList(true);
        m_db->exec(QStringLiteral("INSERT INTO PSALE_SUB (%1) SELECT 'HQ202612050001'%2 FROM "
                                  "PSALE_SUB WHERE MASTERBILLID = 'PM202612010001' AND PROD_ID "
                                  "= '1001'")
                       .arg(columns, columns.mid(columns.indexOf(QLatin1Char(',')))));

        // One shop alone: the two bills overlap.
        PromotionSession alone(m_db->connection());
        alone.readCapabilities();
        QVERIFY(!alone.can().headOffice());
        QCOMPARE(overlapsOfB(alone), QStringList { kA });

        ChainStores stores(m_db->connection());
        const std::pair<const char *, QStringList> chain[] = { { "S1", { "NORTH" } },
            { "S2", { "SOUTH" } }, { "S3", { "NORTH", "SOUTH" } }, { "S9", {} } };
        for (const auto &[code, groups] : chain)
            stores.add({ .code = code,
                .name = QStringLiteral("門市 ") + code,
                .database = QStringLiteral("localhost:/data/%1.fdb").arg(code),
                .deliveryUser = QStringLiteral("DELIVER1"),
                .groups = groups });
        QVERIFY(!stores.remove(QStringLiteral("S9"))); // held nothing: deleted
    }

    void overlapByAudience_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("overlap");
        QTest::newRow("S1 / S2") << "S1"
                                 << "S2" << false;
        QTest::newRow("S1,S2 / S2") << "S1,S2"
                                    << "S2" << true;
        QTest::newRow("NORTH / S1") << "@NORTH"
                                    << "S1" << true;
        QTest::newRow("NORTH / SOUTH, sharing S3") << "@NORTH"
                                                   << "@SOUTH" << true;
        QTest::newRow("NORTH / S2") << "@NORTH"
                                    << "S2" << false;
        QTest::newRow("every store / S2") << "*"
                                          << "S2" << true;
        QTest::newRow("not published / S2") << "-"
                                            << "S2" << true;
        QTest::newRow("S1 / not published") << "S1"
                                            << "-" << true;
        QTest::newRow("neither published") << "-"
                                           << "-" << true;
        QTest::newRow("a removed store / every store") << "S9"
                                                       << "*" << false;
    }
    void overlapByAudience()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, overlap);
        setAudience(kA, a);
        setAudience(kB, b);
        PromotionSession head(m_db->connection());
        head.readCapabilities();
        QVERIFY(head.can().headOffice());
        QCOMPARE(overlapsOfB(head), overlap ? QStringList { kA } : QStringList {});
        QCOMPARE(importFindsOverlap(head), overlap);
        // The same pair, asked from the other bill.
        QStringList fromA;
        for (const Finding &f : head.checkBill(kA).findings)
            if (f.code == QLatin1String("overlap"))
                fromA << f.otherBill;
        QCOMPARE(fromA, overlap ? QStringList { kB } : QStringList {});
    }
};

QTEST_GUILESS_MAIN(TestChainAudience)
#include "tst_chainaudience.moc"
