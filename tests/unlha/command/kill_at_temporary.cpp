// Preloaded into the unlha program (LD_PRELOAD) by a test: the moment x or e has made its first
// file on the way (a temporary file ".unlha-..." created by openat or given that name by
// linkat, or a file without a name from openat with O_TMPFILE), the process gets SIGTERM, as a
// user's kill that arrives while the file is being made. With RENZOKU_KILLS=N in the
// environment it sends N at once, as an impatient user does.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using OpenAt = int (*)(int, const char *, int, ...);
using LinkAt = int (*)(int, const char *, int, const char *, int);

bool isTemporary(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return std::strncmp(slash ? slash + 1 : path, ".unlha-", 7) == 0;
}

void killOnce()
{
    static std::atomic<bool> sent{false};
    if (sent.exchange(true))
        return;
    const char *kills = ::getenv("RENZOKU_KILLS");
    for (int i = kills ? ::atoi(kills) : 1; i > 0; --i)
        ::kill(::getpid(), SIGTERM);
}

int openAndKill(int dirFd, const char *path, int flags, mode_t mode)
{
    static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    const int fd = real(dirFd, path, flags, mode);
    if (fd >= 0 && (((flags & O_CREAT) && isTemporary(path)) || (flags & O_TMPFILE) == O_TMPFILE))
        killOnce();
    return fd;
}

} // namespace

extern "C" int openat(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode =
        (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    return openAndKill(dirFd, path, flags, mode);
}

// The same function under the large-file name.
extern "C" int openat64(int dirFd, const char *path, int flags, ...) __attribute__((alias("openat")));

extern "C" int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const auto real = reinterpret_cast<LinkAt>(dlsym(RTLD_NEXT, "linkat"));
    const int r = real(fromDir, from, toDir, to, flags);
    if (r == 0 && isTemporary(to))
        killOnce();
    return r;
}
