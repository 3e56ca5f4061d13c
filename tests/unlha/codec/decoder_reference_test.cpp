// The -lh4- .. -lh7- decoder against the reference decoder (reference_lh_decoder.cpp, one
// symbol at a time): on whole, damaged, cut and random streams both write the same bytes in
// the same pieces, report the same progress and end with the same result or the same error.
#include "corpus.h"
#include "memory_io.h"
#include "reference_lh_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using namespace unlha;
using Bytes = std::vector<std::uint8_t>;

struct PieceWriter : ByteWriter {
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        data.insert(data.end(), buf, buf + n);
        pieces.push_back(n);
    }
    Bytes data;
    std::vector<std::size_t> pieces;
};

struct Outcome {
    Bytes data;
    std::vector<std::size_t> pieces;
    std::vector<std::uint64_t> progress;
    std::string error;
    DecodeResult result;
    std::size_t consumed = 0;
};

template <typename Decode>
Outcome run(Decode decodeFn, Method m, const Bytes &packed, std::uint64_t size, std::size_t piece)
{
    Outcome o;
    test::MemoryReader r(packed, piece);
    PieceWriter w;
    const ProgressFn progress = [&](std::uint64_t n) { o.progress.push_back(n); };
    try {
        o.result = decodeFn(m, r, packed.size(), size, w, progress);
    } catch (const CodecError &e) {
        o.error = e.what();
    }
    o.data = std::move(w.data);
    o.pieces = std::move(w.pieces);
    o.consumed = r.pos;
    return o;
}

// Both decoders on one stream; returns whether it was rejected.
bool expectSame(Method m, const Bytes &packed, std::uint64_t size, std::size_t piece, const std::string &what)
{
    const Outcome ours = run([](Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t size, ByteWriter &out,
                                const ProgressFn &progress) { return decode(m, in, packedSize, size, out, progress); },
                             m, packed, size, piece);
    const Outcome ref = run(test::referenceDecodeLh, m, packed, size, piece);
    EXPECT_EQ(ours.error, ref.error) << what;
    EXPECT_EQ(ours.pieces, ref.pieces) << what;
    EXPECT_TRUE(ours.data == ref.data) << what;
    EXPECT_EQ(ours.progress, ref.progress) << what;
    EXPECT_EQ(ours.consumed, ref.consumed) << what;
    if (ref.error.empty()) {
        EXPECT_EQ(ours.result.outputBytes, ref.result.outputBytes) << what;
        EXPECT_EQ(ours.result.crc, ref.result.crc) << what;
    }
    return !ref.error.empty();
}

// A corpus file, or nothing when the corpus is left out of this source.
Bytes corpusFile(const char *name)
{
    if (renzoku::testing::corpusState().absent)
        return {};
    std::ifstream f(renzoku::testing::corpusFile(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Inputs that reach every path of the decoder's fast loop: long and short codes, literal
// pairs, every distance class (1, below 8, below 16, far), long matches and runs.
std::vector<std::pair<std::string, Bytes>> inputs()
{
    std::vector<std::pair<std::string, Bytes>> v;
    std::mt19937 rng(21);
    Bytes random(70000);
    for (auto &b : random)
        b = static_cast<std::uint8_t>(rng());
    v.push_back({"random", random});
    Bytes skewed(300000); // literals of many code lengths, matches at every distance
    for (std::size_t i = 0; i < skewed.size(); ++i) {
        const unsigned r = rng() % 100;
        if (r < 50 || i < 64)
            skewed[i] = static_cast<std::uint8_t>("etaoin shrdlu"[rng() % 13]);
        else if (r < 60)
            skewed[i] = static_cast<std::uint8_t>(rng());
        else
            skewed[i] = skewed[i - 1 - (rng() % (r < 80 ? 15 : 60000)) % i];
    }
    v.push_back({"skewed", skewed});
    Bytes runs;
    while (runs.size() < 200000)
        runs.insert(runs.end(), 1 + rng() % 600, static_cast<std::uint8_t>(rng() % 4));
    v.push_back({"runs", runs});
    for (const char *name : {"canterbury/alice29.txt", "calgary/obj2"})
        if (Bytes b = corpusFile(name); !b.empty())
            v.push_back({name, std::move(b)});
    return v;
}

TEST(DecoderReference, WholeStreamsDecodeAlike)
{
    for (const auto &[name, data] : inputs()) {
        for (const Method m : {Method::Lh5, Method::Lh6, Method::Lh7}) {
            for (const int level : {1, 5, 9}) {
                const Bytes packed = test::compress(m, data, level);
                const std::string what = name + " " + std::string(methodId(m)) + " l" + std::to_string(level);
                for (const std::size_t piece : {std::size_t{SIZE_MAX}, std::size_t{4093}, std::size_t{5}})
                    EXPECT_FALSE(expectSame(m, packed, data.size(), piece, what + " piece " + std::to_string(piece)));
                if (m == Method::Lh5) // -lh4- reads the same stream with a smaller window
                    expectSame(Method::Lh4, packed, data.size(), SIZE_MAX, what + " as -lh4-");
                // Fewer bytes claimed than the stream holds, and more.
                expectSame(m, packed, data.size() / 3, 4093, what + " claims a third");
                expectSame(m, packed, data.size() + 1000, 4093, what + " claims more");
            }
        }
    }
}

TEST(DecoderReference, DamagedStreamsFailAlike)
{
    std::mt19937 rng(22);
    int rejected = 0;
    for (const auto &[name, data] : inputs()) {
        for (const Method m : {Method::Lh5, Method::Lh7}) {
            const Bytes packed = test::compress(m, data);
            for (int round = 0; round < 40; ++round) {
                Bytes bad = packed;
                for (unsigned k = 0, n = 1 + rng() % 4; k < n; ++k)
                    bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                rejected += expectSame(m, bad, data.size(), 4093, name + " flipped, round " + std::to_string(round));
            }
            for (const std::size_t cut : {std::size_t{3}, packed.size() / 4, packed.size() / 2, packed.size() - 1})
                rejected += expectSame(m, Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)),
                                       data.size(), 4093, name + " cut at " + std::to_string(cut));
        }
    }
    EXPECT_GT(rejected, 0);
    for (int round = 0; round < 300; ++round) {
        Bytes junk(rng() % 2000);
        for (auto &b : junk)
            b = static_cast<std::uint8_t>(rng());
        const Method m = round % 2 ? Method::Lh7 : Method::Lh4;
        expectSame(m, junk, rng() % 300000, 1 + rng() % 5000, "random bytes, round " + std::to_string(round));
    }
}

} // namespace
