/*
 * Shows a promotion calendar for a month, quarter or year that begins at m_from. Each reload asks
 * the loader for that span, builds a new CalendarChart, and restores the selection. select updates
 * the chart's highlight and the details line. Clicks on the canvas map to a bill through billAt,
 * and keys are handled in keyPressEvent, which is why the zoom box and the buttons take no focus.
 * picked() resolves m_selected against the loaded calendar, and openSelected accepts the dialog
 * only when that bill exists.
 */
#include "window/CalendarDialog.h"

#include "window/ChartCanvas.h"

#include "charts/CalendarChart.h"

#include "controls/Fonts.h"
#include "db/Conversions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace { } // namespace

CalendarDialog::CalendarDialog(
    Loader loader, const QDate &first, const QDate &today, QWidget *parent)
    : QDialog(parent)
    , m_loader(std::move(loader))
    , m_from(QDate(first.year(), first.month(), 1))
    , m_today(today)
{
    setObjectName(QStringLiteral("CalendarDialog"));
    setWindowTitle(QStringLiteral("促銷行事曆"));
    setFont(designFont(12));
    resize(1000, 560);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("縮放 (M 月 / Q 季 / Y 年):"), this));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    m_zoomBox->addItems({ QStringLiteral("月"), QStringLiteral("季"), QStringLiteral("年") });
    // The combo box and the buttons refuse focus so that arrow, Page and letter keys reach the
    // dialog's keyPressEvent and not a child widget.
    m_zoomBox->setFocusPolicy(Qt::NoFocus);
    top->addWidget(m_zoomBox);
    const auto button = [this, top](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    QPushButton *back = button(QStringLiteral("上個月 PgUp"), "BackButton");
    QPushButton *forward = button(QStringLiteral("下個月 PgDn"), "ForwardButton");
    top->addStretch();
    QPushButton *save = button(QStringLiteral("存成圖片(&S)..."), "SaveButton");
    QPushButton *close = button(QStringLiteral("關閉"), "CloseButton");

    m_canvas = new ChartCanvas(this);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("Details"));
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_details);
    setFocusPolicy(Qt::StrongFocus);

    // The combo box index converts directly to Zoom, so the items must stay in the enum's order:
    // month, quarter, year.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { setZoom(Zoom(i)); });
    connect(back, &QPushButton::clicked, this, [this] {
        m_from = m_from.addMonths(-1);
        reload();
    });
    connect(forward, &QPushButton::clicked, this, [this] {
        m_from = m_from.addMonths(1);
        reload();
    });
    connect(save, &QPushButton::clicked, this, &CalendarDialog::askAndSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A click on empty space, where billAt returns "", leaves the selection unchanged.
    connect(m_canvas, &ChartCanvas::clicked, this, [this](const QPointF &p) {
        const QString bill = m_chart->billAt(m_canvas->area(), p);
        if (!bill.isEmpty())
            select(bill);
    });
    connect(m_canvas, &ChartCanvas::doubleClicked, this, [this](const QPointF &p) {
        const QString bill = m_chart->billAt(m_canvas->area(), p);
        if (!bill.isEmpty()) {
            select(bill);
            openSelected();
        }
    });
    // The first load runs only after every widget exists, because reload and select use m_canvas,
    // m_chart and m_details.
    reload();
}

CalendarDialog::~CalendarDialog() = default;

QDate CalendarDialog::to() const
{
    // The span is m_from plus 1, 3 or 12 months, minus one day. For example, a quarter from
    // 2024-01-01 ends on 2024-03-31.
    const int months = m_zoom == Zoom::Month ? 1 : m_zoom == Zoom::Quarter ? 3 : 12;
    return m_from.addMonths(months).addDays(-1);
}

const CalendarBill *CalendarDialog::picked() const
{
    // Returns null when the selected bill is not in the loaded calendar, including when nothing is
    // selected.
    return m_calendar.bill(m_selected);
}

void CalendarDialog::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    // Keeps the box in step when the zoom was changed by the M, Q or Y keys.
    m_zoomBox->setCurrentIndex(int(zoom));
    reload();
}

void CalendarDialog::reload()
{
    m_calendar = m_loader(dayText(m_from), dayText(to()));
    // A new chart is built on each reload. The paint lambda reaches it through this, so it draws
    // whichever chart is current.
    m_chart = std::make_unique<CalendarChart>(m_calendar, m_from, to(), m_today);
    m_canvas->setPaint([this](QPainter &p, const QRectF &area) { m_chart->paint(p, area); });
    const QString keep = m_selected;
    m_selected.clear();
    // The previous bill stays selected if it is still in the new span. Otherwise the first bill is
    // selected, or none when there are no bills.
    select(m_calendar.bill(keep)       ? keep
            : m_calendar.bills.empty() ? QString()
                                       : m_calendar.bills.front().billId);
}

void CalendarDialog::select(const QString &billId)
{
    m_selected = billId;
    m_chart->setSelected(billId);
    m_canvas->update();
    const CalendarBill *b = m_calendar.bill(billId);
    // With no bill selected, the details line shows the empty span instead.
    if (!b) {
        m_details->setText(
            QStringLiteral("%1 ~ %2 沒有促銷單").arg(dayText(m_from), dayText(to())));
        return;
    }
    QStringList overlaps;
    for (const CalendarOverlap &o : b->overlaps)
        overlaps << QStringLiteral("%1 共用 %2 項").arg(o.billId).arg(o.products);
    m_details->setText(
        QStringLiteral("%1  %2 ~ %3  品項 %4  停售 %5  重疊: %6  (Enter 開啟此檔期)")
            .arg(b->billId, b->start, b->end)
            .arg(b->items)
            .arg(b->stopped)
            .arg(overlaps.isEmpty() ? QStringLiteral("無") : overlaps.join(QStringLiteral(", "))));
}

void CalendarDialog::stepSelection(int step)
{
    const auto &bills = m_calendar.bills;
    if (bills.empty())
        return;
    // If the selected bill is not found, i stays 0 and the first bill is chosen. The clamp keeps
    // steps at the edges in range: with 3 bills and the last selected, a step of +1 gives 3, which
    // clamps to 2.
    int i = 0;
    for (size_t k = 0; k < bills.size(); ++k)
        if (bills[k].billId == m_selected)
            i = int(k) + step;
    select(bills[size_t(std::clamp(i, 0, int(bills.size()) - 1))].billId);
}

void CalendarDialog::openSelected()
{
    // The dialog accepts only when the selection resolves to a loaded bill.
    if (picked())
        accept();
}

void CalendarDialog::askAndSave()
{
    // The suggested file name carries the start month, for example promotion-calendar-202403.png.
    m_canvas->askAndSave(
        QStringLiteral("promotion-calendar-%1.png").arg(m_from.toString(QStringLiteral("yyyyMM"))),
        QStringLiteral("促銷行事曆 %1 ~ %2").arg(dayText(m_from), dayText(to())));
}

void CalendarDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
        m_from = m_from.addMonths(-1);
        reload();
        return;
    case Qt::Key_PageDown:
        m_from = m_from.addMonths(1);
        reload();
        return;
    case Qt::Key_M:
        setZoom(Zoom::Month);
        return;
    case Qt::Key_Q:
        setZoom(Zoom::Quarter);
        return;
    case Qt::Key_Y:
        setZoom(Zoom::Year);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        stepSelection(-1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        stepSelection(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openSelected();
        return;
    default:
        // Keys not handled here go to QDialog, so Escape still closes the dialog.
        QDialog::keyPressEvent(event);
    }
}
