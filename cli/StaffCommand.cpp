/*
 * Manages the shop's staff accounts from the command line through StaffAccounts: add, list, role,
 * password and remove. run checks the action, name, role, full name and any new password before
 * connecting, so a usage error never opens the database. newPassword reads the new password either
 * as one line from standard input or typed twice on the terminal. Either way it is checked with
 * staffPasswordProblem.
 */
#include "cli/StaffCommand.h"

#include "cli/SiteConnection.h"
#include "cli/SiteLogin.h"
#include "cli/TarnPromoCommand.h"

#include "access/StaffAccounts.h"

#include "db/SqlConnection.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

QString StaffCommand::newPassword(const QString &user)
{
    QString password;
    if (m_options.contains(QStringLiteral("password-stdin"))) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            m_err << "無法讀取標準輸入 (cannot read standard input)\n";
            return {};
        }
        // Only the first line is taken, with trailing CR and LF stripped, so "pw\r\n" gives pw.
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        password = QString::fromUtf8(line);
        line.fill('\0');
    } else {
        QString again;
        // The password is asked twice. If the first ask fails, the second is skipped, and without
        // a terminal neither counts.
        if (!askPasswordOnTerminal(
                QStringLiteral("%1 的新密碼 (new password): ").arg(user), &password)
            || !askPasswordOnTerminal(QStringLiteral("再輸入一次 (the same again): "), &again)) {
            m_err << "需要終端機或 --password-stdin (a terminal or --password-stdin is needed)\n";
            return {};
        }
        if (password != again) {
            m_err << "兩次輸入的密碼不同 (the two passwords differ)\n";
            return {};
        }
    }
    // The same rules apply whichever way the password came in.
    const QString problem = staffPasswordProblem(password);
    if (!problem.isEmpty()) {
        m_err << problem << "\n";
        return {};
    }
    return password;
}

int StaffCommand::run()
{
    const QString action = m_arguments.value(0);
    const QString name = m_arguments.value(1);
    const QStringList actions { QStringLiteral("add"), QStringLiteral("list"),
        QStringLiteral("role"), QStringLiteral("password"), QStringLiteral("remove") };
    if (!actions.contains(action)) {
        m_err << "staff 需要 add, list, role, password 或 remove (staff takes add, list, role, "
                 "password or remove)\n";
        return int(ExitStatus::Usage);
    }
    // Every action except list needs a valid name.
    if (action != QLatin1String("list")) {
        const QString problem = staffNameProblem(name);
        if (!problem.isEmpty()) {
            m_err << problem << "\n";
            return int(ExitStatus::Usage);
        }
    }
    // For the role action the role word is the third argument, as in staff role ANN buyer, falling
    // back to --role. Every other action reads only --role.
    const QString roleWord = action == QLatin1String("role")
        ? m_arguments.value(2, m_options.value(QStringLiteral("role")).value(0))
        : m_options.value(QStringLiteral("role")).value(0);
    const std::optional<StaffRole> role = staffRoleOfWord(roleWord);
    // Only add and role need a role; the other actions ignore a missing or unknown one.
    if ((action == QLatin1String("add") || action == QLatin1String("role")) && !role) {
        m_err << "角色只能是 " << staffRoleWordsText() << " (the role is "
              << staffRoleWords().join(QStringLiteral(", ")) << ")\n";
        return int(ExitStatus::Usage);
    }
    const QString fullName = m_options.value(QStringLiteral("full-name")).value(0);
    // --full-name is checked for every action, even those that do not use it.
    if (const QString problem = staffFullNameProblem(fullName); !problem.isEmpty()) {
        m_err << problem << "\n";
        return int(ExitStatus::Usage);
    }
    QString password;
    if (action == QLatin1String("add") || action == QLatin1String("password")) {
        // The prompt shows the name uppercased, as the confirmations do. An empty result means
        // newPassword has already printed why.
        password = newPassword(name.toUpper());
        if (password.isEmpty())
            return int(ExitStatus::Usage);
    }

    // Connecting comes after every check, so a connection error can only follow valid usage.
    auto connection = connectToSite(m_siteDir);
    StaffAccounts staff(*connection);
    if (action == QLatin1String("list")) {
        const std::vector<StaffMember> people = staff.list();
        // --format is not validated, so any value other than json gives tab-separated text.
        if (m_options.value(QStringLiteral("format")).value(0) == QLatin1String("json")) {
            QJsonArray list;
            for (const StaffMember &m : people)
                list.append(QJsonObject { { "user", m.user }, { "full_name", m.fullName },
                    { "role", staffRoleName(m.role) } });
            m_out << QJsonDocument(list).toJson(QJsonDocument::Indented);
        } else {
            for (const StaffMember &m : people)
                m_out << m.user << "\t" << staffRoleName(m.role) << "\t" << staffRoleCaption(m.role)
                      << "\t" << m.fullName << "\n";
        }
    } else if (action == QLatin1String("add")) {
        staff.add(name, password, *role, fullName);
        m_out << "已新增 (added) " << name.toUpper() << " " << staffRoleCaption(*role) << "\n";
    } else if (action == QLatin1String("role")) {
        staff.setRole(name, *role);
        m_out << "已設定角色 (role set) " << name.toUpper() << " " << staffRoleCaption(*role)
              << "\n";
    } else if (action == QLatin1String("password")) {
        staff.setPassword(name, password);
        m_out << "已變更密碼 (password changed) " << name.toUpper() << "\n";
    } else {
        staff.remove(name);
        m_out << "已移除 (removed) " << name.toUpper() << "\n";
    }
    // The password copy is overwritten before returning.
    password.fill(QChar(0));
    m_out.flush();
    return int(ExitStatus::Done);
}
