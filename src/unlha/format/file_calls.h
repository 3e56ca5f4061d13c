// The POSIX calls that create, change, sync, rename and remove files: every change a writer
// makes to an archive, its temporary file, its folder or (under m) a source file goes
// through these, and through nothing else.
//
// They are defined alone in file_calls.cpp so that a test program can link its own
// definitions in their place (a static library member that nothing needs is not linked):
// the crash tests record every call that way. The release build calls the system directly.
// Each returns what the system call returns and leaves errno as it set it.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace unlha::sys {

int open(const char *path, int flags, unsigned mode);
int close(int fd);
ssize_t pwrite(int fd, const void *buf, std::size_t n, off_t offset);
int ftruncate(int fd, off_t size);
int fdatasync(int fd);
int fsync(int fd); // files and folders
int rename(const char *from, const char *to);
// renameat2(RENAME_NOREPLACE): fails with EEXIST when `to` exists.
int renameNoReplace(const char *from, const char *to);
int link(const char *from, const char *to);
int unlink(const char *path);

} // namespace unlha::sys
