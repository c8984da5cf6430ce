// tarn-promo: the command-line companion of the promotion window.

#include "cli/TarnPromoCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    // Run from cron there is no XDG_RUNTIME_DIR: the folder Qt would take is made here,
    // private, so that nothing but the tool's own messages reaches the error stream.
    if (drawing && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir
            = QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(uint(getuid()));
        struct stat st;
        if ((mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            && stat(dir.constData(), &st) == 0 && st.st_uid == getuid()
            && (st.st_mode & 0777) == 0700)
            qputenv("XDG_RUNTIME_DIR", dir);
    }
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
