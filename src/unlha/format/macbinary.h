// MacBinary: how classic Mac OS LHA tools (OS ID 'm', header levels 1 and 2) store a file.
// The member's data is a 128-byte header, the data fork padded to 128 bytes, then the
// resource fork; the member's CRC covers all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/codec.h"
#include "format/member_header.h"

namespace unlha {

struct MacBinaryLayout {
    std::uint64_t dataOffset = 128; // where the data fork starts (after a secondary header)
    std::uint32_t dataLength = 0, resourceLength = 0;
};

// The layout of a MacBinary header (the first 128 bytes of a member of memberSize bytes), or
// nothing when it does not validate: byte 0 and byte 74 zero, a name length 1-63, the
// CRC-16/XMODEM of bytes 0-123 at 124, and fork lengths that account for the member's size.
std::optional<MacBinaryLayout> parseMacBinary(const std::uint8_t *header, std::uint64_t memberSize);

// Whether the extractor looks for a MacBinary wrapper in this member.
bool mayBeMacBinary(const MemberHeader &h);

// Passes a member's data on: the data fork alone when the data is a valid MacBinary file,
// else every byte unchanged. finish() after the last byte.
class MacBinaryDataFork : public ByteWriter {
public:
    MacBinaryDataFork(ByteWriter &out, std::uint64_t memberSize)
        : out_(out),
          memberSize_(memberSize)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override;
    void finish();
    // Set once the header was seen and validated.
    const std::optional<MacBinaryLayout> &layout() const { return layout_; }

private:
    ByteWriter &out_;
    std::uint64_t memberSize_;
    std::vector<std::uint8_t> head_;
    bool decided_ = false;
    std::optional<MacBinaryLayout> layout_;
    std::uint64_t pos_ = 0; // bytes of member data seen
};

} // namespace unlha
