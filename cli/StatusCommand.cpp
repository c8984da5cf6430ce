/*
 * Reports, for one site, the database's schema version against the latest, which of the tool's
 * schema additions are present, the chain role, the access lines and the bill prefix from the
 * site's Vantor.dat. The schema read and the head office counts share the one connection opened at
 * the start. The access lines and the settings file are both found in the site folder. A
 * Vantor.dat that cannot be read is reported on both streams but does not change the result, which
 * is Done whenever the run reaches its end.
 */
#include "cli/StatusCommand.h"

#include "cli/AccessCheck.h"
#include "cli/SiteConnection.h"

#include "chain/ChainDelivery.h"
#include "chain/ChainStores.h"
#include "schema/SchemaUpgrade.h"
#include "item/SiteSettings.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QTextStream>

namespace {

// Renders a present or absent flag as the Chinese yes or no that each schema line of the report
// ends with.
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
          << "人員權限 TP_CLERK, TP_BUYER, TP_MANAGER: " << yesNo(s.accessRoles) << "\n"
          << "門市連鎖 TP_CHAIN_*, TP_DELIVERY: " << yesNo(s.chainTables) << "\n";
    // The chain role decides the extra line. Only a head office counts its stores and its due
    // deliveries, which takes two more queries on the same connection. A store appends its code
    // only when one is recorded.
    switch (s.chainKind) {
    case SchemaStatus::ChainKind::HeadOffice:
        m_out << "連鎖 (chain): 總部 (head office), 門市 (stores) "
              << ChainStores(*connection).list().size() << ", 待配送 (deliveries pending) "
              << dueDeliveries(*connection).size() << "\n";
        break;
    case SchemaStatus::ChainKind::Store:
        m_out << "連鎖 (chain): 門市 (a store)"
              << (s.storeCode.isEmpty() ? QString() : QStringLiteral(" ") + s.storeCode) << "\n";
        break;
    case SchemaStatus::ChainKind::Alone:
        m_out << "連鎖 (chain): 單店 (a shop alone)\n";
        break;
    }
    // Access lines are worked out against the site's dbxconnections.ini and printed one per line.
    for (const QString &line : accessStatusLines(
             *connection, siteFolder(m_siteDir) + QStringLiteral("dbxconnections.ini")))
        m_out << line << "\n";
    // The site's own file: reported, not needed by the schema.
    try {
        const SiteSettings site
            = readSiteSettings(siteFolder(m_siteDir) + QStringLiteral("Vantor.dat"));
        m_out << "單號前置 (bill prefix, Vantor.dat): " << site.billPrefix() << "\n";
    } catch (const DbError &e) {
        // A DbError from reading Vantor.dat is caught so the report still completes: out gets the
        // short notice, err gets the reason, and the exit stays Done.
        m_out << "單號前置 (bill prefix): Vantor.dat 無法讀取 (cannot be read)\n";
        m_err << e.message() << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}
