#include "cli/TarnPromoCommand.h"

#include "cli/BatchCommand.h"
#include "cli/CommandOptions.h"
#include "cli/SiteConnection.h"

#include "promo/BillCheck.h"
#include "promo/ItemChecks.h"
#include "promo/ItemHistory.h"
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

#include <cmath>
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
{
}

QString TarnPromoCommand::helpText()
{
    return QStringLiteral(
        "用法: tarn-promo [--site-dir 資料夾] 指令\n"
        "Usage: tarn-promo [--site-dir DIR] COMMAND\n"
        "\n"
        "促銷價格維護的命令列工具, 與促銷視窗使用同一個資料庫。\n"
        "It reads \"dbxconnections.ini\" (section \"Quillon\") and \"Vantor.dat\" beside the\n"
        "executable, or in the folder given by --site-dir.\n"
        "\n"
        "指令 / commands:\n"
        "  status     資料庫、結構版本與本工具的新增項目\n"
        "             the database, its schema version and the tool's additions\n"
        "  upgrade    套用尚未套用的結構升級步驟 (可重複執行)\n"
        "             applies the missing schema upgrade steps (safe to run again)\n"
        "  history --bill ID [--product P] [--since YYYY/MM/DD] [--format text|json|csv]\n"
        "             促銷品項的異動紀錄: 何時、何人、哪個欄位由何值改為何值\n"
        "             every change of the bill's items: when, who, each field old -> new\n"
        "  check --bill ID | --period START END [--format text|json]\n"
        "             檢查促銷單的每個品項: 檔期重疊、低於成本、高於原價、日期\n"
        "             checks every item of a bill: overlaps with other bills, prices at or\n"
        "             below cost or above the regular price, dates (YYYY/MM/DD)\n"
        "  import FILE (--bill ID | --period START END) [--dry-run] [--replace]\n"
        "         [--rejects OUT] [--sheet N|NAME] [--encoding NAME] [--separator C]\n"
        "         [--format text|json]\n"
        "             匯入試算表 (XLSX、CSV): 每一列的結果與原因; 接受的品項一次全部寫入\n"
        "             imports a sheet: every row's fate and reasons; the accepted items are\n"
        "             written all or nothing (--dry-run writes nothing; --rejects writes the\n"
        "             rejected rows with their reasons, to fix and import again)\n"
        "  export (--bill ID | --period START END) --output FILE.xlsx|FILE.csv\n"
        "             匯出促銷單, 可再匯入 / a bill as a sheet the import reads back\n"
        "  roll --from BILL --to START END [--dry-run] [--replace] [--include-stopped]\n"
        "       [--format text|json]\n"
        "             將促銷單複製到新檔期, 以今日原價重新檢查 / copies a bill to a new\n"
        "             period with today's regular prices, item by item what changed\n"
        "  read FILE [--sheet N|NAME] [--encoding NAME] [--separator C] [--format text|json]\n"
        "             顯示匯入如何讀取試算表 (XLSX) 或文字檔 (CSV): 每列的儲存格文字\n"
        "             shows how the import reads a spreadsheet (XLSX) or text file (CSV):\n"
        "             the cells of each row; --sheet a worksheet by position (1 the first)\n"
        "             or name; --encoding UTF-8, UTF-16LE, Big5...; --separator , tab or ;\n"
        "  tags (--bill ID | --period START END) --output FILE.pdf [--changed-only]\n"
        "       [--layout a4-3x8|a4-2x4] [--offset N]\n"
        "             促銷標籤 (含條碼) 存成 PDF; --changed-only 只印上次列印後異動的品項\n"
        "             並記錄為已列印; --offset 第一張已用掉的標籤數\n"
        "             the bill's shelf tags with barcodes as a PDF; --changed-only: only the\n"
        "             items changed since their last print, then marked as printed;\n"
        "             --offset: labels of the first sheet already used\n"
        "\n"
        "選項 / options:\n"
        "  --site-dir DIR   folder of dbxconnections.ini and Vantor.dat\n"
        "  -h, --help       this text\n"
        "\n"
        "結束碼 / exit status: 0 done; 1 done with findings or rejected rows;\n"
        "2 usage error; 3 a file, the connection or the database failed (nothing written).\n");
}

int TarnPromoCommand::run(const QStringList &arguments)
{
    // Options and how many values each takes; which commands take which is checked
    // below.
    static const QHash<QString, int> arity { { QStringLiteral("site-dir"), 1 },
        { QStringLiteral("bill"), 1 }, { QStringLiteral("period"), 2 },
        { QStringLiteral("format"), 1 }, { QStringLiteral("product"), 1 },
        { QStringLiteral("since"), 1 }, { QStringLiteral("dry-run"), 0 },
        { QStringLiteral("replace"), 0 }, { QStringLiteral("rejects"), 1 },
        { QStringLiteral("sheet"), 1 }, { QStringLiteral("encoding"), 1 },
        { QStringLiteral("separator"), 1 }, { QStringLiteral("output"), 1 },
        { QStringLiteral("from"), 1 }, { QStringLiteral("to"), 2 },
        { QStringLiteral("include-stopped"), 0 }, { QStringLiteral("changed-only"), 0 },
        { QStringLiteral("layout"), 1 }, { QStringLiteral("offset"), 1 } };
    QString command;
    m_options.clear();
    m_arguments.clear();
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            m_out << helpText();
            m_out.flush();
            return int(ExitStatus::Done);
        }
        if (a.startsWith(QLatin1String("--"))) {
            QString name = a.mid(2);
            QStringList values;
            if (name.contains(QLatin1Char('='))) {
                values << name.section(QLatin1Char('='), 1);
                name = name.section(QLatin1Char('='), 0, 0);
            }
            if (!arity.contains(name)) {
                m_err << "不明的參數 (unknown argument): " << a << "\n"
                      << "請執行 tarn-promo --help\n";
                return int(ExitStatus::Usage);
            }
            while (values.size() < arity.value(name) && i + 1 < arguments.size())
                values << arguments[++i];
            if (values.size() != arity.value(name)) {
                m_err << "--" << name << " 需要 " << arity.value(name) << " 個值 (needs "
                      << arity.value(name) << " value(s))\n";
                return int(ExitStatus::Usage);
            }
            m_options.insert(name, values);
            continue;
        }
        if (a.startsWith(QLatin1Char('-'))) {
            m_err << "不明的參數 (unknown argument): " << a << "\n"
                  << "請執行 tarn-promo --help\n";
            return int(ExitStatus::Usage);
        }
        if (command.isEmpty())
            command = a;
        else
            m_arguments << a;
    }
    m_siteDir = m_options.value(QStringLiteral("site-dir")).value(0);
    if (command.isEmpty()) {
        m_err << "請指定指令 (a command is needed)\n\n" << helpText();
        return int(ExitStatus::Usage);
    }
    static const QHash<QString, QStringList> accepted {
        { QStringLiteral("status"), {} },
        { QStringLiteral("upgrade"), {} },
        { QStringLiteral("check"), { QStringLiteral("bill"), QStringLiteral("period"),
                                       QStringLiteral("format") } },
        { QStringLiteral("history"), { QStringLiteral("bill"), QStringLiteral("product"),
                                         QStringLiteral("since"), QStringLiteral("format") } },
        { QStringLiteral("tags"), { QStringLiteral("bill"), QStringLiteral("period"),
                                      QStringLiteral("output"), QStringLiteral("changed-only"),
                                      QStringLiteral("layout"), QStringLiteral("offset") } },
        { QStringLiteral("import"),
            { QStringLiteral("bill"), QStringLiteral("period"), QStringLiteral("dry-run"),
                QStringLiteral("replace"), QStringLiteral("rejects"), QStringLiteral("sheet"),
                QStringLiteral("encoding"), QStringLiteral("separator"), QStringLiteral("format") } },
        { QStringLiteral("export"),
            { QStringLiteral("bill"), QStringLiteral("period"), QStringLiteral("output") } },
        { QStringLiteral("roll"),
            { QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("dry-run"),
                QStringLiteral("replace"), QStringLiteral("include-stopped"),
                QStringLiteral("format") } },
        { QStringLiteral("read"), { QStringLiteral("sheet"), QStringLiteral("encoding"),
                                      QStringLiteral("separator"), QStringLiteral("format") } },
    };
    if (!accepted.contains(command)) {
        m_err << "不明的指令 (unknown command): " << command << "\n"
              << "請執行 tarn-promo --help\n";
        return int(ExitStatus::Usage);
    }
    for (auto o = m_options.cbegin(); o != m_options.cend(); ++o) {
        if (o.key() != QLatin1String("site-dir") && !accepted.value(command).contains(o.key())) {
            m_err << command << " 不接受 --" << o.key() << " (" << command
                  << " takes no --" << o.key() << ")\n";
            return int(ExitStatus::Usage);
        }
    }
    // Only read and import take a word after the command: their file.
    const bool takesFile = command == QLatin1String("read") || command == QLatin1String("import");
    if (takesFile && m_arguments.size() > 1) {
        m_err << command << " 需要一個檔案 (" << command << " takes one FILE)\n";
        return int(ExitStatus::Usage);
    }
    if (!takesFile && !m_arguments.isEmpty()) {
        m_err << "不明的參數 (unknown argument): " << m_arguments.first() << "\n"
              << "請執行 tarn-promo --help\n";
        return int(ExitStatus::Usage);
    }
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
        BatchCommand batch(m_out, m_err, m_siteDir, m_options);
        if (command == QLatin1String("import"))
            return batch.importFile(m_arguments.value(0));
        if (command == QLatin1String("export"))
            return batch.exportBill();
        if (command == QLatin1String("roll"))
            return batch.roll();
        return check();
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
          << "標籤列印紀錄 TP_TAG_PRINTED: " << yesNo(s.tagPrintedTable) << "\n";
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

namespace {

QJsonValue jsonNumber(double v)
{
    return std::isnan(v) ? QJsonValue() : QJsonValue(v);
}

} // namespace

int TarnPromoCommand::check()
{
    const std::optional<QString> givenFormat
        = formatOption(m_options, { QStringLiteral("text"), QStringLiteral("json") }, m_err);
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
        for (const Finding &f : result.findings) {
            findings.append(QJsonObject { { "severity", severityName(f.severity) },
                { "code", f.code }, { "bill", f.billId }, { "product", f.product },
                { "pack", f.pack }, { "other_bill", f.otherBill },
                { "other_start", f.otherStart }, { "other_end", f.otherEnd },
                { "other_price", jsonNumber(f.otherPrice) }, { "value", jsonNumber(f.value) },
                { "limit", jsonNumber(f.limit) }, { "text", f.text } });
        }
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
        { QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("csv") }, m_err);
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
        m_err << "日期格式輸入錯誤..! (--since YYYY/MM/DD)\n";
        return int(ExitStatus::Usage);
    }
    auto connection = connectToSite(m_siteDir);
    if (!readSchemaStatus(*connection).historyTable) {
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
        for (const HistoryEntry &e : entries)
            changes.append(QJsonObject { { "change", e.changeId }, { "when", e.when },
                { "who", e.osUser }, { "workstation", e.workstation }, { "db_user", e.dbUser },
                { "kind", e.kind }, { "product", e.product }, { "row", e.row },
                { "field", e.field }, { "old", e.oldValue }, { "new", e.newValue } });
        m_out << QJsonDocument(QJsonObject { { "bill", bill }, { "changes", changes } })
                     .toJson(QJsonDocument::Indented);
    } else if (format == QLatin1String("csv")) {
        m_out << QString::fromUtf8(historyCsv(entries, false));
    } else {
        for (const HistoryEntry &e : entries)
            m_out << e.when << "\t" << e.osUser << "@" << e.workstation << "\t" << e.kind << "\t"
                  << e.product << "\t" << changeText(e) << "\n";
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
    const QString layoutName
        = m_options.value(QStringLiteral("layout"), { QLatin1String(tagLayouts().front().name) })
              .value(0);
    const TagLayout *layout = tagLayout(layoutName);
    if (!layout) {
        QStringList names;
        for (const TagLayout &l : tagLayouts())
            names << l.nameText();
        m_err << "不明的標籤版面 (unknown layout) " << layoutName << ": " << names.join(", ")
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
    const TagBatch batch = readTagBatch(
        *connection, bill, changedOnly ? TagChoice::Changed : TagChoice::All);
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
            markTagsPrinted(*connection, batch);
        } catch (const DbError &e) {
            m_err << "PDF 已寫入, 但列印紀錄無法寫入 (the PDF is written but not marked as "
                     "printed): "
                  << e.message() << "\n";
            return int(ExitStatus::Failed);
        }
        m_out << "已記錄為已列印 (marked as printed): "
              << batch.tags.size() + batch.takeDown.size() << "\n";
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
    const std::optional<QString> givenFormat
        = formatOption(m_options, { QStringLiteral("text"), QStringLiteral("json") }, m_err);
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
