/*
 * Turns --change into a change number, then asks the site's work session for an undo plan. A dry
 * run only plans; otherwise the undo is applied. The plan is reported per item: its fate, the
 * reasons behind it and the fields it restores, as JSON or text. A non-empty plan problem means
 * Failed. Skipped items turn an otherwise successful run into Findings.
 */
#include "cli/UndoCommand.h"

#include "cli/CommandTable.h"
#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each reason lists the later changes behind it and repeats the item's forced flag. A null old or
// new value becomes JSON null instead of its text.
QJsonObject itemJson(const UndoItem &item)
{
    QJsonArray reasons;
    for (const UndoReason &r : item.reasons) {
        QJsonArray changes;
        for (const LaterChange &c : r.changes)
            changes.append(QJsonObject {
                { "change", c.id }, { "kind", c.kind }, { "who", c.who }, { "when", c.when } });
        reasons.append(QJsonObject { { "code", r.code }, { "text", r.text }, { "changes", changes },
            { "forced", item.forced } });
    }
    QJsonArray fields;
    for (const FieldChange &f : item.fields)
        fields.append(QJsonObject { { "row", f.row }, { "field", f.field },
            { "from", f.oldNull ? QJsonValue() : QJsonValue(f.oldValue) },
            { "to", f.newNull ? QJsonValue() : QJsonValue(f.newValue) } });
    return QJsonObject { { "bill", item.billId }, { "product", item.product },
        { "status", undoFateCode(item.fate) }, { "reasons", reasons }, { "fields", fields } };
}

} // namespace

int UndoCommand::run()
{
    const std::optional<QString> format = formatOption(
        m_options, CommandTable::choices(QStringLiteral("undo"), QStringLiteral("format")), m_err);
    if (!format)
        return int(ExitStatus::Usage);
    bool ok = false;
    // Only the first --change value is used.
    const QString given = m_options.value(QStringLiteral("change")).value(0);
    const qint64 change = given.trimmed().toLongLong(&ok);
    // The emptiness test runs on the raw text, so a value of spaces fails the number check below
    // instead.
    if (given.isEmpty()) {
        m_err << "請指定 --change N (give --change N)\n";
        return int(ExitStatus::Usage);
    }
    // Zero and negative numbers are refused, as is any text toLongLong cannot read.
    if (!ok || change <= 0) {
        m_err << "--change 必須是異動編號 (a change number, not " << given << ")\n";
        return int(ExitStatus::Usage);
    }
    const bool dryRun = m_options.contains(QStringLiteral("dry-run"));
    const bool force = m_options.contains(QStringLiteral("force"));
    SiteSession site(m_siteDir);
    // Both calls return the same plan shape, so the report below does not depend on the dry run.
    const UndoPlan plan
        = dryRun ? site.work().planUndo(change, force) : site.work().applyUndo(change, force);
    if (!plan.problem.isEmpty()) {
        m_err << plan.problem << "\n";
        return int(ExitStatus::Failed);
    }
    if (*format == QLatin1String("json")) {
        QJsonArray items;
        for (const UndoItem &i : plan.items)
            items.append(itemJson(i));
        m_out << QJsonDocument(
            QJsonObject { { "change", plan.change },
                { "undo_change", plan.undoChange ? QJsonValue(plan.undoChange) : QJsonValue() },
                { "items", items } })
                     .toJson(QJsonDocument::Indented);
    } else {
        m_out << "異動 (change) " << plan.change << " " << plan.kind << ": ";
        // The counts always come in this fixed order, and the last one ends the line.
        for (const UndoFate fate :
            { UndoFate::Restored, UndoFate::Removed, UndoFate::Skipped, UndoFate::Unchanged })
            m_out << undoFateCaption(fate) << " (" << undoFateCode(fate) << ") " << plan.count(fate)
                  << (fate == UndoFate::Unchanged ? "\n" : ", ");
        for (const UndoItem &i : plan.items) {
            m_out << i.billId << "\t" << i.product << "\t" << undoFateCode(i.fate);
            for (const UndoReason &r : i.reasons)
                m_out << "\t" << r.code << (i.forced ? " (forced)" : "") << ": " << r.text;
            m_out << "\n";
            // Text output prints the raw old and new values without the null flags that the JSON
            // honours.
            for (const FieldChange &f : i.fields)
                m_out << "\t" << f.row << "\t" << f.field << "\t" << f.oldValue << " -> "
                      << f.newValue << "\n";
        }
        if (dryRun)
            m_out << "試算, 未寫入 (dry run: nothing written)\n";
        else if (plan.undoChange)
            m_out << "已還原: 異動 (undo change) " << plan.undoChange << "\n";
        else
            m_out << "沒有要還原的品項, 未寫入 (nothing to write)\n";
    }
    m_out.flush();
    // Some items skipped still exits with Findings, although the other items were written.
    return int(plan.count(UndoFate::Skipped) ? ExitStatus::Findings : ExitStatus::Done);
}
