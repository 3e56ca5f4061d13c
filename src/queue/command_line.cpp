#include "queue/command_line.h"

#include <QDir>
#include <QFileInfo>

#include "ui/text/path_names.h"

namespace renzoku::queue {

bool ParseCommandLine(const QString &text, JobQueue &queue, QString &jobFileName)
{
    bool result = true;
    if (text.contains(QLatin1Char('"'))) {
        result = false;
    } else {
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            const qsizetype p = text.indexOf(QLatin1Char(' '), i);
            const QString token = p >= 0 ? text.mid(i, p - i) : text.mid(i);
            if (!token.isEmpty() && text::FileExists(token)) {
                if (text::UpperPath(token.right(4)) == QLatin1String(".RZF")) {
                    jobFileName = token;
                    result = false;
                    break;
                }
                // A relative name is queued as its full path: the archive of a bare
                // "memo.txt" is named after the part behind the last separator, and
                // without one it would get no name at all.
                queue.append(QDir::isAbsolutePath(token) ? token : QFileInfo(token).absoluteFilePath());
            }
            if (p < 0)
                break;
            i = p + 1;
        }
    }
    if (!result)
        queue.clear();
    return result;
}

} // namespace renzoku::queue
