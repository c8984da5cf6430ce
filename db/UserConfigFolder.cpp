#include "db/UserConfigFolder.h"

#include <QStandardPaths>

QString userConfigFolder()
{
    // Appends the tool's subfolder, with its trailing slash, to Qt's generic configuration
    // location.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/tarnpromotion/");
}
