// One member's header as the library sees it, independent of the header level, and its
// encoding and decoding for header levels 0, 1 and 2 (level 3 is read only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/codec.h"

namespace unlha {

struct MemberHeader {
    std::string methodId; // "-lh5-" as stored (may be a method we cannot decode)
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::int64_t mtime = 0; // seconds since 1970 (UTC)
    std::uint8_t dosAttributes = 0x20;
    std::optional<std::uint16_t> unixMode; // st_mode as stored (type and permission bits)
    std::uint16_t crc = 0;                 // CRC-16 of the original data
    int level = 2;
    char osId = 'U';
    std::string path; // UTF-8, folders separated by '/', no leading '/'
    // The path as the 8-bit name fields hold it, what readers that ignore the Unicode headers
    // see. Reading: the folder field, 0xFF and the name field as stored. Writing (CP932 names
    // only): when set, the components separated by '/' to store instead of each component's
    // cp932FallbackName, so that a writer can keep fallbacks apart within one archive.
    std::string legacyPath;
    // A symbolic link (Unix archivers: a -lhd- entry named "path|target"): the target, as
    // stored, with '/' between folders. Links are listed, never created.
    std::optional<std::string> linkTarget;
    bool isLink() const { return linkTarget.has_value(); }
    // A -lhd- entry; or, as some Amiga archivers store a folder, a 0-byte -lh0- member whose
    // file name is empty and whose path names the folder.
    bool isDirectory() const
    {
        if (linkTarget)
            return false;
        return methodId == "-lhd-" ||
               (emptyName && methodId == "-lh0-" && packedSize == 0 && originalSize == 0 && !path.empty());
    }

    // Where the member lies in its archive (set by the reader).
    std::uint64_t headerOffset = 0;
    std::uint64_t headerSize = 0; // bytes from headerOffset to the data
    std::uint64_t dataOffset() const { return headerOffset + headerSize; }
    std::uint64_t endOffset() const { return dataOffset() + packedSize; }

    // Set by the reader: the code page named by ext 0x46 (0 = none), and whether the name came
    // from the UTF-16 headers 0x44/0x45.
    std::uint32_t codePage = 0;
    bool unicodeName = false;
    // The stored path had an absolute or drive prefix ("/x", "C:x", a leading 0xFF), which
    // `path` no longer holds; storedPrefix is that prefix as shown to the user (a backslash,
    // a slash, "C:" and the like; a leading 0xFF shows as a slash).
    bool absolutePath = false;
    std::string storedPrefix;
    // The stored file name is empty: the path names only folders (or nothing at all).
    bool emptyName = false;

    // Our segment record (ext kSegmentRecordExt, levels 1 and 2): the stream bits of each
    // segment of the data but the last (EncodeResult::segmentBits), so that a reader can
    // decode the segments side by side. Read only when well-formed, and never trusted.
    std::vector<std::uint32_t> segmentBits;
    // Writing: the record is reserved with segmentBits.size() entries but does not hold (the
    // file changed while it was stored); it is written void, keeping the header's size.
    bool segmentRecordVoid = false;
};

// The ext header type of the segment record: version 1, log2 of the segment size (20), then
// one 32-bit count of bits per segment but the last. Other readers skip unknown types.
inline constexpr std::uint8_t kSegmentRecordExt = 0x7E;

// A header that cannot be written as asked (name too long for the level, size too large).
struct HeaderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct HeaderWriteOptions {
    int level = 2;
    bool utf8Names = false; // 0x46 = 65001 instead of CP932 with 0x46 = 932
    // Write the 64-bit size header 0x42 even when both sizes fit in 32 bits (level 2 only),
    // for a writer that reserves the header before it knows the final packed size.
    bool largeSizes = false;
};

// Sizes of 4 GiB and more need ext 0x42 (level 2 only).
constexpr std::uint64_t kLargeSize = std::uint64_t(1) << 32;

// Serialises a header (sizes and CRC taken from h). The length of the result depends only on
// the level, the name, which optional fields are set (unixMode, dosAttributes other than 0x20)
// and the size class (under or over 4 GiB, or opt.largeSizes), so a writer can reserve it
// before the data and fill it in afterwards. Throws HeaderError when h cannot be stored at
// that level (level-0 path over 221 bytes, level 0/1 size of 4 GiB or more, level-2 header
// over 65535 bytes).
std::vector<std::uint8_t> encodeHeader(const MemberHeader &h, const HeaderWriteOptions &opt);

struct HeaderParse {
    enum class Status {
        Ok,       // header decoded; header.headerSize = its length, headerOffset = 0
        NeedMore, // give at least `needed` bytes from the header start and call again
        EndMark,  // a 0x00 byte: the end of the archive
        Bad,      // not a valid header; `error` says why
    };
    Status status = Status::Bad;
    std::size_t needed = 0;
    std::string error;
    MemberHeader header;
    // Ok, and a checksum (levels 0, 1) or a header CRC (ext 0x00) held: not bytes that only
    // happen to parse.
    bool verified = false;
};

// Decodes the header at data[0..available). Never reads past `available`. Checks the level 0/1
// checksum and the header CRC of ext 0x00 when present.
HeaderParse decodeHeader(const std::uint8_t *data, std::size_t available);

// Largest header the decoder accepts (levels 1 and 3 can chain ext headers without a limit).
constexpr std::size_t kMaxHeaderSize = 1 << 20;

// MS-DOS local date/time <-> Unix time.
std::uint32_t unixToDosTime(std::int64_t t);
std::int64_t dosToUnixTime(std::uint32_t dos);

} // namespace unlha
