// The record-set engine over the product browser's seven columns, 100k and 1M rows.
// Each reference does the same work as its figure: the same rows, in the same order,
// compared the same way.
// - index build against std::sort of the row ids by the same values, with the index's
//   own comparison (texts folded, then by code; equal values in load order);
// - locate with case-insensitive prefix matching (on the indexed field and on another
//   one) against a plain scan of the same values in the record set's current order with
//   the same text comparison, stopping at the first match;
// - resident memory against the raw bytes of the values;
// - the load from an embedded database against fetching the same statement through the
//   database layer alone (every value read, nothing kept).

#include "bench/BenchReport.h"
#include "bench/TouchSink.h"

#include "recordset/DataSetProvider.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include "recordstore/ColumnStore.h"
#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "recordstore/RecordSetFile.h"
#include "db/RowSink.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "recordstore/TextCollation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace {

const char kBrowserSql[] = "select PROD_ID,PROD_BARCODE,PROD_NAME,PROVIDER_ID,PROVIDER_NAME,"
                           "UNITNAME,PSALE_PRICE  from PRODUCT\nORDER BY PROD_BARCODE";

const char *const kBrands[] = { "統一", "味全", "光泉", "義美", "黑松", "泰山", "愛之味", "桂格",
    "金車", "維力", "聯華", "老協珍", "台糖", "新東陽", "掬水軒", "乖乖", "可果美", "舒潔", "白蘭",
    "花王", "獅王", "Kirin", "Lipton", "Nescafé" };
const char *const kKinds[] = { "鮮乳", "豆漿", "綠茶", "烏龍茶", "麥茶", "咖啡", "果汁", "礦泉水",
    "汽水", "泡麵", "餅乾", "蘇打餅", "洋芋片", "米果", "肉鬆", "罐頭", "醬油", "沙拉油", "衛生紙",
    "洗衣精", "洗髮精", "牙膏" };
const char *const kFlavours[] = { "原味", "低糖", "無糖", "草莓", "巧克力", "香草", "蜂蜜", "檸檬",
    "海苔", "辣味", "牛肉", "香蒜", "芒果", "紅豆" };
const char *const kSpecs[] = { "330ml", "600ml", "1000ml", "1.5L", "85g", "150g", "300g", "500g",
    "1kg", "12入", "6入", "24捲" };
const char *const kUnits[] = { "瓶", "罐", "包", "盒", "袋", "條", "組" };
const char *const kPlaces[] = { "台灣", "大同", "永豐", "新竹", "高雄", "中華", "福記", "振興",
    "全聯", "恆春", "嘉義", "宜蘭" };
const char *const kTrades[] = { "食品", "飲料", "實業", "貿易", "生技", "日用品", "企業" };

template<size_t N> const char *pick(QRandomGenerator &rng, const char *const (&items)[N])
{
    return items[rng.bounded(int(N))];
}

// The seven columns of the product browser, as generated values.
struct Catalogue
{
    std::vector<std::string> text[6]; // PROD_ID, PROD_BARCODE, PROD_NAME, PROVIDER_ID,
                                      // PROVIDER_NAME, UNITNAME
    std::vector<double> price;
    size_t rawBytes = 0;
};

const char *const kNames[] = { "PROD_ID", "PROD_BARCODE", "PROD_NAME", "PROVIDER_ID",
    "PROVIDER_NAME", "UNITNAME", "PSALE_PRICE" };
const int kSizes[] = { 20, 20, 50, 10, 50, 10, 0 };

Catalogue generate(int n)
{
    QRandomGenerator rng(20261210u + quint32(n));
    Catalogue c;
    for (auto &t : c.text)
        t.reserve(size_t(n));
    c.price.reserve(size_t(n));
    const int providers = std::max(10, n / 40);
    std::vector<std::string> providerNames;
    for (int i = 0; i < providers; ++i)
        providerNames.push_back(
            std::string(pick(rng, kPlaces)) + pick(rng, kTrades) + "股份有限公司");
    for (int i = 0; i < n; ++i) {
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "471%010u", unsigned(rng.bounded(1000000000u)));
        const int prov = rng.bounded(providers);
        char provId[16];
        std::snprintf(provId, sizeof provId, "F%05d", prov + 1);
        c.text[0].push_back(std::to_string(1000 + i));
        c.text[1].push_back(barcode);
        c.text[2].push_back(std::string(pick(rng, kBrands)) + " " + pick(rng, kKinds)
            + pick(rng, kFlavours) + " " + pick(rng, kSpecs));
        c.text[3].push_back(provId);
        c.text[4].push_back(providerNames[size_t(prov)]);
        c.text[5].push_back(pick(rng, kUnits));
        const double p = 10 + rng.bounded(990);
        c.price.push_back(rng.bounded(5) == 0 ? p + 0.5 : p);
    }
    for (const auto &t : c.text)
        for (const auto &s : t)
            c.rawBytes += s.size();
    c.rawBytes += c.price.size() * sizeof(double);
    return c;
}

// The catalogue as a record-set file, the quickest way to fill a record set in memory.
QByteArray asFile(const Catalogue &c)
{
    std::vector<RecordSetFile::FieldDef> defs;
    std::vector<Column> cols;
    for (int f = 0; f < 7; ++f) {
        RecordSetFile::FieldDef d;
        d.name = QString::fromLatin1(kNames[f]);
        d.type = f < 6 ? FieldType::String : FieldType::Number;
        d.size = kSizes[f];
        defs.push_back(d);
        cols.emplace_back(d.type);
    }
    const size_t n = c.price.size();
    std::vector<uint32_t> rows(n);
    for (size_t r = 0; r < n; ++r) {
        rows[r] = uint32_t(r);
        for (int f = 0; f < 6; ++f)
            cols[size_t(f)].appendText(c.text[f][r].data(), uint32_t(c.text[f][r].size()));
        cols[6].appendNumber(c.price[r]);
    }
    std::vector<const Column *> ptrs;
    for (const Column &col : cols)
        ptrs.push_back(&col);
    return RecordSetFile::write(defs, ptrs, rows);
}

double residentBytes()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Processor time of this thread: the machine is shared, and wall time would count the
// other work on it against whichever side happened to run alongside.
double cpuNow()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template<typename F> double seconds(F &&f)
{
    const double start = cpuNow();
    f();
    return cpuNow() - start;
}

// The best of a few runs: the figure least disturbed by other work on the machine.
template<typename F> double best(int runs, F &&f)
{
    double b = 1e300;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, seconds(f));
    return b;
}

// The median processor times of a work and its reference run in turn, in seconds, after a
// run of each that warms them up: whatever else the machine does falls on both alike.
template<typename A, typename B> std::pair<double, double> medianPair(int runs, A &&work, B &&ref)
{
    Samples ours, theirs;
    work();
    ref();
    for (int i = 0; i < runs; ++i) {
        ours.add(seconds(work));
        theirs.add(seconds(ref));
    }
    return { ours.median(), theirs.median() };
}

// A straightforward locate: the first value, in the order given, that starts with the
// key, letter case ignored as locate ignores it.
int plainScan(const std::vector<std::string> &column, const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    const std::u32string folded
        = TextCollation::foldedKey(std::string_view(utf8.constData(), size_t(utf8.size())));
    for (size_t i = 0; i < column.size(); ++i) {
        if (TextCollation::foldedStartsWith(column[i], folded))
            return int(i);
    }
    return -1;
}

// A column's texts in the record set's current order.
std::vector<std::string> inCurrentOrder(const RecordSet &rs, int field)
{
    std::vector<std::string> v;
    v.reserve(size_t(rs.recordCount()));
    for (int i = 0; i < rs.recordCount(); ++i)
        v.push_back(rs.valueAt(i, field).toString().toStdString());
    return v;
}

// The reference of an index: the row ids sorted by their values, equal values in their
// first order (as the index keeps them).
// Sorts ids of n rows by less, equal values kept in their order.
template<typename Less> void sortIds(std::vector<uint32_t> &ids, size_t n, const Less &less)
{
    ids.resize(n);
    std::iota(ids.begin(), ids.end(), 0u);
    std::sort(ids.begin(), ids.end(),
        [&](uint32_t a, uint32_t b) { return less(a, b) || (!less(b, a) && a < b); });
}

void inMemory(int n)
{
    const std::string tag = std::to_string(n / 1000) + "k";

    // Memory: resident growth of loading the rows, against the raw bytes of the values.
    // The generated values and the file bytes are freed before the second look; what
    // the heap cannot give back counts against the record set.
    double rawBytes = 0;
    RecordSet rs("ClientDataSet1");
    const double before = residentBytes();
    {
        QByteArray file;
        {
            const Catalogue c = generate(n);
            rawBytes = double(c.rawBytes);
            file = asFile(c);
        }
        rs.loadFromBytes(file);
    }
    const double after = residentBytes();
    benchReport("memory " + tag + " rows, resident (target <= 2x raw)", (after - before) / 1e6,
        "MB", rawBytes / 1e6, "raw values");

    // Indexes against std::sort of the row ids by the same values (in load order, as the
    // record set holds them) with the same comparison, in turn.
    const Catalogue c = generate(n);
    std::vector<uint32_t> ids;
    for (const int f : { 2, 4, 1 }) {
        const std::vector<std::string> &values = c.text[f];
        const auto [ours, ref] = medianPair(
            3,
            [&] {
                rs.setIndexName(QString());
                rs.setIndexFieldName(QString::fromLatin1(kNames[f]));
            },
            [&] {
                sortIds(ids, values.size(), [&](uint32_t a, uint32_t b) {
                    return TextCollation::compareIndexOrder(values[a], values[b]) < 0;
                });
            });
        benchReport("index " + tag + " " + kNames[f] + " (target <= 1.5x)", ours * 1e3, "ms",
            ref * 1e3, "std::sort");
    }
    {
        const std::vector<double> &values = c.price;
        const auto [ours, ref] = medianPair(
            3,
            [&] {
                rs.setIndexName(QString());
                rs.setIndexFieldName(QStringLiteral("PSALE_PRICE"));
            },
            [&] {
                sortIds(ids, values.size(),
                    [&](uint32_t a, uint32_t b) { return values[a] < values[b]; });
            });
        benchReport("index " + tag + " PSALE_PRICE (target <= 1.5x)", ours * 1e3, "ms", ref * 1e3,
            "std::sort");
    }

    // Locate, case-insensitive prefix, as the search box does it while typing.
    const LocateOptions opts = loCaseInsensitive | loPartialKey;
    QRandomGenerator rng(7);
    QStringList keys;
    for (int i = 0; i < 200; ++i) {
        const std::string &name = c.text[2][size_t(rng.bounded(n))];
        const QString full = QString::fromUtf8(name.data(), qsizetype(name.size()));
        keys << full.left(1 + rng.bounded(std::min<int>(int(full.size()), 8))).toLower();
    }
    const QString miss = QStringLiteral("查無此品");

    rs.setIndexFieldName(QStringLiteral("PROD_NAME"));
    const std::vector<std::string> sortedNames = inCurrentOrder(rs, 2);
    int found = 0;
    const auto [indexed, indexedRef] = medianPair(
        3,
        [&] {
            for (const QString &k : keys)
                found += rs.locate(QStringLiteral("PROD_NAME"), k, opts);
        },
        [&] {
            for (const QString &k : keys)
                found += plainScan(sortedNames, k) >= 0;
        });
    benchReport("locate " + tag + " ci-prefix, indexed field (target < 0.05 ms)",
        indexed * 1e3 / keys.size(), "ms/call", indexedRef * 1e3 / keys.size(), "plain scan");

    rs.setIndexFieldName(QStringLiteral("PROD_BARCODE"));
    const std::vector<std::string> names = inCurrentOrder(rs, 2);
    const auto [scan, scanRef] = medianPair(
        3,
        [&] {
            for (const QString &k : keys)
                found += rs.locate(QStringLiteral("PROD_NAME"), k, opts);
        },
        [&] {
            for (const QString &k : keys)
                found += plainScan(names, k) >= 0;
        });
    benchReport("locate " + tag + " ci-prefix, field not indexed (target < 16 ms)",
        scan * 1e3 / keys.size(), "ms/call", scanRef * 1e3 / keys.size(), "plain scan");
    const int missRuns = 20;
    const auto [missScan, missRef] = medianPair(
        3,
        [&] {
            for (int i = 0; i < missRuns; ++i)
                found += rs.locate(QStringLiteral("PROD_NAME"), miss, opts);
        },
        [&] {
            for (int i = 0; i < missRuns; ++i)
                found += plainScan(names, miss) >= 0;
        });
    benchReport("locate " + tag + " ci-prefix, not indexed, no match (< 16 ms)",
        missScan * 1e3 / missRuns, "ms/call", missRef * 1e3 / missRuns, "plain scan");
    if (found < 0)
        std::printf("(unreachable)\n");
}

void fromDatabase(const QString &db, const std::string &tag)
{
    SqlConnection c;
    c.setParams(ConnectionParams::embedded(db));
    c.open();
    qint64 rows = 0;
    auto plain = [&] {
        SqlQuery q(&c);
        q.setText(QString::fromLatin1(kBrowserSql));
        q.open();
        TouchSink sink;
        q.fetchInto(sink, -1);
        rows = sink.rows + (sink.sum < 0 ? 1 : 0);
    };
    SqlQuery query(&c);
    DataSetProvider provider(&query);
    int loaded = 0;
    auto recordSet = [&] {
        RecordSet rs("ClientDataSet1");
        rs.setProvider(&provider);
        rs.setCommandText(QString::fromLatin1(kBrowserSql));
        rs.open();
        loaded = rs.recordCount();
    };
    // The page cache warmed by the first run of each; then the two in turn (a million
    // rows take seconds a run).
    const auto [ours, ref] = medianPair(3, recordSet, plain);
    if (loaded != rows)
        std::printf("warning: %d rows in the record set, %lld fetched\n", loaded, rows);
    benchReport("load " + tag + " rows from the database (target <= 1.3x)", ours * 1e3, "ms",
        ref * 1e3, "db fetch");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        for (const int n : { 100000, 1000000 })
            inMemory(n);
        const QString data = qEnvironmentVariable("TARN_BENCH_DATA");
        for (const char *size : { "100000", "1000000" }) {
            const QString db = data + QStringLiteral("/products-%1.fdb").arg(QLatin1String(size));
            if (data.isEmpty() || !QFileInfo::exists(db)) {
                std::printf("skipped: %s not found (scripts/bench makes it)\n", qPrintable(db));
                continue;
            }
            fromDatabase(db, std::to_string(std::atoi(size) / 1000) + "k");
        }
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
