#include "archiver/library.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace renzoku::archiver {

QString SystemDirectory()
{
    const QString overridden = qEnvironmentVariable("RENZOKU_SYSTEM_DIR");
    if (!overridden.isEmpty())
        return overridden;
    // The executable's own folder, without needing a QCoreApplication.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString bin = QFileInfo(exe).absolutePath();
    return QDir::cleanPath(bin + QStringLiteral("/../") + QStringLiteral(RENZOKU_SYSTEM_SUBDIR));
}

void Library::CheckLibrary()
{
    CheckLibraryIn(SystemDirectory());
}

void Library::CheckLibraryIn(const QString &systemDirectory)
{
    m_present = false;
    m_version = 0;
    m_unlha = nullptr;
    m_getRunning = nullptr;
    m_setProgress = nullptr;
    m_path = QDir(systemDirectory).filePath(QString::fromLatin1(kLibraryFileName));

    const QFileInfo info(m_path);
    if (!info.isFile())
        return;
    // A full path, so dlopen never searches the library path: only the system directory
    // counts. The handle is kept for the life of the process (another thread may still be
    // inside the library).
    void *handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    auto unlha = reinterpret_cast<UnlhaFn>(dlsym(handle, "Unlha"));
    auto getVersion = reinterpret_cast<IntFn>(dlsym(handle, "UnlhaGetVersion"));
    auto getRunning = reinterpret_cast<IntFn>(dlsym(handle, "UnLhaGetRunning"));
    auto setMode = reinterpret_cast<SetModeFn>(dlsym(handle, "UnLhaSetBackGroundMode"));
    if (!unlha || !getVersion || !getRunning || !setMode)
        return; // not the archiver library: treated as absent
    m_unlha = unlha;
    m_getRunning = getRunning;
    m_setProgress = reinterpret_cast<SetProgressFn>(dlsym(handle, "UnlhaSetProgressCallback"));
    m_present = true;
    m_version = qint16(getVersion());
    setMode(-1);
}

int Library::UnLhaGetRunning() const
{
    return m_getRunning ? m_getRunning() : 0;
}

qint16 Library::Unlha(const QByteArray &cmdLine, char *output, int outputSize) const
{
    if (!m_unlha)
        return -1;
    return m_unlha(cmdLine.constData(), output, outputSize);
}

void Library::UnlhaSetProgressCallback(ProgressFunction callback, void *user) const
{
    if (m_setProgress)
        m_setProgress(callback, user);
}

} // namespace renzoku::archiver
