// Reading spreadsheets for the import. Each reference does the same work below the
// reader, in the same run:
// - reading a 100,000-row XLSX (six columns: code, barcode and name as text, two
//   prices, a date) against inflating the same worksheet part with the same zip library
//   (libzip, through the same archive class and chunks) and walking its XML with
//   QXmlStreamReader without building a cell;
// - the same for a 1,000,000-row XLSX, each in a child process, with the child's peak
//   resident memory (VmHWM) against the reference's and against an idle child's (what
//   the process holds before reading anything);
// - reading the 100,000 rows as CSV against reading the file and decoding its UTF-8.
// The files are made with the sheet writer in a temporary folder.

#include "bench/BenchReport.h"

#include "sheet/CellText.h"
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"
#include "sheet/XlsxArchive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

const char *const kKinds[] = { "鮮乳", "綠茶", "烏龍茶", "咖啡", "果汁", "礦泉水", "泡麵", "餅乾",
    "洋芋片", "醬油", "衛生紙", "洗衣精" };

bool itemRow(qint64 index, qint64 rows, SheetRow &row)
{
    if (index > rows)
        return false;
    if (index == 0) {
        for (const char *title : { "品號", "條碼", "品名", "促銷售價", "促銷進價", "開始日期" })
            row.push_back(CellText::textCell(QString::fromUtf8(title)));
        return true;
    }
    SheetCell date;
    date.kind = SheetCell::Kind::Date;
    date.number = 46385 + double(index % 14);
    row = { CellText::textCell(QStringLiteral("%1").arg(index, 8, 10, QLatin1Char('0'))),
        CellText::textCell(
            QStringLiteral("471%1").arg(index * 7919 % 10000000000ll, 10, 10, QLatin1Char('0'))),
        CellText::textCell(
            QStringLiteral("%1 %2號").arg(QString::fromUtf8(kKinds[index % 12])).arg(index)),
        CellText::numberCell(double(index % 500) + 0.5),
        CellText::numberCell(double(index % 400) + 0.25), date };
    return true;
}

bool makeFile(const QString &path, qint64 rows)
{
    QString error;
    if (!SheetWriter::write(
            path, [rows](qint64 i, SheetRow &row) { return itemRow(i, rows, row); }, &error,
            QStringLiteral("促銷品項"))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The reader: every row built, its cells counted.
qint64 readRows(const QString &path, const SheetReader::ProgressCallback &progress = {})
{
    qint64 cells = 0;
    QString error;
    if (!SheetReader::read(
            path, {}, [&](qint64, SheetRow &row) { return cells += qint64(row.size()), true; },
            &error, progress)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    return cells;
}

// The reference: the worksheet part inflated and tokenised, no cells.
qint64 inflateAndTokenise(const QString &path)
{
    XlsxArchive archive;
    QString error;
    QXmlStreamReader xml;
    qint64 tokens = 0;
    const bool ok = archive.open(path, &error)
        && archive.stream(
            QStringLiteral("xl/worksheets/sheet1.xml"), 1ll << 32,
            [&](const QByteArray &chunk, qint64, qint64) {
                xml.addData(chunk);
                while (!xml.atEnd())
                    if (xml.readNext() != QXmlStreamReader::Invalid)
                        ++tokens;
                return true;
            },
            &error);
    if (!ok || (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)) {
        std::fprintf(stderr, "reference: %s\n", qPrintable(error));
        std::exit(1);
    }
    return tokens;
}

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct ChildResult
{
    double ms = 0;
    double peakMiB = 0;
};

// Runs work in a child process: its time and its peak resident memory.
ChildResult inChild(const std::function<void()> &work)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        QElapsedTimer t;
        t.start();
        work();
        const double result[2] = { double(t.nsecsElapsed()) / 1e6, double(peakKiB()) / 1024.0 };
        if (write(pipeFds[1], result, sizeof result) != sizeof result)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    double result[2] = { 0, 0 };
    const bool ok = read(pipeFds[0], result, sizeof result) == sizeof result;
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child failed\n");
        std::exit(1);
    }
    return { result[0], result[1] };
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("items-100k.xlsx"));
    const QString smallCsv = dir.filePath(QStringLiteral("items-100k.csv"));
    const QString big = dir.filePath(QStringLiteral("items-1m.xlsx"));
    QElapsedTimer made;
    made.start();
    if (!makeFile(small, 100000) || !makeFile(smallCsv, 100000))
        return 1;
    std::printf("# 100,000-row XLSX: %lld bytes, written in %.0f ms\n",
        static_cast<long long>(QFileInfo(small).size()), double(made.elapsed()));

    // Each reading and its reference in turn (the first of each warms the file cache),
    // then three runs each; the median of each.
    const auto [reading, reference] = medianPairMs(
        3, [&] { readRows(small); }, [&] { inflateAndTokenise(small); });
    benchReport("xlsx read 100k rows x 6", reading, "ms", reference, "inflate+xml");

    const auto [csvReading, csvReference] = medianPairMs(
        3, [&] { readRows(smallCsv); },
        [&] {
            QFile f(smallCsv);
            f.open(QIODevice::ReadOnly);
            QStringDecoder utf8(QStringDecoder::Utf8);
            qint64 chars = 0;
            while (!f.atEnd())
                chars += QString(utf8(f.read(1 << 16))).size();
            if (chars == 0)
                std::exit(1);
        });
    benchReport("csv read 100k rows x 6", csvReading, "ms", csvReference, "read+utf8");

    made.restart();
    if (!makeFile(big, 1000000))
        return 1;
    std::printf("# 1,000,000-row XLSX: %lld bytes, written in %.0f ms\n",
        static_cast<long long>(QFileInfo(big).size()), double(made.elapsed()));
    // Each in a child of its own (its peak memory apart), the three taking turns.
    Samples idleMiB, refMs, refMiB, readMs, readMiB;
    for (int run = 0; run < 3; ++run) {
        idleMiB.add(inChild([] {}).peakMiB);
        const ChildResult reference = inChild([&] { inflateAndTokenise(big); });
        refMs.add(reference.ms);
        refMiB.add(reference.peakMiB);
        const ChildResult reading = inChild([&] {
            qint64 reports = 0;
            readRows(big, [&](qint64, qint64) { ++reports; });
            if (reports == 0)
                std::exit(1); // the progress never came
        });
        readMs.add(reading.ms);
        readMiB.add(reading.peakMiB);
    }
    benchReport("xlsx read 1M rows x 6", readMs.median(), "ms", refMs.median(), "inflate+xml");
    benchReport(
        "xlsx read 1M rows peak RSS", readMiB.median(), "MiB", refMiB.median(), "inflate+xml");
    benchReport("xlsx read 1M rows peak RSS", readMiB.median(), "MiB", idleMiB.median(), "idle");
    return 0;
}
