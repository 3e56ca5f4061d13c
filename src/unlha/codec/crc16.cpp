// CRC-16/ARC, sixteen table lookups per sixteen bytes (slicing-by-16).
#include "codec.h"

#include <array>
#include <bit>
#include <cstring>

namespace unlha {
namespace {

using Tables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
        t[0][i] = c;
    }
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned k = 1; k < 16; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = makeTables();

} // namespace

std::uint16_t crc16(std::uint16_t crc, const std::uint8_t *data, std::size_t n)
{
    const auto &t = kTables;
    while (n >= 16) {
        std::uint32_t a;
        std::uint32_t b;
        std::uint32_t c;
        std::uint32_t d;
        std::memcpy(&a, data, 4);
        std::memcpy(&b, data + 4, 4);
        std::memcpy(&c, data + 8, 4);
        std::memcpy(&d, data + 12, 4);
        if constexpr (std::endian::native == std::endian::big) {
            a = __builtin_bswap32(a);
            b = __builtin_bswap32(b);
            c = __builtin_bswap32(c);
            d = __builtin_bswap32(d);
        }
        a ^= crc;
        crc = static_cast<std::uint16_t>(
            t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
            t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
            t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
            t[0][d >> 24]);
        data += 16;
        n -= 16;
    }
    while (n--)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
    return crc;
}

} // namespace unlha
