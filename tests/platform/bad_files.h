// Things in the place of a text file that a reader must refuse without hanging or
// running out of memory: made for real in a temporary folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bounded_read.h"

namespace renzoku::testing {

enum class BadFile {
    DevZeroLink, // never ends
    Fifo,        // blocks an ordinary open for ever
    Folder,
    TooLarge, // one byte over the bound (sparse, so it costs no disk)
    Binary,   // holds a NUL byte
};

inline const char *badFileName(BadFile kind)
{
    switch (kind) {
    case BadFile::DevZeroLink: return "devZeroLink";
    case BadFile::Fifo: return "fifo";
    case BadFile::Folder: return "folder";
    case BadFile::TooLarge: return "tooLarge";
    case BadFile::Binary: return "binary";
    }
    return "?";
}

// What readTextFile's reason says for each.
inline const char *badFileReason(BadFile kind)
{
    switch (kind) {
    case BadFile::DevZeroLink: return "a device";
    case BadFile::Fifo: return "a FIFO";
    case BadFile::Folder: return "a folder";
    case BadFile::TooLarge: return "larger than 64 MiB";
    case BadFile::Binary: return "not a text file";
    }
    return "?";
}

inline bool makeBadFile(BadFile kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case BadFile::DevZeroLink: return ::symlink("/dev/zero", name.constData()) == 0;
    case BadFile::Fifo: return ::mkfifo(name.constData(), 0600) == 0;
    case BadFile::Folder: return QDir().mkpath(path);
    case BadFile::TooLarge: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool ok = fd >= 0 && ::ftruncate(fd, platform::kTextFileLimit + 1) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    case BadFile::Binary: {
        static const char bytes[] = "[Renzoku Win16]\r\nUCase=\0True\r\n";
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes, sizeof bytes - 1) == qint64(sizeof bytes - 1);
    }
    }
    return false;
}

inline constexpr BadFile kEveryBadFile[] = {BadFile::DevZeroLink, BadFile::Fifo, BadFile::Folder, BadFile::TooLarge,
                                            BadFile::Binary};

} // namespace renzoku::testing
