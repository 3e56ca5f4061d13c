#include "format/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/file_calls.h"

namespace unlha {

IoError::IoError(int errnoValue, const std::string &what)
    : std::runtime_error(what + ": " + std::strerror(errnoValue)),
      err(errnoValue)
{}

FileHandle &FileHandle::operator=(FileHandle &&o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            sys::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        sys::close(fd_);
}

FileHandle FileHandle::open(const std::string &path, int flags, unsigned mode)
{
    int fd;
    do {
        fd = sys::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw IoError(errno, path);
    return FileHandle(fd);
}

void FileHandle::close()
{
    if (fd_ < 0)
        return;
    int fd = release();
    // close() may report a deferred write error (NFS, quota); EINTR still closed the fd.
    if (sys::close(fd) != 0 && errno != EINTR)
        throw IoError(errno, "close");
}

std::uint64_t fileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        throw IoError(errno, "fstat");
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t readAt(int fd, std::uint64_t offset, std::uint8_t *buf, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno, "read");
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void writeAt(int fd, std::uint64_t offset, const std::uint8_t *buf, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = sys::pwrite(fd, buf + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno, "write");
        }
        if (r == 0)
            throw IoError(ENOSPC, "write");
        done += static_cast<std::size_t>(r);
    }
}

FileReader::FileReader(int fd, std::uint64_t offset, std::uint64_t limit, std::size_t bufferSize)
    : fd_(fd),
      pos_(offset),
      remaining_(limit),
      buf_(bufferSize ? bufferSize : 1)
{}

bool FileReader::fill()
{
    if (remaining_ == 0)
        return false;
    std::size_t want = buf_.size();
    if (remaining_ < want)
        want = static_cast<std::size_t>(remaining_);
    std::size_t got = readAt(fd_, pos_, buf_.data(), want);
    pos_ += got;
    remaining_ = got < want ? 0 : remaining_ - got; // a short read means end of file
    next_ = 0;
    end_ = got;
    return got > 0;
}

std::size_t FileReader::read(std::uint8_t *buf, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        if (next_ == end_ && !fill())
            break;
        std::size_t k = end_ - next_;
        if (k > n - done)
            k = n - done;
        std::memcpy(buf + done, buf_.data() + next_, k);
        next_ += k;
        done += k;
    }
    return done;
}

FileWriter::FileWriter(int fd, std::uint64_t offset, std::size_t bufferSize)
    : fd_(fd),
      pos_(offset),
      buf_(bufferSize ? bufferSize : 1)
{}

FileWriter::~FileWriter() = default;

void FileWriter::write(const std::uint8_t *buf, std::size_t n)
{
    if (n >= buf_.size()) {
        flush();
        writeAt(fd_, pos_, buf, n);
        pos_ += n;
        return;
    }
    if (used_ + n > buf_.size())
        flush();
    std::memcpy(buf_.data() + used_, buf, n);
    used_ += n;
}

void FileWriter::flush()
{
    if (used_ == 0)
        return;
    writeAt(fd_, pos_, buf_.data(), used_);
    pos_ += used_;
    used_ = 0;
}

void FileWriter::seek(std::uint64_t offset)
{
    flush();
    pos_ = offset;
}

void FileWriter::truncateHere()
{
    flush();
    if (sys::ftruncate(fd_, static_cast<off_t>(pos_)) != 0)
        throw IoError(errno, "truncate");
}

void FileWriter::sync()
{
    flush();
    if (sys::fdatasync(fd_) != 0)
        throw IoError(errno, "sync");
}

} // namespace unlha
