#include "queue/job_list_file.h"

#include "platform/text_codec.h"
#include "queue/file_search.h"

namespace renzoku::queue {

std::optional<JobListFile> ReadJobListFile(const QString &path, QString *error)
{
    std::optional<QStringList> lines = platform::readLinesFile(path, error);
    if (!lines)
        return std::nullopt;
    return JobListFile{*lines};
}

bool WriteJobListFile(const QString &path, const QString &source, const QString &destination,
                      const QString &archiveName, const QStringList &entries)
{
    QStringList lines;
    lines.reserve(entries.size() + 3);
    lines << source << destination << archiveName;
    lines += entries;
    return platform::writeLinesFile(path, lines);
}

bool JobSave(JobSession &session, const Panes &panes, platform::UserPrompts &prompts)
{
    const QString &path = session.JobFileName;
    if (AnyFileFound(path) && !prompts.askYesNo(QString::fromUtf8(kJobOverwriteQuestion)))
        return false;
    if (!WriteJobListFile(path, panes.sourceFolder(), panes.destinationFolder(), session.ArchiveName,
                          session.queue.entries())) {
        prompts.message(QString::fromUtf8(kJobSaveFailed));
        return false;
    }
    return true;
}

bool JobLoad(JobSession &session, Panes &panes)
{
    std::optional<JobListFile> file = ReadJobListFile(session.JobFileName);
    if (!file)
        return false;
    if (!file->hasSource() || !panes.setSourceDrive(file->source()) || !panes.setSourceFolder(file->source()))
        return false;
    if (!file->hasDestination() || !panes.setDestinationDrive(file->destination()) ||
        !panes.setDestinationFolder(file->destination()))
        return false;
    if (!file->hasArchiveName() || !ArchiveNameUnreadable(file->archiveName()).isEmpty())
        return false;
    session.ArchiveName = ArchiveNameStaysInFolder(file->archiveName()) ? file->archiveName() : QString();
    session.queue.clear();
    file->lines.remove(0, 3);
    session.queue.appendAll(std::move(file->lines));
    return true;
}

} // namespace renzoku::queue
