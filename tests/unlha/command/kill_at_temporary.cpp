// Preloaded into the unlha program (LD_PRELOAD) by a test: the moment openat has created the
// first of x's or e's temporary files (".unlha-..."), the process gets SIGTERM, as a user's kill
// that arrives while the file is being made. With RENZOKU_KILLS=N in the environment it sends N
// at once, as an impatient user does.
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

int openAndKill(int dirFd, const char *path, int flags, mode_t mode)
{
    static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    const int fd = real(dirFd, path, flags, mode);
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    static std::atomic<bool> sent{false};
    if (fd >= 0 && (flags & O_CREAT) && std::strncmp(base, ".unlha-", 7) == 0 && !sent.exchange(true)) {
        const char *kills = ::getenv("RENZOKU_KILLS");
        for (int i = kills ? ::atoi(kills) : 1; i > 0; --i)
            ::kill(::getpid(), SIGTERM);
    }
    return fd;
}

} // namespace

extern "C" int openat(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    return openAndKill(dirFd, path, flags, mode);
}

// The same function under the large-file name.
extern "C" int openat64(int dirFd, const char *path, int flags, ...) __attribute__((alias("openat")));
