#pragma once

#include "schedule/PromotionCalendar.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <memory>

class CalendarChart;
class ChartCanvas;
class QComboBox;
class QLabel;

// "促銷行事曆": the bills of a month, a quarter or a year on a calendar (CalendarChart).
// Keys: PageUp/PageDown a month back and forth; M, Q, Y (or the zoom box) a month, a
// quarter or a year; Left/Right the previous or next bill; Enter (or a double click on
// a bar) opens the selected bill's period in the window; "存成圖片(S)..." writes the
// picture as PNG, SVG or PDF.
class CalendarDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Zoom { Month, Quarter, Year };
    // Reads the calendar of from..to ("YYYY/MM/DD").
    using Loader = std::function<PromotionCalendar(const QString &from, const QString &to)>;

    CalendarDialog(
        Loader loader, const QDate &first, const QDate &today, QWidget *parent = nullptr);
    ~CalendarDialog() override;

    const PromotionCalendar &calendar() const { return m_calendar; }
    QDate from() const { return m_from; }
    QDate to() const;
    Zoom zoom() const { return m_zoom; }
    // The selected bill ("" when none); after Enter, the one to open.
    QString selectedBill() const { return m_selected; }
    const CalendarBill *picked() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setZoom(Zoom zoom);
    void reload();
    void select(const QString &billId);
    void stepSelection(int step);
    void openSelected();
    void askAndSave();

    Loader m_loader;
    QDate m_from;
    QDate m_today;
    Zoom m_zoom = Zoom::Month;
    PromotionCalendar m_calendar;
    std::unique_ptr<CalendarChart> m_chart;
    QString m_selected;
    QComboBox *m_zoomBox;
    QLabel *m_details;
    ChartCanvas *m_canvas;
};
