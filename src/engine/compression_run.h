// The compression run: every queue entry packed in turn, the log written line by line,
// packed entries removed from the queue at the end.
#pragma once

#include <QString>

#include "archiver/library.h"
#include "engine/lzh_exec.h"
#include "engine/run_window.h"
#include "platform/user_prompts.h"
#include "queue/job_session.h"
#include "queue/panes.h"
#include "shell/settings.h"

namespace renzoku::engine {

// The index of the run button.
enum class RunMode {
    Kolvex = 0, // "Kolvex圧縮": one archive per entry, named without the extension
    Normal = 1, // "通常圧縮": one archive for all entries, named ArchiveName
    FileN = 2,  // "FileN圧縮": one archive per entry, named with the extension
};

inline constexpr const char *kLogMissing = "　存在しません";
inline constexpr const char *kLogNotRegularFile = "　通常のファイルではありません";
inline constexpr const char *kLogNameUnreadable = "　ファイル名が読み取れません";
inline constexpr const char *kLogCompressing = "　圧縮中です";
inline constexpr const char *kLogPacked = "　圧縮正常終了しました";
inline constexpr const char *kLogNotPacked = "　圧縮できませんでした";
inline constexpr const char *kLogInterrupted = "中断しました";
inline constexpr const char *kLogAllDone = "全て終了しました";
inline constexpr const char *kArchiveExtension = ".LZH";

// The header line of an entry: "[ " + ShortenPath(entry) + " ]".
QString EntryHeaderLine(const QString &entry);

// The archive path of an entry in modes Kolvex and FileN: outputFolder (ending in the
// separator) + NameNoExt / NameOfPath of the entry (UpperPath of it under UCase) + ".LZH".
// A relative entry is named from its full path from the current directory.
QString ArchivePathForEntry(RunMode mode, const QString &outputFolder, const QString &entry, bool ucase);
// The single archive of mode Normal: outputFolder + ArchiveName (UpperPath under UCase) + ".LZH".
QString SingleArchivePath(const QString &outputFolder, const QString &archiveName, bool ucase);

struct RunSummary {
    bool started = false; // false when mode Normal found no archive name
    int packed = 0;       // verdict 0 with nothing left out
    int leftOut = 0;      // verdict 0, but the archiver left the file out (result 1 to 32767)
    int failed = 0;
    int missing = 0;
    int notRegular = 0;       // folders, FIFOs, devices, sockets ("　通常のファイルではありません")
    int unreadable = 0;       // names that cannot be read ("　ファイル名が読み取れません")
    bool interrupted = false; // cancelled or stopped: the log ends with "中断しました"
};

// How many entries the window and renzoku-batch pack at once in the one-archive-per-file
// modes: as many as there are cores.
int DefaultJobs();

// `jobs`, or fewer where the limit on open files leaves no room for that many entries at once
// (at least one).
int JobsTheDescriptorsAllow(int jobs);

class CompressionRun {
public:
    CompressionRun(queue::JobSession &session, queue::Panes &panes, RunWindow &window, platform::UserPrompts &prompts,
                   const Settings &settings, const archiver::Library &library);

    // The click of run button `mode`.
    RunSummary Run(RunMode mode);

    // How many entries modes Kolvex and FileN pack at once (default 1; mode Normal always
    // packs one at a time). The log reads as with one: each entry's lines appear in queue
    // order when its turn comes, and at most `jobs` entries lie between the first one not
    // yet logged and the next to start. A cancel or a stop verdict starts no entry from the
    // moment it is seen; the ones running finish and are logged after it, at most jobs - 1.
    // A destination that looks unwritable or full gets one call before any other starts.
    void setJobs(int jobs) { m_jobs = jobs < 1 ? 1 : jobs; }
    int jobs() const { return m_jobs; }

    LzhExecutor &executor() { return m_exec; }

private:
    void runOneByOne(RunMode mode, const QString &outputFolder, const QString &singleArchive, RunSummary &summary);
    void runAtOnce(RunMode mode, const QString &outputFolder, RunSummary &summary);
    // The line of an entry that is not found: missing, not a regular file, or a name that
    // cannot be read.
    void logEntryMissing(int index, RunSummary &summary);
    // The header lines of an existing entry.
    void logEntryStart(int index);
    // The outcome line and what follows from the verdict (the executor's lastCode and
    // lastMessage are the entry's); false when the run must stop.
    bool logEntryEnd(int index, qint16 verdict, RunSummary &summary);

    queue::JobSession &m_session;
    queue::Panes &m_panes;
    RunWindow &m_window;
    platform::UserPrompts &m_prompts;
    const Settings &m_settings;
    LzhExecutor m_exec;
    int m_jobs = 1;
};

} // namespace renzoku::engine
