/*
 * Logs the process into the site before the window works. It first clears any process-wide login,
 * then loads the connection file. If the file cannot be read, or already gives a password, it
 * returns true without asking. Otherwise a LoginDialog runs a check that opens a test connection
 * with the typed name and password. On success, that name, password and granted role become the
 * process login, and the name is saved in the user's Login.ini.
 */
#include "window/WindowLogin.h"

#include "window/LoginDialog.h"

#include "access/AccessRights.h"

#include "db/DbError.h"
#include "db/EngineRefusal.h"
#include "db/IniFile.h"
#include "db/SqlConnection.h"
#include "db/UserConfigFolder.h"

#include <QDir>
#include <QLineEdit>

namespace {

// One connection name, used both to read the file and for the test connection.
const QString kConnection = QStringLiteral("Quillon");

QString lastUser()
{
    const QString file = loginSettingsFile();
    if (file.isEmpty())
        return {};
    IniFile ini(file);
    if (!ini.load())
        return {};
    return ini.readString(QStringLiteral("Login"), QStringLiteral("User"), QString());
}

void rememberUser(const QString &user)
{
    const QString file = loginSettingsFile();
    if (file.isEmpty())
        return;
    QDir().mkpath(userConfigFolder());
    IniFile ini(file);
    // The result is not checked, so an unreadable or missing file is still written.
    ini.load();
    ini.writeString(QStringLiteral("Login"), QStringLiteral("User"), user);
    ini.save();
}

} // namespace

QString loginSettingsFile()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Login.ini");
}

bool logInToSite(const QString &connectionFile, QWidget *parent)
{
    // The file as it stands, not a login made before.
    ConnectionParams::setProcessLogin({}, {}, {});
    ConnectionParams file;
    try {
        file = ConnectionParams::load(connectionFile, kConnection);
    } catch (const DbError &) {
        return true; // the window reports a connection file it cannot use, as before
    }
    if (!file.password.isEmpty())
        return true;
    LoginDialog dialog(
        lastUser(),
        [&](const QString &user, const QString &password) -> std::optional<EngineRefusal> {
            // A copy is used, so each try starts from the file's own values.
            ConnectionParams p = file;
            p.userName = user;
            p.password = password;
            SqlConnection connection(kConnection);
            connection.setParams(p);
            try {
                openWithGrantedRole(connection);
                const QString role = connection.params().roleName;
                // The connection only proves the login, so the role is read before it closes.
                connection.close();
                ConnectionParams::setProcessLogin(user, password, role);
            } catch (const DbError &e) {
                // A refusal lets the dialog show it and ask again; std::nullopt accepts.
                return EngineRefusal::of(e);
            }
            return std::nullopt;
        },
        parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    rememberUser(dialog.userBox()->text().trimmed());
    return true;
}
