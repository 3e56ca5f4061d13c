#include "queue/file_search.h"

#include <QFileInfo>
#include <sys/stat.h>

#include "platform/file_name_bytes.h"

namespace renzoku::queue {

namespace {

// stat on the name's own bytes: a name that is not UTF-8 is found as well.
bool statPath(const QString &path, struct stat &st)
{
    return ::stat(platform::fileNameToBytes(path).constData(), &st) == 0;
}

} // namespace

bool OrdinaryFileFound(const QString &path, bool hiddenToo)
{
    if (path.isEmpty())
        return false;
    if (!hiddenToo && QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return false;
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool AnyFileFound(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

} // namespace renzoku::queue
