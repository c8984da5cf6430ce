/*
 * Manages the head office's store records: adds a store, lists the stores as text or JSON,
 * replaces a store's groups, or removes one. Every argument is validated before any connection is
 * opened, so a refused value leaves the database untouched and exits with Usage. After that, one
 * ChainStores object on the site connection carries out the action. A ChainRefusal it throws is
 * reported on err and also mapped to Usage.
 */
#include "cli/StoreCommand.h"

#include "cli/SiteConnection.h"

#include "chain/ChainRefusal.h"
#include "chain/ChainStores.h"

#include "db/SqlConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int StoreCommand::run()
{
    // value() yields an empty string for a missing position, so a bare "store" reaches the action
    // check with an empty action and is refused there.
    const QString action = m_arguments.value(0);
    const QString code = m_arguments.value(1);
    const QStringList actions { QStringLiteral("add"), QStringLiteral("list"),
        QStringLiteral("group"), QStringLiteral("remove") };
    if (!actions.contains(action)) {
        m_err << "store 需要 add, list, group 或 remove (store takes add, list, group or "
                 "remove)\n";
        return int(ExitStatus::Usage);
    }
    // Positional count per action: list takes nothing after itself (1 word), while add and remove
    // take exactly the code (2 words). group takes any number of names after the code, so it is
    // exempt. Example: "store remove S1 S2" has 3 words, more than 2, and reports S2 as unknown.
    if (action != QLatin1String("group")
        && m_arguments.size() > (action == QLatin1String("list") ? 1 : 2)) {
        m_err << "不明的參數 (unknown argument): " << m_arguments.last() << "\n";
        return int(ExitStatus::Usage);
    }
    // The record is built for every action, but only add uses all of it; the last field is the
    // removed flag, false for a new store.
    ChainStore store { code, option("name"), option("database"), option("delivery-user"),
        m_options.value(QStringLiteral("group")), false };
    // Every value checked before the database is opened.
    QString problem;
    if (action == QLatin1String("add"))
        problem = storeProblem(store);
    else if (action != QLatin1String("list"))
        problem = storeCodeProblem(code);
    // Group names are checked in order and the first problem wins; once one is found, later names
    // are not checked.
    if (problem.isEmpty() && action == QLatin1String("group"))
        for (const QString &g : m_arguments.mid(2))
            if (problem.isEmpty())
                problem = groupNameProblem(g);
    if (!problem.isEmpty()) {
        m_err << problem << "\n";
        return int(ExitStatus::Usage);
    }

    auto connection = connectToSite(m_siteDir);
    ChainStores stores(*connection);
    try {
        if (action == QLatin1String("list")) {
            // The list is read with true passed; rows may come back with removed set, and both
            // formats show that flag.
            const std::vector<ChainStore> list = stores.list(true);
            if (option("format") == QLatin1String("json")) {
                QJsonArray out;
                for (const ChainStore &s : list)
                    out.append(QJsonObject { { "code", s.code }, { "name", s.name },
                        { "database", s.database }, { "delivery_user", s.deliveryUser },
                        { "groups", QJsonArray::fromStringList(s.groups) },
                        { "removed", s.removed } });
                m_out << QJsonDocument(out).toJson(QJsonDocument::Indented);
            } else {
                for (const ChainStore &s : list)
                    m_out << s.code << "\t" << s.name << "\t" << s.database << "\t"
                          << s.deliveryUser << "\t" << s.groups.join(QLatin1Char(','))
                          << (s.removed ? "\t(已移除 removed)" : "") << "\n";
            }
        } else if (action == QLatin1String("add")) {
            stores.add(store);
            m_out << "已新增門市 (store added) " << code << "\n";
        } else if (action == QLatin1String("group")) {
            stores.setGroups(code, m_arguments.mid(2));
            m_out << "已設定群組 (groups set) " << code << ": "
                  << m_arguments.mid(2).join(QLatin1Char(',')) << "\n";
        } else {
            // remove reports whether the store was only marked removed with its record kept, or
            // removed outright, and the message follows that result.
            const bool marked = stores.remove(code);
            m_out << (marked ? "已標記移除, 紀錄保留 (marked removed, its record kept) "
                             : "已移除 (removed) ")
                  << code << "\n";
        }
    } catch (const ChainRefusal &r) {
        m_err << r.message() << "\n";
        return int(ExitStatus::Usage);
    }
    m_out.flush();
    return int(ExitStatus::Done);
}
