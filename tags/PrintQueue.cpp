/*
 * Sends a PDF to a CUPS queue and reports whether the scheduler took it. submitPdf checks that the
 * server answers, then that the queue exists, then creates a job, streams the document into it and
 * finishes it, cancelling the job if sending fails. Last, it polls the job state briefly to catch
 * a job cancelled at once. Every failure returns a PrintJob with id 0 and an error naming the
 * queue and CUPS's reason.
 */
#include "tags/PrintQueue.h"

#include <cups/cups.h>

#include <QThread>

#include <cerrno>
#include <cstring>

namespace {

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// The scheduler answers (CUPS runs where CUPS_SERVER or the client's configuration
// says).
bool reachable()
{
    // Uses the client's encryption setting, blocking, with a 5000 ms timeout; the connection is
    // only a probe and is closed at once.
    http_t *http = httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

// The job's state as the scheduler reports it; 0 when it cannot say.
int jobState(const char *queue, int id)
{
    cups_job_t *jobs = nullptr;
    // Asks for all of the queue's jobs, completed ones included, so a job that has already
    // finished is still found; an id not in the list leaves 0.
    const int count = cupsGetJobs(&jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    int state = 0;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == id)
            state = int(jobs[i].state);
    cupsFreeJobs(count, jobs);
    return state;
}

} // namespace

QString PrintJob::describe(const QString &queue, int id)
{
    return QStringLiteral("printer %1, job %2").arg(queue).arg(id);
}

namespace PrintQueue {

PrintJob submitPdf(const QString &queue, const QByteArray &pdf, const QString &title)
{
    PrintJob job;
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    if (!reachable()) {
        job.error = QStringLiteral("無法連線列印服務 CUPS (CUPS is not running or cannot be "
                                   "reached at %1): %2")
                        .arg(QString::fromUtf8(cupsServer()), QString::fromUtf8(strerror(errno)));
        return job;
    }
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        job.error
            = QStringLiteral("印表機 %1 不存在 (no such printer; lpstat -p lists them)").arg(queue);
        return job;
    }
    // The destination is fetched only to learn that the queue exists, and is freed at once.
    cupsFreeDests(1, dest);
    const int id
        = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), 0, nullptr);
    if (id <= 0) {
        job.error = QStringLiteral("印表機 %1 拒絕列印工作 (the printer refused the job): %2")
                        .arg(queue, lastError());
        return job;
    }
    // The final 1 marks this as the job's last and only document.
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), id, jobTitle.constData(),
                    CUPS_FORMAT_PDF, 1)
        == HTTP_STATUS_CONTINUE;
    sent = sent
        && cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size()))
            == HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        // Read before cancelling, since the cancel request replaces CUPS's last error.
        const QString reason = lastError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0);
        job.error = QStringLiteral("印表機 %1 未接受列印工作 (the job was not accepted): %2")
                        .arg(queue, reason);
        return job;
    }
    // Accepted; a job cancelled or aborted at once (a filter that fails, an operator)
    // is not printed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int state = jobState(name.constData(), id);
        if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
            job.error = QStringLiteral("列印工作 %1 已被取消 (the job was cancelled or aborted at "
                                       "printer %2)")
                            .arg(id)
                            .arg(queue);
            return job;
        }
        if (state != IPP_JSTATE_PENDING)
            break;
        QThread::msleep(100);
    }
    job.id = id;
    return job;
}

} // namespace PrintQueue
