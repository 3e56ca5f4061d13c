// Walks the members of an LHA archive: their headers and where their data lies.
//
// The reader never trusts the file: a header that does not parse, sizes that point past the
// end of the file or bytes after the last member that are neither an end mark nor a header
// end the walk with an error, and the members read before it are kept. A header or data
// that runs past the size known at open is read again against the file's current size
// first: a writer appending beside the reader has committed meanwhile, and that is no damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "format/member_header.h"

namespace unlha {

// Random access to the bytes of an archive.
struct ArchiveSource {
    virtual ~ArchiveSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to n bytes at offset; fewer only at the end. Throws IoError on failure.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t *buf, std::size_t n) = 0;
    // Takes the source's current size when it has grown since it was known (a writer
    // appended meanwhile); true then.
    virtual bool grew() { return false; }
};

// An open file (pread; the descriptor's offset is not used or moved). Not owning.
class FileSource : public ArchiveSource {
public:
    explicit FileSource(int fd);
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t *buf, std::size_t n) override;
    bool grew() override;

private:
    int fd_;
    std::uint64_t size_;
};

// Bytes in memory (tests, the fuzzer). Not owning.
class MemorySource : public ArchiveSource {
public:
    MemorySource(const std::uint8_t *data, std::size_t size)
        : data_(data),
          size_(size)
    {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t *buf, std::size_t n) override;

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

// Reads one range of a source sequentially (a member's data for the decoder).
class SourceRangeReader : public ByteReader {
public:
    SourceRangeReader(ArchiveSource &src, std::uint64_t offset, std::uint64_t length);
    std::size_t read(std::uint8_t *buf, std::size_t n) override;

private:
    ArchiveSource &src_;
    std::uint64_t pos_, left_;
};

struct ArchiveScan {
    enum class Status {
        Ok,         // every member read; the walk ended at an end mark or at end of file
        NotArchive, // the file does not start with an LHA header
        Damaged,    // a bad header or truncated data after `members`
    };
    Status status = Status::Ok;
    std::string error; // what was wrong, with its offset
    std::vector<MemberHeader> members;
    std::uint64_t fileSize = 0;
    // Where a member appended to the archive goes: the end mark when there is one, else the
    // end of the last member (end of file). When damaged: the end of the last good member.
    std::uint64_t endOffset = 0;
    bool hasEndMark = false;
    // Where the first member starts: 0, or the size of the program before the archive in a
    // self-extracting file. Writers do not change such files.
    std::uint64_t archiveOffset = 0;
    bool ok() const { return status == Status::Ok; }
};

// An empty file (nothing, or a 00 end mark with at most 512 bytes of zeros) gives Ok with no
// members and endOffset 0. A file that does not start with a header, or starts with 00 and
// more, is searched for a self-extractor's archive: a header in the first kSelfExtractScan
// bytes whose checksum (levels 0, 1) or CRC (ext 0x00) holds, whose data lies inside the file
// and whose first member decodes. Of those, the first whose chain of members runs to the end
// of the file (or to an end mark with only zeros after it) wins, since a program may carry a
// small member of its own; failing that, the one that runs furthest. A first member of
// method -pms- with a level byte above 3 (a program wrapped as a member) is skipped.
// Stubs are far smaller than 32 MiB; the bound keeps "not an LHA archive" for a large file
// of something else to one read of its first 32 MiB.
constexpr std::uint64_t kSelfExtractScan = 32 * 1024 * 1024;
ArchiveScan scanArchive(ArchiveSource &src);

// The same walk one member at a time, for a reader that starts on the first members while
// the walk goes on. scanArchive() is this walk to its end.
class ArchiveScanner {
public:
    explicit ArchiveScanner(ArchiveSource &src);
    // The next member; nothing once the walk has ended, and from then on. Throws IoError.
    std::optional<MemberHeader> next();
    bool ended() const { return ended_; }
    // How the walk ended (status, error, end offset, end mark, archive offset), once it has;
    // `members` stays empty: next() hands them out.
    const ArchiveScan &result() const { return scan_; }

private:
    void fail(ArchiveScan::Status st, const std::string &why);
    bool grewMeanwhile();

    ArchiveSource &src_;
    ArchiveScan scan_;
    std::uint64_t size_ = 0, pos_ = 0;
    std::size_t members_ = 0; // handed out so far
    int regrown_ = 0;
    bool ended_ = false;
    std::vector<std::uint8_t> buf_;
};

// Copies length bytes at offset to out (raw member copies when an archive is rewritten).
// Throws IoError, or std::runtime_error when the source ends early.
void copyRange(ArchiveSource &src, std::uint64_t offset, std::uint64_t length, ByteWriter &out);

struct MemberDecode {
    bool methodSupported = true;
    bool crcOk = false;
    std::uint64_t bytes = 0;
};

// Decodes one member's data to out and checks its CRC. Returns methodSupported = false
// (writing nothing) for a method this library cannot decode; throws CodecError for malformed
// data and IoError for read or write failures.
// `threads`: decoding threads for a member with a segment record (0: one per core; 1: none).
MemberDecode decodeMember(ArchiveSource &src, const MemberHeader &h, ByteWriter &out, const ProgressFn &progress = {},
                          unsigned threads = 1);

} // namespace unlha
