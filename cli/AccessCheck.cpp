/*
 * Provides the command line's access checks and access status. refusalBeforeWrite decides from the
 * command and its options whether rights are needed at all. Only in that case does it connect to
 * the site and ask AccessRights for a refusal, where an empty string means go ahead.
 * accessStatusLines reports who is logged in. It warns when a connection file holding a password
 * is readable by others, and when a server connection's wire is not encrypted.
 */
#include "cli/AccessCheck.h"

#include "cli/SiteConnection.h"

#include "access/AccessRights.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QFileInfo>

QString refusalBeforeWrite(
    const QString &command, const CommandLineOptions &options, const QString &siteDir)
{
    const bool dryRun = options.contains(QStringLiteral("dry-run"));
    // Whole-bill commands are import and roll unless a dry run, and stop and resume unless the
    // product option has exactly one value; stopping two products therefore needs the whole-bill
    // right.
    const bool wholeBill
        = ((command == QLatin1String("import") || command == QLatin1String("roll")) && !dryRun)
        || ((command == QLatin1String("stop") || command == QLatin1String("resume"))
            && options.value(QStringLiteral("product")).size() != 1);
    const bool undo = command == QLatin1String("undo") && !dryRun;
    const bool staff = command == QLatin1String("staff");
    // Returning before connecting lets every other command run without reaching the site's
    // database here.
    if (!wholeBill && !undo && !staff)
        return {};
    auto connection = connectToSite(siteDir);
    const AccessRights rights = AccessRights::read(*connection);
    if (wholeBill)
        return rights.refusal(StaffAction::WholeBill);
    if (staff)
        return rights.refusal(StaffAction::SetUpPeople);
    bool ok = false;
    // A missing or unparseable change number gives no refusal here.
    const qint64 change = options.value(QStringLiteral("change")).value(0).toLongLong(&ok);
    return ok ? undoRefusal(rights, *connection, change) : QString();
}

QStringList accessStatusLines(SqlConnection &connection, const QString &connectionFile)
{
    QStringList lines;
    const AccessRights rights = AccessRights::read(connection);
    // No role is shown when the role name is empty or "NONE".
    lines << QStringLiteral("登入 (logged in as): %1%2")
                 .arg(rights.caption(),
                     rights.roleName().isEmpty() || rights.roleName() == QLatin1String("NONE")
                         ? QString()
                         : QStringLiteral(" [%1]").arg(rights.roleName()));
    const ConnectionParams &params = connection.params();
    const QFileInfo file(connectionFile);
    bool filePassword = false;
    // A connection file that fails to load counts as holding no password, so the status never
    // fails on a bad file.
    try {
        filePassword = file.exists()
            && !ConnectionParams::load(connectionFile, connection.connectionName())
                    .password.isEmpty();
    } catch (const DbError &) {
        filePassword = false;
    }
    if (filePassword && (file.permissions() & (QFile::ReadGroup | QFile::ReadOther)))
        lines << QStringLiteral("警告 (warning): %1 含有密碼, 其他帳號可以讀取; 請 chmod 600, "
                                "或改用人員登入 (the connection file holds a password that other "
                                "accounts can read)")
                     .arg(connectionFile);
    if (params.onServer()) {
        QString encrypted;
        try {
            SqlQuery q(&connection);
            // Anything other than TRUE, including a failed query, gives the warning, which shows
            // "?" when nothing was read.
            q.setText(QStringLiteral(
                "SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE"));
            q.open();
            encrypted = q.asString(0).trimmed();
            q.close();
        } catch (const DbError &) {
            encrypted.clear();
        }
        if (encrypted.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0)
            lines << QStringLiteral("警告 (warning): 與伺服器的連線未加密 (WIRE_ENCRYPTED %1); "
                                    "請在伺服器的 firebird.conf 設定 WireCrypt = Required (the "
                                    "connection to the server is not encrypted)")
                         .arg(encrypted.isEmpty() ? QStringLiteral("?") : encrypted);
        else
            lines << QStringLiteral("連線加密 (wire encrypted): 是 (yes)");
    }
    return lines;
}
