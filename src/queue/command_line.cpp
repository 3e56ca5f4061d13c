#include "queue/command_line.h"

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
                queue.append(token);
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
