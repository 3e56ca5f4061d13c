#include "engine/compression_run.h"

#include <QDir>
#include <QFileInfo>

#include "engine/lzh_result.h"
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
    : m_session(session), m_panes(panes), m_window(window), m_prompts(prompts), m_settings(settings),
      m_exec(library, settings, session.log, prompts, window)
{
}

RunSummary CompressionRun::Run(RunMode mode)
{
    RunSummary summary;
    queue::JobQueue &jobs = m_session.queue;
    queue::RunLog &log = m_session.log;
    auto addExec = [&log](const char *text) { log.AddExec(QString::fromUtf8(text)); };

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

    const int count = jobs.count();
    for (int i = 0; i < count; ++i) {
        m_window.showQueueEntry(i);
        const QString entry = jobs.entry(i);
        // A missing entry is passed over without looking at the cancel flag.
        if (!queue::OrdinaryFileFound(entry)) {
            addExec(kLogMissing);
            ++summary.missing;
            m_window.entryFinished(EntryOutcome{EntryOutcome::Missing, i, entry, 0, QString()});
            continue;
        }
        const QString archive =
            mode == RunMode::Normal ? singleArchive : ArchivePathForEntry(mode, outputFolder, entry, m_settings.UCase);

        m_window.pumpEvents();
        if (m_session.CancelRequested) {
            m_panes.labelReset();
            break;
        }
        log.AddExec(EntryHeaderLine(entry));
        addExec(kLogCompressing);
        m_exec.setProgressEntry(i, count);
        const qint16 verdict = m_exec.LzhExec(entry, archive);
        addExec(verdict == kVerdictPacked ? kLogPacked : kLogNotPacked);
        const bool leftOut = verdict == kVerdictPacked && m_exec.lastCode() > 0;
        m_window.entryFinished(EntryOutcome{verdict != kVerdictPacked ? EntryOutcome::Failed
                                            : leftOut                 ? EntryOutcome::LeftOut
                                                                      : EntryOutcome::Packed,
                                            i, entry, m_exec.lastCode(), m_exec.lastMessage()});
        if (verdict == kVerdictPacked) {
            jobs.setSelected(i, false);
            ++(leftOut ? summary.leftOut : summary.packed);
        } else {
            ++summary.failed;
            if (verdict == kVerdictStop) {
                m_panes.labelReset();
                m_session.CancelRequested = true;
                break;
            }
        }
        m_panes.labelReset();
        m_panes.refreshDestination();
    }

    // Completion: packed entries leave, the rest stay for another run.
    jobs.removeUnselected();
    jobs.setAllSelected(false);
    summary.interrupted = m_session.CancelRequested;
    addExec(summary.interrupted ? kLogInterrupted : kLogAllDone);
    m_session.CancelRequested = false;
    m_window.unlockAfterRun();
    m_panes.pathCheck();
    m_session.RunButtonSet();
    return summary;
}

} // namespace renzoku::engine
