// tarn-promo: the command-line companion of the promotion window.

#include "cli/TarnPromoCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // The shelf tags and the pictures are drawn with QtGui (fonts, the PDF and SVG
    // writers): only those commands start a GUI application, on the offscreen platform
    // unless one is asked for.
    const bool drawing = std::any_of(argv + 1, argv + argc, [](const char *a) {
        return qstrcmp(a, "tags") == 0 || qstrcmp(a, "calendar") == 0
            || qstrcmp(a, "timeline") == 0;
    });
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app(
        drawing ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QTextStream out(stdout);
    QTextStream err(stderr);
    TarnPromoCommand command(out, err);
    const int status = command.run(app->arguments().mid(1));
    out.flush();
    err.flush();
    return status;
}
