// Preloaded into the unlha program (LD_PRELOAD) by a test: every pread at or after the offset
// RENZOKU_FAIL_READS_FROM fails with EIO, as a disk whose later blocks cannot be read.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using PRead = ssize_t (*)(int, void *, size_t, off_t);

ssize_t readOrFail(int fd, void *buf, size_t n, off_t offset)
{
    static const auto real = reinterpret_cast<PRead>(dlsym(RTLD_NEXT, "pread"));
    static const char *const from = ::getenv("RENZOKU_FAIL_READS_FROM");
    if (from && offset >= static_cast<off_t>(std::atoll(from))) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, n, offset);
}

} // namespace

extern "C" ssize_t pread(int fd, void *buf, size_t n, off_t offset)
{
    return readOrFail(fd, buf, n, offset);
}

// The same function under the large-file name.
extern "C" ssize_t pread64(int fd, void *buf, size_t n, off_t offset) __attribute__((alias("pread")));
