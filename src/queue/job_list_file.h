// Job-list files (.RZF): source folder, destination folder, archive name, then one queue
// entry per line; CR LF after every line; CP932, or UTF-8 with a BOM when CP932 cannot
// hold the text.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/user_prompts.h"
#include "queue/job_session.h"
#include "queue/panes.h"

namespace renzoku::queue {

// A job list that cannot be written says so, as a log that cannot be saved does.
inline constexpr const char *kJobSaveFailed = "セーブできませんでした";
inline constexpr const char *kJobOverwriteQuestion = "ﾌｧｲﾙが存在しています。上書きしてよろしいですか。";

// The lines of a job-list file as read; fewer than three when the file is short.
struct JobListFile {
    QStringList lines;

    bool hasSource() const { return lines.size() >= 1; }
    bool hasDestination() const { return lines.size() >= 2; }
    bool hasArchiveName() const { return lines.size() >= 3; }
    QString source() const { return lines.value(0); }
    QString destination() const { return lines.value(1); }
    QString archiveName() const { return lines.value(2); }
    QStringList entries() const { return lines.mid(3); }
};

// nullopt when the file cannot be read (error, when given, says why): it is missing,
// unreadable, not a regular file (a FIFO, a device), larger than the text-file bound or
// holds a NUL byte.
std::optional<JobListFile> ReadJobListFile(const QString &path, QString *error = nullptr);
// Writes through platform::replaceFile: atomically where it can, else in place after
// reserving the space; a full disk leaves the old file, if any, untouched.
bool WriteJobListFile(const QString &path, const QString &source, const QString &destination,
                      const QString &archiveName, const QStringList &entries);

// JobSave: writes session.JobFileName from the panes' folders, ArchiveName and the queue.
// An existing file (AnyFileFound: hidden ones too) is replaced only after a Yes to
// kJobOverwriteQuestion. A file that cannot be written shows kJobSaveFailed. True when the
// file was written.
bool JobSave(JobSession &session, const Panes &panes, platform::UserPrompts &prompts);

// JobLoad: reads session.JobFileName into the panes and the queue, stopping silently at
// the first failing step: source drive, source folder, destination drive, destination
// folder, archive name, then the queue (replaced as read: no limit, no duplicate test,
// empty lines kept). An archive-name line that cannot be read (ArchiveNameUnreadable) is
// such a failing step: the folders stay moved, the name and the queue stay as they were.
// An archive name that would leave the destination folder (ArchiveNameStaysInFolder) is
// taken as empty, so a run asks for one. The caller calls RunButtonSet afterwards. True
// when every step succeeded.
bool JobLoad(JobSession &session, Panes &panes);

} // namespace renzoku::queue
