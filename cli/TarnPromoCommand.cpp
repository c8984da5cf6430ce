#include "cli/TarnPromoCommand.h"

#include "promo/SchemaUpgrade.h"
#include "promo/SiteSettings.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QDir>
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
    QString command;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            m_out << helpText();
            m_out.flush();
            return int(ExitStatus::Done);
        }
        if (a == QLatin1String("--site-dir") || a.startsWith(QLatin1String("--site-dir="))) {
            if (a.contains(QLatin1Char('=')))
                m_siteDir = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                m_siteDir = arguments[++i];
            else {
                m_err << "--site-dir 需要一個資料夾 (--site-dir needs a folder)\n";
                return int(ExitStatus::Usage);
            }
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) || !command.isEmpty()) {
            m_err << "不明的參數 (unknown argument): " << a << "\n"
                  << "請執行 tarn-promo --help\n";
            return int(ExitStatus::Usage);
        }
        command = a;
    }
    if (command.isEmpty()) {
        m_err << "請指定指令 (a command is needed)\n\n" << helpText();
        return int(ExitStatus::Usage);
    }
    try {
        if (command == QLatin1String("status"))
            return status();
        if (command == QLatin1String("upgrade"))
            return upgrade();
    } catch (const DbError &e) {
        m_err << "資料庫錯誤 (database error): " << e.message() << "\n";
        return int(ExitStatus::Failed);
    }
    m_err << "不明的指令 (unknown command): " << command << "\n"
          << "請執行 tarn-promo --help\n";
    return int(ExitStatus::Usage);
}

namespace {

QString siteFolder(const QString &siteDir)
{
    QString folder = siteDir.isEmpty() ? executableFolder() : siteDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

std::unique_ptr<SqlConnection> connectTo(const QString &siteDir)
{
    const QString folder = siteFolder(siteDir);
    auto connection = std::make_unique<SqlConnection>(QStringLiteral("Quillon"));
    connection->setConnectionFile(folder + QStringLiteral("dbxconnections.ini"));
    connection->open();
    return connection;
}

} // namespace

int TarnPromoCommand::status()
{
    auto connection = connectTo(m_siteDir);
    const SchemaStatus s = readSchemaStatus(*connection);
    m_out << "資料庫 (database): " << s.database << "\n"
          << "結構版本 (schema version): " << s.version << " / " << latestSchemaVersion()
          << (s.upToDate() ? " (最新 up to date)" : " (需要升級: tarn-promo upgrade)") << "\n"
          << "版本表 TP_SCHEMA: " << yesNo(s.versionTable) << "\n"
          << "品項列序 PSALE_SUB.TP_ITEM_ROW: " << yesNo(s.itemRowColumn) << "\n";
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
    auto connection = connectTo(m_siteDir);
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
