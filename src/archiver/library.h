// The program's boundary to the archiver library libunlha.so, loaded at run time from the
// system directory so that a missing library is a state the program lives with.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace renzoku::archiver {

inline constexpr const char *kLibraryFileName = "libunlha.so";

// The system directory: RENZOKU_SYSTEM_DIR when set and not empty, else the folder of the
// running executable + "/../" + the installation's library subfolder (lib/renzoku), which
// is where both the build tree and an installation put the library.
QString SystemDirectory();

using ProgressFunction = void (*)(std::uint64_t done, std::uint64_t total, void *user);

class Library {
public:
    Library() = default;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // CheckLibrary: looks for the ordinary file SystemDirectory()/libunlha.so and loads
    // it. Found and loaded: LibraryPresent true, LibraryVersion from UnlhaGetVersion,
    // background mode switched on (UnLhaSetBackGroundMode(-1)). Otherwise LibraryPresent
    // false, silently. The library stays loaded for the life of the process.
    void CheckLibrary();
    // The same from a given folder (tests).
    void CheckLibraryIn(const QString &systemDirectory);

    bool LibraryPresent() const { return m_present; }
    // Version × 100; valid only when LibraryPresent.
    qint16 LibraryVersion() const { return m_version; }
    // Where CheckLibrary looked.
    QString libraryPath() const { return m_path; }

    // The library's functions; only when LibraryPresent.
    int UnLhaGetRunning() const;
    // Runs one command line (UTF-8). Safe to call from a worker thread.
    qint16 Unlha(const QByteArray &cmdLine, char *output, int outputSize) const;
    // Optional export: false when the library has no progress callback.
    bool hasProgress() const { return m_setProgress != nullptr; }
    void UnlhaSetProgressCallback(ProgressFunction callback, void *user) const;

private:
    using UnlhaFn = std::int16_t (*)(const char *, char *, int);
    using IntFn = int (*)();
    using SetModeFn = int (*)(int);
    using SetProgressFn = void (*)(ProgressFunction, void *);

    bool m_present = false;
    qint16 m_version = 0;
    QString m_path;
    UnlhaFn m_unlha = nullptr;
    IntFn m_getRunning = nullptr;
    SetProgressFn m_setProgress = nullptr;
};

} // namespace renzoku::archiver
