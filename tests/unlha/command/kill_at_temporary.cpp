// Preloaded into the unlha program (LD_PRELOAD) by a test: the moment openat has created the
// first of x's or e's temporary files (".unlha-..."), the process gets SIGTERM, as a user's kill
// that arrives while the file is being made.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

using OpenAt = int (*)(int, const char *, int, ...);

int openAndKill(const char *symbol, int dirFd, const char *path, int flags, mode_t mode)
{
    const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol));
    const int fd = real(dirFd, path, flags, mode);
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    static std::atomic<bool> sent{false};
    if (fd >= 0 && (flags & O_CREAT) && std::strncmp(base, ".unlha-", 7) == 0 && !sent.exchange(true))
        ::kill(::getpid(), SIGTERM);
    return fd;
}

mode_t modeArgument(int flags, va_list args)
{
    return (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" int openat(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openAndKill("openat", dirFd, path, flags, mode);
}

extern "C" int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openAndKill("openat64", dirFd, path, flags, mode);
}
