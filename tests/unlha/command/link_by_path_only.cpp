// Preloaded into the unlha program (LD_PRELOAD) by a test: linkat by a descriptor alone
// (AT_EMPTY_PATH) fails with ENOENT, as before Linux 6.10 for a process without
// CAP_DAC_READ_SEARCH, so that a file written without a name is linked in by its path.
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using LinkAt = int (*)(int, const char *, int, const char *, int);

} // namespace

extern "C" int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const auto real = reinterpret_cast<LinkAt>(dlsym(RTLD_NEXT, "linkat"));
    if (flags & AT_EMPTY_PATH) {
        errno = ENOENT;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}
