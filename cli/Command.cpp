/*
 * The base of every tarn-promo command: it keeps the output streams, the site folder, the options
 * and the words given, and offers option lookups and a check that tags can be drawn.
 */
#include "cli/Command.h"

#include <QGuiApplication>
#include <QTextStream>

Command::Command(QTextStream &out, QTextStream &err, const QString &siteDir,
    const CommandLineOptions &options, const QStringList &arguments)
    : m_out(out)
    , m_err(err)
    , m_siteDir(siteDir)
    , m_options(options)
    , m_arguments(arguments)
{ }

QString Command::option(const char *name) const
{
    return m_options.value(QLatin1String(name)).value(0);
}

bool Command::flag(const char *name) const
{
    return m_options.contains(QLatin1String(name));
}

bool Command::canDrawTags() const
{
    // Only a QGuiApplication can draw; any other application type, or none, gets the message.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    m_err << "標籤需要圖形程式庫 (tags need a QGuiApplication)\n";
    return false;
}
