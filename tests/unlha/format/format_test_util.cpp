#include "format_test_util.h"

#include "codec/codec.h"

namespace unlha::test {
namespace {

std::uint16_t crcWithZeroedField(const Bytes &h, std::size_t at)
{
    Bytes copy = h;
    copy[at] = copy[at + 1] = 0;
    return crc16(0, copy.data(), copy.size());
}

void base(Bytes &h, std::string_view method, std::uint32_t packed, std::uint32_t original)
{
    h.insert(h.end(), method.begin(), method.end());
    put32(h, packed);
    put32(h, original);
    put32(h, 1600000000);
}

} // namespace

Bytes rawLevel2(std::string_view method, std::uint32_t packed, std::uint32_t original, std::uint16_t crc,
                std::vector<RawExt> exts, bool withCrc)
{
    if (withCrc)
        exts.insert(exts.begin(), RawExt{0x00, {0, 0}});
    Bytes h;
    put16(h, 0);
    base(h, method, packed, original);
    h.push_back(0x20);
    h.push_back(2);
    put16(h, crc);
    h.push_back('U');
    std::size_t crcAt = 0;
    for (const auto &e : exts) {
        put16(h, static_cast<unsigned>(e.data.size() + 3));
        if (e.type == 0 && !crcAt)
            crcAt = h.size() + 1;
        h.push_back(e.type);
        h.insert(h.end(), e.data.begin(), e.data.end());
    }
    put16(h, 0);
    h[0] = static_cast<std::uint8_t>(h.size());
    h[1] = static_cast<std::uint8_t>(h.size() >> 8);
    if (withCrc) {
        std::uint16_t c = crcWithZeroedField(h, crcAt);
        h[crcAt] = static_cast<std::uint8_t>(c);
        h[crcAt + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    return h;
}

Bytes rawLevel3(std::string_view method, std::uint32_t packed, std::uint32_t original, std::uint16_t crc,
                std::vector<RawExt> exts)
{
    exts.insert(exts.begin(), RawExt{0x00, {0, 0}});
    Bytes h;
    put16(h, 4);
    base(h, method, packed, original);
    h.push_back(0x20);
    h.push_back(3);
    put16(h, crc);
    h.push_back('U');
    put32(h, 0); // total, set below
    std::size_t crcAt = 0;
    for (const auto &e : exts) {
        put32(h, static_cast<std::uint32_t>(e.data.size() + 5));
        if (e.type == 0 && !crcAt)
            crcAt = h.size() + 1;
        h.push_back(e.type);
        h.insert(h.end(), e.data.begin(), e.data.end());
    }
    put32(h, 0);
    std::uint32_t total = static_cast<std::uint32_t>(h.size());
    for (int i = 0; i < 4; ++i)
        h[24 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    std::uint16_t c = crcWithZeroedField(h, crcAt);
    h[crcAt] = static_cast<std::uint8_t>(c);
    h[crcAt + 1] = static_cast<std::uint8_t>(c >> 8);
    return h;
}

Bytes rawLevel0(std::string_view method, std::uint32_t packed, std::uint32_t original, std::uint16_t crc,
                std::string_view path)
{
    Bytes h;
    h.push_back(0);
    h.push_back(0);
    base(h, method, packed, original);
    h.push_back(0x20);
    h.push_back(0);
    h.push_back(static_cast<std::uint8_t>(path.size()));
    h.insert(h.end(), path.begin(), path.end());
    put16(h, crc);
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i)
        sum += h[i];
    h[1] = static_cast<std::uint8_t>(sum);
    return h;
}

Bytes storedArchive(const std::vector<StoredMember> &members, bool endMark)
{
    Bytes out;
    for (const auto &m : members) {
        MemberHeader h;
        h.methodId = "-lh0-";
        h.path = m.path;
        h.packedSize = h.originalSize = m.data.size();
        h.crc = crc16(0, m.data.data(), m.data.size());
        h.mtime = 1600000000;
        h.unixMode = 0100644;
        HeaderWriteOptions o;
        o.level = m.level;
        Bytes hb = encodeHeader(h, o);
        out.insert(out.end(), hb.begin(), hb.end());
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    if (endMark)
        out.push_back(0);
    return out;
}

} // namespace unlha::test
