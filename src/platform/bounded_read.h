// Reading a small text file whole without trusting what the name points at: a FIFO would
// block for ever and /dev/zero never ends, so only regular files are read, and only up to
// a bound far above any real job list or profile.
#pragma once

#include <QByteArray>
#include <QString>

namespace renzoku::platform {

// 100,000 job-list entries take about 10 MB.
inline constexpr qint64 kTextFileLimit = qint64(64) << 20;

struct TextFileRead {
    bool ok = false;
    bool missing = false; // no file of that name (the caller may take that as empty)
    QByteArray bytes;     // the whole file when ok
    QString why;          // when not ok: what is wrong, for a message
};

// Opens without blocking, then reads the file only when it is a regular file of at most
// `limit` bytes that holds no NUL byte (a text file never does). Anything else, a folder,
// a device, a FIFO, a socket, a larger file, an unreadable one, is not ok.
TextFileRead readTextFile(const QString &path, qint64 limit = kTextFileLimit);

} // namespace renzoku::platform
