// The files or the job-list file named on the program's command line.
#pragma once

#include <QString>
#include <QStringList>

#include "queue/job_queue.h"

namespace renzoku::queue {

// ParseCommandLine: the program's arguments, each one whole, as the system hands them
// over (one per file, blanks and double quotes part of the name). Each argument that
// FileExists names is appended to the queue, until one ending in ".RZF" (any case)
// becomes jobFileName (as given) and ends the scan. An absolute path is queued exactly as
// given, a relative one as its full path from the current directory. Returns true when
// no job-list file was named; when it returns false the queue is cleared (files named
// before the job-list file are discarded).
bool ParseCommandLine(const QStringList &arguments, JobQueue &queue, QString &jobFileName);

} // namespace renzoku::queue
