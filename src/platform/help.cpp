#include "platform/help.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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

QString urlOpener()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

void openHelpPage(const QUrl &page, const QString &opener)
{
    if (opener.isEmpty()) {
        showHelpWindow(page);
        return;
    }
    // The opener's own answer counts: QDesktopServices only knows that it started.
    auto *process = new QProcess(qApp);
    process->setProgram(opener);
    process->setArguments({page.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, page](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        showHelpWindow(page);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, page](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            showHelpWindow(page);
        process->deleteLater();
    });
    process->start();
}

void QtDesktopServices::showHelp(int contextNumber)
{
    // In the user's browser; where the desktop cannot open it, in our own window.
    openHelpPage(helpUrl(contextNumber), urlOpener());
}

} // namespace renzoku::platform
