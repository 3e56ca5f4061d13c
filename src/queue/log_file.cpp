#include "queue/log_file.h"

#include "platform/text_codec.h"
#include "queue/file_search.h"

namespace renzoku::queue {

QString LogCopyText(const RunLog &log)
{
    QString text;
    for (const QString &line : log.lines()) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

bool LogSave(const RunLog &log, const QString &fileName, platform::UserPrompts &prompts)
{
    if (log.isEmpty())
        return false;
    if (AnyFileFound(fileName) && !prompts.askYesNo(QString::fromUtf8(kLogOverwriteQuestion)))
        return false;
    if (fileName.isEmpty() || !platform::writeLinesFile(fileName, log.lines())) {
        prompts.message(QString::fromUtf8(kLogSaveFailed));
        return false;
    }
    return true;
}

} // namespace renzoku::queue
