#pragma once

#include <QWidget>

#include <functional>

// A widget that shows a picture drawn by a chart's paint function (charts/) and tells
// where it was clicked: the calendar's and the timeline's dialogs draw on it with the
// same function as tarn-promo's files.
class ChartCanvas : public QWidget
{
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter &painter, const QRectF &area)>;
    explicit ChartCanvas(QWidget *parent = nullptr);

    void setPaint(Paint paint);
    QRectF area() const { return QRectF(rect()); }
    // Asks where to save the picture (PNG, SVG or PDF, starting at defaultName) and writes
    // it there under title; a failure is told, a cancelled question writes nothing.
    void askAndSave(const QString &defaultName, const QString &title) const;

signals:
    void clicked(const QPointF &point);
    void doubleClicked(const QPointF &point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    Paint m_paint;
};
