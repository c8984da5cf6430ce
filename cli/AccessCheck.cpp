#include "cli/AccessCheck.h"

#include "cli/SiteConnection.h"

#include "promo/AccessRights.h"

#include "db/SqlConnection.h"

QString refusalBeforeWrite(
    const QString &command, const CommandLineOptions &options, const QString &siteDir)
{
    const bool dryRun = options.contains(QStringLiteral("dry-run"));
    const bool wholeBill
        = ((command == QLatin1String("import") || command == QLatin1String("roll")) && !dryRun)
        || ((command == QLatin1String("stop") || command == QLatin1String("resume"))
            && options.value(QStringLiteral("product")).size() != 1);
    const bool undo = command == QLatin1String("undo") && !dryRun;
    const bool staff = command == QLatin1String("staff");
    if (!wholeBill && !undo && !staff)
        return {};
    auto connection = connectToSite(siteDir);
    const AccessRights rights = AccessRights::read(*connection);
    if (wholeBill)
        return rights.refusal(StaffAction::WholeBill);
    if (staff)
        return rights.refusal(StaffAction::SetUpPeople);
    bool ok = false;
    const qint64 change = options.value(QStringLiteral("change")).value(0).toLongLong(&ok);
    return ok ? undoRefusal(rights, *connection, change) : QString();
}
