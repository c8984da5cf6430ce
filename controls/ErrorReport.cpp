/*
 * Runs actions under a catch-all and turns any exception into text for the current prompter's
 * error box; a SilentAbort ends without a message.
 */
#include "controls/ErrorReport.h"

#include "controls/Prompter.h"

#include "recordset/SilentAbort.h"

#include "db/DbError.h"
#include "db/EngineRefusal.h"

#include <QDebug>

bool ErrorReport::guard(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (...) {
        // show receives the exception being handled and rethrows it there to sort it by type.
        show(std::current_exception());
        return false;
    }
}

QString ErrorReport::textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort &) {
        return {};
    } catch (const DbError &e) {
        // A database error gets the engine refusal's full text, the same text show uses.
        return EngineRefusal::of(e).fullText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ErrorReport::show(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort &) {
        return;
    } catch (const DbError &e) {
        // The failing statement, when there is one, goes to the debug log rather than into the
        // box.
        if (!e.statement().isEmpty())
            qDebug().noquote() << "statement failed:" << e.statement();
        Prompter::current().error(EngineRefusal::of(e).fullText());
    } catch (...) {
        // The text of every other exception comes from textOf, so both paths agree.
        Prompter::current().error(textOf(std::current_exception()));
    }
}
