// tarn-promo deliver killed (SIGKILL) at random moments, many times over, on a private
// server with head office and four stores: a bill of a few hundred items changed at head
// office between rounds (and its audience now and then, so that stores lose it and get it
// back). After each kill every store holds some version of the bill whole (its rows read
// back give that version's checksum) or, out of the audience, nothing; no store goes back
// to an older version; head office's ledger never records as delivered what a store does
// not hold. At the end a rerun finishes everything. The seed is printed; set
// TARN_KILL_SEED to replay a failure.

#include "FirebirdServer.h"
#include "ProgramRun.h"

#include "tools/DemoData.h"

#include "access/StaffAccounts.h"
#include "chain/BillVersions.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// The single bill every round works on; every query against head office and the stores filters by
// this id.
const QString kBill = QStringLiteral("HQ202612010001");
const QString kPassword = QStringLiteral("kill 'loop");
// Catalogue size, and so the bill's row count, since initTestCase copies one row per product and
// expects exactly this many inserted.
constexpr int kProducts = 300;
constexpr int kStores = 4;
// Number of killed-delivery rounds after the first full delivery; the closing check is labelled
// round kRounds + 1.
constexpr int kRounds = 20;

// What a store holds of the bill: the version stamped there and the checksum of the
// master and rows read back (empty: no master).
struct Held
{
    // checkWhole reads 0 as the store holding nothing of the bill.
    int version = 0;
    QString checksum;
    // Count of PSALE_SUB rows for the bill, compared against the row list BillVersions keeps for
    // the held version.
    int rows = 0;
};

} // namespace

class TestServerChainKill : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_head;
    QStringList m_stores;
    QTemporaryDir m_site;
    std::unique_ptr<SqlConnection> m_hq;
    // Lets each checkWhole compare a store with the previous round; operator[] on a store not yet
    // seen inserts 0, the same as holding nothing.
    std::map<QString, int> m_lastHeld; // store code -> version seen after the last round

    // Index 0 gives S1, so store indexes 0 to 3 map to the codes S1 to S4 registered in
    // initTestCase.
    static QString code(int i) { return QStringLiteral("S%1").arg(i + 1); }

    QStringList siteArgs(const QStringList &arguments) const
    {
        return QStringList { "--site-dir", m_site.path() } + arguments;
    }

    // Every tarn run gets the site directory and the delivery password through its environment, so
    // no run prompts.
    ProgramRun tarn(const QStringList &arguments)
    {
        return ProgramRun::of(
            siteArgs(arguments), { { QStringLiteral("TARN_DELIVERY_PASSWORD"), kPassword } });
    }

    Held heldAt(int i)
    {
        // A fresh connection per call, so each read sees what is committed now and not state from
        // an earlier round.
        SqlConnection c(QStringLiteral("store"));
        c.setParams(FirebirdServer::params(m_stores.at(i)));
        c.open();
        Held h;
        // All three reads share one read snapshot, so version, row count and checksum describe the
        // same committed state.
        inReadSnapshot(c, [&] {
            SqlQuery q(&c);
            h.version = scalarOf(c,
                QStringLiteral("SELECT VERSION FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B"),
                { { "B", kBill } })
                            .toInt();
            h.rows = scalarOf(c,
                QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = :B"),
                { { "B", kBill } })
                         .toInt();
            if (const std::optional<BillSnapshot> s = readBillSnapshot(q, kBill))
                h.checksum = s->checksum();
        });
        return h;
    }

    // Every store whole, none gone back, the ledger claiming no more than they hold.
    void checkWhole(int round)
    {
        BillVersions versions(*m_hq);
        const QStringList audience = versions.storesOf(kBill);
        // latest(kBill) is dereferenced directly, so checkWhole may only run once the bill has
        // been published.
        const int latest = versions.latest(kBill)->version;
        std::map<QString, Held> held;
        for (int i = 0; i < kStores; ++i) {
            const Held h = heldAt(i);
            held[code(i)] = h;
            const QString where = QStringLiteral("round %1, store %2, version %3")
                                      .arg(round)
                                      .arg(code(i))
                                      .arg(h.version);
            if (h.version == 0) {
                // Never delivered or taken away: nothing of the bill at all.
                QVERIFY2(h.checksum.isEmpty() && h.rows == 0, qPrintable(where));
                // Holding nothing is accepted if the store held nothing last round or has left the
                // audience; otherwise the bill was lost.
                QVERIFY2(m_lastHeld[code(i)] == 0 || !audience.contains(code(i)),
                    qPrintable(where + QStringLiteral(": lost while in the audience")));
            } else {
                QVERIFY2(h.version <= latest, qPrintable(where));
                const std::optional<BillVersion> v = versions.version(kBill, h.version);
                QVERIFY2(v.has_value(), qPrintable(where));
                // The checksum of what was read back must equal the checksum recorded for that
                // exact version, not merely some version.
                QVERIFY2(h.checksum == v->checksum,
                    qPrintable(where + QStringLiteral(": rows not the version's")));
                QCOMPARE(h.rows, int(versions.rows(kBill, h.version).size()));
                // Only stores still in the audience are held to never going back; outside it the
                // version is not compared with the last round.
                if (audience.contains(code(i)))
                    QVERIFY2(h.version >= m_lastHeld[code(i)],
                        qPrintable(where + QStringLiteral(": went back")));
            }
            // Updated only after every check for this store has passed, since a failing QVERIFY
            // returns early.
            m_lastHeld[code(i)] = h.version;
        }
        SqlQuery q(m_hq.get());
        q.setText(QStringLiteral("SELECT CODE, VERSION, CHECKSUM FROM TP_CHAIN_DELIVERY "
                                 "WHERE MASTERBILLID = :B AND STATE = 'delivered'"));
        q.setParamText(QStringLiteral("B"), kBill);
        // The ledger may lag a store but never run ahead of it: a delivered row claiming more than
        // the store holds fails.
        for (q.open(); !q.eof(); q.next()) {
            const QString store = q.asString(0).trimmed();
            const int version = int(q.asInteger(1));
            // A code missing from held would insert a default Held with version 0 and fail the
            // check below.
            const Held &h = held[store];
            const QString where = QStringLiteral("round %1, store %2: ledger version %3, "
                                                 "the store holds %4")
                                      .arg(round)
                                      .arg(store)
                                      .arg(version)
                                      .arg(h.version);
            QVERIFY2(h.version >= version && h.version > 0, qPrintable(where));
            // Checksums can only be compared when the ledger and the store name the same version.
            if (h.version == version)
                QVERIFY2(q.asString(2).trimmed() == h.checksum, qPrintable(where));
        }
        q.close();
    }

    // Each changed round sets every price to OLD_PRICE minus 1 + round % 7, e.g. round 3 takes 4
    // off and round 7 takes 1 off, so a round's change differs from the round before it.
    void changeBill(int round)
    {
        SqlQuery q(m_hq.get());
        q.setText(QStringLiteral("UPDATE PSALE_SUB SET PSALE_PRICE = OLD_PRICE - :D WHERE "
                                 "MASTERBILLID = :B"));
        q.setParamInteger(QStringLiteral("D"), 1 + round % 7);
        q.setParamText(QStringLiteral("B"), kBill);
        q.execute();
    }

private slots:
    void initTestCase()
    {
        // Fails at once if the tarn-promo binary is missing, before any server work.
        QVERIFY(QFile::exists(ProgramRun::tarnPromo()));
        QString error;
        m_head = m_server.startWithDatabase(&error);
        QVERIFY2(!m_head.isEmpty(), qPrintable(error));
        DemoData::CatalogueOptions catalogue;
        catalogue.products = kProducts;
        // No demo bills, so the only bill on head office is the one inserted below.
        catalogue.bills = 0;
        m_hq = std::make_unique<SqlConnection>(QStringLiteral("HQ"));
        m_hq->setParams(FirebirdServer::params(m_head));
        m_hq->open();
        DemoData::fillCatalogue(*m_hq, catalogue);
        SqlQuery q(m_hq.get());
        q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, "
                                 "END_DATE, BILL_KIND) VALUES (:B, '2026/11/20', '2026/12/01', "
                                 "'2026/12/14', 'B')"));
        q.setParamText(QStringLiteral("B"), kBill);
        q.execute();
        q.clear();
        // Copies every product into the bill at one below its current price, keeping the current
        // price as OLD_PRICE, which changeBill later discounts from.
        q.setText(QStringLiteral(
            "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, PSALE_FLAG, "
            "PSALE_PRICE, OLD_PRICE, N_QTY, G_QTY, TEMPPRODID, CHG_DATE, CHG_USER, VIP_PRICE, "
            "INI_DATE, END_DATE, TIME_SALE, INI_TIME, END_TIME, NEW_COST, KEYINTIME, SEC_DIS, "
            "PINI_DATE, PEND_DATE, VNEW_COST, PACK_QTY, V_NAME, PLIMIT_QTY, NOTE, STOP_SALE, "
            "BILL_KIND, PROVIDER_ID, PROVIDER_NAME) SELECT :B, PROD_ID, PROD_NAME, "
            "PROD_BARCODE, '0,單品促銷', PSALE_PRICE - 1, PSALE_PRICE, 0, 0, PROD_BARCODE, "
            "'2026/11/20', 'SA', VIP_PRICE - 1, '2026/12/01', '2026/12/14', 'N', '00:00:00', "
            "'24:00:00', STD_COST, '261120-090000 00', 'N', '2026/12/01', '2026/12/14', "
            "STD_COST, 1, PROD_NAME, 0, '', 'N', 'B', PROVIDER_ID, PROVIDER_NAME FROM PRODUCT"));
        q.setParamText(QStringLiteral("B"), kBill);
        // execute reports the number of rows inserted, which must match the catalogue size.
        QCOMPARE(q.execute(), kProducts);
        // The site files must exist before the first tarn run, which reads them from the site
        // directory.
        DemoData::writeConnectionFile(m_site.filePath("dbxconnections.ini"), m_head);
        DemoData::writeSiteConfig(m_site.filePath("Vantor.dat"), QStringLiteral("HQ"));
        for (int i = 0; i < kStores; ++i) {
            // Each store is a separate database on the same private server, with the same
            // catalogue as head office.
            const QString name = m_server.databaseName(QStringLiteral("store%1.fdb").arg(i + 1));
            DemoData::createDatabase(FirebirdServer::params(name));
            m_stores << name;
            SqlConnection c(QStringLiteral("store"));
            c.setParams(FirebirdServer::params(name));
            c.open();
            DemoData::fillCatalogue(c, catalogue);
            // The delivery account is created in the first store; the others only have the role
            // set for the same name.
            if (i == 0)
                StaffAccounts(c).add(
                    QStringLiteral("deliver1"), kPassword, StaffRole::Delivery, {});
            else
                StaffAccounts(c).setRole(QStringLiteral("deliver1"), StaffRole::Delivery);
            // S1 and S2 join group NORTH and S3 and S4 join SOUTH, which the audience changes
            // below rely on.
            const ProgramRun r = tarn({ "store", "add", code(i), "--name",
                QStringLiteral("門市%1").arg(i + 1), "--database", name, "--delivery-user",
                "deliver1", "--group", i < 2 ? "NORTH" : "SOUTH" });
            QVERIFY2(r.status == 0, qPrintable(r.err));
        }
    }

    void killedAtRandomMoments()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TARN_KILL_SEED")
            ? quint32(qEnvironmentVariableIntValue("TARN_KILL_SEED"))
            : QRandomGenerator::global()->generate();
        // The seed comes from TARN_KILL_SEED when that is set and from the global generator
        // otherwise; printing it is what lets a failing order of kills and bill changes be
        // replayed exactly.
        qInfo("kill loop seed %u (TARN_KILL_SEED=%u replays it)", seed, seed);
        QRandomGenerator random(seed);

        // Version 1 goes to all four stores, and a first uninterrupted delivery is timed to size
        // the kill window.
        ProgramRun r = tarn({ "publish", "--bill", kBill, "--all" });
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // The whole delivery's time, as the span the kills fall in.
        QElapsedTimer whole;
        whole.start();
        r = tarn({ "deliver", "--jobs", "2" });
        const int span = int(whole.elapsed());
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        qInfo("one delivery of version 1 to %d stores: %d ms", kStores, span);
        checkWhole(0);
        if (QTest::currentTestFailed())
            return;

        int killed = 0;
        for (int round = 1; round <= kRounds; ++round) {
            // About three rounds in four change the bill, so some rounds deliver nothing new.
            if (random.bounded(4) != 0)
                changeBill(round);
            // Rounds 5 and 15 publish to NORTH only, dropping S3 and S4; rounds 10 and 20 publish
            // to all, bringing them back.
            if (round % 5 == 0) {
                // The audience changes: the south stores leave, or come back.
                const QStringList audience = round % 10 == 0 ? QStringList { "--all" }
                                                             : QStringList { "--group", "NORTH" };
                r = tarn(QStringList { "publish", "--bill", kBill } + audience);
                QVERIFY2(r.status == 0, qPrintable(r.err));
            }
            // Started rather than run to completion so that it can be killed partway.
            QProcess *p = ProgramRun::start(this, siteArgs({ "deliver", "--jobs", "2" }),
                { { QStringLiteral("TARN_DELIVERY_PASSWORD"), kPassword } });
            p->closeWriteChannel();
            // Delay is uniform in 0 to span + span / 4 ms; with a span of 800 ms that is 0 to 1000
            // ms, so some runs finish before the kill comes.
            const int delay = int(random.bounded(quint32(span + span / 4 + 1)));
            if (!p->waitForFinished(delay)) {
                p->kill(); // the process this test started, by its own handle
                ++killed;
                // The store checks must only run after the killed process is gone, so a hang here
                // fails the test.
                QVERIFY(p->waitForFinished(30000));
            }
            // Deleted only once finished, whether it ended alone or by kill.
            delete p;
            checkWhole(round);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d of %d runs killed", killed, kRounds);

        // A rerun finishes everything: each store at the latest version, the ledger so.
        r = tarn({ "deliver", "--jobs", "2" });
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        checkWhole(kRounds + 1);
        if (QTest::currentTestFailed())
            return;
        BillVersions versions(*m_hq);
        const int latest = versions.latest(kBill)->version;
        const QStringList audience = versions.storesOf(kBill);
        for (int i = 0; i < kStores; ++i) {
            const bool in = audience.contains(code(i));
            // Stores in the final audience must hold the latest version and the rest nothing; the
            // ledger must say "delivered N" or "removed 0" to match.
            QCOMPARE(heldAt(i).version, in ? latest : 0);
            QCOMPARE(scalarOf(*m_hq,
                         QStringLiteral("SELECT STATE || ' ' || COALESCE(VERSION, 0) FROM "
                                        "TP_CHAIN_DELIVERY WHERE MASTERBILLID = :B AND CODE = :C"),
                         { { "B", kBill }, { "C", code(i) } }),
                in ? QStringLiteral("delivered %1").arg(latest) : QStringLiteral("removed 0"));
        }
        // A second full run finds no work, showing the first left nothing pending.
        r = tarn({ "deliver" });
        QVERIFY2(r.out.contains(QStringLiteral("nothing due")), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestServerChainKill)
#include "tst_server_chainkill.moc"
