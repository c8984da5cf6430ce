#include "recordstore/ColumnStore.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace {

// The i-th value of a text column made for the tests below: nulls, empty texts, short
// texts kept in the reference, texts in the heap, and now and then one longer than a
// heap slot.
std::optional<std::string> textValue(int i, const std::string &tag)
{
    if (i % 11 == 0)
        return std::nullopt;
    if (i % 13 == 0)
        return std::string();
    if (i % 4099 == 7)
        return std::string(TextHeap::kSlotSize + 17, char('a' + i % 26)) + std::to_string(i);
    if (i % 3 == 0)
        return tag + std::to_string(i % 100); // short
    return tag + " product name " + std::to_string(i);
}

void fillText(Column &c, int first, int count, const std::string &tag)
{
    for (int i = first; i < first + count; ++i) {
        const auto v = textValue(i, tag);
        if (v)
            c.appendText(v->data(), uint32_t(v->size()));
        else
            c.appendNull();
    }
}

// Where the first value that differs is, or -1.
int firstTextDifference(const Column &c, int count, const std::vector<std::string> &tags,
    const std::vector<int> &firsts)
{
    if (int(c.size()) != count)
        return int(c.size());
    // Row r was made as value (r - firsts[k]) of tags[k] for the part k it falls in.
    for (int r = 0; r < count; ++r) {
        size_t k = 0;
        while (k + 1 < firsts.size() && r >= firsts[k + 1])
            ++k;
        const auto v = textValue(r, tags[k]);
        if (c.isNull(size_t(r)) != !v)
            return r;
        if (v && c.text(size_t(r)) != *v)
            return r;
    }
    return -1;
}

} // namespace

class TestColumnStore : public QObject
{
    Q_OBJECT

private slots:
    // A column appended to another: taken over whole when the other ends on a block's
    // end, copied otherwise; either way every value reads back, the appended texts'
    // places moved behind the heap they joined, and both sides' texts stay apart.
    void appendText_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("added");
        QTest::newRow("into an empty column") << 0 << 20000;
        QTest::newRow("behind one whole block") << 8192 << 20000;
        QTest::newRow("behind two whole blocks") << 16384 << 8192;
        QTest::newRow("behind a part block (copied)") << 200 << 16184;
        QTest::newRow("nothing added") << 300 << 0;
        QTest::newRow("a few rows") << 8192 << 5;
    }
    void appendText()
    {
        QFETCH(int, before);
        QFETCH(int, added);
        Column to(FieldType::String);
        fillText(to, 0, before, "A");
        Column from(FieldType::String);
        // The added rows are made with the numbers they will have once appended, so
        // that each row's value is known from its place.
        Column scratch(FieldType::String);
        fillText(scratch, before, added, "B");
        for (int i = 0; i < added; ++i) {
            const size_t row = size_t(i);
            if (scratch.isNull(row)) {
                from.appendNull();
            } else {
                const std::string_view t = scratch.text(row);
                from.appendText(t.data(), uint32_t(t.size()));
            }
        }
        to.append(std::move(from));
        QCOMPARE(from.size(), size_t(0));
        QCOMPARE(firstTextDifference(to, before + added, { "A", "B" }, { 0, before }), -1);

        // Texts written afterwards, new rows and a changed one, land apart from all.
        fillText(to, before + added, 300, "C");
        to.setText(0, "changed after the append", 24);
        QCOMPARE(to.text(0), std::string_view("changed after the append"));
        for (int r = 1; r < before + added + 300; ++r) {
            const auto v = textValue(r, r < before ? "A" : r < before + added ? "B" : "C");
            QCOMPARE(to.isNull(size_t(r)), !v);
            if (v && to.text(size_t(r)) != *v)
                QFAIL(qPrintable(QStringLiteral("row %1 reads another text").arg(r)));
        }
    }

    // Numbers, whole numbers and their nulls come over in order, aligned or not.
    void appendNumbers_data()
    {
        QTest::addColumn<int>("before");
        QTest::newRow("aligned") << 8192;
        QTest::newRow("part block") << 77;
    }
    void appendNumbers()
    {
        QFETCH(int, before);
        const int added = 9000;
        Column ints(FieldType::Integer), nums(FieldType::Number);
        Column moreInts(FieldType::Integer), moreNums(FieldType::Number);
        for (int i = 0; i < before + added; ++i) {
            Column &ci = i < before ? ints : moreInts;
            Column &cn = i < before ? nums : moreNums;
            if (i % 7 == 0) {
                ci.appendNull();
                cn.appendNull();
            } else {
                ci.appendInteger(int64_t(i) * 1000003);
                cn.appendNumber(i * 0.25);
            }
        }
        ints.append(std::move(moreInts));
        nums.append(std::move(moreNums));
        QCOMPARE(ints.size(), size_t(before + added));
        QCOMPARE(nums.size(), size_t(before + added));
        for (int i = 0; i < before + added; ++i) {
            const bool null = i % 7 == 0;
            if (ints.isNull(size_t(i)) != null || nums.isNull(size_t(i)) != null
                || (!null
                    && (ints.integer(size_t(i)) != int64_t(i) * 1000003
                        || nums.number(size_t(i)) != i * 0.25)))
                QFAIL(qPrintable(QStringLiteral("row %1 reads another value").arg(i)));
        }
    }

    // Bits appended behind a word's end and in the middle of one; zeros appended.
    void appendBits()
    {
        for (const int before : { 0, 64, 65, 200 }) {
            NullBits a, b;
            std::vector<bool> expected;
            for (int i = 0; i < before; ++i) {
                a.push_back(i % 3 == 0);
                expected.push_back(i % 3 == 0);
            }
            for (int i = 0; i < 1000; ++i) {
                b.push_back(i % 5 == 1);
                expected.push_back(i % 5 == 1);
            }
            a.append(std::move(b));
            a.appendZeros(130);
            expected.resize(expected.size() + 130, false);
            a.push_back(true);
            expected.push_back(true);
            QCOMPARE(a.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                QVERIFY2(a[i] == expected[i], qPrintable(QStringLiteral("bit %1").arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestColumnStore)
#include "tst_columnstore.moc"
