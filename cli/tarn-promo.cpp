// tarn-promo: the command-line companion of the promotion window.

#include "cli/TarnPromoCommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TarnPromoCommand command(out, err);
    const int status = command.run(app.arguments().mid(1));
    out.flush();
    err.flush();
    return status;
}
