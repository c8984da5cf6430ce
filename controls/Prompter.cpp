/*
 * Keeps the process-wide current prompter, with a static QtPrompter as the fallback, and provides
 * the default file dialog.
 */
#include "controls/Prompter.h"

#include "controls/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>

static Prompter *g_current = nullptr;

Prompter &Prompter::current()
{
    static QtPrompter qtPrompter;
    // A null pointer falls back to the static QtPrompter, which is created on first use.
    return g_current ? *g_current : qtPrompter;
}

void Prompter::setCurrent(Prompter *p)
{
    g_current = p;
}

QString Prompter::fileName(
    bool save, const QString &caption, const QString &start, const QString &filter)
{
    // The dialog's parent is the active window, or null when there is none.
    QWidget *parent = QApplication::activeWindow();
    return save ? QFileDialog::getSaveFileName(parent, caption, start, filter)
                : QFileDialog::getOpenFileName(parent, caption, start, filter);
}
