/*
 * Starts the tool: signals blocked, application built, a login asked for, the promotion window
 * built and shown, then the event loop, in which SIGTERM and SIGINT close the windows and quit.
 */
#include "app/StartUp.h"

#include "window/FrmTarnPromotion.h"
#include "window/WindowLogin.h"

#include "controls/ErrorReport.h"

#include "app/TarnApplication.h"

bool createWindows()
{
    try {
        FormTarnPromotion = new TFormTarnPromotion(nullptr);
    } catch (...) {
        FormTarnPromotion = nullptr;
        ErrorReport::show(std::current_exception());
        return false;
    }
    return true;
}

int runTarnPromotion(int argc, char **argv)
{
    // Blocked before the application is built, so threads started later inherit the mask and the
    // signals stay pending for the signalfd.
    TarnApplication::blockTerminationSignals();
    TarnApplication app(argc, argv);
    // A person's login first, when the connection file gives no password.
    if (!logInToSite())
        return 1;
    if (!createWindows())
        return 1;
    app.quitOnTerminationSignals();
    FormTarnPromotion->setAttribute(Qt::WA_DeleteOnClose);
    FormTarnPromotion->show();
    return app.exec();
}
