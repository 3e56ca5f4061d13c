#include "format/member_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace unlha {
namespace {

const char kSourcePrefix[] = "source ";

// Reads the source file, marking its failures as source errors.
class SourceReader : public ByteReader {
public:
    SourceReader(int fd, const std::string &path)
        : in_(fd),
          path_(path)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        std::size_t got;
        try {
            got = in_.read(buf, n);
        } catch (const IoError &e) {
            throw IoError(e.err, kSourcePrefix + path_);
        }
        total += got;
        return got;
    }
    std::uint64_t total = 0;

private:
    FileReader in_;
    const std::string &path_;
};

std::uint64_t storeData(int fd, const std::string &path, FileWriter &out, std::uint16_t &crc,
                        const ProgressFn &progress)
{
    SourceReader in(fd, path);
    std::vector<std::uint8_t> buf(64 * 1024);
    crc = 0;
    for (;;) {
        std::size_t n = in.read(buf.data(), buf.size());
        if (n == 0)
            break;
        crc = crc16(crc, buf.data(), n);
        out.write(buf.data(), n);
        if (progress)
            progress(in.total);
    }
    return in.total;
}

// Tiny files never shrink, and libarchive cannot read some of them compressed.
constexpr std::uint64_t kTinyFile = 3;
// Files this close to 4 GiB reserve the 64-bit size header: compressed data can outgrow them.
constexpr std::uint64_t kLargeMargin = std::uint64_t(1) << 28;

} // namespace

bool isSourceError(const IoError &e)
{
    return std::string_view(e.what()).starts_with(kSourcePrefix);
}

MemberHeader writeMember(FileWriter &out, const std::string &sourcePath, const std::string &memberPath,
                         const MemberWriteOptions &opt)
{
    FileHandle src;
    try {
        src = FileHandle::open(sourcePath, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    } catch (const IoError &e) {
        throw IoError(e.err, kSourcePrefix + sourcePath);
    }
    struct stat st;
    if (fstat(src.fd(), &st) != 0)
        throw IoError(errno, kSourcePrefix + sourcePath);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        throw IoError(EINVAL, kSourcePrefix + sourcePath + " (not a regular file)");

    MemberHeader h;
    h.path = memberPath;
    h.legacyPath = opt.legacyPath;
    h.mtime = st.st_mtim.tv_sec;
    h.unixMode = static_cast<std::uint16_t>(st.st_mode & 0xFFFF);
    h.level = opt.headerLevel;
    HeaderWriteOptions hw;
    hw.level = opt.headerLevel;
    hw.utf8Names = opt.utf8Names;

    std::uint64_t start = out.position();
    if (S_ISDIR(st.st_mode)) {
        h.methodId = "-lhd-";
        h.dosAttributes = 0x10;
        std::vector<std::uint8_t> header = encodeHeader(h, hw);
        out.write(header.data(), header.size());
        out.flush();
        h.headerOffset = start;
        h.headerSize = header.size();
        if (opt.readAs)
            *opt.readAs = st;
        return h;
    }

    auto size = static_cast<std::uint64_t>(st.st_size);
    bool store = opt.method == Method::Lh0 || size <= kTinyFile;
    h.methodId = std::string(methodId(store ? Method::Lh0 : opt.method));
    h.originalSize = size;
    hw.largeSizes = hw.level == 2 && size + kLargeMargin >= kLargeSize;
    // A file of several segments gets the segment record, its entries filled in once known
    // (levels 1 and 2 have ext headers; a record beyond 32 KiB, for files of 8 GiB and more,
    // is left out).
    const std::uint64_t segments = (size + kSegmentBytes - 1) / kSegmentBytes;
    if (!store && hw.level >= 1 && segments > 1 && segments < 8192)
        h.segmentBits.assign(static_cast<std::size_t>(segments - 1), 0);
    const std::size_t reserved = encodeHeader(h, hw).size();
    const std::uint64_t dataStart = start + reserved;
    out.seek(dataStart);

    if (!store) {
        SourceReader in(src.fd(), sourcePath);
        EncodeOptions eo;
        eo.level = opt.compressionLevel;
        eo.progress = opt.progress;
        eo.sizeHint = size;
        eo.threads = opt.threads;
        if (!opt.forceMethod)
            eo.giveUpAbove = size;
        EncodeResult r = encode(opt.method, in, out, eo);
        if (!r.gaveUp && (opt.forceMethod || r.outputBytes < r.inputBytes)) {
            h.packedSize = r.outputBytes;
            h.originalSize = r.inputBytes;
            h.crc = r.crc;
            if (!h.segmentBits.empty()) {
                if (r.segmentBits.size() == h.segmentBits.size())
                    h.segmentBits = r.segmentBits;
                else
                    h.segmentRecordVoid = true; // the file changed size meanwhile
            }
        } else {
            h.segmentRecordVoid = true; // stored: there are no segments
            store = true;
            h.methodId = std::string(methodId(Method::Lh0));
            out.seek(dataStart);
        }
    }
    if (store) {
        std::uint16_t crc;
        std::uint64_t n = storeData(src.fd(), sourcePath, out, crc, opt.progress);
        h.packedSize = h.originalSize = n;
        h.crc = crc;
    }
    const std::uint64_t dataEnd = out.position();
    std::vector<std::uint8_t> header = encodeHeader(h, hw);
    if (header.size() != reserved) // only when the file grew past the size class meanwhile
        throw IoError(EAGAIN, kSourcePrefix + sourcePath + " changed while it was stored");
    if (opt.readAs && fstat(src.fd(), opt.readAs) != 0)
        throw IoError(errno, kSourcePrefix + sourcePath);
    out.seek(start);
    out.write(header.data(), header.size());
    out.seek(dataEnd);
    h.headerOffset = start;
    h.headerSize = header.size();
    return h;
}

} // namespace unlha
