#include "cli/TarnPromoCommand.h"

#include "cli/BatchCommand.h"
#include "cli/CalendarCommand.h"
#include "cli/CommandHelp.h"
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"
#include "cli/CommandTable.h"
#include "cli/DigestCommand.h"
#include "cli/JsonOutput.h"
#include "cli/ShelfCommand.h"
#include "cli/SiteConnection.h"
#include "cli/WatchCommand.h"
#include "cli/UndoCommand.h"

#include "promo/BillCheck.h"
#include "promo/ItemChecks.h"
#include "promo/ItemHistory.h"
#include "promo/Period.h"
#include "promo/SchemaUpgrade.h"
#include "promo/SiteSettings.h"
#include "promo/TagBatch.h"

#include "tags/TagLayout.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include "sheet/SheetReader.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTextStream>

#include <memory>

namespace {

QString yesNo(bool on)
{
    return on ? QStringLiteral("有") : QStringLiteral("無");
}

} // namespace

TarnPromoCommand::TarnPromoCommand(QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
{ }

int TarnPromoCommand::run(const QStringList &arguments)
{
    const CommandLine line = CommandLine::parse(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Completion:
        m_out << line.text;
        m_out.flush();
        return int(ExitStatus::Done);
    case CommandLine::Action::Usage:
        m_err << line.text;
        return int(ExitStatus::Usage);
    case CommandLine::Action::Run:
        break;
    }
    m_siteDir = line.siteDir;
    m_options = line.options;
    m_arguments = line.arguments;
    const QString &command = line.command;
    try {
        if (command == QLatin1String("read"))
            return read();
        if (command == QLatin1String("status"))
            return status();
        if (command == QLatin1String("upgrade"))
            return upgrade();
        if (command == QLatin1String("history"))
            return history();
        if (command == QLatin1String("tags"))
            return tags();
        if (command == QLatin1String("digest"))
            return DigestCommand(m_out, m_err, m_siteDir, m_options).run();
        if (command.startsWith(QLatin1String("tags "))) {
            ShelfCommand shelf(m_out, m_err, m_siteDir, m_options, m_arguments);
            if (command == QLatin1String("tags due"))
                return shelf.due();
            if (command == QLatin1String("tags hung"))
                return shelf.hung();
            if (command == QLatin1String("tags calibrate"))
                return shelf.calibrate();
            return shelf.print();
        }
        if (command == QLatin1String("check"))
            return check();
        if (command == QLatin1String("watch"))
            return WatchCommand(m_out, m_err, m_siteDir, m_options).run();
        CalendarCommand pictures(m_out, m_err, m_siteDir, m_options);
        if (command == QLatin1String("calendar"))
            return pictures.calendar();
        if (command == QLatin1String("timeline"))
            return pictures.timeline();
        if (command == QLatin1String("prices"))
            return pictures.prices();
        UndoCommand undo(m_out, m_err, m_siteDir, m_options);
        if (command == QLatin1String("undo"))
            return undo.undo();
        if (command == QLatin1String("stop") || command == QLatin1String("resume"))
            return undo.stopBill(command == QLatin1String("stop"));
        BatchCommand batch(m_out, m_err, m_siteDir, m_options);
        if (command == QLatin1String("import"))
            return batch.importFile(m_arguments.value(0));
        if (command == QLatin1String("export"))
            return batch.exportBill();
        return batch.roll();
    } catch (const DbError &e) {
        m_err << "資料庫錯誤 (database error): " << e.message() << "\n";
        return int(ExitStatus::Failed);
    }
}

int TarnPromoCommand::status()
{
    auto connection = connectToSite(m_siteDir);
    const SchemaStatus s = readSchemaStatus(*connection);
    m_out << "資料庫 (database): " << s.database << "\n"
          << "結構版本 (schema version): " << s.version << " / " << latestSchemaVersion()
          << (s.upToDate() ? " (最新 up to date)" : " (需要升級: tarn-promo upgrade)") << "\n"
          << "版本表 TP_SCHEMA: " << yesNo(s.versionTable) << "\n"
          << "品項列序 PSALE_SUB.TP_ITEM_ROW: " << yesNo(s.itemRowColumn) << "\n"
          << "依商品索引 TP_PSALE_SUB_PRODUCT: " << yesNo(s.productIndex) << "\n"
          << "標籤列印紀錄 TP_TAG_PRINTED: " << yesNo(s.tagPrintedTable) << "\n"
          << "異動號索引 TP_ITEM_HISTORY_CHANGE: " << yesNo(s.changeIndex) << "\n"
          << "異動紀錄整列 TP_ITEM_HISTORY.ROW_VALUES: " << yesNo(s.historyRowValues) << "\n"
          << "單品列索引 TP_PSALE_SUB_SINGLE: " << yesNo(s.singleRowIndex) << "\n"
          << "上架標籤紀錄 TP_SHELF_TAG: " << yesNo(s.shelfTagTable) << "\n";
    // The site's own file: reported, not needed by the schema.
    try {
        const SiteSettings site
            = readSiteSettings(siteFolder(m_siteDir) + QStringLiteral("Vantor.dat"));
        m_out << "單號前置 (bill prefix, Vantor.dat): " << site.billPrefix() << "\n";
    } catch (const DbError &e) {
        m_out << "單號前置 (bill prefix): Vantor.dat 無法讀取 (cannot be read)\n";
        m_err << e.message() << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}

int TarnPromoCommand::upgrade()
{
    auto connection = connectToSite(m_siteDir);
    const UpgradeResult r = upgradeSchema(*connection, [this](const SchemaStep &step) {
        m_out << "已套用第 " << step.version << " 步 (applied step " << step.version
              << "): " << step.title << "\n";
        m_out.flush();
    });
    m_out << "結構版本 (schema version): " << r.before << " -> " << r.after << "\n";
    if (r.before == r.after)
        m_out << "資料庫已是最新 (nothing to do)\n";
    m_out.flush();
    return int(ExitStatus::Done);
}

int TarnPromoCommand::check()
{
    const std::optional<QString> givenFormat = formatOption(
        m_options, CommandTable::choices(QStringLiteral("check"), QStringLiteral("format")), m_err);
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!givenFormat || !target)
        return int(ExitStatus::Usage);
    const QString &format = *givenFormat;
    auto connection = connectToSite(m_siteDir);
    const bool rowMark = readSchemaStatus(*connection).itemRowColumn;
    const QString bill = billOf(*connection, *target, m_err);
    if (bill.isEmpty())
        return int(ExitStatus::Failed);
    const BillCheck result = checkBill(*connection, bill, rowMark);
    if (format == QLatin1String("json")) {
        QJsonArray findings;
        for (const Finding &f : result.findings)
            findings.append(findingJson(f));
        const QJsonObject root { { "bill", result.billId }, { "period_start", result.periodStart },
            { "period_end", result.periodEnd }, { "items", result.items },
            { "findings", findings } };
        m_out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    } else {
        m_out << "促銷單 (bill) " << result.billId << "  " << result.periodStart << " ~ "
              << result.periodEnd << "  品項 (items) " << result.items << "  發現 (findings) "
              << result.findings.size() << "\n";
        for (const Finding &f : result.findings) {
            m_out << severityCaption(f.severity) << "\t" << f.code << "\t" << f.product << "\t"
                  << (f.pack.isEmpty() ? QStringLiteral("-") : f.pack) << "\t"
                  << (f.otherBill.isEmpty() ? QStringLiteral("-") : f.otherBill) << "\t" << f.text
                  << "\n";
        }
    }
    m_out.flush();
    return int(result.findings.empty() ? ExitStatus::Done : ExitStatus::Findings);
}

int TarnPromoCommand::history()
{
    const std::optional<QString> givenFormat = formatOption(m_options,
        CommandTable::choices(QStringLiteral("history"), QStringLiteral("format")), m_err);
    if (!givenFormat)
        return int(ExitStatus::Usage);
    const QString &format = *givenFormat;
    const QString bill = m_options.value(QStringLiteral("bill")).value(0);
    if (bill.isEmpty()) {
        m_err << "請指定 --bill (give --bill)\n";
        return int(ExitStatus::Usage);
    }
    const QString since = m_options.value(QStringLiteral("since")).value(0);
    if (!since.isEmpty() && !isCompleteDate(since)) {
        m_err << badDateMessage() << " (--since YYYY/MM/DD)\n";
        return int(ExitStatus::Usage);
    }
    auto connection = connectToSite(m_siteDir);
    if (!readSchemaStatus(*connection).historyRowValues) {
        m_err << "資料庫尚未升級: 請執行 tarn-promo upgrade (no history before the upgrade)\n";
        return int(ExitStatus::Failed);
    }
    SqlQuery q(connection.get());
    q.setText(QStringLiteral("SELECT 1 FROM PSALE_MASTER WHERE MASTERBILLID = ") + sqlQuote(bill));
    q.open();
    const bool exists = !q.eof();
    q.close();
    if (!exists) {
        m_err << noSuchBillMessage(bill) << "\n";
        return int(ExitStatus::Failed);
    }
    const std::vector<HistoryEntry> entries
        = readHistory(q, bill, m_options.value(QStringLiteral("product")).value(0), since);
    if (format == QLatin1String("json")) {
        QJsonArray changes;
        for (const HistoryEntry &e : entries) {
            QJsonObject o { { "change", e.changeId }, { "when", e.when }, { "who", e.osUser },
                { "workstation", e.workstation }, { "db_user", e.dbUser }, { "kind", e.kind },
                { "product", e.product }, { "row", e.row }, { "field", e.field },
                { "old", e.oldValue }, { "new", e.newValue } };
            // An undo's entry names the change it took back.
            if (e.undoes > 0)
                o.insert(QStringLiteral("undoes"), e.undoes);
            changes.append(o);
        }
        m_out << QJsonDocument(QJsonObject { { "bill", bill }, { "changes", changes } })
                     .toJson(QJsonDocument::Indented);
    } else if (format == QLatin1String("csv")) {
        m_out << QString::fromUtf8(historyCsv(entries, false));
    } else {
        for (const HistoryEntry &e : entries)
            m_out << e.when << "\t" << e.osUser << "@" << e.workstation << "\t" << kindText(e)
                  << "\t" << e.product << "\t" << changeText(e) << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}

int TarnPromoCommand::tags()
{
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!target)
        return int(ExitStatus::Usage);
    const QString output = m_options.value(QStringLiteral("output")).value(0);
    if (output.isEmpty()) {
        m_err << "請指定 --output 檔案.pdf (give --output FILE.pdf)\n";
        return int(ExitStatus::Usage);
    }
    ShelfCommand::loadSiteStocks(m_siteDir, m_err);
    const QString layoutName
        = m_options.value(QStringLiteral("layout"), { QLatin1String(tagLayouts().front().name) })
              .value(0);
    const TagLayout *layout = tagLayout(layoutName);
    if (!layout) {
        m_err << "不明的標籤版面 (unknown layout) " << layoutName << ": "
              << CommandTable::choices(QStringLiteral("tags"), QStringLiteral("layout")).join(", ")
              << "\n";
        return int(ExitStatus::Usage);
    }
    bool ok = true;
    const QString offsetText = m_options.value(QStringLiteral("offset"), { "0" }).value(0);
    const int offset = offsetText.toInt(&ok);
    if (!ok || offset < 0 || offset >= layout->perPage()) {
        m_err << "--offset 必須是 0 到 " << layout->perPage() - 1 << " (--offset is 0 to "
              << layout->perPage() - 1 << " for " << layoutName << ")\n";
        return int(ExitStatus::Usage);
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_err << "標籤需要圖形程式庫 (tags need a QGuiApplication)\n";
        return int(ExitStatus::Failed);
    }
    const bool changedOnly = m_options.contains(QStringLiteral("changed-only"));

    auto connection = connectToSite(m_siteDir);
    const QString bill = billOf(*connection, *target, m_err);
    if (bill.isEmpty())
        return int(ExitStatus::Failed);
    const TagBatch batch
        = readTagBatch(*connection, bill, changedOnly ? TagChoice::Changed : TagChoice::All);
    if (changedOnly && !batch.queue) {
        m_err << tagQueueMissingMessage() << "\n";
        return int(ExitStatus::Failed);
    }
    if (batch.isEmpty()) {
        m_out << "沒有要列印的標籤, 未寫入檔案 (no tags to print; no file written)\n";
        m_out.flush();
        return int(ExitStatus::Done);
    }
    const QString error = writeTagPdf(output, batch, *layout, offset);
    if (!error.isEmpty()) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    m_out << "促銷單 (bill) " << batch.billId << ": 標籤 (tags) " << batch.tags.size()
          << ", 應撤下 (to take down) " << batch.takeDown.size() << ", 頁 (pages) "
          << TagPainter(*layout).pageCount(batch, offset) << " -> " << output << "\n";
    if (changedOnly) {
        try {
            markTagsPrinted(*connection, batch, output);
        } catch (const DbError &e) {
            m_err << "PDF 已寫入, 但列印紀錄無法寫入 (the PDF is written but not marked as "
                     "printed): "
                  << e.message() << "\n";
            return int(ExitStatus::Failed);
        }
        m_out << "已記錄為已列印 (marked as printed): " << batch.tags.size() + batch.takeDown.size()
              << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}

namespace {

// A cell's text on one line of the text format: line breaks and tabs shown as \r \n \t.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

} // namespace

// The rows go to a temporary file first, so that a file that turns out unreadable half
// way prints its message and nothing else.
int TarnPromoCommand::read()
{
    const std::optional<QString> givenFormat = formatOption(
        m_options, CommandTable::choices(QStringLiteral("read"), QStringLiteral("format")), m_err);
    if (!givenFormat)
        return int(ExitStatus::Usage);
    const QString &format = *givenFormat;
    if (m_arguments.size() != 1) {
        m_err << "read 需要一個檔案 (read takes one FILE)\n";
        return int(ExitStatus::Usage);
    }
    const std::optional<SheetReadOptions> given = sheetReadOptions(m_options, m_err);
    if (!given)
        return int(ExitStatus::Usage);
    const SheetReadOptions &options = *given;

    QTemporaryFile rows;
    if (!rows.open()) {
        m_err << "無法建立暫存檔 (cannot make a temporary file): " << rows.errorString() << "\n";
        return int(ExitStatus::Failed);
    }
    QTextStream to(&rows);
    const bool json = format == QLatin1String("json");
    qint64 shownStep = 0;
    QString error;
    const bool ok = SheetReader::read(
        m_arguments.first(), options,
        [&](qint64 number, SheetRow &row) {
            if (json) {
                QJsonArray cells;
                for (const SheetCell &c : row)
                    cells.append(c.text);
                to << (number > 1 ? ",\n" : "[\n")
                   << QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact));
            } else {
                QStringList cells;
                for (const SheetCell &c : row)
                    cells << oneLine(c.text);
                to << qSetFieldWidth(6) << number << qSetFieldWidth(0) << "  "
                   << cells.join(QLatin1String(" | ")) << "\n";
            }
            return true;
        },
        &error,
        [&](qint64 done, qint64 total) {
            // Big files say how far they are, every tenth.
            if (total < (16 << 20))
                return;
            const qint64 step = done * 10 / total;
            if (step > shownStep && step < 10) {
                shownStep = step;
                m_err << "讀取中 (reading) " << step * 10 << "%\n";
                m_err.flush();
            }
        });
    if (!ok) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    if (json)
        to << "\n]\n";
    to.flush();
    rows.seek(0);
    QTextStream from(&rows);
    while (!from.atEnd())
        m_out << from.read(1 << 16);
    m_out.flush();
    return int(ExitStatus::Done);
}
