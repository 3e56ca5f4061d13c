#include "command/temp_file.h"

#include "format/file_calls.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace unlha {

namespace {

std::string nameOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string &dir, const std::string &name)
{
    return (dir == "/" ? std::string() : dir) + "/" + name;
}

} // namespace

void discard(TempFile &t)
{
    // The name goes first: a named new file is another writer's once its lock is let go.
    // Its registration goes before it: from then on the name may be another writer's.
    t.registered.release();
    if (!t.path.empty())
        sys::unlink(t.path.c_str());
    t.path.clear();
    t.file = FileHandle();
}

std::string rewriteTempPath(const std::string &dir, const std::string &archive, ino_t archiveInode)
{
    char inode[24];
    std::snprintf(inode, sizeof inode, "%llx", static_cast<unsigned long long>(archiveInode));
    return inFolder(dir, "." + nameOf(archive) + "." + inode + ".tmp");
}

std::string newTempPath(const std::string &dir, const std::string &archive)
{
    // The destination's folder by device and inode: writers of x.lzh in two folders never
    // share the name, however the paths are spelt. (Cut so that the name fits NAME_MAX.)
    const std::size_t slash = archive.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : archive.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return inFolder(dir, "." + nameOf(archive).substr(0, 200) + ".new.tmp"); // no folder: the link fails
    char id[48];
    std::snprintf(id, sizeof id, ".%llx.%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return inFolder(dir, "." + nameOf(archive).substr(0, 200) + id + ".new.tmp");
}

TempFile createRewriteTemp(const std::string &dir, const std::string &archive, ino_t archiveInode)
{
    TempFile t;
    t.path = rewriteTempPath(dir, archive, archiveInode);
    // Only the holder of the archive's lock uses this name: what is there was left by a
    // rewrite that was killed.
    sys::unlink(t.path.c_str());
    TempCreation creating;
    t.file = FileHandle::open(t.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    t.registered = TempRegistration(AT_FDCWD, t.path);
    return t;
}

TempFile createNamedNewTemp(const std::string &dir, const std::string &archive, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    TempFile t;
    t.path = newTempPath(dir, archive);
    for (;;) {
        // Not O_EXCL: the file may be another writer's, or a killed one's; the lock decides.
        t.file = FileHandle::open(t.path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
        while (flock(t.file.fd(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw IoError(errno, "lock " + t.path);
            if (Clock::now() >= deadline)
                throw IoError(EWOULDBLOCK, t.path);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The writer we waited for has linked its file in or removed it: start over with
        // whatever the name holds now.
        struct stat locked, named;
        if (fstat(t.file.fd(), &locked) == 0 && ::stat(t.path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            if (sys::ftruncate(t.file.fd(), 0) != 0)
                throw IoError(errno, "truncate " + t.path);
            t.registered = TempRegistration(AT_FDCWD, t.path);
            return t;
        }
        t.file = FileHandle();
    }
}

bool linkNewArchive(TempFile &t, const std::string &archive)
{
    // RENAME_NOREPLACE, or link() where the file system lacks it.
    t.registered.release();
    int r = sys::renameNoReplace(t.path.c_str(), archive.c_str());
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        r = sys::link(t.path.c_str(), archive.c_str());
        if (r == 0)
            sys::unlink(t.path.c_str());
    }
    if (r == 0) {
        t.path.clear();
        return true;
    }
    const int err = errno;
    discard(t);
    if (err == EEXIST)
        return false;
    throw IoError(err, "create " + archive);
}

} // namespace unlha
