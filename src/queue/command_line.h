// The files or the job-list file named on the program's command line.
#pragma once

#include <QString>

#include "queue/job_queue.h"

namespace renzoku::queue {

// ParseCommandLine: splits text at single blanks; each token that FileExists names is
// appended to the queue, until a token ending in ".RZF" (any case) becomes jobFileName
// (as typed). An absolute token is queued exactly as typed, a relative one as its full
// path from the current directory. Returns true when no job-list file was named and the
// text held no double quote; when it returns false the queue is cleared (files named
// before a job-list file, and everything on a line holding a double quote, are
// discarded).
bool ParseCommandLine(const QString &text, JobQueue &queue, QString &jobFileName);

} // namespace renzoku::queue
