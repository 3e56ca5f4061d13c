#include "format/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "format/file_io.h"

namespace unlha {

FileSource::FileSource(int fd)
    : fd_(fd),
      size_(fileSize(fd))
{}

std::size_t FileSource::readAt(std::uint64_t offset, std::uint8_t *buf, std::size_t n)
{
    if (offset >= size_)
        return 0;
    if (n > size_ - offset)
        n = static_cast<std::size_t>(size_ - offset);
    return unlha::readAt(fd_, offset, buf, n);
}

bool FileSource::grew()
{
    const std::uint64_t now = fileSize(fd_);
    if (now <= size_)
        return false;
    size_ = now;
    return true;
}

std::size_t MemorySource::readAt(std::uint64_t offset, std::uint8_t *buf, std::size_t n)
{
    if (offset >= size_)
        return 0;
    if (n > size_ - offset)
        n = static_cast<std::size_t>(size_ - offset);
    std::memcpy(buf, data_ + offset, n);
    return n;
}

SourceRangeReader::SourceRangeReader(ArchiveSource &src, std::uint64_t offset, std::uint64_t length)
    : src_(src),
      pos_(offset),
      left_(length)
{}

std::size_t SourceRangeReader::read(std::uint8_t *buf, std::size_t n)
{
    if (n > left_)
        n = static_cast<std::size_t>(left_);
    if (n == 0)
        return 0;
    std::size_t got = src_.readAt(pos_, buf, n);
    pos_ += got;
    left_ = got < n ? 0 : left_ - got;
    return got;
}

namespace {

std::string at(std::uint64_t offset)
{
    return " at offset " + std::to_string(offset);
}

// A header signature "-xxx-" at offset 2: the start of something meant as an LHA header.
bool looksLikeHeader(const std::uint8_t *d, std::size_t n)
{
    return n >= 7 && d[2] == '-' && d[6] == '-';
}

} // namespace

namespace {

// Reads and decodes the header at pos, reading more of the file as the header asks.
HeaderParse readHeader(ArchiveSource &src, std::uint64_t pos, std::vector<std::uint8_t> &buf)
{
    const std::uint64_t left = src.size() - pos;
    std::size_t want = 256;
    HeaderParse r;
    for (;;) {
        std::size_t n = left < want ? static_cast<std::size_t>(left) : want;
        buf.resize(n);
        buf.resize(src.readAt(pos, buf.data(), n));
        r = decodeHeader(buf.data(), buf.size());
        if (r.status != HeaderParse::Status::NeedMore)
            break;
        if (r.needed <= buf.size() || r.needed > kMaxHeaderSize) { // cannot happen; never loop
            r.status = HeaderParse::Status::Bad;
            r.error = "header too large";
            break;
        }
        if (r.needed > left) {
            r.status = HeaderParse::Status::Bad;
            r.error = buf.size() < left ? "read error" : "truncated header";
            break;
        }
        // Grow at least twofold: a level-1 chain of many small ext headers asks for a few
        // bytes more each time, and re-reading it from the start must stay cheap.
        want = std::max(r.needed, std::min<std::size_t>(2 * buf.size(), kMaxHeaderSize));
    }
    return r;
}

// The offset of the first header in the first kSelfExtractScan bytes whose checksum or CRC
// holds and whose data lies inside the file; 0 when there is none.
std::uint64_t findEmbeddedArchive(ArchiveSource &src)
{
    const std::uint64_t size = src.size();
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSelfExtractScan + 7)));
    head.resize(src.readAt(0, head.data(), head.size()));
    std::vector<std::uint8_t> buf;
    for (std::size_t off = 1; off + 7 <= head.size() && off < kSelfExtractScan; ++off) {
        if (head[off + 2] != '-' || head[off + 3] != 'l' || head[off + 6] != '-' || head[off] == 0)
            continue;
        HeaderParse r = readHeader(src, off, buf);
        if (r.status != HeaderParse::Status::Ok || !r.verified)
            continue;
        const std::uint64_t dataAt = off + r.header.headerSize;
        if (dataAt <= size && r.header.packedSize <= size - dataAt)
            return off;
    }
    return 0;
}

} // namespace

ArchiveScan scanArchive(ArchiveSource &src)
{
    ArchiveScan scan;
    scan.fileSize = src.size();
    std::uint64_t size = scan.fileSize;
    std::vector<std::uint8_t> buf;
    std::uint64_t pos = 0;
    auto fail = [&](ArchiveScan::Status st, const std::string &why) {
        scan.status = st;
        scan.error = why + at(pos);
        scan.endOffset = pos;
        return scan;
    };
    // What seems cut off at the size known may have been appended since: read it again
    // against the current size (a bounded number of times) before calling it damage.
    int regrown = 0;
    auto grewMeanwhile = [&] {
        if (regrown == 64 || !src.grew())
            return false;
        ++regrown;
        size = scan.fileSize = src.size();
        return true;
    };
    for (;;) {
        // The end of the file without an end mark: the end, unless it was appended to.
        if (pos >= size && !grewMeanwhile())
            break;
        if (pos >= size)
            continue;
        HeaderParse r = readHeader(src, pos, buf);
        // Only a file that does not start like an archive is searched: a damaged first
        // header must not make the reader skip to the second member.
        if (r.status == HeaderParse::Status::Bad && pos == 0 && !looksLikeHeader(buf.data(), buf.size())) {
            if (std::uint64_t found = findEmbeddedArchive(src)) {
                scan.archiveOffset = pos = found;
                r = readHeader(src, pos, buf);
            }
        }
        if (r.status == HeaderParse::Status::EndMark) {
            scan.hasEndMark = true;
            scan.endOffset = pos;
            return scan;
        }
        if (r.status == HeaderParse::Status::Bad && grewMeanwhile())
            continue;
        if (r.status == HeaderParse::Status::Bad) {
            bool first = scan.members.empty() && pos == scan.archiveOffset;
            if (first && !looksLikeHeader(buf.data(), buf.size()))
                return fail(ArchiveScan::Status::NotArchive, "not an LHA archive");
            return fail(ArchiveScan::Status::Damaged, scan.members.empty() || looksLikeHeader(buf.data(), buf.size())
                                                          ? r.error
                                                          : "unexpected bytes after the last member (" + r.error + ")");
        }
        MemberHeader h = std::move(r.header);
        h.headerOffset = pos;
        std::uint64_t dataAt = pos + h.headerSize;
        if ((dataAt > size || h.packedSize > size - dataAt) && grewMeanwhile())
            continue;
        if (dataAt > size || h.packedSize > size - dataAt)
            return fail(ArchiveScan::Status::Damaged, "member data truncated (" + h.path + ")");
        pos = h.endOffset();
        scan.members.push_back(std::move(h));
    }
    scan.endOffset = pos;
    return scan;
}

void copyRange(ArchiveSource &src, std::uint64_t offset, std::uint64_t length, ByteWriter &out)
{
    std::vector<std::uint8_t> buf(64 * 1024);
    while (length > 0) {
        std::size_t n = length < buf.size() ? static_cast<std::size_t>(length) : buf.size();
        std::size_t got = src.readAt(offset, buf.data(), n);
        if (got == 0)
            throw std::runtime_error("archive ends inside a member");
        out.write(buf.data(), got);
        offset += got;
        length -= got;
    }
}

namespace {
// Passes bytes on while taking their CRC.
class CrcWriter : public ByteWriter {
public:
    explicit CrcWriter(ByteWriter &out)
        : out_(out)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        crc = crc16(crc, buf, n);
        bytes += n;
        out_.write(buf, n);
    }
    std::uint16_t crc = 0;
    std::uint64_t bytes = 0;

private:
    ByteWriter &out_;
};
} // namespace

MemberDecode decodeMember(ArchiveSource &src, const MemberHeader &h, ByteWriter &out, const ProgressFn &progress)
{
    MemberDecode result;
    if (h.isDirectory()) {
        result.crcOk = true;
        return result;
    }
    // Stored data (-lh0-, LArc's -lz4-, PMarc's -pm0-) is copied here; no codec needed.
    if (h.methodId == "-lh0-" || h.methodId == "-lz4-" || h.methodId == "-pm0-") {
        if (h.packedSize != h.originalSize)
            throw CodecError("stored member with two sizes");
        CrcWriter crc(out);
        std::vector<std::uint8_t> buf(64 * 1024);
        std::uint64_t offset = h.dataOffset(), left = h.packedSize;
        while (left > 0) {
            std::size_t n = left < buf.size() ? static_cast<std::size_t>(left) : buf.size();
            std::size_t got = src.readAt(offset, buf.data(), n);
            if (got == 0)
                throw CodecError("stored data ends early");
            crc.write(buf.data(), got);
            offset += got;
            left -= got;
            if (progress)
                progress(crc.bytes);
        }
        result.bytes = crc.bytes;
        result.crcOk = crc.crc == h.crc;
        return result;
    }
    std::optional<Method> m = methodFromId(h.methodId);
    if (!m || !canDecode(*m)) {
        result.methodSupported = false;
        return result;
    }
    SourceRangeReader in(src, h.dataOffset(), h.packedSize);
    DecodeResult d = decode(*m, in, h.packedSize, h.originalSize, out, progress);
    result.bytes = d.outputBytes;
    result.crcOk = d.crc == h.crc && d.outputBytes == h.originalSize;
    return result;
}

} // namespace unlha
