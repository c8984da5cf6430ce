// The product browser on the 1,000,000-product database, as the user meets it:
// - start-up until the window is usable (shown and painted, its first screen there), and
//   until the list is whole, against fetching the browser's statement through the
//   database layer alone; each start a fresh process (this executable run with --child),
//   timed from its launch, the tool and the reference taking turns, the median of each.
// - the longest the window's event loop was held up while the list filled (a frame).
// - resident memory of the tool once the list is whole, against the raw bytes of the
//   values of the browser's rows.
// - a title click on each of the seven columns, against std::sort of the same values
//   (same rows, same starting order, the same comparison, ties kept in order), in turn.
// - one keystroke in the search box once the list is whole, search field not yet sorted
//   and sorted, against a plain scan of the same values in the same order with the same
//   text comparison.

#include "window/FrmTarnPromotion.h"

#include "controls/DBGrid.h"
#include "controls/DBSearch.h"

#include "tools/DemoData.h"

#include "app/StartUp.h"
#include "app/TarnApplication.h"

#include "bench/BenchReport.h"
#include "bench/QuietPrompter.h"

#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"
#include "recordset/RecordSetPrivate.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/RowSink.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "recordstore/TextCollation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

const char kBrowserSql[] = "select PROD_ID,PROD_BARCODE,PROD_NAME,PROVIDER_ID,PROVIDER_NAME,"
                           "UNITNAME,PSALE_PRICE  from PRODUCT\nORDER BY PROD_BARCODE";
const char *const kFields[] = { "PROD_ID", "PROD_BARCODE", "PROD_NAME", "PROVIDER_ID",
    "PROVIDER_NAME", "UNITNAME", "PSALE_PRICE" };

// Processor time of this thread: the machine is shared, and wall time would count the
// other work on it against whichever side happened to run alongside. Everything timed
// with it runs on this one thread.
double cpuNow()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template<typename F> double cpuSeconds(F &&f)
{
    const double start = cpuNow();
    f();
    return cpuNow() - start;
}

// Processor time of the whole process so far (every thread), in milliseconds.
double processCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long residentKb()
{
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kb = std::atol(line + 6);
        }
        std::fclose(f);
    }
    return kb;
}

// ---- children ---------------------------------------------------------------------------

// Counts the rows and the raw bytes of their values: texts by their bytes, numbers by
// eight.
struct RawBytesSink : RowSink
{
    qint64 rows = 0;
    qint64 bytes = 0;
    void putNull(int) override { }
    void putText(int, const char *, int n) override { bytes += n; }
    void putInteger(int, qint64) override { bytes += 8; }
    void putNumber(int, double) override { bytes += 8; }
    void endRow() override { ++rows; }
};

// The reference start: the tool's connection (same connection file) and statement,
// every row fetched through the database layer, nothing kept.
int childFetch()
{
    SqlConnection connection;
    connection.open();
    SqlQuery query(&connection);
    query.setText(QString::fromLatin1(kBrowserSql));
    query.open();
    RawBytesSink sink;
    query.fetchInto(sink, -1);
    std::printf("ready rows=%lld raw=%lld cpu=%.1f\n", sink.rows, sink.bytes, processCpuMs());
    std::fflush(stdout);
    return 0;
}

// The tool's own start, as the program runs it: up to the first paint of its window
// ("usable"), then until the list is whole ("ready"), the event loop's longest hold-up in
// between measured by a timer that fires every few milliseconds.
int childTool(int argc, char **argv)
{
    TarnApplication::blockTerminationSignals();
    TarnApplication app(argc, argv);
    QuietPrompter prompts;
    Prompter::setCurrent(&prompts);
    if (!createWindows()) {
        std::printf("error %s\n", qPrintable(prompts.texts.join(QLatin1Char(' '))));
        return 1;
    }
    FormTarnPromotion->show();
    QWindow *window = FormTarnPromotion->windowHandle();
    QElapsedTimer waited;
    waited.start();
    while (!window->isExposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(); // the first paint
    RecordSet &rs = *FormTarnPromotion->data().ClientDataSet1;
    std::printf("usable rows=%d focus=%s\n", rs.recordCount(),
        QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "-");
    std::fflush(stdout);

    // The frames while the list fills: the longest gap between two ticks of a timer.
    QElapsedTimer sinceTick;
    double longestMs = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, elapsedMs(sinceTick));
        sinceTick.restart();
    });
    QEventLoop loop;
    RecordSetFill *fill = FormTarnPromotion->data().browserFill();
    QObject::connect(fill, &RecordSetFill::ended, &loop, &QEventLoop::quit);
    if (!fill->done()) {
        sinceTick.start();
        ticks.start();
        loop.exec();
        ticks.stop();
    }
    std::printf("ready rows=%d rss=%ld frame=%.1f error=%s cpu=%.1f\n", rs.recordCount(),
        residentKb(), longestMs, fill->error().isEmpty() ? "none" : "yes", processCpuMs());
    std::fflush(stdout);
    delete FormTarnPromotion;
    Prompter::setCurrent(nullptr);
    return 0;
}

struct ChildRun
{
    double usableSeconds = 0; // the "usable" line, when the child prints one
    double seconds = 0;
    std::map<std::string, std::string> values;
    bool ok = false;
};

ChildRun runChild(const QString &mode, const QString &site)
{
    ChildRun run;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), mode, site });
    QByteArray line;
    while (p.state() != QProcess::NotRunning || p.canReadLine()) {
        if (p.canReadLine()) {
            line = p.readLine().trimmed();
            if (line.startsWith("usable"))
                run.usableSeconds = t.nsecsElapsed() / 1e9;
            if (line.startsWith("ready") || line.startsWith("error"))
                break;
            continue;
        }
        p.waitForReadyRead(100);
    }
    run.seconds = t.nsecsElapsed() / 1e9;
    p.waitForFinished(-1);
    run.ok = line.startsWith("ready") && p.exitCode() == 0;
    if (!run.ok)
        std::printf("child %s failed: %s\n", qPrintable(mode), line.constData());
    for (const QByteArray &token : line.split(' ')) {
        const int eq = token.indexOf('=');
        if (eq > 0)
            run.values[token.left(eq).toStdString()] = token.mid(eq + 1).toStdString();
    }
    return run;
}

double valueOf(const ChildRun &run, const char *key)
{
    const auto it = run.values.find(key);
    return it == run.values.end() ? 0.0 : std::atof(it->second.c_str());
}

// ---- the window in this process ----------------------------------------------------------

// One column's values in the record set's current order.
struct ColumnValues
{
    bool number = false;
    std::vector<std::string> text; // display texts (numbers too, as the search sees them)
    std::vector<double> value; // numbers
    std::vector<char> null;
};

ColumnValues columnValues(const RecordSet &rs, int field)
{
    ColumnValues c;
    c.number = rs.field(field)->dataType() != FieldType::String;
    const int n = rs.recordCount();
    c.text.reserve(size_t(n));
    c.null.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        c.null.push_back(rs.isNullAt(row, field) ? 1 : 0);
        c.text.push_back(rs.displayTextAt(row, field).toStdString());
        if (c.number)
            c.value.push_back(rs.valueAt(row, field).toDouble());
    }
    return c;
}

// The reference of a title click: the rows' ids sorted by the column, nulls first,
// texts in the index order of the record set, numbers by value, equal values in their
// starting order.
double sortReference(const ColumnValues &c)
{
    std::vector<uint32_t> ids(c.null.size());
    return cpuSeconds([&] {
        std::iota(ids.begin(), ids.end(), 0u);
        if (c.number) {
            std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
                if (c.null[a] != c.null[b])
                    return c.null[a] > c.null[b];
                if (c.value[a] != c.value[b])
                    return c.value[a] < c.value[b];
                return a < b;
            });
        } else {
            std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
                if (c.null[a] != c.null[b])
                    return c.null[a] > c.null[b];
                const int k = TextCollation::compareIndexOrder(c.text[a], c.text[b]);
                return k != 0 ? k < 0 : a < b;
            });
        }
    });
}

// The reference of a keystroke: the first value, in order, that begins with the text,
// letter case ignored as the search box ignores it.
int plainScan(const std::vector<std::string> &values, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::u32string key
        = TextCollation::foldedKey(std::string_view(utf8.constData(), size_t(utf8.size())));
    for (size_t i = 0; i < values.size(); ++i) {
        if (TextCollation::foldedStartsWith(values[i], key))
            return int(i);
    }
    return -1;
}

// One character typed into a box: a key for ASCII, and for Chinese what an input method
// delivers, the committed character.
void typeChar(QWidget *box, QChar ch)
{
    if (ch.unicode() < 0x80) {
        QTest::keyClick(box, char(ch.unicode()));
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(QString(ch));
    QApplication::sendEvent(box, &commit);
}

struct Typing
{
    double meanMs = 0;
    double worstMs = 0;
    double refMeanMs = 0;
    double refWorstMs = 0;
    bool same = true; // every keystroke found the row the plain scan found
};

// Types text into the search box one character at a time (after emptying it), each
// keystroke timed up to the repainted grid; the reference scans for the same texts.
Typing typeInto(TFormTarnPromotion &w, const QString &text, const std::vector<std::string> &ref)
{
    Typing t;
    w.SearchEdit1->setFocus();
    w.SearchEdit1->clear();
    QCoreApplication::processEvents();
    QString typed;
    for (const QChar ch : text) {
        typed += ch;
        const double ours = cpuSeconds([&] {
            typeChar(w.SearchEdit1, ch);
            QCoreApplication::processEvents();
        });
        int found = -1;
        const double scan = cpuSeconds([&] { found = plainScan(ref, typed); });
        if (found >= 0 && w.data().ClientDataSet1->recNo() != found) {
            t.same = false;
            std::printf("warning: typing %s moved to row %d, the plain scan found %d\n",
                qPrintable(typed), w.data().ClientDataSet1->recNo(), found);
        }
        t.meanMs += ours * 1e3;
        t.refMeanMs += scan * 1e3;
        t.worstMs = std::max(t.worstMs, ours * 1e3);
        t.refWorstMs = std::max(t.refWorstMs, scan * 1e3);
    }
    t.meanMs /= double(text.size());
    t.refMeanMs /= double(text.size());
    return t;
}

void reportTyping(const std::string &what, const Typing &t)
{
    benchReport(
        "keystroke " + what + ", mean (< 16 ms)", t.meanMs, "ms", t.refMeanMs, "plain scan");
    benchReport(
        "keystroke " + what + ", slowest (< 16 ms)", t.worstMs, "ms", t.refWorstMs, "plain scan");
    if (!t.same)
        std::printf("warning: a keystroke found another row than the plain scan\n");
}

void clickTitle(TFormTarnPromotion &w, int column)
{
    emit w.DBGrid4->horizontalHeader()->sectionClicked(column);
    QCoreApplication::processEvents();
}

int inProcess(const std::string &tag)
{
    QuietPrompter prompts;
    Prompter::setCurrent(&prompts);
    if (!createWindows()) {
        std::printf("error: %s\n", qPrintable(prompts.texts.join(QLatin1Char(' '))));
        return 1;
    }
    TFormTarnPromotion &w = *FormTarnPromotion;
    w.show();
    QApplication::setActiveWindow(&w);
    if (!QTest::qWaitForWindowActive(&w))
        std::printf("warning: the window did not become active\n");
    RecordSet &rs = *w.data().ClientDataSet1;
    // Once whole, as the figures below are meant.
    while (!w.data().browserFill()->done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const int n = rs.recordCount();

    // The values of every column as loaded (the statement's order).
    std::vector<ColumnValues> loaded;
    for (int f = 0; f < 7; ++f)
        loaded.push_back(columnValues(rs, f));

    // What the rows themselves hold, beside the process as a whole (the children).
    {
        const RowStore &store = rs.d()->store;
        size_t bytes = store.natural.capacity() * 4 + store.sorted.capacity() * 4;
        for (const Column &c : store.columns)
            bytes += c.bytesReserved();
        double raw = 0;
        for (const ColumnValues &c : loaded) {
            for (size_t row = 0; row < c.null.size(); ++row) {
                if (!c.null[row])
                    raw += c.number ? 8.0 : double(c.text[row].size());
            }
        }
        benchReport("memory " + tag + ", browser record set alone", bytes / 1048576.0, "MB",
            raw / 1048576.0, "raw values");
    }

    // Not yet sorted: the barcodes as loaded. The barcode of a product far down the
    // list, then one more digit that nothing matches (a scan of every row).
    const QString barcode = QString::fromStdString(loaded[1].text[size_t(n) * 9 / 10]);
    reportTyping(tag + " barcode, not yet sorted", typeInto(w, barcode, loaded[1].text));
    reportTyping(
        tag + " barcode, no match", typeInto(w, barcode + QLatin1Char('9'), loaded[1].text));

    // Title clicks: each click sorts anew; a click and its reference in turn, three
    // pairs, the median of each.
    double slowest = 0;
    for (int c = 0; c < 7; ++c) {
        Samples clicks, sorts;
        for (int run = 0; run < 3; ++run) {
            clicks.add(cpuSeconds([&] { clickTitle(w, c); }));
            sorts.add(sortReference(loaded[size_t(c)]));
        }
        const double ours = clicks.median();
        const double ref = sorts.median();
        slowest = std::max(slowest, ours);
        benchReport("title click " + tag + " " + kFields[c] + " (<= 1.5x, < 300 ms)", ours * 1e3,
            "ms", ref * 1e3, "std::sort");
    }
    std::printf("title click %s: slowest column %.1f ms\n", tag.c_str(), slowest * 1e3);

    // Sorted: the search field is the sorted column.
    struct Case
    {
        int column;
        double at; // the typed value is that of the row at this fraction of the order
    };
    for (const Case &k : { Case { 2, 0.6 }, Case { 0, 0.95 }, Case { 4, 0.3 }, Case { 6, 0.5 } }) {
        clickTitle(w, k.column);
        const ColumnValues sorted = columnValues(rs, k.column);
        const QString value = QString::fromStdString(sorted.text[size_t(n * k.at)]).toUpper();
        reportTyping(tag + " " + kFields[k.column] + ", sorted", typeInto(w, value, sorted.text));
    }

    delete FormTarnPromotion;
    Prompter::setCurrent(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        overrideExecutableFolder(QString::fromLocal8Bit(argv[3]) + QLatin1Char('/'));
        const std::string mode = argv[2];
        if (mode == "fetch")
            return childFetch();
        return childTool(argc, argv);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString db
        = qEnvironmentVariable("TARN_BENCH_DATA") + QStringLiteral("/products-1000000.fdb");
    if (!QFileInfo::exists(db)) {
        std::printf("skipped: %s not found (scripts/bench makes it)\n", qPrintable(db));
        return 0;
    }
    QTemporaryDir site; // the folder beside the "executable": connection file, Vantor.dat
    try {
        DemoData::writeConnectionFile(site.filePath(QStringLiteral("dbxconnections.ini")), db);
        DemoData::writeSiteConfig(
            site.filePath(QStringLiteral("Vantor.dat")), QStringLiteral("PM"));
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    const std::string tag = "1000k";

    // Start-up, each in a fresh process, the tool and the bare fetch taking turns; the
    // median of each. Wall time is what the user waits; the processor time of the process
    // (every thread) is the same work less the other load on the machine.
    runChild(QStringLiteral("fetch"), site.path()); // the page cache, warm for all
    Samples fetch, usable, whole, fetchCpu, toolCpu, frame, rss;
    double raw = 0;
    const int runs = 5;
    for (int run = 0; run < runs; ++run) {
        const ChildRun t = runChild(QStringLiteral("tool"), site.path());
        const ChildRun f = runChild(QStringLiteral("fetch"), site.path());
        if (!f.ok || !t.ok)
            return 1;
        if (valueOf(t, "rows") != valueOf(f, "rows"))
            std::printf("warning: the list holds %.0f rows, the statement gives %.0f\n",
                valueOf(t, "rows"), valueOf(f, "rows"));
        fetch.add(f.seconds * 1e3);
        usable.add(t.usableSeconds * 1e3);
        whole.add(t.seconds * 1e3);
        fetchCpu.add(valueOf(f, "cpu"));
        toolCpu.add(valueOf(t, "cpu"));
        frame.add(valueOf(t, "frame"));
        rss.add(valueOf(t, "rss"));
        raw = valueOf(f, "raw");
    }
    benchReport("start-up " + tag + ", window usable (< 500 ms)", usable.median(), "ms",
        fetch.median(), "db fetch");
    benchReport("start-up " + tag + ", list whole (<= 1.05x)", whole.median(), "ms", fetch.median(),
        "db fetch");
    benchReport("start-up " + tag + ", list whole, processor", toolCpu.median(), "ms",
        fetchCpu.median(), "db fetch");
    benchReport("start-up " + tag + ", longest frame while filling (< 50 ms)", frame.median(), "ms",
        50, "target");
    benchReport("memory " + tag + ", tool resident once whole (<= 2.5x)", rss.median() / 1024.0,
        "MB", raw / 1048576.0, "raw values");

    overrideExecutableFolder(site.path() + QLatin1Char('/'));
    try {
        return inProcess(tag);
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
}
