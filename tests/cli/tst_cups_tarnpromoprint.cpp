// tarn-promo tags print --printer against a private CUPS scheduler: PDF queues (the
// CUPS-PDF driver, and the generic PDF printer of cups-filters, writing to files) and a thermal
// label queue (ZPL through CUPS's rastertolabel, writing to a file); the output read back
// (pdftotext, zbarimg, the labels in the printer's language); a missing queue, a queue refusing
// jobs and a stopped service refused with nothing recorded.

#include "CupsServer.h"
#include "TagFixture.h"
#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "db/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

using Run = TarnPromoRun;

QString tool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The file a queue writes, once the job is through (CUPS writes it after accepting).
QByteArray waitForOutput(const QString &path, const QByteArray &ending)
{
    for (int i = 0; i < 300; ++i) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            // PostScript ends with Ctrl-D after %%EOF.
            if (QByteArray(data).replace('\x04', "").trimmed().endsWith(ending))
                return data;
        }
        QThread::msleep(100);
    }
    return {};
}

} // namespace

class TestCupsTarnPromoPrint : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_site;
    CupsServer m_cups;

    Run program(const QStringList &arguments)
    {
        m_db->connection().close();
        const Run r = Run::ofProgram(QStringList { "--site-dir", m_site.path() } + arguments);
        m_db->connection().open();
        return r;
    }
    // The scheduler's log, to say why a queue wrote nothing.
    QByteArray log()
    {
        QFile f(m_cups.folder() + "/log/error_log");
        f.open(QIODevice::ReadOnly);
        return f.readAll().right(3000);
    }
    QString recorded() { return m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG"); }

private slots:
    void initTestCase()
    {
        QString error;
        if (!m_cups.start(&error))
            QSKIP(qPrintable("no private CUPS scheduler: " + error));
        const QString out = m_cups.folder() + "/out/";
        QVERIFY2(m_cups.addQueue(
                     "shelfpdf", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", out + "shelf.ps", {}, &error),
            qPrintable(error));
        QVERIFY2(m_cups.addQueue("genericpdf", "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd",
                     out + "generic.pdf", {}, &error),
            qPrintable(error));
        QVERIFY2(m_cups.addQueue("label", "drv:///sample.drv/zebra.ppd", out + "label.zpl",
                     { "PageSize=w167h288" }, &error),
            qPrintable(error));
        QVERIFY2(m_cups.addQueue(
                     "closed", "drv:///sample.drv/zebra.ppd", out + "closed.zpl", {}, &error),
            qPrintable(error));
        m_cups.client("cupsreject", { "closed" }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
        m_db->writeConnectionFile(m_site.path());
    }
    void cleanup() { m_db.reset(); }

    void toThePdfQueue()
    {
        const Run r = program({ "tags", "print", "--date", "2031/08/01", "--printer", "shelfpdf" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("printer shelfpdf, job "), qPrintable(r.out + r.err));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG WHERE PRINTED_TO STARTING WITH "
                              "'printer shelfpdf, job '"),
            "3");
        // The driver hands PostScript to its device: made a PDF again to be read.
        const QString ps = m_cups.folder() + "/out/shelf.ps";
        QVERIFY2(m_cups.waitUntilIdle("shelfpdf"), log().constData());
        QVERIFY2(!waitForOutput(ps, "%%EOF").isEmpty(), log().constData());
        QTemporaryDir dir;
        const QString pdf = dir.filePath("shelf.pdf");
        tool("ps2pdf", { ps, pdf });
        // Through PostScript the text's characters are not kept: its barcodes are read.
        tool("pdftoppm", { "-r", "300", "-gray", "-png", pdf, dir.filePath("page") });
        QStringList pages;
        for (const QString &f : QDir(dir.path()).entryList({ "page*.png" }))
            pages << dir.filePath(f);
        QStringList codes
            = tool("zbarimg", QStringList { "-q" } + pages).split('\n', Qt::SkipEmptyParts);
        codes.sort();
        QCOMPARE(codes,
            QStringList(
                { "CODE-128:471234567890", "EAN-13:4710088430014", "EAN-13:4901234567894" }));
    }

    // A queue that keeps the PDF: the tags' text as printed.
    void toAGenericPdfQueue()
    {
        const Run r
            = program({ "tags", "print", "--date", "2031/08/01", "--printer", "genericpdf" });
        QCOMPARE(r.status, 0);
        const QString pdf = m_cups.folder() + "/out/generic.pdf";
        QVERIFY2(m_cups.waitUntilIdle("genericpdf"), log().constData());
        // The driver wraps the PDF in its printer job language (PJL), ending in UEL.
        QVERIFY2(!waitForOutput(pdf, "%-12345X").isEmpty(), log().constData());
        const QString text = tool("pdftotext", { pdf, "-" });
        QVERIFY2(text.contains("特級烏龍茶") && text.contains("每人限購 2")
                && text.contains("2031/08/01 ~ 2031/08/14"),
            qPrintable(text));
    }

    // One label per tag, in the printer's language (ZPL: a graphic and a print per label).
    void toTheLabelQueue()
    {
        const Run r = program({ "tags", "print", "--date", "2031/08/01", "--printer", "label",
            "--stock", "roll-60x40" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("頁 (pages) 3"), qPrintable(r.out + r.err));
        // Every label ends in ^XZ: the file is whole once the job is through.
        QVERIFY2(m_cups.waitUntilIdle("label"), log().constData());
        const QByteArray zpl = waitForOutput(m_cups.folder() + "/out/label.zpl", "^XZ");
        QVERIFY2(!zpl.isEmpty(), log().constData());
        QCOMPARE(zpl.count("~DG"), 3);
        QCOMPARE(recorded(), "3");
    }

    // A shift calibrated for a printer and stock is kept in the user's settings.
    void calibrated()
    {
        const Run r = program({ "tags", "calibrate", "--printer", "label", "--stock", "roll-60x40",
            "--offset-mm", "1,0.5" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("kept the shift") && r.out.contains("printer label, job "),
            qPrintable(r.out + r.err));
        QFile ini(qEnvironmentVariable("XDG_CONFIG_HOME") + "/tarnpromotion/TagOffsets.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY2(ini.readAll().contains("[label]\nroll-60x40=\"1,0.5\""), "the shift is not kept");
    }

    void refused_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such queue") << "nosuch"
                                       << "印表機 nosuch 不存在";
        QTest::newRow("not accepting jobs") << "closed"
                                            << "closed";
    }
    void refused()
    {
        QFETCH(QString, queue);
        QFETCH(QString, says);
        const Run r = program({ "tags", "print", "--date", "2031/08/01", "--printer", queue });
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains(says) && r.err.contains("nothing recorded"), qPrintable(r.err));
        QCOMPARE(recorded(), "0");
    }

    // Last: the service stopped.
    void serviceStopped()
    {
        m_cups.stop();
        const Run r = program({ "tags", "print", "--date", "2031/08/01", "--printer", "shelfpdf" });
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains("CUPS"), qPrintable(r.err));
        QCOMPARE(recorded(), "0");
    }
};

QTEST_MAIN(TestCupsTarnPromoPrint)
#include "tst_cups_tarnpromoprint.moc"
