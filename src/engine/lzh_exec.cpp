#include "engine/lzh_exec.h"

#include "engine/lzh_result.h"
#include "platform/file_name_bytes.h"

namespace renzoku::engine {

namespace {

constexpr int kOutputCapacity = 4096;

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
    return lzhOpt + blank + quotedIfNeeded(workSwitch) + blank + QString::fromLatin1(kExclusionSwitches) +
           blank + argumentForPath(archivePath) + blank + argumentForPath(entryPath);
}

LzhExecutor::LzhExecutor(const archiver::Library &library, const Settings &settings, queue::RunLog &log,
                         platform::UserPrompts &prompts, RunWindow &window)
    : m_library(library), m_settings(settings), m_log(log), m_prompts(prompts), m_window(window),
      m_output(kOutputCapacity), m_context(std::make_unique<QObject>())
{
}

void LzhExecutor::setProgressEntry(int entry, int count)
{
    m_entry = entry;
    m_count = count;
}

void LzhExecutor::onProgress(std::uint64_t done, std::uint64_t total, void *user)
{
    // Called on the worker thread inside Unlha: keep the newest figures and post one
    // delivery at a time to the run's thread.
    auto *self = static_cast<LzhExecutor *>(user);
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
    qint16 code = kCodeLibraryMissing;
    m_lastMessage = QStringLiteral("the archiver library is not loaded");
    if (m_library.LibraryPresent()) {
        // The bytes of every name as the file system holds them, UTF-8 or not.
        const QByteArray cmdLine = platform::fileNameToBytes(
            LzhCommandLine(m_settings.Lzh_Opt, m_settings.Dir_Tmp, archivePath, entryPath));
        if (!CommandLineCanCarry(entryPath) || !CommandLineCanCarry(archivePath)) {
            // A NUL would end the line there and leave a shorter path, a different file.
            code = kCodeBadCommandLine;
            m_lastMessage = QStringLiteral("a path holds a NUL character, which the archiver's command line cannot carry");
        } else if (m_library.UnLhaGetRunning() == 0) {
            m_output[0] = '\0';
            m_library.UnlhaSetProgressCallback(&LzhExecutor::onProgress, this);
            m_window.runResponsive(
                [&] { code = m_library.Unlha(cmdLine, m_output.data(), int(m_output.size())); });
            m_library.UnlhaSetProgressCallback(nullptr, nullptr);
            m_output.back() = '\0';
            m_lastMessage = platform::fileNameFromBytes(QByteArrayView(m_output.data())).trimmed();
        } else {
            m_prompts.message(QString::fromUtf8(kBusyMessage));
            code = kCodeLibraryBusy;
            m_lastMessage = QString::fromUtf8(kBusyMessage);
        }
    }
    m_lastCode = code;
    return LzhResult(code, m_log);
}

} // namespace renzoku::engine
