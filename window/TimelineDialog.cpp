/*
 * Shows one product's promotion history as a chart beside a table of its items, and answers what a
 * chosen date, member flag and quantity would pay. The constructor builds both views from the same
 * ProductTimeline and sends every selection through the table. A click on the chart only moves the
 * table's current cell, and the table's currentCellChanged signal calls select, which marks the
 * item in the chart and fills the details label. showInEffect does not depend on the selection and
 * computes its answer from the timeline each time it is asked.
 */
#include "window/TimelineDialog.h"

#include "window/ChartCanvas.h"

#include "charts/TimelineChart.h"

#include "item/ItemChecks.h"
#include "item/MoneyText.h"
#include "item/Period.h"
#include "item/SaleState.h"
#include "schedule/PricesInEffect.h"

#include "controls/Fonts.h"

#include "db/Conversions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

TimelineDialog::TimelineDialog(ProductTimeline timeline, const QDate &today, QWidget *parent)
    : QDialog(parent)
    , m_timeline(std::move(timeline))
{
    setObjectName(QStringLiteral("TimelineDialog"));
    setWindowTitle(QStringLiteral("商品促銷歷程 %1 %2").arg(m_timeline.product, m_timeline.name));
    setFont(designFont(12));
    resize(1000, 620); // a 1024 x 768 screen
    // The chart is built after m_timeline has been moved in, so it is given the member and not the
    // moved-from argument.
    m_chart
        = std::make_unique<TimelineChart>(m_timeline, m_timeline.items, QDate(), QDate(), today);

    m_canvas = new ChartCanvas(this);
    // The canvas draws nothing itself; each repaint hands its painter and drawing area to the
    // chart.
    m_canvas->setPaint([this](QPainter &p, const QRectF &area) { m_chart->paint(p, area); });
    m_list = new QTableWidget(int(m_timeline.items.size()), 7, this);
    m_list->setObjectName(QStringLiteral("ItemList"));
    m_list->setHorizontalHeaderLabels({ QStringLiteral("促銷單號"), QStringLiteral("起日"),
        QStringLiteral("迄日"), QStringLiteral("促銷售價"), QStringLiteral("會員促銷"),
        QStringLiteral("促銷進價"), QStringLiteral("停售") });
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->verticalHeader()->hide();
    // There is one row per timeline item, in the same order, so a row number is also the item's
    // index in m_timeline.items and in the chart; select and the chart's itemAt rely on this.
    for (int r = 0; r < int(m_timeline.items.size()); ++r) {
        const TimelineItem &i = m_timeline.items[size_t(r)];
        const QStringList cells { i.billId, i.start, i.end, moneyText(i.price),
            moneyText(i.memberPrice), moneyText(i.cost), stopFlag(i.stopped) };
        for (int c = 0; c < cells.size(); ++c)
            m_list->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    m_list->resizeColumnsToContents();

    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("Details"));
    m_details->setWordWrap(true);

    auto *box = new QGroupBox(QStringLiteral("在效促銷"), this);
    // The date starts as today in dayText form. The mask wants a digit in each slot, yet text()
    // can still come back with blanks, which showInEffect checks before pricing.
    m_date = new QLineEdit(dayText(today), box);
    m_date->setObjectName(QStringLiteral("InEffectDate"));
    m_date->setInputMask(QStringLiteral("9999/99/99"));
    m_member = new QCheckBox(QStringLiteral("會員(&M)"), box);
    m_member->setObjectName(QStringLiteral("InEffectMember"));
    m_qty = new QSpinBox(box);
    m_qty->setObjectName(QStringLiteral("InEffectQty"));
    m_qty->setRange(1, int(kMaxQuantity));
    auto *ask = new QPushButton(QStringLiteral("查詢(&Q)"), box);
    ask->setObjectName(QStringLiteral("InEffectButton"));
    // No button here becomes the dialog's default, so Enter in the date field reaches
    // returnPressed and asks again instead of clicking a button.
    ask->setAutoDefault(false);
    m_answer = new QLabel(box);
    m_answer->setObjectName(QStringLiteral("InEffectAnswer"));
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *form = new QFormLayout(box);
    auto *dateLabel = new QLabel(QStringLiteral("日期(&D)"), box);
    dateLabel->setBuddy(m_date);
    auto *qtyLabel = new QLabel(QStringLiteral("數量(&N)"), box);
    qtyLabel->setBuddy(m_qty);
    form->addRow(dateLabel, m_date);
    form->addRow(QString(), m_member);
    form->addRow(qtyLabel, m_qty);
    form->addRow(QString(), ask);
    form->addRow(m_answer);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_list, 1);
    sideLayout->addWidget(m_details);
    sideLayout->addWidget(box);
    auto *split = new QSplitter(this);
    split->addWidget(m_canvas);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({ 580, 400 });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save = new QPushButton(QStringLiteral("存成圖片(&S)..."), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    save->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Only the new row is used. A row of -1, as when the table loses its current cell, is dropped
    // by select.
    connect(m_list, &QTableWidget::currentCellChanged, this,
        [this](int row, int, int, int) { select(row); });
    connect(m_canvas, &ChartCanvas::clicked, this, [this](const QPointF &p) {
        // itemAt gives a negative index when the click hits no item, and the selection then stays
        // as it is.
        const int i = m_chart->itemAt(m_canvas->area(), p);
        if (i >= 0)
            m_list->setCurrentCell(i, 0);
    });
    connect(ask, &QPushButton::clicked, this, &TimelineDialog::showInEffect);
    connect(m_date, &QLineEdit::returnPressed, this, &TimelineDialog::showInEffect);
    connect(save, &QPushButton::clicked, this, &TimelineDialog::askAndSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The connections are made first so that this setCurrentCell already runs select, and the last
    // item is shown on opening. Without items, the details say the product has no promotion record
    // instead.
    if (!m_timeline.items.empty())
        m_list->setCurrentCell(int(m_timeline.items.size()) - 1, 0);
    else
        m_details->setText(QStringLiteral("此商品沒有促銷紀錄"));
    m_list->setFocus();
    // Fills the answer on opening for today, a non-member and quantity 1.
    showInEffect();
}

TimelineDialog::~TimelineDialog() = default;

int TimelineDialog::selectedItem() const
{
    return m_chart->selected();
}

QString TimelineDialog::detailsText() const
{
    return m_details->text();
}

QString TimelineDialog::inEffectText() const
{
    return m_answer->text();
}

void TimelineDialog::select(int index)
{
    // Ignores -1 and any row beyond the items, so the chart's selection never points outside the
    // timeline.
    if (index < 0 || index >= int(m_timeline.items.size()))
        return;
    m_chart->setSelected(index);
    // The selection is drawn by the chart through the canvas, so the canvas must repaint to show
    // it.
    m_canvas->update();
    const TimelineItem &i = m_timeline.items[size_t(index)];
    QStringList deals, packs;
    for (const TimelineDeal &d : i.deals)
        deals << QStringLiteral("買%1 %2 (會員 %3)")
                     .arg(formatNumber(d.qty), moneyText(d.price), moneyText(d.memberPrice));
    for (const TimelinePack &p : i.packs)
        packs << QStringLiteral("%1 %2 x%3 %4 (會員 %5)")
                     .arg(p.code, p.name, formatNumber(p.qty), moneyText(p.price),
                         moneyText(p.memberPrice));
    // QString::arg takes at most nine arguments at once, so this call fills %1 to %9 and the
    // second arg call fills the lowest markers left, %10 and %11, with the buy-N deals and the
    // packs. Either list is shown as "無" when it is empty.
    m_details->setText(
        QStringLiteral("%1  %2 ~ %3 (檔期 %4 ~ %5)  促銷售價 %6  會員促銷 %7  促銷進價 %8%9\n"
                       "買N優惠: %10\n包裝: %11")
            .arg(i.billId, i.start, i.end, i.periodStart, i.periodEnd, moneyText(i.price),
                moneyText(i.memberPrice), moneyText(i.cost),
                i.stopped ? QStringLiteral("  已停售") : QString())
            .arg(deals.isEmpty() ? QStringLiteral("無") : deals.join(QStringLiteral(", ")),
                packs.isEmpty() ? QStringLiteral("無") : packs.join(QStringLiteral(", "))));
}

void TimelineDialog::showInEffect()
{
    const QString date = m_date->text();
    // A date with blanks left in the masked slots stops here with the standard message, and no
    // prices are shown.
    if (!isCompleteDate(date)) {
        m_answer->setText(badDateMessage());
        return;
    }
    // Every line below comes from this one result: the bills in effect, the regular total, the
    // lowest total with the bill that gives it, and the packs.
    const PricesOnDay p
        = pricesInEffect(m_timeline, date, m_member->isChecked(), qint64(m_qty->value()));
    QStringList lines;
    for (const BillInEffect &b : p.inEffect)
        lines << QStringLiteral("%1 (%2 ~ %3): %4 元 = %5")
                     .arg(b.item.billId, b.item.start, b.item.end, moneyText(b.way.total),
                         b.way.how);
    // With no bill in effect the answer still ends with the regular price and the lowest total.
    if (lines.isEmpty())
        lines << QStringLiteral("%1 沒有在效的促銷").arg(date);
    lines << QStringLiteral("原價: %1 元 = %2").arg(moneyText(p.regular.total), p.regular.how);
    lines << QStringLiteral("最低: %1 元 (%2) %3")
                 .arg(moneyText(p.best.total),
                     p.bestBill.isEmpty() ? QStringLiteral("原價") : p.bestBill, p.best.how);
    for (const PackInEffect &pack : p.packs)
        lines << QStringLiteral("包裝 %1 %2 x%3: 另一個收銀代號, 不計入總價")
                     .arg(pack.pack.code, pack.pack.name, formatNumber(pack.pack.qty));
    // When p.overlap() holds, a notice given the number of bills in effect is added last.
    if (p.overlap())
        lines << overlapNotice(int(p.inEffect.size()));
    m_answer->setText(lines.join(QLatin1Char('\n')));
}

void TimelineDialog::askAndSave()
{
    // The file name uses the product code with its outer spaces trimmed, so " 12345 " gives
    // promotion-timeline-12345.png; the title keeps the code as it is.
    m_canvas->askAndSave(
        QStringLiteral("promotion-timeline-%1.png").arg(m_timeline.product.trimmed()),
        QStringLiteral("商品促銷歷程 %1 %2").arg(m_timeline.product, m_timeline.name));
}
