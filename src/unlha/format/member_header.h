// One member's header as the library sees it, independent of the header level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec.h"

namespace unlha {

struct MemberHeader {
    std::string methodId;         // "-lh5-" as stored (may be a method we cannot decode)
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::int64_t mtime = 0;       // seconds since 1970 (UTC)
    std::uint8_t dosAttributes = 0x20;
    std::optional<std::uint16_t> unixMode;
    std::uint16_t crc = 0;        // CRC-16 of the original data
    int level = 2;
    char osId = 'U';
    std::string path;             // UTF-8, folders separated by '/', no leading '/'
    bool isDirectory() const { return methodId == "-lhd-"; }

    // Where the member lies in its archive (set by the reader).
    std::uint64_t headerOffset = 0;
    std::uint64_t headerSize = 0;  // bytes from headerOffset to the data
    std::uint64_t dataOffset() const { return headerOffset + headerSize; }
    std::uint64_t endOffset() const { return dataOffset() + packedSize; }
};

struct HeaderWriteOptions {
    int level = 2;
    bool utf8Names = false;   // 0x46 = 65001 instead of CP932 with 0x46 = 932
};

// Serialises a header (sizes and CRC taken from h). The length of the result depends
// only on the level, the name and the size class (under or over 4 GiB), so a writer
// can reserve it before the data and fill it in afterwards.
std::vector<std::uint8_t> encodeHeader(const MemberHeader &h, const HeaderWriteOptions &opt);

} // namespace unlha
