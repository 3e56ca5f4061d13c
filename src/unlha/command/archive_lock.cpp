#include "command/archive_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace unlha {

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

LockedArchive lockArchive(const std::string &path, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    LockedArchive r;
    for (;;) {
        try {
            // O_NONBLOCK: a FIFO named as the archive must not hang the open.
            r.file = FileHandle::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY);
        } catch (const IoError &e) {
            r.status = e.err == ENOENT ? LockedArchive::Missing : LockedArchive::Failed;
            r.err = e.err;
            return r;
        }
        struct stat st;
        if (fstat(r.file.fd(), &st) != 0) {
            r.status = LockedArchive::Failed;
            r.err = errno;
            r.file = FileHandle();
            return r;
        }
        if (!S_ISREG(st.st_mode)) {
            r.status = LockedArchive::NotFile;
            r.file = FileHandle();
            return r;
        }
        bool locked = false;
        for (;;) {
            if (flock(r.file.fd(), LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                r.status = LockedArchive::Failed;
                r.err = errno;
                r.file = FileHandle();
                return r;
            }
            if (Clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!locked) {
            r.status = LockedArchive::Busy;
            r.file = FileHandle();
            return r;
        }
        // The writer we waited for may have renamed a new archive into place or removed
        // the last member (and with it the file): then the path names another file.
        struct stat now;
        if (stat(path.c_str(), &now) == 0 && sameFile(now, st)) {
            r.status = LockedArchive::Locked;
            return r;
        }
        r.file = FileHandle(); // start over with whatever the path names now
    }
}

void lockNewFile(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw IoError(errno, "lock");
}

} // namespace unlha
