#pragma once

#include "batch/ItemBatch.h"

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// A progress dialog over the writing of many items: shown when the writing takes more
// than half a second, moved on after each item (the batch's afterItem).
class BatchProgress
{
public:
    BatchProgress(const QString &text, int items, QWidget *parent);
    ~BatchProgress();
    // Makes options move the dialog on.
    void follow(BatchOptions *options);

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};
