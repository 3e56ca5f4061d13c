#include "queue/panes.h"

#include <QDir>
#include <QFileInfo>

#include "platform/path_rules.h"

namespace renzoku::queue {

QString WithSeparator(const QString &folder)
{
    const QChar sep = platform::pathSeparator();
    if (folder.endsWith(sep))
        return folder;
    return folder + sep;
}

QString OutputFolderOf(const QString &destinationFolder)
{
    return WithSeparator(platform::caseForPath(destinationFolder));
}

FolderPanes::FolderPanes(QString source, QString destination)
    : m_source(QDir::cleanPath(source)),
      m_destination(QDir::cleanPath(destination))
{}

namespace {

bool driveReady(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

bool setFolder(QString &side, const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    side = QDir::cleanPath(path); // the directory list's form: no separator at the end but at the root
    return true;
}

} // namespace

bool FolderPanes::setSourceDrive(const QString &path)
{
    return driveReady(path);
}
bool FolderPanes::setSourceFolder(const QString &path)
{
    return setFolder(m_source, path);
}
bool FolderPanes::setDestinationDrive(const QString &path)
{
    return driveReady(path);
}
bool FolderPanes::setDestinationFolder(const QString &path)
{
    return setFolder(m_destination, path);
}

} // namespace renzoku::queue
