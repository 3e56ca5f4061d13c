#include "engine/lzh_exec.h"

#include <QCoreApplication>
#include <QThread>

#include "engine/lzh_result.h"
#include "platform/file_name_bytes.h"

namespace renzoku::engine {

namespace {

constexpr int kOutputCapacity = 4096;

// The queue entry of the call this thread is making; progress reports carry it.
thread_local int t_callEntry = -1;

// The archiver splits its line at blanks and tabs; inside double quotes a doubled quote
// stands for one.
QString quotedIfNeeded(const QString &arg)
{
    if (!arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) && !arg.contains(QLatin1Char('"')))
        return arg;
    QString inner = arg;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString argumentForPath(const QString &path)
{
    if (path.startsWith(QLatin1Char('-')))
        return quotedIfNeeded(QStringLiteral("./") + path);
    return quotedIfNeeded(path);
}

} // namespace

bool CommandLineCanCarry(const QString &text)
{
    return !text.contains(QChar(0));
}

QString LzhCommandLine(const QString &lzhOpt, const QString &dirTmp, const QString &archivePath,
                       const QString &entryPath)
{
    const QString workSwitch = QStringLiteral("-w") + dirTmp;
    const QLatin1Char blank(' ');
    return lzhOpt + blank + quotedIfNeeded(workSwitch) + blank + QString::fromLatin1(kExclusionSwitches) + blank +
           argumentForPath(archivePath) + blank + argumentForPath(entryPath);
}

LzhExecutor::LzhExecutor(const archiver::Library &library, const Settings &settings, queue::RunLog &log,
                         platform::UserPrompts &prompts, RunWindow &window)
    : m_library(library),
      m_settings(settings),
      m_log(log),
      m_prompts(prompts),
      m_window(window)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        m_progressWake = std::make_unique<ThreadWake>([this] { deliverProgress(); });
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
    // Called on the worker thread inside Unlha: keep the newest figures and wake the run's
    // thread once for all that come before it takes them.
    auto *self = static_cast<LzhExecutor *>(user);
    if (t_callEntry < 0 || t_callEntry != self->m_entry)
        return; // another caller's, or another entry of a parallel run: the window shows one at a time
    self->m_done = done;
    self->m_total = total;
    if (!self->m_progressPosted.exchange(true) && self->m_progressWake)
        self->m_progressWake->wake();
}

void LzhExecutor::deliverProgress()
{
    if (m_progressPosted.exchange(false))
        m_window.progress(RunProgress{m_entry, m_count, m_done, m_total});
}

qint16 LzhExecutor::LzhExec(const QString &entryPath, const QString &archivePath)
{
    PreparedCall p = prepare(entryPath, archivePath);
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
    p.message = QStringLiteral("the archiver library is not loaded");
    if (!m_library.LibraryPresent())
        return p;
    if (!CommandLineCanCarry(entryPath) || !CommandLineCanCarry(archivePath)) {
        // A NUL would end the line there and leave a shorter path, a different file.
        p.code = kCodeBadCommandLine;
        p.message = QStringLiteral("a path holds a NUL character, which the archiver's command line cannot carry");
        return p;
    }
    // The bytes of every name as the file system holds them, UTF-8 or not.
    p.cmdLine =
        platform::fileNameToBytes(LzhCommandLine(m_settings.Lzh_Opt, m_settings.Dir_Tmp, archivePath, entryPath));
    // Own calls count from here until they have left Unlha, so that the library's count
    // never holds more of them than m_ownCallers: only another caller makes it larger.
    std::lock_guard<std::mutex> lock(m_callersMutex);
    if (m_library.UnLhaGetRunning() > m_ownCallers) {
        p.busy = true;
        p.code = kCodeLibraryBusy;
        p.message = QString::fromUtf8(kBusyMessage);
        return p;
    }
    ++m_ownCallers;
    p.call = true;
    return p;
}

qint16 LzhExecutor::call(PreparedCall &p, int entry)
{
    std::vector<char> output(kOutputCapacity, '\0'); // one per call: calls may run at once
    t_callEntry = entry;
    const qint16 code = m_library.Unlha(p.cmdLine, output.data(), int(output.size()));
    t_callEntry = -1;
    output.back() = '\0';
    p.message = platform::fileNameFromBytes(QByteArrayView(output.data())).trimmed();
    std::lock_guard<std::mutex> lock(m_callersMutex);
    --m_ownCallers;
    return code;
}

qint16 LzhExecutor::finish(const PreparedCall &p, qint16 code)
{
    // The call's last report may still wait for the run's thread to wake.
    deliverProgress();
    if (p.busy)
        m_prompts.message(QString::fromUtf8(kBusyMessage));
    m_lastCode = code;
    m_lastMessage = p.message;
    return LzhResult(code, m_log);
}

} // namespace renzoku::engine
