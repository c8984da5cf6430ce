#include "cli/StatusCommand.h"

#include "cli/AccessCheck.h"
#include "cli/SiteConnection.h"

#include "schema/SchemaUpgrade.h"
#include "item/SiteSettings.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QTextStream>

namespace {

QString yesNo(bool on)
{
    return on ? QStringLiteral("有") : QStringLiteral("無");
}

} // namespace

int StatusCommand::run()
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
          << "上架標籤紀錄 TP_SHELF_TAG: " << yesNo(s.shelfTagTable) << "\n"
          << "人員權限 TP_CLERK, TP_BUYER, TP_MANAGER: " << yesNo(s.accessRoles) << "\n";
    for (const QString &line : accessStatusLines(
             *connection, siteFolder(m_siteDir) + QStringLiteral("dbxconnections.ini")))
        m_out << line << "\n";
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
