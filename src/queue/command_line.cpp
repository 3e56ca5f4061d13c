#include "queue/command_line.h"

#include <QDir>
#include <QFileInfo>

#include "ui/text/path_names.h"

namespace renzoku::queue {

bool ParseCommandLine(const QStringList &arguments, JobQueue &queue, QString &jobFileName)
{
    bool result = true;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || !text::FileExists(argument))
            continue;
        if (text::UpperPath(argument.right(4)) == QLatin1String(".RZF")) {
            jobFileName = argument;
            result = false;
            break;
        }
        // A relative name is queued as its full path: the archive of a bare "memo.txt"
        // is named after the part behind the last separator, and without one it would
        // get no name at all.
        queue.append(QDir::isAbsolutePath(argument) ? argument : QFileInfo(argument).absoluteFilePath());
    }
    if (!result)
        queue.clear();
    return result;
}

} // namespace renzoku::queue
