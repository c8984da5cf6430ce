#pragma once

#include <QObject>

#include <functional>

// A click on a widget that has no click of its own (the notice line): calls clicked.
class NoticeClick : public QObject
{
    Q_OBJECT
public:
    NoticeClick(QWidget *widget, std::function<void()> clicked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_clicked;
};
