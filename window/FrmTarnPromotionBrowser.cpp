// The product browser while its rows arrive: the footer's line of progress, a sort that
// waits for the whole list, the end of the fill.

#include "window/FrmTarnPromotion.h"
#include "window/Panel.h"

#include "editor/PromotionData.h"

#include "controls/DBSearch.h"

#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>

namespace {

QString counted(int n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

void TFormTarnPromotion::buildBrowserFill()
{
    // On the footer's band, right of the search box; it moves no control and scales with
    // the window like the others.
    LabelBrowserFill = new QLabel(Panel13);
    LabelBrowserFill->setObjectName(QStringLiteral("LabelBrowserFill"));
    LabelBrowserFill->setGeometry(272, 4, 528, 15);
    LabelBrowserFill->hide();
    connect(SearchEdit1, &TSearchEdit::waitingChanged, this, [this] { showBrowserFill(); });
}

void TFormTarnPromotion::showBrowserFill()
{
    const RecordSetFill *fill = m_data->browserFill();
    if (!fill || (fill->done() && fill->error().isEmpty())) {
        LabelBrowserFill->hide();
        return;
    }
    QString text = QStringLiteral("商品 %1").arg(counted(fill->rows()));
    if (fill->done()) {
        // Cut off: the rows there stay, and work.
        text += QStringLiteral(" 筆, 其餘無法載入: %1").arg(fill->error());
        LabelBrowserFill->setToolTip(fill->error());
    } else {
        // (a total known from before may have been passed since)
        if (fill->expected() >= 0)
            text += QStringLiteral(" / %1").arg(counted(std::max(fill->expected(), fill->rows())));
        if (!m_browserSortPending.isEmpty())
            text += QStringLiteral("  排序待全部載入");
        if (SearchEdit1->waiting())
            text += QStringLiteral("  搜尋待其餘載入");
        LabelBrowserFill->setToolTip(QString());
    }
    QPalette p = LabelBrowserFill->palette();
    p.setColor(QPalette::WindowText, fill->done() ? QColor(176, 0, 0) : QColor(0, 0, 128));
    LabelBrowserFill->setPalette(p);
    LabelBrowserFill->setText(text);
    LabelBrowserFill->show();
}

void TFormTarnPromotion::BrowserFillEnded()
{
    if (!m_browserSortPending.isEmpty()) {
        const QString field = m_browserSortPending;
        m_browserSortPending.clear();
        sortBrowser(field);
        SearchEdit1->searchAgain(); // the first match in the new order
    }
    showBrowserFill();
}

void TFormTarnPromotion::sortBrowser(const QString &field)
{
    RecordSet *browser = m_data->ClientDataSet1;
    browser->clearIndexes();
    browser->addIndex(QStringLiteral("idIndex"), field);
    browser->setIndexName(QStringLiteral("idIndex"));
}
