/*
 * Wraps a window-modal QProgressDialog that has no cancel button, runs from 0 to items, and
 * appears after 500 ms. follow sets afterItem so that zero-based item k moves the dialog to k+1.
 * The BatchProgress must outlive that use of options.
 */
#include "window/BatchProgress.h"

#include <QProgressDialog>

BatchProgress::BatchProgress(const QString &text, int items, QWidget *parent)
    : m_dialog(std::make_unique<QProgressDialog>(text, QString(), 0, items, parent))
{
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(500);
    m_dialog->setValue(0);
}

BatchProgress::~BatchProgress() = default;

void BatchProgress::follow(BatchOptions *options)
{
    QProgressDialog *dialog = m_dialog.get();
    options->afterItem = [dialog](int item) { dialog->setValue(item + 1); };
}
