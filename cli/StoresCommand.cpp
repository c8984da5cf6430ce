/*
 * Prints the chain's board for one day, read from head office with a delivery password, an
 * optional bill and a job count. The date, the job count and the password are all checked before
 * connecting. A ChainRefusal while reading maps to Usage, and the exit is Findings unless the
 * board reports all well.
 */
#include "cli/StoresCommand.h"

#include "cli/DeliveryPassword.h"
#include "cli/SiteConnection.h"

#include "chain/ChainBoard.h"
#include "chain/ChainRefusal.h"

#include "db/SqlConnection.h"

#include <QJsonDocument>
#include <QTextStream>

int StoresCommand::run()
{
    QDate day = QDate::currentDate();
    if (flag("date")) {
        // Only the slash form with year first parses; any other text gives an invalid date, which
        // ends the run with Usage.
        day = QDate::fromString(option("date"), QStringLiteral("yyyy/MM/dd"));
        if (!day.isValid()) {
            m_err << "日期格式為 YYYY/MM/DD (the date is YYYY/MM/DD)\n";
            return int(ExitStatus::Usage);
        }
    }
    bool ok = true;
    // Without --jobs the default kBoardJobs is used. A non-numeric value clears ok, so "--jobs x"
    // is refused just like 0 or 33.
    const int jobs = flag("jobs") ? option("jobs").toInt(&ok) : kBoardJobs;
    if (!ok || jobs < 1 || jobs > 32) {
        m_err << "--jobs 為 1 到 32 (--jobs is 1 to 32)\n";
        return int(ExitStatus::Usage);
    }
    QString why;
    QString password = deliveryPassword(option("password-file"), &why);
    if (password.isEmpty()) {
        m_err << why << "\n";
        return int(ExitStatus::Usage);
    }
    auto connection = connectToSite(m_siteDir);
    ChainBoard board;
    try {
        board = readChainBoard(*connection, password, option("bill"), day, jobs);
    } catch (const ChainRefusal &e) {
        m_err << e.message() << "\n";
        return int(ExitStatus::Usage);
    }
    // The password's characters are overwritten with zeros once the board is read, before anything
    // is printed.
    password.fill(QChar(0));
    if (option("format") == QLatin1String("json"))
        m_out << QJsonDocument(board.toJson()).toJson(QJsonDocument::Indented);
    else
        m_out << board.text();
    m_out.flush();
    return int(board.allWell() ? ExitStatus::Done : ExitStatus::Findings);
}
