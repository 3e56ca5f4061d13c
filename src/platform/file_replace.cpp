#include "platform/file_replace.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/file_name_bytes.h"

namespace renzoku::platform {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The new contents need this much more room than the old file holds: reserve it without
// changing the file, or at least see that the file system has it free.
bool reserveSpace(int fd, qint64 oldSize, qint64 newSize, QString *error)
{
    if (newSize <= 0)
        return true;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0)
        return true;
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS)
        return fail(error, errnoText(err));
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0)
        return fail(error, errnoText(errno));
    const qint64 free = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    // One block more than the growth: the last block may be a new one.
    if (newSize > oldSize && free < newSize - oldSize + qint64(vfs.f_frsize))
        return fail(error, errnoText(ENOSPC));
    return true;
}

bool notSupported(int err)
{
    return err == ENOTSUP || err == ENOSYS;
}

// Gives the new file `to` the ACL and every extended attribute of the old file `from` (its
// name: the old file need not be readable). False when one cannot be read or set: the new
// file must then not replace the old one, or it would lose them; with its ACL goes the
// group's permission (the mode's group bits are the ACL's mask), so nothing is widened.
bool copyAclAndAttributes(const QByteArray &from, int to)
{
    if (acl_t acl = acl_get_file(from.constData(), ACL_TYPE_ACCESS)) {
        const int set = acl_set_fd(to, acl);
        acl_free(acl);
        if (set != 0)
            return false;
    } else if (!notSupported(errno)) {
        return false;
    }
    const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size < 0)
        return notSupported(errno);
    std::vector<char> names(size_t(size) + 1, '\0');
    const ssize_t got = ::listxattr(from.constData(), names.data(), names.size());
    if (got < 0)
        return false;
    for (const char *name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
        // The ACL went above, as the ACL functions hold it.
        if (std::strcmp(name, "system.posix_acl_access") == 0 || std::strcmp(name, "system.posix_acl_default") == 0)
            continue;
        const ssize_t length = ::getxattr(from.constData(), name, nullptr, 0);
        if (length < 0)
            return false;
        std::vector<char> value(size_t(length) + 1);
        const ssize_t read = ::getxattr(from.constData(), name, value.data(), value.size());
        if (read < 0 || ::fsetxattr(to, name, value.data(), size_t(read), 0) != 0)
            return false;
    }
    return true;
}

bool writeInPlace(const QByteArray &name, const QByteArray &bytes, QString *error)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(error, errnoText(errno));
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        fail(error, errnoText(errno));
    else if (!S_ISREG(st.st_mode))
        ok = fail(error, QStringLiteral("not a regular file"));
    else
        ok = reserveSpace(fd, st.st_size, bytes.size(), error);
    // Over the old bytes first, then cut what is left of them: nothing is truncated
    // before the new contents are there.
    for (qint64 done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = fail(error, errnoText(n < 0 ? errno : EIO));
        else
            done += n;
    }
    if (ok && ::ftruncate(fd, off_t(bytes.size())) != 0)
        ok = fail(error, errnoText(errno));
    if (ok && ::fsync(fd) != 0)
        ok = fail(error, errnoText(errno));
    if (::close(fd) != 0 && ok)
        ok = fail(error, errnoText(errno));
    return ok;
}

} // namespace

bool replaceFile(const QString &path, const QByteArray &bytes, QString *error, ReplaceRoute *route)
{
    const QByteArray name = fileNameToBytes(path);
    struct stat old {};
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(error, S_ISDIR(old.st_mode) ? QStringLiteral("a folder") : QStringLiteral("not a regular file"));
    if (exists && ::access(name.constData(), W_OK) != 0)
        return fail(error, errnoText(errno));

    // A rename would leave the other hard links with the old contents.
    bool atomic = !exists || old.st_nlink == 1;
    QString atomicError;
    if (atomic) {
        QSaveFile file(path);
        bool ok = file.open(QIODevice::WriteOnly);
        // The new file is ours; give it the old owner, ACL and extended attributes, or do
        // not replace the old one.
        if (ok && exists &&
            (::fchown(file.handle(), old.st_uid, old.st_gid) != 0 || !copyAclAndAttributes(name, file.handle()))) {
            ok = false;
            atomic = false;
        }
        if (ok && file.write(bytes) == bytes.size() && file.commit()) {
            if (route)
                *route = ReplaceRoute::Atomic;
            return true;
        }
        atomicError = file.errorString();
        file.cancelWriting();
    }
    if (!exists)
        return fail(error, atomicError);
    if (route)
        *route = ReplaceRoute::InPlace;
    return writeInPlace(name, bytes, error);
}

} // namespace renzoku::platform
