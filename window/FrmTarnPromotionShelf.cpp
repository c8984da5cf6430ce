// The window's way to the shelf's work of a day: "標籤工作" in the query menu (Ctrl+J),
// the day's summary in the notice line on opening and when the day changes, a click on
// it opening the list. The dialog and the domain do the work; these handlers only route.

#include "window/FrmTarnPromotion.h"

#include "window/NoticeClick.h"
#include "window/ShelfWorkDialog.h"
#include "window/TagPrintDialog.h"

#include "item/SchemaStatus.h"
#include "shelf/ShelfDay.h"
#include "shelf/ShelfMark.h"
#include "shelf/ShelfRecord.h"
#include "shelf/TagBatch.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "controls/ErrorReport.h"

#include "tags/TagLayout.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/Conversions.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <map>

namespace {

// The shop's own label stocks, for the print dialog: read once per run; what is wrong
// with a line.
const QStringList &siteStockProblems()
{
    static const QStringList problems
        = loadSiteTagLayouts(executableFolder() + QStringLiteral("LabelStocks.dat"));
    return problems;
}

} // namespace

void TFormTarnPromotion::buildShelfCommands()
{
    siteStockProblems();
    ActionShelfWork = new QAction(QStringLiteral("標籤工作Ctrl+J"), this);
    ActionShelfWork->setObjectName(QStringLiteral("ActionShelfWork"));
    ActionShelfWork->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    ActionShelfWork->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionShelfWork);
    PopupMenu1->addAction(ActionShelfWork);
    connect(
        ActionShelfWork, &QAction::triggered, this, guarded([this] { ActionShelfWorkExecute(); }));
    // The day changes while the window is open: the new day's summary.
    auto *timer = new QTimer(this);
    timer->setInterval(60 * 1000);
    connect(timer, &QTimer::timeout, this, [this] {
        if (QDate::currentDate() != m_shelfNoticeDay)
            showShelfSummary();
    });
    timer->start();
}

void TFormTarnPromotion::showShelfSummary()
{
    m_shelfNoticeDay = QDate::currentDate();
    if (const QStringList &problems = siteStockProblems(); !problems.isEmpty())
        showNotice(QStringLiteral("LabelStocks.dat: %1 行略過").arg(problems.size()),
            problems.join(QLatin1Char('\n')));
    // A click on the notice opens the list while the notice is the summary.
    if (!LabelNotice->findChild<NoticeClick *>()) {
        new NoticeClick(LabelNotice, [this] {
            if (!m_shelfNotice.isEmpty() && LabelNotice->toolTip() == m_shelfNotice)
                ActionShelfWork->trigger();
        });
    }
    if (!m_editor->can().shelfRecord())
        return;
    const QDate tomorrow = m_shelfNoticeDay.addDays(1);
    ShelfDay day;
    try {
        day = m_editor->session().shelfDay(dayText(tomorrow));
    } catch (const DbError &) {
        return; // the list itself says why when it is opened
    }
    if (!day.counts().pending)
        return;
    m_shelfNotice
        = day.summary(QStringLiteral("明日")) + QStringLiteral("  (Ctrl+J 或按此開啟標籤工作)");
    showNotice(m_shelfNotice);
}

void TFormTarnPromotion::ActionShelfWorkExecute()
{
    const PromotionSession &session = m_editor->session();
    const auto print = [this, &session](const ShelfDay &day, const std::vector<ShelfLine> &lines) {
        TagBatch batch;
        batch.billId = QStringLiteral("標籤工作 %1").arg(day.date);
        batch.queue = true;
        std::map<QString, PrintedTag> chosen;
        for (const ShelfLine &l : lines) {
            if (l.tag && !l.due.done() && l.due.action != ShelfAction::Down) {
                batch.tags.push_back(*l.tag);
                chosen[l.product] = { l.product, *l.must, day.date, actionKey(l.due.action) };
            } else if (l.due.state == ShelfState::ToTakeDown) {
                ShelfTag down;
                down.productNumber = l.product;
                down.name = l.name;
                down.size = l.size;
                down.barcode = l.barcode;
                batch.takeDown.push_back(down);
            }
        }
        batch.items = int(lines.size());
        batch.waiting = int(batch.tags.size());
        bool printed = false;
        TagPrintDialog dialog(
            batch, {}, {}, [batch](TagChoice) { return batch; },
            [&](const TagBatch &done, const QString &where) {
                std::vector<PrintedTag> tags;
                for (const ShelfTag &t : done.tags)
                    tags.push_back(chosen.at(t.productNumber));
                session.recordPrintedTags(tags, where);
                printed = true;
            },
            this);
        dialog.exec();
        return printed;
    };
    ShelfWorkDialog dialog([&session](const QString &day) { return session.shelfDay(day); },
        [&session](
            const QString &day, const QString &code) { return session.markShelf(day, code); },
        print, QDate::currentDate().addDays(1), QDate::currentDate(), this);
    dialog.exec();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
}
