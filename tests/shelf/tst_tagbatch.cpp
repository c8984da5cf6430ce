// The shelf tags of a bill and their print queue, on embedded databases: what each tag
// shows, and which items wait for a print after a print, a save, a stop and a resume.

#include "TagFixture.h"
#include "TestDatabase.h"

#include "item/DatabaseCapabilities.h"
#include "schema/SchemaUpgrade.h"
#include "shelf/TagBatch.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QTest>

#include <memory>

namespace {

QStringList products(const std::vector<ShelfTag> &tags)
{
    QStringList out;
    for (const ShelfTag &t : tags)
        out << t.productNumber;
    return out;
}

const ShelfTag *find(const TagBatch &b, const QString &product)
{
    for (const auto *list : { &b.tags, &b.takeDown })
        for (const ShelfTag &t : *list)
            if (t.productNumber == product)
                return &t;
    return nullptr;
}

} // namespace

class TestTagBatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    const QString bill = QLatin1String(TagFixture::kBill);

    TagBatch read(TagChoice choice, const QString &product = {})
    {
        return readTagBatch(m_db->connection(), DatabaseCapabilities::of(m_db->connection()), bill,
            choice, product);
    }
    // The products waiting for a print, and the count the batch gives.
    QStringList waiting()
    {
        const TagBatch b = read(TagChoice::Changed);
        QStringList out = products(b.tags);
        for (const ShelfTag &t : b.takeDown)
            out << t.productNumber + QStringLiteral(" (down)");
        if (size_t(b.waiting) != b.tags.size() + b.takeDown.size())
            out << QStringLiteral("count %1").arg(b.waiting);
        return out;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
    }
    void cleanup() { m_db.reset(); }

    void whatEachTagShows()
    {
        const TagBatch b = read(TagChoice::All);
        QCOMPARE(b.periodStart, "2031/08/01");
        QCOMPARE(b.periodEnd, "2031/08/14");
        QVERIFY(b.queue);
        QCOMPARE(b.items, 4);
        QCOMPARE(products(b.tags), QStringList({ "T001", "T002", "T003", "T004" }));
        QVERIFY(b.takeDown.empty());

        const ShelfTag &oolong = b.tags[0];
        QCOMPARE(oolong.name, "特級烏龍茶");
        QCOMPARE(oolong.size, "600ml");
        QCOMPARE(oolong.barcode, "4710088430014");
        QVERIFY(oolong.ean13());
        QCOMPARE(oolong.promotionPrice, 29.0);
        QCOMPARE(oolong.regularPrice, 35.0);
        QVERIFY(oolong.showsMember());
        QCOMPARE(oolong.memberPromotion, 27.0);
        QCOMPARE(limitText(oolong.limit), "每人限購 2");
        QCOMPARE(oolong.deals.size(), size_t(1));
        QCOMPARE(dealText(oolong.deals[0]), "3件 79元");
        QCOMPARE(tagDatesText(oolong), "2031/08/01 ~ 2031/08/14");

        const ShelfTag &milk = b.tags[1];
        QVERIFY(!milk.ean13());
        QVERIFY(!milk.showsMember()); // the same as the promotion price
        QCOMPARE(limitText(milk.limit), QString());
        QCOMPARE(tagDatesText(milk), "2031/08/05 ~ 2031/08/10"); // the item's own
        QCOMPARE(dealText(milk.deals.at(0)), "2件 160元");
        QCOMPARE(dealText(milk.deals.at(1)), "4件 300元");

        QVERIFY(!b.tags[3].ean13()); // twelve digits
        QCOMPARE(b.tags[3].barcode, "471234567890");
    }

    // Today's store price and the product's name are printed, not the stored ones.
    void todaysProductValues()
    {
        m_db->exec("UPDATE PRODUCT SET PSALE_PRICE = 39, PROD_NAME = '特級烏龍茶(新)' "
                   "WHERE PROD_ID = 'T001'");
        const TagBatch b = read(TagChoice::Item, "T001");
        QCOMPARE(products(b.tags), QStringList { "T001" });
        QCOMPARE(b.tags[0].regularPrice, 39.0);
        QCOMPARE(b.tags[0].name, "特級烏龍茶(新)");
        // A product gone from the catalogue: the item's own values.
        m_db->exec("DELETE FROM PRODUCT WHERE PROD_ID = 'T001'");
        const ShelfTag *t = find(read(TagChoice::All), "T001");
        QVERIFY(t);
        QCOMPARE(t->name, "特級烏龍茶");
        QCOMPARE(t->barcode, "4710088430014");
        QCOMPARE(t->regularPrice, 35.0);
    }

    void theQueue()
    {
        // Never printed: everything waits.
        QCOMPARE(waiting(), QStringList({ "T001", "T002", "T003", "T004" }));
        markTagsPrinted(m_db->connection(), read(TagChoice::Changed));
        QCOMPARE(waiting(), QStringList());
        QVERIFY(!find(read(TagChoice::All), "T001")->printedAt.isEmpty());
        QVERIFY(!find(read(TagChoice::All), "T001")->changed);

        // A save that changes a price.
        PromotionItem oolong = TagFixture::item("T001");
        oolong.promotionPrice = 28;
        TagFixture::save(m_db->connection(), oolong);
        QCOMPARE(waiting(), QStringList { "T001" });
        // A save that changes nothing records nothing: the printed tag is still right.
        TagFixture::save(m_db->connection(), TagFixture::item("T002"));
        QCOMPARE(waiting(), QStringList { "T001" });
        markTagsPrinted(m_db->connection(), read(TagChoice::Changed));
        QCOMPARE(waiting(), QStringList());

        // A stop: no tag, the tag comes down; once printed, it waits no longer.
        TagFixture::stop(m_db->connection(), "T003");
        QCOMPARE(waiting(), QStringList { "T003 (down)" });
        QCOMPARE(products(read(TagChoice::All).takeDown), QStringList { "T003" });
        QVERIFY(!products(read(TagChoice::All).tags).contains("T003"));
        QCOMPARE(products(read(TagChoice::Item, "T003").takeDown), QStringList { "T003" });
        markTagsPrinted(m_db->connection(), read(TagChoice::Changed));
        QCOMPARE(waiting(), QStringList());

        // A resume: the tag goes up again.
        TagFixture::resume(m_db->connection(), "T003");
        QCOMPARE(waiting(), QStringList { "T003" });
        markTagsPrinted(m_db->connection(), read(TagChoice::Changed));
        QCOMPARE(waiting(), QStringList());
    }

    // A change saved after the tags were read but before they are marked printed is
    // not on the printed tag: the item keeps waiting.
    void changeBetweenReadAndMark()
    {
        const TagBatch printed = read(TagChoice::All);
        PromotionItem water = TagFixture::item("T004");
        water.promotionPrice = 17;
        TagFixture::save(m_db->connection(), water);
        markTagsPrinted(m_db->connection(), printed);
        QCOMPARE(waiting(), QStringList { "T004" });
        // Printing one item leaves the others as they were.
        markTagsPrinted(m_db->connection(), read(TagChoice::Item, "T004"));
        QCOMPARE(waiting(), QStringList());
    }

    void noSuchBill()
    {
        try {
            readTagBatch(m_db->connection(), DatabaseCapabilities::of(m_db->connection()),
                "PM209901010001", TagChoice::All);
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("PM209901010001"), qPrintable(e.message()));
        }
        QVERIFY(!m_db->connection().inTransaction());
        // A hostile bill number is a value, not a statement.
        QVERIFY_THROWS_EXCEPTION(DbError,
            readTagBatch(m_db->connection(), DatabaseCapabilities::of(m_db->connection()),
                "x' OR '1' = '1", TagChoice::All));
    }

    // Before the upgrade there is no queue: every item counts as changed, and marking
    // writes nothing.
    void withoutTheUpgrade()
    {
        TestDatabase old(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(old.isValid(), qPrintable(old.error()));
        old.exec("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                 "VALUES ('PM1', '2031/08/01', '2031/08/14', 'B')");
        old.exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, "
                 "PSALE_PRICE, OLD_PRICE, PACK_QTY, STOP_SALE) "
                 "VALUES ('PM1', '9', '舊品', '4710088430014', 10, 12, 1, 'N')");
        const TagBatch b = readTagBatch(old.connection(),
            DatabaseCapabilities::of(old.connection()), "PM1", TagChoice::Changed);
        QVERIFY(!b.queue);
        QCOMPARE(products(b.tags), QStringList { "9" });
        QCOMPARE(b.tags[0].regularPrice, 12.0);
        markTagsPrinted(old.connection(), b);
        QCOMPARE(readSchemaStatus(old.connection()).tagPrintedTable, false);
    }
};

QTEST_GUILESS_MAIN(TestTagBatch)
#include "tst_tagbatch.moc"
