/*
 * Marks tags as hung or taken down for one day, one product code at a time. The codes come from
 * --product options, or from standard input when the first argument is "-". Each outcome is
 * printed and flushed at once, and the exit is Findings if any mark was not done.
 */
#include "cli/TagsHungCommand.h"

#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include <QFile>

int TagsHungCommand::run()
{
    const QString date = day();
    if (date.isEmpty())
        return int(ExitStatus::Usage);
    const QStringList products = m_options.value(QStringLiteral("product"));
    const bool fromInput = m_arguments.value(0) == QLatin1String("-");
    // Exactly one source is accepted: --product codes or "-", not both and not neither, and a
    // first argument other than "-" is refused. For example, "--product A -" and a bare "tags
    // hung" are both refused.
    if (products.isEmpty() == !fromInput || (!m_arguments.isEmpty() && !fromInput)) {
        m_err << "請指定 --product P ... 或 - (give --product P ... or - to read codes, one a "
                 "line, from standard input)\n";
        return int(ExitStatus::Usage);
    }
    SiteSession site(m_siteDir);
    bool allDone = true;
    const auto markOne = [&](const QString &code) {
        const ShelfMark m = site.work().markShelf(date, code);
        // allDone keeps the AND of every mark, so one undone code turns the exit to Findings while
        // the remaining codes are still marked.
        allDone = allDone && m.done();
        m_out << markOutcomeKey(m.outcome) << "\t" << m.text() << "\n";
        m_out.flush();
    };
    if (fromInput) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            m_err << "無法讀取標準輸入 (cannot read standard input)\n";
            return int(ExitStatus::Failed);
        }
        QTextStream in(&input);
        QString code;
        // Each line is trimmed and blank lines are skipped, so stray spaces or empty lines in the
        // input are harmless.
        while (in.readLineInto(&code))
            if (!code.trimmed().isEmpty())
                markOne(code.trimmed());
    } else {
        for (const QString &code : products)
            markOne(code);
    }
    return int(allDone ? ExitStatus::Done : ExitStatus::Findings);
}
