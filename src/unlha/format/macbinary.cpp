#include "format/macbinary.h"

#include <algorithm>

namespace unlha {
namespace {

std::uint16_t crcXmodem(const std::uint8_t *p, std::size_t n)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::uint32_t be32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint64_t padded(std::uint64_t n)
{
    return (n + 127) / 128 * 128;
}

} // namespace

std::optional<MacBinaryLayout> parseMacBinary(const std::uint8_t *h, std::uint64_t memberSize)
{
    if (h[0] != 0 || h[74] != 0 || h[1] < 1 || h[1] > 63)
        return std::nullopt;
    if (crcXmodem(h, 124) != static_cast<std::uint16_t>(h[124] << 8 | h[125]))
        return std::nullopt;
    MacBinaryLayout m;
    m.dataLength = be32(h + 83);
    m.resourceLength = be32(h + 87);
    m.dataOffset = 128 + padded(static_cast<std::uint64_t>(h[120] << 8 | h[121]));
    // The last fork may go without its padding.
    const std::uint64_t least =
        m.dataOffset + (m.resourceLength ? padded(m.dataLength) + m.resourceLength : m.dataLength);
    const std::uint64_t most = m.dataOffset + padded(m.dataLength) + padded(m.resourceLength);
    if (memberSize < least || memberSize > most)
        return std::nullopt;
    return m;
}

bool mayBeMacBinary(const MemberHeader &h)
{
    return h.osId == 'm' && (h.level == 1 || h.level == 2) && !h.isDirectory() && !h.isLink() && h.originalSize >= 128;
}

void MacBinaryDataFork::write(const std::uint8_t *buf, std::size_t n)
{
    if (!decided_) {
        const std::size_t take = std::min<std::size_t>(n, 128 - head_.size());
        head_.insert(head_.end(), buf, buf + take);
        buf += take;
        n -= take;
        if (head_.size() < 128)
            return;
        decided_ = true;
        layout_ = parseMacBinary(head_.data(), memberSize_);
        if (!layout_)
            out_.write(head_.data(), head_.size());
        pos_ = 128;
    }
    if (!layout_) {
        out_.write(buf, n);
        return;
    }
    // Only the bytes of the data fork go on.
    const std::uint64_t from = layout_->dataOffset, to = from + layout_->dataLength;
    const std::uint64_t start = std::max(pos_, from), end = std::min(pos_ + n, to);
    if (start < end)
        out_.write(buf + (start - pos_), static_cast<std::size_t>(end - start));
    pos_ += n;
}

void MacBinaryDataFork::finish()
{
    if (!decided_) {
        decided_ = true;
        out_.write(head_.data(), head_.size());
    }
}

} // namespace unlha
