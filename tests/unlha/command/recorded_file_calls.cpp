// The library's file calls (format/file_calls.h), recorded. Linking this file into a test
// program keeps the library's own definitions out of it.
#include "recorded_file_calls.h"

#include <cerrno>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/file_calls.h"

namespace unlha::test {

namespace {

struct OpenFile {
    int file = -1;      // -1: a folder
    std::string folder; // for a folder, its relative path
};

using OpenFiles = std::map<int, OpenFile>;

struct Recorder {
    std::string folder;
    std::vector<FileOp> ops;
    std::map<std::string, int> initialNames;
    std::map<int, std::string> initialContents;
    std::map<std::pair<dev_t, ino_t>, int> numbers;
    OpenFiles open;
    int nextNumber = 0;
    bool limited = false;
    std::uint64_t space = 0, grown = 0;
    std::function<void(const FileOp &)> onChange;

    // The path relative to the folder; false when it lies elsewhere.
    bool relative(const char *path, std::string &rel) const
    {
        const std::string p = path;
        if (p == folder) {
            rel.clear();
            return true;
        }
        if (p.size() <= folder.size() + 1 || p.compare(0, folder.size(), folder) != 0 || p[folder.size()] != '/')
            return false;
        rel = p.substr(folder.size() + 1);
        return true;
    }
    int number(const struct stat &st, bool fresh)
    {
        const auto key = std::make_pair(st.st_dev, st.st_ino);
        auto it = numbers.find(key);
        if (it != numbers.end() && !fresh)
            return it->second;
        numbers[key] = nextNumber;
        return nextNumber++;
    }
    int numberOf(const std::string &path)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return -1;
        return number(st, false);
    }
};

std::mutex lock;
Recorder *active = nullptr;

// A file that cannot be read fails the test with its name, never reads as empty.
std::string contentOf(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void add(FileOp op)
{
    active->ops.push_back(std::move(op));
    if (active->onChange)
        active->onChange(active->ops.back());
}

} // namespace

const char *kindName(FileOp::Kind k)
{
    static const char *const names[] = {"create",      "write",  "truncate", "sync",
                                        "sync folder", "rename", "link",     "unlink"};
    return names[k];
}

bool replay(const FileOp &op, std::string &content)
{
    if (op.kind == FileOp::Write) {
        if (content.size() < op.offset + op.bytes.size())
            content.resize(op.offset + op.bytes.size());
        content.replace(op.offset, op.bytes.size(), op.bytes);
        return true;
    }
    if (op.kind == FileOp::Truncate) {
        content.resize(op.offset);
        return true;
    }
    return false;
}

FileCallRecording::FileCallRecording(std::string folder)
{
    std::lock_guard<std::mutex> g(lock);
    if (active)
        throw std::logic_error("one recording at a time");
    auto *r = new Recorder;
    r->folder = std::move(folder);
    for (const auto &e : std::filesystem::recursive_directory_iterator(r->folder)) {
        if (!e.is_regular_file())
            continue;
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0)
            continue;
        const int n = r->number(st, true);
        r->initialNames[std::filesystem::relative(e.path(), r->folder).generic_string()] = n;
        r->initialContents[n] = contentOf(e.path().string());
    }
    active = r;
}

FileCallRecording::~FileCallRecording()
{
    std::lock_guard<std::mutex> g(lock);
    delete active;
    active = nullptr;
}

void FileCallRecording::limitSpace(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> g(lock);
    active->limited = true;
    active->space = bytes;
}

void FileCallRecording::onChange(std::function<void(const FileOp &)> act)
{
    std::lock_guard<std::mutex> g(lock);
    active->onChange = std::move(act);
}

std::uint64_t FileCallRecording::grown() const
{
    std::lock_guard<std::mutex> g(lock);
    return active->grown;
}

const std::vector<FileOp> &FileCallRecording::ops() const
{
    return active->ops;
}
const std::map<std::string, int> &FileCallRecording::initialNames() const
{
    return active->initialNames;
}
const std::map<int, std::string> &FileCallRecording::initialContents() const
{
    return active->initialContents;
}

} // namespace unlha::test

namespace unlha::sys {

using test::active;
using test::add;
using test::FileOp;
using test::lock;

int open(const char *path, int flags, unsigned mode)
{
    std::lock_guard<std::mutex> g(lock);
    std::string rel;
    const bool watched = active && active->relative(path, rel);
    const bool existed = watched && (flags & O_CREAT) && ::access(path, F_OK) == 0;
    const int fd = ::open(path, flags, mode);
    if (fd < 0 || !watched)
        return fd;
    struct stat st;
    const int saved = errno;
    if (::fstat(fd, &st) == 0) {
        test::OpenFile f;
        if (S_ISDIR(st.st_mode)) {
            f.folder = rel;
        } else {
            const bool created = (flags & O_CREAT) && !existed;
            f.file = active->number(st, created);
            if (created)
                add({FileOp::Create, f.file, rel, {}, 0, {}});
            else if (flags & O_TRUNC)
                add({FileOp::Truncate, f.file, rel, {}, 0, {}});
        }
        active->open[fd] = f;
    }
    errno = saved;
    return fd;
}

int close(int fd)
{
    std::lock_guard<std::mutex> g(lock);
    if (active)
        active->open.erase(fd);
    return ::close(fd);
}

ssize_t pwrite(int fd, const void *buf, std::size_t n, off_t offset)
{
    std::lock_guard<std::mutex> g(lock);
    const auto it = active ? active->open.find(fd) : test::OpenFiles::iterator();
    if (!active || it == active->open.end() || it->second.file < 0)
        return ::pwrite(fd, buf, n, offset);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    const auto at = static_cast<std::uint64_t>(offset);
    const auto end = static_cast<std::uint64_t>(st.st_size); // growth counts from the old end
    if (active->limited && at + n > end + active->space) {
        // as a full disk does: what fits is written, then nothing
        if (at >= end + active->space) {
            errno = ENOSPC;
            return -1;
        }
        n = static_cast<std::size_t>(end + active->space - at);
    }
    const ssize_t r = ::pwrite(fd, buf, n, offset);
    if (r > 0) {
        const auto done = static_cast<std::uint64_t>(r);
        const std::uint64_t growth = at + done > end ? at + done - end : 0;
        active->grown += growth;
        if (active->limited)
            active->space -= growth;
        add({FileOp::Write, it->second.file, {}, {}, at, std::string(static_cast<const char *>(buf), done)});
    }
    return r;
}

int ftruncate(int fd, off_t size)
{
    std::lock_guard<std::mutex> g(lock);
    const int r = ::ftruncate(fd, size);
    if (r == 0 && active) {
        auto it = active->open.find(fd);
        if (it != active->open.end() && it->second.file >= 0)
            add({FileOp::Truncate, it->second.file, {}, {}, static_cast<std::uint64_t>(size), {}});
    }
    return r;
}

namespace {
int recordSync(int fd, int r)
{
    if (r == 0 && active) {
        auto it = active->open.find(fd);
        if (it != active->open.end()) {
            if (it->second.file >= 0)
                add({FileOp::Sync, it->second.file, {}, {}, 0, {}});
            else
                add({FileOp::SyncFolder, -1, it->second.folder, {}, 0, {}});
        }
    }
    return r;
}

// A change of names: numbered by the file `from` names, recorded when it succeeded.
int recordNames(FileOp::Kind kind, const char *from, const char *to, int r, int number)
{
    std::string relFrom, relTo;
    if (r == 0 && active && active->relative(from, relFrom)) {
        if (to && !active->relative(to, relTo))
            throw std::logic_error("a name moved out of the recorded folder");
        add({kind, number, relFrom, relTo, 0, {}});
    }
    return r;
}
} // namespace

int fdatasync(int fd)
{
    std::lock_guard<std::mutex> g(lock);
    return recordSync(fd, ::fdatasync(fd));
}

int fsync(int fd)
{
    std::lock_guard<std::mutex> g(lock);
    return recordSync(fd, ::fsync(fd));
}

int rename(const char *from, const char *to)
{
    std::lock_guard<std::mutex> g(lock);
    const int n = active ? active->numberOf(from) : -1;
    return recordNames(FileOp::Rename, from, to, ::rename(from, to), n);
}

int renameNoReplace(const char *from, const char *to)
{
    std::lock_guard<std::mutex> g(lock);
    const int n = active ? active->numberOf(from) : -1;
    return recordNames(FileOp::Rename, from, to, ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE), n);
}

int link(const char *from, const char *to)
{
    std::lock_guard<std::mutex> g(lock);
    const int n = active ? active->numberOf(from) : -1;
    return recordNames(FileOp::Link, from, to, ::link(from, to), n);
}

int unlink(const char *path)
{
    std::lock_guard<std::mutex> g(lock);
    const int n = active ? active->numberOf(path) : -1;
    return recordNames(FileOp::Unlink, path, nullptr, ::unlink(path), n);
}

} // namespace unlha::sys
