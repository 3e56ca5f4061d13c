#include "platform/bounded_read.h"

#include "platform/file_name_bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renzoku::platform {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString tooLarge(qint64 limit)
{
    return QStringLiteral("larger than %1 MiB").arg(limit >> 20);
}

} // namespace

TextFileRead readTextFile(const QString &path, qint64 limit)
{
    TextFileRead r;
    if (path.isEmpty()) {
        r.missing = true;
        r.why = errnoText(ENOENT);
        return r;
    }
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const int fd = ::open(fileNameToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.missing = errno == ENOENT;
        r.why = errnoText(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.why = errnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.why = kindOf(st.st_mode);
    } else if (st.st_size > limit) {
        r.why = tooLarge(limit);
    } else {
        // The file may grow while it is read: never take more than limit + 1 bytes.
        QByteArray bytes;
        bytes.resize(qsizetype(st.st_size) + 1);
        qint64 have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (have > limit)
                    break;
                bytes.resize(qsizetype(qMin<qint64>(limit + 1, have * 2 + 4096)));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                r.why = errnoText(errno);
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        if (r.why.isEmpty()) {
            bytes.truncate(qsizetype(have));
            if (have > limit)
                r.why = tooLarge(limit);
            else if (bytes.contains('\0'))
                r.why = QStringLiteral("not a text file (it holds a NUL byte)");
            else {
                r.ok = true;
                r.bytes = std::move(bytes);
            }
        }
    }
    ::close(fd);
    return r;
}

} // namespace renzoku::platform
