#include "queue/file_search.h"

#include <QFileInfo>

namespace renzoku::queue {

bool OrdinaryFileFound(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.fileName().startsWith(QLatin1Char('.')))
        return false;
    return info.isFile();
}

} // namespace renzoku::queue

namespace renzoku::queue {

bool AnyFileFound(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace renzoku::queue
