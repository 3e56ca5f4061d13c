#include "engine/compression_run.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <deque>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "engine/entry_workers.h"
#include "engine/lzh_result.h"
#include "platform/file_name_bytes.h"
#include "queue/file_search.h"
#include "ui/text/path_names.h"

namespace renzoku::engine {

QString EntryHeaderLine(const QString &entry)
{
    return QStringLiteral("[ ") + text::ShortenPath(entry) + QStringLiteral(" ]");
}

QString ArchivePathForEntry(RunMode mode, const QString &outputFolder, const QString &entry, bool ucase)
{
    // A relative entry (a job-list file may hold one) is named from its full path, as the
    // existence test and the archiver find it: a bare "memo.txt" has no separator, and
    // its archive would otherwise be a nameless ".LZH".
    const QString path = QDir::isAbsolutePath(entry) ? entry : QFileInfo(entry).absoluteFilePath();
    const QString source = ucase ? text::UpperPath(path) : path;
    const QString name = mode == RunMode::FileN ? text::NameOfPath(source) : text::NameNoExt(source);
    return outputFolder + name + QLatin1String(kArchiveExtension);
}

QString SingleArchivePath(const QString &outputFolder, const QString &archiveName, bool ucase)
{
    return outputFolder + (ucase ? text::UpperPath(archiveName) : archiveName) + QLatin1String(kArchiveExtension);
}

CompressionRun::CompressionRun(queue::JobSession &session, queue::Panes &panes, RunWindow &window,
                               platform::UserPrompts &prompts, const Settings &settings,
                               const archiver::Library &library)
    : m_session(session),
      m_panes(panes),
      m_window(window),
      m_prompts(prompts),
      m_settings(settings),
      m_exec(library, settings, session.log, prompts, window)
{}

RunSummary CompressionRun::Run(RunMode mode)
{
    RunSummary summary;
    queue::JobQueue &jobs = m_session.queue;
    queue::RunLog &log = m_session.log;

    // Preparation.
    const QString outputFolder = queue::WithSeparator(m_panes.destinationFolder());
    QString singleArchive;
    if (mode == RunMode::Normal) {
        if (m_session.ArchiveName.isEmpty())
            m_session.NameInput(m_prompts);
        if (m_session.ArchiveName.isEmpty())
            return summary;
        singleArchive = SingleArchivePath(outputFolder, m_session.ArchiveName, m_settings.UCase);
    }
    summary.started = true;
    m_window.lockForRun();
    log.clear();
    m_panes.deselectSourceFiles();
    jobs.setAllSelected(true);

    if (mode == RunMode::Normal || m_jobs == 1)
        runOneByOne(mode, outputFolder, singleArchive, summary);
    else
        runAtOnce(mode, outputFolder, summary);

    // Completion: packed entries leave, the rest stay for another run.
    jobs.removeUnselected();
    jobs.setAllSelected(false);
    summary.interrupted = m_session.CancelRequested;
    log.AddExec(QString::fromUtf8(summary.interrupted ? kLogInterrupted : kLogAllDone));
    m_session.CancelRequested = false;
    m_window.unlockAfterRun();
    m_panes.pathCheck();
    m_session.RunButtonSet();
    return summary;
}

void CompressionRun::logEntryStart(int index)
{
    m_session.log.AddExec(EntryHeaderLine(m_session.queue.entry(index)));
    m_session.log.AddExec(QString::fromUtf8(kLogCompressing));
}

void CompressionRun::logEntryMissing(int index, RunSummary &summary)
{
    const QString entry = m_session.queue.entry(index);
    const queue::EntryProblem problem = queue::EntryProblemOf(entry);
    switch (problem.kind) {
    case queue::EntryProblem::NotRegularFile:
        m_session.log.AddExec(QString::fromUtf8(kLogNotRegularFile));
        ++summary.notRegular;
        m_window.entryFinished(EntryOutcome{EntryOutcome::NotRegularFile, index, entry, 0, problem.what});
        return;
    case queue::EntryProblem::NameUnreadable:
        m_session.log.AddExec(QString::fromUtf8(kLogNameUnreadable));
        ++summary.unreadable;
        m_window.entryFinished(EntryOutcome{EntryOutcome::NameUnreadable, index, entry, 0, QString()});
        return;
    case queue::EntryProblem::Missing: break;
    }
    m_session.log.AddExec(QString::fromUtf8(kLogMissing));
    ++summary.missing;
    m_window.entryFinished(EntryOutcome{EntryOutcome::Missing, index, entry, 0, QString()});
}

bool CompressionRun::logEntryEnd(int index, qint16 verdict, RunSummary &summary)
{
    m_session.log.AddExec(QString::fromUtf8(verdict == kVerdictPacked ? kLogPacked : kLogNotPacked));
    const bool leftOut = verdict == kVerdictPacked && m_exec.lastCode() > 0;
    m_window.entryFinished(EntryOutcome{verdict != kVerdictPacked ? EntryOutcome::Failed
                                        : leftOut                 ? EntryOutcome::LeftOut
                                                                  : EntryOutcome::Packed,
                                        index, m_session.queue.entry(index), m_exec.lastCode(), m_exec.lastMessage()});
    if (verdict == kVerdictPacked) {
        m_session.queue.setSelected(index, false);
        ++(leftOut ? summary.leftOut : summary.packed);
    } else {
        ++summary.failed;
        if (verdict == kVerdictStop) {
            m_panes.labelReset();
            m_session.CancelRequested = true;
            return false;
        }
    }
    m_panes.labelReset();
    m_panes.refreshDestination();
    return true;
}

void CompressionRun::runOneByOne(RunMode mode, const QString &outputFolder, const QString &singleArchive,
                                 RunSummary &summary)
{
    queue::JobQueue &jobs = m_session.queue;
    const int count = jobs.count();
    for (int i = 0; i < count; ++i) {
        m_window.showQueueEntry(i);
        const QString entry = jobs.entry(i);
        if (!queue::OrdinaryFileFound(entry, m_settings.Hiddn != 0)) {
            // A stop is seen at a missing entry too (no events are let through for it), so
            // that a long list of missing entries ends at once.
            if (m_session.CancelRequested) {
                m_panes.labelReset();
                break;
            }
            logEntryMissing(i, summary);
            continue;
        }
        const QString archive =
            mode == RunMode::Normal ? singleArchive : ArchivePathForEntry(mode, outputFolder, entry, m_settings.UCase);

        m_window.pumpEvents();
        if (m_session.CancelRequested) {
            m_panes.labelReset();
            break;
        }
        logEntryStart(i);
        m_exec.setProgressEntry(i, count);
        if (!logEntryEnd(i, m_exec.LzhExec(entry, archive), summary))
            break;
    }
}

namespace {

// True when the destination folder cannot be written (no write or search permission, a
// read-only file system, gone) or its file system has no free block.
bool destinationDoubtful(const QString &outputFolder)
{
    const QByteArray path = platform::fileNameToBytes(outputFolder);
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return true;
    struct statvfs fs {};
    return ::statvfs(path.constData(), &fs) == 0 && fs.f_bavail == 0;
}

} // namespace

void CompressionRun::runAtOnce(RunMode mode, const QString &outputFolder, RunSummary &summary)
{
    // Entries start in queue order, with the same existence test, events and stop test
    // before each start as one by one; the log follows behind in queue order. At most
    // atOnce entries (m_jobs, or fewer under a low limit on open files) are between the first
    // one not yet logged and the next to start, so a stop verdict leaves at most atOnce - 1
    // entries started after the stopping one, and
    // the run keeps only those entries' state. An entry whose archive an earlier running
    // entry writes waits for it, so that every archive gets its members in queue order.
    struct Entry {
        bool missing = false;
        bool headerLogged = false;
        QString archive;
        PreparedCall call;
    };
    queue::JobQueue &jobs = m_session.queue;
    const int count = jobs.count();
    std::deque<Entry> pending; // the entries from `logged` to `next`
    EntryWorkers workers;
    const int atOnce = JobsTheDescriptorsAllow(m_jobs);
    int next = 0;   // the next entry to start
    int logged = 0; // the next entry to log
    bool starting = true;
    int cancelledAt = -1; // the entry a cancel kept from starting
    // A destination that looks unwritable or full gets one call first: its verdict stops
    // the run before a second entry starts, so one entry's lines say why, as one by one.
    bool firstCallPending = destinationDoubtful(outputFolder);
    bool firstCallStarted = false;

    auto archiveInUse = [&](const QString &archive) {
        for (int k = logged; k < next; ++k) {
            const Entry &e = pending[size_t(k - logged)];
            if (e.call.call && e.archive == archive && !workers.finished(k))
                return true;
        }
        return false;
    };
    // A stop code ends the starting as soon as its call has ended, not only at its turn.
    auto stopCodeSeen = [&] {
        for (int k = logged; k < next; ++k) {
            qint16 code = 0;
            if (pending[size_t(k - logged)].call.call && workers.finished(k, &code) &&
                LzhResultVerdict(code) == kVerdictStop)
                return true;
        }
        return false;
    };

    // No entry's progress is shown before its header is logged.
    m_exec.setProgressEntry(-1, count);
    m_exec.reportProgress(true);
    for (;;) {
        if (starting && stopCodeSeen())
            starting = false;
        while (starting && next < count && next - logged < atOnce && !(firstCallPending && firstCallStarted)) {
            const QString entry = jobs.entry(next);
            const bool missing = !queue::OrdinaryFileFound(entry, m_settings.Hiddn != 0);
            QString archive;
            if (!missing) {
                archive = ArchivePathForEntry(mode, outputFolder, entry, m_settings.UCase);
                if (archiveInUse(archive))
                    break;
                m_window.pumpEvents();
            }
            if (m_session.CancelRequested) {
                m_panes.labelReset();
                starting = false;
                cancelledAt = next;
                break;
            }
            Entry &e = pending.emplace_back();
            e.missing = missing;
            if (!missing) {
                e.archive = archive;
                e.call = m_exec.prepare(entry, archive);
                if (e.call.call) {
                    const int index = next;
                    workers.start(index, [this, &e, index] { return m_exec.call(e.call, index); });
                    firstCallStarted = true;
                }
            }
            ++next;
        }

        while (logged < next) {
            Entry &e = pending.front();
            if (e.missing) {
                m_window.showQueueEntry(logged);
                logEntryMissing(logged, summary);
            } else {
                if (!e.headerLogged) {
                    m_window.showQueueEntry(logged);
                    logEntryStart(logged);
                    m_exec.setProgressEntry(logged, count);
                    e.headerLogged = true;
                }
                if (e.call.call && !workers.finished(logged))
                    break;
                const qint16 code = e.call.call ? workers.take(logged) : e.call.code;
                if (e.call.call)
                    firstCallPending = false;
                if (!logEntryEnd(logged, m_exec.finish(e.call, code), summary))
                    starting = false; // the ones running still finish and are logged
            }
            pending.pop_front();
            ++logged;
        }

        if (logged == next && (!starting || next == count))
            break;
        workers.waitForAny();
    }
    // One by one, the queue was scrolled to that entry before the cancel was seen.
    if (cancelledAt >= 0)
        m_window.showQueueEntry(cancelledAt);
    m_exec.reportProgress(false);
}

int DefaultJobs()
{
    return qMax(1, QThread::idealThreadCount());
}

namespace {

int OpenDescriptors()
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int n = 0;
    while (const dirent *e = ::readdir(fds))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(fds);
    return n - 1; // the folder's own descriptor
}

} // namespace

int JobsTheDescriptorsAllow(int jobs)
{
    // An entry packed beside others holds descriptors of its own (its file, the archive being
    // written, their folders: two or three); past the limit on open files, the entries beyond
    // it would fail with "Too many open files" where one by one packs them all. A few are left
    // for the program itself (the window's fonts, a profile being saved).
    constexpr int kPerEntry = 3, kKeptFree = 8;
    rlimit limit{};
    const int open = OpenDescriptors();
    if (jobs <= 1 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || open < 0)
        return qMax(1, jobs);
    const long room = long(qMin<rlim_t>(limit.rlim_cur, 1 << 20)) - open - kKeptFree;
    return int(qBound(1L, room / kPerEntry, long(jobs)));
}

} // namespace renzoku::engine
