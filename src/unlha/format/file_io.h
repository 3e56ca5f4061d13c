// Buffered POSIX file access for archives and member data.
//
// Every failure throws IoError carrying the errno value, so that callers can tell a full
// disk (ENOSPC, EDQUOT) or an unwritable destination (EACCES, EROFS, ENOENT) from other
// faults. Nothing here retries or prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/codec.h"

namespace unlha {

struct IoError : std::runtime_error {
    IoError(int errnoValue, const std::string &what);
    int err; // errno of the failed call (EIO when a read came up short)
};

// Owns a file descriptor; closes it on destruction.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : fd_(fd)
    {}
    FileHandle(FileHandle &&o) noexcept
        : fd_(o.release())
    {}
    FileHandle &operator=(FileHandle &&o) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    // open(2) with O_CLOEXEC added; throws IoError naming the path.
    static FileHandle open(const std::string &path, int flags, unsigned mode = 0666);

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void close(); // reports a failing close(2) as IoError

private:
    int fd_ = -1;
};

// Size of an open file (fstat).
std::uint64_t fileSize(int fd);

// pread until n bytes or end of file; returns the count read.
std::size_t readAt(int fd, std::uint64_t offset, std::uint8_t *buf, std::size_t n);
// pwrite all n bytes at offset, or throw.
void writeAt(int fd, std::uint64_t offset, const std::uint8_t *buf, std::size_t n);

// Reads sequentially from a range of a file through a buffer, using pread so that several
// readers may share one descriptor. limit = bytes available from offset (UINT64_MAX = to EOF).
class FileReader : public ByteReader {
public:
    explicit FileReader(int fd, std::uint64_t offset = 0, std::uint64_t limit = UINT64_MAX,
                        std::size_t bufferSize = 64 * 1024);
    std::size_t read(std::uint8_t *buf, std::size_t n) override;
    std::uint64_t position() const { return pos_ - (end_ - next_); }

private:
    bool fill();
    int fd_;
    std::uint64_t pos_;       // file offset of the next pread
    std::uint64_t remaining_; // bytes of the range not yet pread
    std::vector<std::uint8_t> buf_;
    std::size_t next_ = 0, end_ = 0;
};

// Writes sequentially through a buffer starting at a file offset (pwrite; the descriptor's
// own offset is not used). seek() flushes first, so a writer can go back and rewrite a region,
// as the member writer does with a reserved header.
class FileWriter : public ByteWriter {
public:
    explicit FileWriter(int fd, std::uint64_t offset = 0, std::size_t bufferSize = 64 * 1024);
    ~FileWriter() override; // does not flush: call flush() and see its errors
    void write(const std::uint8_t *buf, std::size_t n) override;
    void flush();
    void seek(std::uint64_t offset);
    std::uint64_t position() const { return pos_ + used_; }
    // flush(), then cut the file at the current position (ftruncate).
    void truncateHere();
    // flush(), then fdatasync(2).
    void sync();
    int fd() const { return fd_; }

private:
    int fd_;
    std::uint64_t pos_; // file offset of buf_[0]
    std::vector<std::uint8_t> buf_;
    std::size_t used_ = 0;
};

} // namespace unlha
