#include "format/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace unlha::sys {

int open(const char *path, int flags, unsigned mode)
{
    return ::open(path, flags, mode);
}
int close(int fd)
{
    return ::close(fd);
}
ssize_t pwrite(int fd, const void *buf, std::size_t n, off_t offset)
{
    return ::pwrite(fd, buf, n, offset);
}
int ftruncate(int fd, off_t size)
{
    return ::ftruncate(fd, size);
}
int fdatasync(int fd)
{
    return ::fdatasync(fd);
}
int fsync(int fd)
{
    return ::fsync(fd);
}
int rename(const char *from, const char *to)
{
    return ::rename(from, to);
}
int renameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int link(const char *from, const char *to)
{
    return ::link(from, to);
}
int unlink(const char *path)
{
    return ::unlink(path);
}

} // namespace unlha::sys
