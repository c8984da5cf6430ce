#pragma once

#include <QByteArray>
#include <QString>

// A print queue of CUPS, the system's print service, reached through libcups (the
// server CUPS_SERVER or the client's configuration names): a document goes to a queue as
// one job, and the job counts as printed once the scheduler has accepted all of it.
//
// libcups rather than Qt's print support: a QPrinter tells neither whether the queue
// exists nor whether the job was taken, and names no job; libcups says which queue is
// missing, that CUPS is not running, and the scheduler's own reason when it refuses.

struct PrintJob
{
    int id = 0; // the job's number at CUPS; 0 when it was not accepted
    QString error; // why it was not: the queue, and CUPS's reason

    bool accepted() const { return id > 0; }
    // "printer NAME, job N": the record's "printed to".
    static QString describe(const QString &queue, int id);
};

namespace PrintQueue {

// Sends a PDF document to queue as one job named title and waits until the scheduler
// accepted it (or refused it). A queue that does not exist, CUPS not running, a queue
// not accepting jobs, a job refused or cancelled at once: error says which, in plain
// words and CUPS's own.
PrintJob submitPdf(const QString &queue, const QByteArray &pdf, const QString &title);

} // namespace PrintQueue
