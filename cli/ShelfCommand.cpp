#include "cli/ShelfCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CommandTable.h"
#include "cli/SiteConnection.h"
#include "cli/TarnPromoCommand.h"

#include "promo/ItemChecks.h"
#include "promo/Period.h"
#include "promo/ShelfDay.h"
#include "promo/ShelfMark.h"
#include "promo/ShelfRecord.h"
#include "promo/TagBatch.h"

#include "tags/PrintQueue.h"
#include "tags/TagCalibration.h"
#include "tags/TagOffsets.h"
#include "tags/TagLayout.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "db/DbError.h"
#include "db/WholeFile.h"
#include "db/SqlConnection.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

QJsonValue faceJson(const std::optional<TagFace> &face)
{
    if (!face)
        return QJsonValue::Null;
    return QJsonObject { { "bill", face->bill }, { "price", face->price },
        { "member", face->member }, { "regular", face->regular }, { "deals", face->deals },
        { "limit", face->limit }, { "dates", face->dates } };
}

QString csvCell(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString faceText(const std::optional<TagFace> &face)
{
    return face ? face->text() : QStringLiteral("-");
}

// Every stock's name, the site's too.
QStringList stockNames()
{
    QStringList names;
    for (const TagLayout &l : tagLayouts())
        names << l.nameText();
    return names;
}

// A take-down line as the last page lists it.
ShelfTag takeDownTag(const ShelfLine &line)
{
    ShelfTag tag;
    tag.productNumber = line.product;
    tag.name = line.name;
    tag.size = line.size;
    tag.barcode = line.barcode;
    tag.stopped = true;
    return tag;
}

} // namespace

std::optional<TagShift> ShelfCommand::shift(const TagLayout &layout, const QString &printer)
{
    TagShift s;
    const QString given = m_options.value(QStringLiteral("offset-mm")).value(0);
    if (!given.isEmpty()) {
        QString problem;
        const std::optional<TagShift> parsed = TagCalibration::parseShift(given, &problem);
        if (!parsed) {
            m_err << problem << "\n";
            return std::nullopt;
        }
        s = *parsed;
    } else if (!printer.isEmpty()) {
        s = TagOffsets::read(printer, layout.nameText());
    }
    const QString problem = TagCalibration::shiftProblem(layout, s);
    if (!problem.isEmpty()) {
        m_err << problem << "\n";
        return std::nullopt;
    }
    return s;
}

void ShelfCommand::loadSiteStocks(const QString &siteDir, QTextStream &err)
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    for (const QString &problem :
        loadSiteTagLayouts(siteFolder(siteDir) + QStringLiteral("LabelStocks.dat")))
        err << problem << "\n";
}

int ShelfCommand::calibrate()
{
    const QString output = m_options.value(QStringLiteral("output")).value(0);
    const QString printer = m_options.value(QStringLiteral("printer")).value(0);
    if (output.isEmpty() == printer.isEmpty()) {
        m_err << "請指定 --printer 印表機 或 --output 檔案.pdf 其中之一 (give --printer NAME "
                 "or --output FILE.pdf)\n";
        return int(ExitStatus::Usage);
    }
    loadSiteStocks(m_siteDir, m_err);
    const QString stockName = m_options.value(QStringLiteral("stock")).value(0);
    const TagLayout *layout = tagLayout(stockName);
    if (!layout) {
        m_err << "請指定標籤紙 --stock (give --stock): " << stockNames().join(", ") << "\n";
        return int(ExitStatus::Usage);
    }
    const std::optional<TagShift> shift = this->shift(*layout, printer);
    if (!shift)
        return int(ExitStatus::Usage);
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_err << "標籤需要圖形程式庫 (tags need a QGuiApplication)\n";
        return int(ExitStatus::Failed);
    }
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QString error = TagCalibration::writePdf(pdf, *layout, *shift);
    if (error.isEmpty() && !output.isEmpty())
        error = writeWholeFile(output, [&](QIODevice &file) {
            return file.write(pdf.data()) == pdf.data().size()
                ? QString()
                : QStringLiteral("無法寫入 (cannot write) ") + output;
        });
    if (!error.isEmpty()) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    if (!printer.isEmpty()) {
        const PrintJob job = PrintQueue::submitPdf(
            printer, pdf.data(), QStringLiteral("標籤校正 %1").arg(layout->nameText()));
        if (!job.accepted()) {
            m_err << job.error << "\n";
            return int(ExitStatus::Failed);
        }
        m_out << "校正頁已送出 (the calibration page went to) "
              << PrintJob::describe(printer, job.id) << "\n";
        // A shift given is kept for this printer and stock.
        if (m_options.contains(QStringLiteral("offset-mm"))) {
            error = TagOffsets::write(printer, layout->nameText(), *shift);
            if (!error.isEmpty()) {
                m_err << error << "\n";
                return int(ExitStatus::Failed);
            }
            m_out << "已保存位移 (kept the shift) " << shift->x << "," << shift->y
                  << " mm: " << printer << " / " << layout->nameText() << " -> "
                  << TagOffsets::path() << "\n";
        }
    } else {
        m_out << "校正頁 (calibration page) -> " << output << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}

ShelfCommand::ShelfCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
    const QHash<QString, QStringList> &options, const QStringList &arguments)
    : m_out(out)
    , m_err(err)
    , m_siteDir(siteDir)
    , m_options(options)
    , m_arguments(arguments)
{ }

QString ShelfCommand::day()
{
    const QString given = m_options.value(QStringLiteral("date")).value(0);
    if (given.isEmpty())
        return QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy/MM/dd"));
    if (!isCompleteDate(given)) {
        m_err << badDateMessage() << " (--date YYYY/MM/DD)\n";
        return {};
    }
    return given;
}

int ShelfCommand::due()
{
    const std::optional<QString> format = formatOption(m_options,
        CommandTable::choices(QStringLiteral("tags due"), QStringLiteral("format")), m_err);
    const QString date = day();
    if (!format || date.isEmpty())
        return int(ExitStatus::Usage);
    auto connection = connectToSite(m_siteDir);
    const ShelfDay list = readShelfDay(*connection, date);
    const ShelfCounts counts = list.counts();
    if (*format == QLatin1String("json")) {
        QJsonArray tags;
        for (const ShelfLine &l : list.lines)
            tags.append(
                QJsonObject { { "product", l.product }, { "name", l.name }, { "place", l.place },
                    { "action", actionKey(l.due.action) }, { "shelf", faceJson(l.shows()) },
                    { "due", faceJson(l.must) }, { "bills", QJsonArray::fromStringList(l.bills) },
                    { "state", stateKey(l.due.state) } });
        const QJsonObject root { { "date", list.date },
            { "counts",
                QJsonObject { { "new", counts.added }, { "change", counts.changed },
                    { "down", counts.down }, { "unprinted", counts.unprinted },
                    { "unhung", counts.unhung } } },
            { "tags", tags } };
        m_out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    } else if (*format == QLatin1String("csv")) {
        m_out << "product,name,place,action,state,shelf,due,bills\r\n";
        for (const ShelfLine &l : list.lines)
            m_out << QStringList { csvCell(l.product), csvCell(l.name), csvCell(l.place),
                actionKey(l.due.action), stateKey(l.due.state),
                csvCell(l.shows() ? l.shows()->text() : QString()),
                csvCell(l.must ? l.must->text() : QString()), csvCell(l.bills.join(' ')) }
                         .join(QLatin1Char(','))
                  << "\r\n";
    } else {
        m_out << list.summary() << "\n";
        for (const ShelfLine &l : list.lines) {
            m_out << (l.place.isEmpty() ? QStringLiteral("-") : l.place) << "\t" << l.product
                  << "\t" << l.name << "\t" << actionCaption(l.due.action) << "\t"
                  << stateCaption(l.due.state) << "\t" << faceText(l.shows()) << " -> "
                  << faceText(l.must);
            if (l.overlap())
                m_out << "\t重疊 " << l.bills.join(QLatin1Char(' '));
            m_out << "\n";
        }
    }
    m_out.flush();
    return int(counts.pending ? ExitStatus::Findings : ExitStatus::Done);
}

int ShelfCommand::hung()
{
    const QString date = day();
    if (date.isEmpty())
        return int(ExitStatus::Usage);
    const QStringList products = m_options.value(QStringLiteral("product"));
    const bool fromInput = m_arguments.value(0) == QLatin1String("-");
    if (products.isEmpty() == !fromInput || (!m_arguments.isEmpty() && !fromInput)) {
        m_err << "請指定 --product P ... 或 - (give --product P ... or - to read codes, one a "
                 "line, from standard input)\n";
        return int(ExitStatus::Usage);
    }
    auto connection = connectToSite(m_siteDir);
    bool allDone = true;
    const auto markOne = [&](const QString &code) {
        const ShelfMark m = markShelf(*connection, date, code);
        allDone = allDone && m.done();
        m_out << markOutcomeKey(m.outcome) << "\t" << m.text() << "\n";
        m_out.flush();
    };
    if (fromInput) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            m_err << "無法讀取標準輸入 (cannot read standard input)\n";
            return int(ExitStatus::Failed);
        }
        QTextStream in(&input);
        QString code;
        while (in.readLineInto(&code))
            if (!code.trimmed().isEmpty())
                markOne(code.trimmed());
    } else {
        for (const QString &code : products)
            markOne(code);
    }
    return int(allDone ? ExitStatus::Done : ExitStatus::Findings);
}

int ShelfCommand::print()
{
    const QString date = day();
    if (date.isEmpty())
        return int(ExitStatus::Usage);
    const QString output = m_options.value(QStringLiteral("output")).value(0);
    const QString printer = m_options.value(QStringLiteral("printer")).value(0);
    if (output.isEmpty() == printer.isEmpty()) {
        m_err << "請指定 --printer 印表機 或 --output 檔案.pdf 其中之一 (give --printer NAME "
                 "or --output FILE.pdf)\n";
        return int(ExitStatus::Usage);
    }
    loadSiteStocks(m_siteDir, m_err);
    const QString stockName
        = m_options.value(QStringLiteral("stock"), { QLatin1String(tagLayouts().front().name) })
              .value(0);
    const TagLayout *layout = tagLayout(stockName);
    if (!layout) {
        m_err << "不明的標籤紙 (unknown stock) " << stockName << ": " << stockNames().join(", ")
              << "\n";
        return int(ExitStatus::Usage);
    }
    bool ok = true;
    const int offset = m_options.value(QStringLiteral("offset"), { "0" }).value(0).toInt(&ok);
    if (!ok || offset < 0 || offset >= layout->perPage()) {
        m_err << "--offset 必須是 0 到 " << layout->perPage() - 1 << " (--offset is 0 to "
              << layout->perPage() - 1 << " for " << stockName << ")\n";
        return int(ExitStatus::Usage);
    }
    QStringList only = m_options.value(QStringLiteral("only"), { "new,change" })
                           .value(0)
                           .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &o : only) {
        if (o != QLatin1String("new") && o != QLatin1String("change")) {
            m_err << "--only 只能是 new、change (--only takes new, change or new,change)\n";
            return int(ExitStatus::Usage);
        }
    }
    const std::optional<TagShift> shift = this->shift(*layout, printer);
    if (!shift)
        return int(ExitStatus::Usage);
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_err << "標籤需要圖形程式庫 (tags need a QGuiApplication)\n";
        return int(ExitStatus::Failed);
    }
    auto connection = connectToSite(m_siteDir);
    const ShelfDay list = readShelfDay(*connection, date);
    TagBatch batch;
    batch.billId = QStringLiteral("標籤工作 %1").arg(date);
    std::vector<PrintedTag> printed;
    for (const ShelfLine &l : list.lines) {
        if (l.due.state == ShelfState::Unprinted && l.tag
            && only.contains(actionKey(l.due.action))) {
            batch.tags.push_back(*l.tag);
            printed.push_back({ l.product, *l.must, date, actionKey(l.due.action) });
        } else if (l.due.state == ShelfState::ToTakeDown) {
            batch.takeDown.push_back(takeDownTag(l));
        }
    }
    if (batch.isEmpty()) {
        m_out << "沒有要列印的標籤, 未寫入檔案 (no tags to print; no file written)\n";
        m_out.flush();
        return int(ExitStatus::Done);
    }
    QString printedTo = output;
    if (printer.isEmpty()) {
        const QString error = writeTagPdf(output, batch, *layout, offset, *shift);
        if (!error.isEmpty()) {
            m_err << error << "\n";
            return int(ExitStatus::Failed);
        }
    } else {
        // One job per run, recorded only once CUPS has accepted it.
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        const QString error = writeTagPdf(pdf, batch, *layout, offset, *shift);
        if (!error.isEmpty()) {
            m_err << error << "\n";
            return int(ExitStatus::Failed);
        }
        const PrintJob job = PrintQueue::submitPdf(printer, pdf.data(), batch.billId);
        if (!job.accepted()) {
            m_err << job.error << "\n"
                  << "未記錄為已列印 (nothing recorded as printed)\n";
            return int(ExitStatus::Failed);
        }
        printedTo = PrintJob::describe(printer, job.id);
    }
    try {
        recordPrintedTags(*connection, printed, printedTo);
    } catch (const DbError &e) {
        m_err << "PDF 已寫入, 但列印紀錄無法寫入 (the PDF is written but not recorded as "
                 "printed): "
              << e.message() << "\n";
        return int(ExitStatus::Failed);
    }
    m_out << date << ": 標籤 (tags) " << batch.tags.size() << ", 應撤下 (to take down) "
          << batch.takeDown.size() << ", 頁 (pages) "
          << TagPainter(*layout).pageCount(batch, offset) << " -> " << printedTo << "\n";
    if (layout->roll() && !batch.takeDown.empty())
        m_out << "應撤下的清單不印在標籤捲上: 請見 tarn-promo tags due (the take-downs are not "
                 "printed on a roll of labels)\n";
    m_out.flush();
    return int(ExitStatus::Done);
}
