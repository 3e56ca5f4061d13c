// Malformed compressed data gives CodecError (or, for damage the format cannot detect, output
// of the stated size whose CRC the caller checks) — never a crash, an endless loop or a read
// outside the data. Run under the sanitizers to make the "never" count.
#include "bit_writer.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace unlha;
using Bytes = std::vector<std::uint8_t>;

Bytes sampleText(std::size_t n)
{
    static const char *w[] = {"alpha ", "beta ", "gamma ", "delta ", "\n", "epsilon ", "zeta "};
    std::mt19937 rng(8);
    Bytes d;
    while (d.size() < n) {
        const char *s = w[rng() % 7];
        d.insert(d.end(), s, s + std::strlen(s));
    }
    d.resize(n);
    return d;
}

// Decodes and reports whether it threw CodecError; any other outcome must be a full output.
bool rejects(Method m, const Bytes &packed, std::uint64_t size)
{
    test::MemoryReader r(packed);
    test::MemoryWriter w;
    try {
        const DecodeResult res = decode(m, r, packed.size(), size, w);
        EXPECT_EQ(res.outputBytes, size);
        EXPECT_EQ(w.data.size(), size);
        EXPECT_LE(r.pos, packed.size());
        return false;
    } catch (const CodecError &) {
        return true;
    }
}

TEST(CorruptStream, TruncatedStreamsAreRejected)
{
    const Bytes text = sampleText(60000);
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7}) {
        const Bytes packed = test::compress(m, text);
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40},
                                packed.size() / 2, packed.size() - 1}) {
            const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_TRUE(rejects(m, part, text.size())) << methodId(m) << " cut at " << cut;
        }
    }
    const Bytes stored(100, 1);
    for (Method m : {Method::Lh0, Method::Lz4, Method::Pm0}) {
        EXPECT_TRUE(rejects(m, Bytes(stored.begin(), stored.begin() + 50), 100)) << methodId(m);
        EXPECT_TRUE(rejects(m, {}, 1)) << methodId(m);
    }
    // -lz5-: a cut inside a match, after the flag byte, and a flag byte alone.
    for (const Bytes &cut : {Bytes{0x00, 0xEE}, Bytes{0x00}, Bytes{0xFF, 'a'}})
        EXPECT_TRUE(rejects(Method::Lz5, cut, 18));
}

TEST(CorruptStream, FlippedBitsNeverBreakTheDecoder)
{
    const Bytes text = sampleText(30000);
    std::mt19937 rng(5);
    for (Method m : {Method::Lh5, Method::Lh7}) {
        const Bytes packed = test::compress(m, text);
        int rejected = 0;
        for (int round = 0; round < 300; ++round) {
            Bytes bad = packed;
            for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k)
                bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            rejected += rejects(m, bad, text.size());
        }
        EXPECT_GT(rejected, 0) << methodId(m);
    }
}

TEST(CorruptStream, RandomBytesNeverBreakAnyDecoder)
{
    std::mt19937 rng(6);
    for (Method m : {Method::Lh4, Method::Lh5, Method::Lh6, Method::Lh7, Method::Lzs, Method::Lz5, Method::Pm0}) {
        for (int round = 0; round < 200; ++round) {
            Bytes junk(rng() % 300);
            for (auto &b : junk)
                b = static_cast<std::uint8_t>(rng());
            rejects(m, junk, rng() % 100000);
        }
    }
}

// A stream whose claimed size is far beyond its data ends quickly with an error.
TEST(CorruptStream, HugeClaimedSizeFailsFast)
{
    const Bytes packed = test::compress(Method::Lh5, sampleText(5000));
    for (Method m : {Method::Lh5, Method::Lh7})
        EXPECT_TRUE(rejects(m, packed, std::uint64_t{1} << 32));
    EXPECT_TRUE(rejects(Method::Lz5, Bytes(10, 0xFF), std::uint64_t{1} << 32));
    EXPECT_TRUE(rejects(Method::Lzs, Bytes(10, 0xFF), std::uint64_t{1} << 32));
}

struct Crafted {
    const char *what;
    std::vector<std::pair<std::uint32_t, unsigned>> fields; // value, bit width
};

Bytes assemble(const Crafted &c)
{
    test::MemoryWriter w;
    lh::BitWriter bw(w);
    for (const auto &[v, n] : c.fields)
        bw.put(v, n);
    bw.put(0, 32); // plenty of bits after the fields
    bw.finish();
    return w.data;
}

TEST(CorruptStream, MalformedTablesAreRejected)
{
    // Fields after BLOCKSIZE: T count (5 bits) ..., for -lh5-.
    const std::vector<Crafted> cases = {
        {"empty block", {{0, 16}}},
        {"T count above 19", {{1, 16}, {20, 5}}},
        {"single T symbol out of range", {{1, 16}, {0, 5}, {19, 5}}},
        {"over-subscribed T table", {{1, 16}, {4, 5}, {1, 3}, {1, 3}, {1, 3}, {0, 2}, {1, 3}}},
        {"T length above 16", {{1, 16}, {1, 5}, {0b1111111111111, 13}, {0, 1}}},
        {"C count above 510", {{1, 16}, {0, 5}, {0, 5}, {511, 9}}},
        {"single C symbol out of range", {{1, 16}, {0, 5}, {0, 5}, {0, 9}, {510, 9}}},
        // T single symbol 2 (run of 20+ zeros); C count 10 but the run is 20: past the end.
        {"zero run past C table end", {{1, 16}, {0, 5}, {2, 5}, {10, 9}, {0, 9}}},
        {"P count above NP", {{1, 16}, {0, 5}, {0, 5}, {0, 9}, {65, 9}, {15, 4}}},
        {"single P symbol out of range", {{1, 16}, {0, 5}, {0, 5}, {0, 9}, {300, 9}, {0, 4}, {14, 4}}},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(rejects(Method::Lh5, assemble(c), 100)) << c.what;
}

TEST(CorruptStream, StoredAndDirectoryForms)
{
    EXPECT_TRUE(rejects(Method::Lhd, {}, 5));
    EXPECT_FALSE(rejects(Method::Lhd, {}, 0));
    EXPECT_FALSE(rejects(Method::Lh0, Bytes(10, 3), 10));
    test::MemoryReader r(Bytes{});
    test::MemoryWriter w;
    EXPECT_THROW(decode(Method::Lh1, r, 0, 10, w), CodecError);
}

} // namespace
