#include "app/StartUp.h"

#include "window/FrmTarnPromotion.h"
#include "window/WindowLogin.h"

#include "controls/ErrorReport.h"

#include "app/StartUpSplash.h"
#include "app/TarnApplication.h"

#include "recordset/RecordSet.h"

#include <functional>

bool createWindows(StartUpSplash *splash)
{
    try {
        std::function<void(int)> progress;
        if (splash)
            progress = [splash](int rows) { splash->rowsLoaded(rows); };
        FormTarnPromotion = new TFormTarnPromotion(nullptr, progress);
    } catch (...) {
        FormTarnPromotion = nullptr;
        if (splash)
            splash->close(); // the error box must not sit behind it
        ErrorReport::show(std::current_exception());
        return false;
    }
    if (splash)
        splash->rowsLoaded(FormTarnPromotion->data().ClientDataSet1->recordCount(), true);
    return true;
}

int runTarnPromotion(int argc, char **argv)
{
    TarnApplication::blockTerminationSignals();
    TarnApplication app(argc, argv);
    // A person's login first, when the connection file gives no password.
    if (!logInToSite())
        return 1;
    StartUpSplash splash;
    splash.showNow();
    if (!createWindows(&splash))
        return 1;
    app.quitOnTerminationSignals();
    FormTarnPromotion->setAttribute(Qt::WA_DeleteOnClose);
    FormTarnPromotion->show(); // the splash closes as the window shows
    return app.exec();
}
