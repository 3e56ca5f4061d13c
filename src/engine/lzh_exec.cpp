#include "engine/lzh_exec.h"

#include "engine/lzh_result.h"

namespace renzoku::engine {

namespace {

constexpr int kOutputCapacity = 4096;

// The queue entry of the call this thread is making; progress reports carry it.
thread_local int t_callEntry = -1;

// The archiver splits its line at blanks and tabs.
QString quotedIfBlank(const QString &arg)
{
    if (!arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')))
        return arg;
    return QLatin1Char('"') + arg + QLatin1Char('"');
}

QString argumentForPath(const QString &path)
{
    if (path.startsWith(QLatin1Char('-')))
        return quotedIfBlank(QStringLiteral("./") + path);
    return quotedIfBlank(path);
}

} // namespace

QString LzhCommandLine(const QString &lzhOpt, const QString &dirTmp, const QString &archivePath,
                       const QString &entryPath)
{
    const QString workSwitch = QStringLiteral("-w") + dirTmp;
    const QLatin1Char blank(' ');
    return lzhOpt + blank + quotedIfBlank(workSwitch) + blank + QString::fromLatin1(kExclusionSwitches) +
           blank + argumentForPath(archivePath) + blank + argumentForPath(entryPath);
}

LzhExecutor::LzhExecutor(const archiver::Library &library, const Settings &settings, queue::RunLog &log,
                         platform::UserPrompts &prompts, RunWindow &window)
    : m_library(library), m_settings(settings), m_log(log), m_prompts(prompts), m_window(window),
      m_context(std::make_unique<QObject>())
{
}

void LzhExecutor::setProgressEntry(int entry, int count)
{
    m_entry = entry;
    m_count = count;
}

void LzhExecutor::reportProgress(bool on)
{
    if (on)
        m_library.UnlhaSetProgressCallback(&LzhExecutor::onProgress, this);
    else
        m_library.UnlhaSetProgressCallback(nullptr, nullptr);
}

void LzhExecutor::onProgress(std::uint64_t done, std::uint64_t total, void *user)
{
    // Called on the worker thread inside Unlha: keep the newest figures and post one
    // delivery at a time to the run's thread.
    auto *self = static_cast<LzhExecutor *>(user);
    if (t_callEntry != self->m_entry)
        return;  // another entry of a parallel run: the window shows one at a time
    self->m_done = done;
    self->m_total = total;
    if (self->m_progressPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        self->m_context.get(),
        [self] {
            self->m_progressPosted = false;
            self->m_window.progress(RunProgress{self->m_entry, self->m_count, self->m_done, self->m_total});
        },
        Qt::QueuedConnection);
}

qint16 LzhExecutor::LzhExec(const QString &entryPath, const QString &archivePath)
{
    const PreparedCall p = prepare(entryPath, archivePath);
    qint16 code = p.code;
    if (p.call) {
        reportProgress(true);
        m_window.runResponsive([&] { code = call(p, m_entry); });
        reportProgress(false);
    }
    return finish(p, code);
}

PreparedCall LzhExecutor::prepare(const QString &entryPath, const QString &archivePath)
{
    PreparedCall p;
    p.code = kCodeLibraryMissing;
    if (!m_library.LibraryPresent())
        return p;
    if (entryPath.contains(QLatin1Char('"')) || archivePath.contains(QLatin1Char('"'))) {
        // Quotes only group on that line; passing one would let a file name add
        // arguments of its own.
        p.code = kCodeBadCommandLine;
        return p;
    }
    p.cmdLine = LzhCommandLine(m_settings.Lzh_Opt, m_settings.Dir_Tmp, archivePath, entryPath).toUtf8();
    // Own calls count from here until they have left Unlha, so that the library's count
    // never holds more of them than m_ownCallers: only another caller makes it larger.
    std::lock_guard<std::mutex> lock(m_callersMutex);
    if (m_library.UnLhaGetRunning() > m_ownCallers) {
        p.busy = true;
        p.code = kCodeLibraryBusy;
        return p;
    }
    ++m_ownCallers;
    p.call = true;
    return p;
}

qint16 LzhExecutor::call(const PreparedCall &p, int entry)
{
    std::vector<char> output(kOutputCapacity);  // one per call: calls may run at once
    t_callEntry = entry;
    const qint16 code = m_library.Unlha(p.cmdLine, output.data(), int(output.size()));
    t_callEntry = -1;
    std::lock_guard<std::mutex> lock(m_callersMutex);
    --m_ownCallers;
    return code;
}

qint16 LzhExecutor::finish(const PreparedCall &p, qint16 code)
{
    if (p.busy)
        m_prompts.message(QString::fromUtf8(kBusyMessage));
    m_lastCode = code;
    return LzhResult(code, m_log);
}

} // namespace renzoku::engine
