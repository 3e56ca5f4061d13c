// Length-limited canonical Huffman codes and the lookup decoder.
#include "huffman.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

using namespace unlha::lh;

// Kraft sum scaled by 2^16: exactly 65536 for a complete code.
std::uint32_t kraft(const std::vector<std::uint8_t> &len)
{
    std::uint32_t k = 0;
    for (auto l : len)
        if (l)
            k += 1u << (16 - l);
    return k;
}

TEST(Huffman, FibonacciFrequenciesAreLimitedTo16Bits)
{
    for (unsigned n : {20u, 25u, 30u, 40u}) {
        std::vector<std::uint32_t> f(n);
        f[0] = f[1] = 1;
        for (unsigned i = 2; i < n; ++i)
            f[i] = f[i - 1] + f[i - 2]; // an unlimited code would be n-1 bits deep
        std::vector<std::uint8_t> len(n);
        buildCodeLengths(f.data(), n, 16, len.data());
        unsigned maxLen = 0;
        for (auto l : len) {
            EXPECT_GE(l, 1);
            maxLen = std::max<unsigned>(maxLen, l);
        }
        EXPECT_EQ(maxLen, n > 17 ? 16u : n - 1) << n;
        EXPECT_EQ(kraft(len), 65536u) << n;
        // Heavier symbols never get longer codes.
        for (unsigned i = 1; i < n; ++i)
            EXPECT_LE(len[i], len[i - 1]);
    }
}

TEST(Huffman, RandomFrequenciesGiveCompleteCodes)
{
    std::mt19937 rng(1);
    for (int round = 0; round < 200; ++round) {
        const unsigned n = 2 + rng() % 510;
        std::vector<std::uint32_t> f(n);
        unsigned used = 0;
        for (auto &v : f) {
            v = (rng() % 4 == 0) ? 0 : 1 + (rng() % 3 == 0 ? rng() % 100000 : rng() % 5);
            used += v != 0;
        }
        if (used < 2) {
            f[0] = 1;
            f[1] = 1;
        }
        std::vector<std::uint8_t> len(n);
        buildCodeLengths(f.data(), n, 16, len.data());
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_EQ(len[i] == 0, f[i] == 0);
            EXPECT_LE(len[i], 16);
        }
        EXPECT_EQ(kraft(len), 65536u);
    }
}

TEST(Huffman, OneOrNoSymbol)
{
    std::uint32_t f[5] = {0, 0, 7, 0, 0};
    std::uint8_t len[5];
    buildCodeLengths(f, 5, 16, len);
    EXPECT_EQ(len[2], 1);
    EXPECT_EQ(len[0] + len[1] + len[3] + len[4], 0);
    f[2] = 0;
    buildCodeLengths(f, 5, 16, len);
    for (auto l : len)
        EXPECT_EQ(l, 0);
}

// MSB-aligned window holding `code` of `len` bits followed by ones (garbage after the code).
std::uint64_t windowFor(std::uint16_t code, unsigned len)
{
    return (static_cast<std::uint64_t>(code) << (64 - len)) | ((std::uint64_t{1} << (64 - len)) - 1);
}

TEST(Huffman, TableDecodesEveryCanonicalCode)
{
    std::mt19937 rng(2);
    for (unsigned rootBits : {4u, 8u, 12u}) {
        const unsigned n = 510;
        std::vector<std::uint32_t> f(n);
        for (unsigned i = 0; i < n; ++i)
            f[i] = i < 40 ? 1 : 1 + rng() % 50000; // many long codes as well as short ones
        f[0] = f[1] = 1;
        for (unsigned i = 2; i < 20; ++i)
            f[i] = f[i - 1] + f[i - 2];
        std::vector<std::uint8_t> len(n);
        buildCodeLengths(f.data(), n, 16, len.data());
        std::vector<std::uint16_t> code(n);
        canonicalCodes(len.data(), n, code.data());
        DecodeTable t;
        ASSERT_TRUE(t.build(len.data(), n, rootBits));
        for (unsigned s = 0; s < n; ++s) {
            unsigned got = 0;
            EXPECT_EQ(t.decode(windowFor(code[s], len[s]), got), s);
            EXPECT_EQ(got, len[s]);
        }
    }
}

// Every 16-bit window of random complete and incomplete sets of lengths (short and long
// codes, gaps) decodes as a plain search over the canonical codes says, at every root size.
TEST(Huffman, TableAgreesWithCodeSearchOnEveryWindow)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 24; ++round) {
        const unsigned n = round % 3 == 0 ? 19 : 510;
        std::vector<std::uint8_t> len(n, 0);
        if (round % 2 == 0) { // complete
            std::vector<std::uint32_t> f(n);
            for (auto &x : f)
                x = rng() % 4 == 0 ? 0 : 1 + (rng() % (round < 12 ? 100 : 1u << (rng() % 20)));
            buildCodeLengths(f.data(), n, 16, len.data());
        } else { // any lengths that are not over-full
            std::uint32_t kraft = 0;
            for (unsigned i = 0; i < n; ++i) {
                const auto l = static_cast<std::uint8_t>(rng() % 3 ? 0 : 1 + rng() % 16);
                if (l && kraft + (1u << (16 - l)) <= (1u << 16)) {
                    len[i] = l;
                    kraft += 1u << (16 - l);
                }
            }
        }
        std::vector<std::uint16_t> code(n);
        canonicalCodes(len.data(), n, code.data());
        std::map<std::pair<unsigned, unsigned>, unsigned> byCode; // (length, code) -> symbol
        for (unsigned s = 0; s < n; ++s)
            if (len[s])
                byCode[{len[s], code[s]}] = s;
        for (unsigned rootBits : {4u, 8u, 12u}) {
            DecodeTable t;
            ASSERT_TRUE(t.build(len.data(), n, rootBits));
            for (std::uint32_t v = 0; v < 65536; ++v) {
                unsigned want = DecodeTable::kInvalid, wantLen = 0;
                for (unsigned l = 1; l <= 16; ++l)
                    if (const auto it = byCode.find({l, v >> (16 - l)}); it != byCode.end()) {
                        want = it->second;
                        wantLen = l;
                        break;
                    }
                unsigned got = 99;
                const unsigned sym = t.decode(std::uint64_t{v} << 48 | 0xABCDEF, got);
                ASSERT_EQ(sym, want) << "round " << round << " root " << rootBits << " window " << v;
                ASSERT_EQ(got, wantLen) << "round " << round << " root " << rootBits << " window " << v;
            }
        }
    }
}

TEST(Huffman, TableRejectsOverfullAndMarksUnassignedCodes)
{
    DecodeTable t;
    const std::uint8_t overfull[3] = {1, 1, 1};
    EXPECT_FALSE(t.build(overfull, 3, 8));
    const std::uint8_t tooLong[2] = {17, 1};
    EXPECT_FALSE(t.build(tooLong, 2, 8));
    // Incomplete: only "0" and "10" exist; "11..." is not a code.
    const std::uint8_t incomplete[2] = {1, 2};
    ASSERT_TRUE(t.build(incomplete, 2, 8));
    unsigned len = 0;
    EXPECT_EQ(t.decode(windowFor(0b11, 2), len), DecodeTable::kInvalid);
    EXPECT_EQ(t.decode(windowFor(0b10, 2), len), 1);
    EXPECT_EQ(len, 2u);
    t.buildSingle(5, 8);
    EXPECT_EQ(t.decode(0x1234567890ABCDEFull, len), 5);
    EXPECT_EQ(len, 0u);
}

} // namespace
