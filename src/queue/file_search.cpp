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

namespace renzoku::queue {

EntryProblem EntryProblemOf(const QString &path)
{
    struct stat st {};
    if (!path.isEmpty() && statPath(path, st) && !S_ISREG(st.st_mode)) {
        const QString what = S_ISDIR(st.st_mode)                          ? QStringLiteral("a folder")
                             : S_ISFIFO(st.st_mode)                       ? QStringLiteral("a FIFO")
                             : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("a device")
                             : S_ISSOCK(st.st_mode)                       ? QStringLiteral("a socket")
                                                                          : QStringLiteral("not a regular file");
        return EntryProblem{EntryProblem::NotRegularFile, what};
    }
    // The Shift-JIS decoder gives U+001A for a byte it has no character for, the UTF-8 one
    // U+FFFD: such a name is not the file's name any more.
    if (path.contains(QChar(0x1A)) || path.contains(QChar(QChar::ReplacementCharacter)))
        return EntryProblem{EntryProblem::NameUnreadable, QString()};
    return EntryProblem{};
}

} // namespace renzoku::queue
