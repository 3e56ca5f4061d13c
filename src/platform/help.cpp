#include "platform/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "platform/desktop_services.h"
#include "platform/help_window.h"

#ifndef RENZOKU_HELP_SUBDIR
#define RENZOKU_HELP_SUBDIR "share/renzoku/help"
#endif

namespace renzoku::platform {

QString helpFolder()
{
    const QString fromEnv = qEnvironmentVariable("RENZOKU_HELP_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") +
                           QStringLiteral(RENZOKU_HELP_SUBDIR));
}

QString helpPageName(int contextNumber)
{
    if (contextNumber <= 0)
        return QStringLiteral("index.html");
    return QStringLiteral("topic%1.html").arg(contextNumber);
}

QUrl helpUrl(int contextNumber, const QString &folder)
{
    const QDir dir(folder);
    QString page = dir.filePath(helpPageName(contextNumber));
    if (!QFileInfo::exists(page))
        page = dir.filePath(helpPageName(0));
    return QUrl::fromLocalFile(page);
}

void QtDesktopServices::showHelp(int contextNumber)
{
    // In the user's browser; where the desktop cannot open it, in our own window.
    const QUrl page = helpUrl(contextNumber);
    if (!QDesktopServices::openUrl(page))
        showHelpWindow(page);
}

} // namespace renzoku::platform
