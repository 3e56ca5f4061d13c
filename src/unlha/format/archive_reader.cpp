#include "format/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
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

// Members a chain walk found, for the search below.
struct Chain {
    std::uint64_t end = 0; // where the walk stopped
    bool complete = false; // it reached the end of the file, or an end mark with only zeros after it
};

bool onlyZerosFrom(ArchiveSource &src, std::uint64_t pos)
{
    std::vector<std::uint8_t> buf(64 * 1024);
    while (pos < src.size()) {
        const std::size_t got = src.readAt(pos, buf.data(), buf.size());
        if (got == 0)
            return false;
        if (std::any_of(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got), [](auto c) { return c != 0; }))
            return false;
        pos += got;
    }
    return true;
}

class ArchiveSearch {
public:
    explicit ArchiveSearch(ArchiveSource &src)
        : src_(src)
    {}

    // The archive inside a file that does not start with one: see kSelfExtractScan.
    std::uint64_t find()
    {
        const std::uint64_t size = src_.size();
        const std::uint64_t limit = std::min(size, kSelfExtractScan);
        std::vector<std::uint8_t> block;
        std::vector<Candidate> found;
        constexpr std::size_t kBlock = 1 << 20, kOverlap = 7;
        for (std::uint64_t base = 1; base < limit; base += kBlock) {
            block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock + kOverlap, size - base)));
            block.resize(src_.readAt(base, block.data(), block.size()));
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, limit - base));
            for (std::size_t i = 0; i < n && i + kOverlap <= block.size(); ++i) {
                const std::uint8_t *d = block.data() + i;
                if (d[2] != '-' || d[6] != '-' || d[0] == 0)
                    continue;
                std::optional<MemberHeader> h = verifiedHeader(base + i);
                if (!h)
                    continue;
                Chain c = walk(base + i);
                if (c.complete && firstMemberDecodes(*h, true))
                    return base + i;
                found.push_back({base + i, c.end, std::move(*h)});
            }
        }
        // No chain runs to the end (something follows the archive): the one that runs
        // furthest and whose first member decodes. Decoding is bounded to a few tries.
        std::stable_sort(found.begin(), found.end(), [](const auto &x, const auto &y) { return x.end > y.end; });
        for (std::size_t i = 0; i < found.size() && i < 8; ++i)
            if (firstMemberDecodes(found[i].header, false))
                return found[i].offset;
        return 0;
    }

private:
    struct Candidate {
        std::uint64_t offset, end;
        MemberHeader header;
    };

    // A header whose checksum or CRC holds and whose data lies inside the file.
    std::optional<MemberHeader> verifiedHeader(std::uint64_t pos)
    {
        HeaderParse r = readHeader(src_, pos, buf_);
        if (r.status != HeaderParse::Status::Ok || !r.verified)
            return std::nullopt;
        r.header.headerOffset = pos;
        const std::uint64_t dataAt = pos + r.header.headerSize;
        if (dataAt > src_.size() || r.header.packedSize > src_.size() - dataAt)
            return std::nullopt;
        return std::move(r.header);
    }

    // Follows the members from pos as the reader would. Offsets of chains that did not run
    // to the end are remembered, so that a later candidate inside one stops there: the whole
    // search reads each member header a bounded number of times.
    Chain walk(std::uint64_t pos)
    {
        std::vector<std::uint64_t> visited;
        Chain c;
        for (;;) {
            if (pos == src_.size()) {
                c.complete = true;
                break;
            }
            if (incomplete_.count(pos))
                break;
            visited.push_back(pos);
            HeaderParse r = readHeader(src_, pos, buf_);
            if (r.status == HeaderParse::Status::EndMark) {
                c.complete = onlyZerosFrom(src_, pos);
                break;
            }
            const std::uint64_t dataAt = pos + r.header.headerSize;
            if (r.status != HeaderParse::Status::Ok || dataAt > src_.size() ||
                r.header.packedSize > src_.size() - dataAt)
                break;
            pos = dataAt + r.header.packedSize;
        }
        c.end = pos;
        if (!c.complete)
            incomplete_.insert(visited.begin(), visited.end());
        return c;
    }

    // The first member's data decodes with its CRC. A method we cannot decode counts only
    // when the chain is otherwise sound (complete). Past kDecodeCheck bytes of output without
    // a fault the member counts as decoding: a few bytes of crafted data can ask for
    // gigabytes, and the check is there to refuse noise, not to test the archive.
    bool firstMemberDecodes(const MemberHeader &h, bool chainComplete)
    {
        struct Enough {};
        struct Bounded : ByteWriter {
            std::uint64_t n = 0;
            void write(const std::uint8_t *, std::size_t k) override
            {
                n += k;
                if (n > kDecodeCheck)
                    throw Enough{};
            }
        } sink;
        try {
            MemberDecode d = decodeMember(src_, h, sink);
            return d.methodSupported ? d.crcOk : chainComplete;
        } catch (const Enough &) {
            return true;
        } catch (const CodecError &) {
            return false;
        }
    }
    static constexpr std::uint64_t kDecodeCheck = 1 << 20;

    ArchiveSource &src_;
    std::vector<std::uint8_t> buf_;
    std::unordered_set<std::uint64_t> incomplete_;
};

// A self-extractor's code wrapped as a first member that no reader decodes: method -pms-, a
// level byte no header has, a checksum that holds, and a packed size that leads exactly to
// the first real header. Returns that header's offset, or 0.
std::uint64_t skipWrappedProgram(ArchiveSource &src)
{
    std::vector<std::uint8_t> d(257);
    d.resize(src.readAt(0, d.data(), d.size()));
    if (d.size() < 22 || std::memcmp(d.data() + 2, "-pms-", 5) != 0 || d[20] <= 3)
        return 0;
    const std::size_t len = static_cast<std::size_t>(d[0]) + 2;
    if (len < 22 || d.size() < len)
        return 0;
    unsigned sum = 0;
    for (std::size_t i = 2; i < len; ++i)
        sum += d[i];
    if (static_cast<std::uint8_t>(sum) != d[1])
        return 0;
    const std::uint64_t next =
        len + (static_cast<std::uint64_t>(d[7]) | (static_cast<std::uint64_t>(d[8]) << 8) |
               (static_cast<std::uint64_t>(d[9]) << 16) | (static_cast<std::uint64_t>(d[10]) << 24));
    if (next >= src.size())
        return 0;
    std::vector<std::uint8_t> buf;
    HeaderParse r = readHeader(src, next, buf);
    return r.status == HeaderParse::Status::Ok && r.verified ? next : 0;
}

} // namespace

ArchiveScanner::ArchiveScanner(ArchiveSource &src)
    : src_(src)
{
    scan_.fileSize = size_ = src.size();
}

void ArchiveScanner::fail(ArchiveScan::Status st, const std::string &why)
{
    scan_.status = st;
    scan_.error = why + at(pos_);
    scan_.endOffset = pos_;
    ended_ = true;
}

// What seems cut off at the size known may have been appended since: read it again against
// the current size (a bounded number of times) before calling it damage.
bool ArchiveScanner::grewMeanwhile()
{
    if (regrown_ == 64 || !src_.grew())
        return false;
    ++regrown_;
    size_ = scan_.fileSize = src_.size();
    return true;
}

std::optional<MemberHeader> ArchiveScanner::next()
{
    while (!ended_) {
        // The end of the file without an end mark: the end, unless it was appended to.
        if (pos_ >= size_ && !grewMeanwhile()) {
            scan_.endOffset = pos_;
            ended_ = true;
            break;
        }
        if (pos_ >= size_)
            continue;
        HeaderParse r = readHeader(src_, pos_, buf_);
        if (pos_ == 0) {
            // Only a file that does not start like an archive is searched: a damaged first
            // header must not make the reader skip to the second member. A 00 byte followed
            // by more than zero padding is no empty archive (an Amiga program starts 00 00 03 F3).
            const bool emptyArchive =
                r.status == HeaderParse::Status::EndMark && size_ <= 512 && onlyZerosFrom(src_, 0);
            std::uint64_t found = 0;
            if (r.status == HeaderParse::Status::Bad && looksLikeHeader(buf_.data(), buf_.size()))
                found = skipWrappedProgram(src_);
            else if ((r.status == HeaderParse::Status::Bad || r.status == HeaderParse::Status::EndMark) &&
                     !emptyArchive)
                found = ArchiveSearch(src_).find();
            if (found) {
                scan_.archiveOffset = pos_ = found;
                r = readHeader(src_, pos_, buf_);
            } else if (r.status == HeaderParse::Status::EndMark && !emptyArchive) {
                fail(ArchiveScan::Status::NotArchive, "not an LHA archive");
                break;
            }
        }
        if (r.status == HeaderParse::Status::EndMark) {
            scan_.hasEndMark = true;
            scan_.endOffset = pos_;
            ended_ = true;
            break;
        }
        if (r.status == HeaderParse::Status::Bad && grewMeanwhile())
            continue;
        if (r.status == HeaderParse::Status::Bad) {
            const bool first = members_ == 0 && pos_ == scan_.archiveOffset;
            if (first && !looksLikeHeader(buf_.data(), buf_.size()))
                fail(ArchiveScan::Status::NotArchive, "not an LHA archive");
            else
                fail(ArchiveScan::Status::Damaged, members_ == 0 || looksLikeHeader(buf_.data(), buf_.size())
                                                       ? r.error
                                                       : "unexpected bytes after the last member (" + r.error + ")");
            break;
        }
        MemberHeader h = std::move(r.header);
        h.headerOffset = pos_;
        std::uint64_t dataAt = pos_ + h.headerSize;
        if ((dataAt > size_ || h.packedSize > size_ - dataAt) && grewMeanwhile())
            continue;
        if (dataAt > size_ || h.packedSize > size_ - dataAt) {
            fail(ArchiveScan::Status::Damaged, "member data truncated (" + h.path + ")");
            break;
        }
        pos_ = h.endOffset();
        ++members_;
        return h;
    }
    return std::nullopt;
}

ArchiveScan scanArchive(ArchiveSource &src)
{
    ArchiveScanner walk(src);
    std::vector<MemberHeader> members;
    while (std::optional<MemberHeader> h = walk.next())
        members.push_back(std::move(*h));
    ArchiveScan scan = walk.result();
    scan.members = std::move(members);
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

MemberDecode decodeMember(ArchiveSource &src, const MemberHeader &h, ByteWriter &out, const ProgressFn &progress,
                          unsigned threads)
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
    DecodeOptions opt;
    opt.segmentBits = &h.segmentBits;
    opt.threads = threads;
    DecodeResult d = decode(*m, in, h.packedSize, h.originalSize, out, progress, opt);
    result.bytes = d.outputBytes;
    result.crcOk = d.crc == h.crc && d.outputBytes == h.originalSize;
    return result;
}

} // namespace unlha
