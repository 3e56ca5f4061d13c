// What one archiver result code means for the run: a verdict and, for three kinds of
// outcome, a line of the run log.
#pragma once

#include <QString>

#include "queue/run_log.h"

namespace renzoku::engine {

inline constexpr qint16 kVerdictPacked = 0; // the entry counts as packed
inline constexpr qint16 kVerdictFailed = 1; // the entry failed; the run goes on
inline constexpr qint16 kVerdictStop = -1;  // the run stops after this entry

// The codes LzhExec sets itself.
inline constexpr qint16 kCodeLibraryMissing = -1;
inline constexpr qint16 kCodeLibraryBusy = qint16(0x801F);

// The log line for a code ("　スキップされたファイルが 3あります", the disk-space line, the
// destination line), empty when the code writes none.
QString LzhResultLine(qint16 code);
qint16 LzhResultVerdict(qint16 code);
// LzhResult: logs LzhResultLine through AddExec when it is not empty; returns the verdict.
qint16 LzhResult(qint16 code, queue::RunLog &log);

} // namespace renzoku::engine
