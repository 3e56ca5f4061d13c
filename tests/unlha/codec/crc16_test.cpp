// CRC-16 as LHA uses it: known vectors, and the same data fed in pieces.
#include "codec/codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::uint16_t crcOf(const std::string &s)
{
    return unlha::crc16(0, reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
}

// Bit-by-bit reference: reflected polynomial 0xA001, initial value 0.
std::uint16_t slowCrc(const std::vector<std::uint8_t> &d)
{
    std::uint16_t c = 0;
    for (auto b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
    }
    return c;
}

// n bytes from a fixed generator.
std::vector<std::uint8_t> randomBytes(unsigned seed, std::size_t n)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> d(n);
    for (auto &b : d)
        b = static_cast<std::uint8_t>(rng());
    return d;
}

TEST(Crc16, KnownVectors)
{
    EXPECT_EQ(crcOf("123456789"), 0xBB3D);
    EXPECT_EQ(crcOf(""), 0);
    EXPECT_EQ(crcOf("A"), 0x30C0);
}

TEST(Crc16, PiecesGiveTheSameValueAsTheWhole)
{
    std::vector<std::uint8_t> d = randomBytes(7, 10007);
    const std::uint16_t whole = unlha::crc16(0, d.data(), d.size());
    EXPECT_EQ(whole, slowCrc(d));
    for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 4097u}) {
        std::uint16_t c = 0;
        for (std::size_t i = 0; i < d.size(); i += piece)
            c = unlha::crc16(c, d.data() + i, std::min(piece, d.size() - i));
        EXPECT_EQ(c, whole) << "piece " << piece;
    }
    d[5000] ^= 0x10;
    EXPECT_NE(unlha::crc16(0, d.data(), d.size()), whole);
}

// Long runs take a folding path where the processor has it: every length around their 16-,
// 64- and 128-byte steps, from every alignment, and from any initial value.
TEST(Crc16, EveryLengthAndAlignmentMatchesTheBitwiseValue)
{
    std::vector<std::uint8_t> d = randomBytes(11, 1200);
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t n = 0; start + n <= d.size(); n += (n < 530 ? 1 : 37)) {
            const std::vector<std::uint8_t> part(d.begin() + static_cast<std::ptrdiff_t>(start),
                                                 d.begin() + static_cast<std::ptrdiff_t>(start + n));
            ASSERT_EQ(unlha::crc16(0, d.data() + start, n), slowCrc(part)) << start << "+" << n;
        }
    }
    // An initial value is the CRC of what came before.
    const std::vector<std::uint8_t> head(d.begin(), d.begin() + 5), tail(d.begin() + 5, d.end());
    EXPECT_EQ(unlha::crc16(slowCrc(head), tail.data(), tail.size()), slowCrc(d));
}

// Pieces computed apart (each from 0) join through the shift of the first past the second.
TEST(Crc16, TheShiftJoinsPiecesComputedApart)
{
    std::vector<std::uint8_t> d = randomBytes(13, 70000);
    const std::uint16_t whole = unlha::crc16(0, d.data(), d.size());
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{255}, std::size_t{4096},
                                  std::size_t{65536}, d.size() - 1, d.size()}) {
        const std::uint16_t a = unlha::crc16(0, d.data(), cut);
        const std::uint16_t b = unlha::crc16(0, d.data() + cut, d.size() - cut);
        EXPECT_EQ(static_cast<std::uint16_t>(unlha::Crc16Shift(d.size() - cut)(a) ^ b), whole) << "cut " << cut;
    }
    // A shift of 0 leaves the register as it is.
    EXPECT_EQ(unlha::Crc16Shift(0)(0xBB3D), 0xBB3D);
}

} // namespace
