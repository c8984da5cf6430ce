/*
 * Connects to the site and runs the schema upgrade. A callback prints and flushes each step as it
 * is applied, then the versions before and after are printed. When the two versions match, it
 * reports nothing to do.
 */
#include "cli/UpgradeCommand.h"

#include "cli/SiteConnection.h"

#include "schema/SchemaUpgrade.h"

#include "db/SqlConnection.h"

#include <QTextStream>

int UpgradeCommand::run()
{
    auto connection = connectToSite(m_siteDir);
    // Flushing inside the callback shows each step as soon as it is applied, even if a later step
    // stops the upgrade.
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
