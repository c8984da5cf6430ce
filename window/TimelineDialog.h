#pragma once

#include "schedule/ProductTimeline.h"

#include <QDate>
#include <QDialog>

#include <memory>

class ChartCanvas;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class TimelineChart;

// "商品促銷歷程": a product's promotions as steps over time (TimelineChart) with the list
// of its items beside it; selecting a bar or a row shows the item's details. The box
// "在效促銷" takes a date, member Y/N and a quantity and shows the promotions in effect
// and the lowest total with how it is made (PricesInEffect). "存成圖片(S)..." writes the
// picture as PNG, SVG or PDF.
class TimelineDialog : public QDialog
{
    Q_OBJECT

public:
    TimelineDialog(ProductTimeline timeline, const QDate &today, QWidget *parent = nullptr);
    ~TimelineDialog() override;

    const ProductTimeline &timeline() const { return m_timeline; }
    // The selected item's index in the timeline, -1 when none.
    int selectedItem() const;
    // The text of the details and of the in-effect box's answer.
    QString detailsText() const;
    QString inEffectText() const;

private:
    void select(int index);
    void showInEffect();
    void askAndSave();

    ProductTimeline m_timeline;
    std::unique_ptr<TimelineChart> m_chart;
    ChartCanvas *m_canvas;
    QTableWidget *m_list;
    QLabel *m_details;
    QLineEdit *m_date;
    QCheckBox *m_member;
    QSpinBox *m_qty;
    QLabel *m_answer;
};
