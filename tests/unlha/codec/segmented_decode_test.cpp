// Decoding a stream in segments on several threads, as a member's segment record says where
// they start, gives what decoding it as one gives: the same bytes in the same writes, or the
// same up to the same error, whatever the record says (true, damaged or lying) and however
// the stream is damaged. An output that places bytes (a file) gets the same bytes and the same
// progress, and a failure to write reaches the caller as the first in order.
#include "bit_writer.h"
#include "block_writer.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using namespace unlha;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    Bytes data;
    std::vector<std::size_t> pieces; // the sizes of the writes
    std::vector<std::uint64_t> progress;
    std::string error;
    DecodeResult result;
};

// Fails every write that reaches `failFrom` or beyond, naming the segment where it starts.
struct PieceWriter : test::MemoryWriter {
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        failAt(data.size(), n);
        pieces.push_back(n);
        MemoryWriter::write(buf, n);
    }
    void failAt(std::uint64_t offset, std::size_t n) const
    {
        if (offset + n > failFrom)
            throw std::runtime_error("cannot write in segment " + std::to_string(offset / kSegmentBytes));
    }
    std::vector<std::size_t> pieces;
    std::uint64_t failFrom = UINT64_MAX;
};

// Takes bytes at their place too, as a file does; a few bytes were there before the decode.
struct PlacingMemory : PieceWriter, PlacingWriter {
    static constexpr std::size_t kBefore = 3;
    PlacingMemory() { data.assign(kBefore, 'h'); }
    PlacingWriter *placing() override { return this; }
    std::uint64_t position() const override { return data.size(); }
    void writeAt(std::uint64_t offset, const std::uint8_t *buf, std::size_t n) override
    {
        failAt(offset - kBefore, n);
        std::lock_guard lock(mutex);
        if (data.size() < offset + n)
            data.resize(offset + n);
        std::memcpy(data.data() + offset, buf, n);
    }
    void continueAt(std::uint64_t offset) override { data.resize(offset); }
    std::mutex mutex;
};

Outcome run(Method m, const Bytes &packed, std::uint64_t size, const std::vector<std::uint32_t> *record,
            unsigned threads, bool placing = false, std::uint64_t failFrom = UINT64_MAX)
{
    Outcome o;
    test::MemoryReader r(packed, 70001);
    PlacingMemory placed;
    PieceWriter pieces;
    PieceWriter &w = placing ? placed : pieces;
    w.failFrom = failFrom;
    DecodeOptions opt;
    opt.segmentBits = record;
    opt.threads = threads;
    try {
        o.result = decode(
            m, r, packed.size(), size, w, [&](std::uint64_t n) { o.progress.push_back(n); }, opt);
    } catch (const std::runtime_error &e) {
        o.error = e.what();
    }
    o.data = std::move(w.data);
    if (placing)
        o.data.erase(o.data.begin(), o.data.begin() + PlacingMemory::kBefore);
    o.pieces = std::move(w.pieces);
    return o;
}

// Text whose matches reach across the segment boundaries (and copies of copies of them), a
// stretch of random bytes and runs.
Bytes sample(std::size_t n)
{
    std::mt19937 rng(31);
    static const char *words[] = {"segment ", "record ", "window ", "copy ", "of ", "the ", "\n", "block "};
    Bytes d;
    while (d.size() < n) {
        const unsigned r = rng() % 100;
        if (r < 60) {
            const char *w = words[rng() % std::size(words)];
            d.insert(d.end(), w, w + std::strlen(w));
        } else if (r < 63) {
            for (int k = 0; k < 300; ++k)
                d.push_back(static_cast<std::uint8_t>(rng()));
        } else if (r < 65) {
            d.insert(d.end(), 1 + rng() % 2000, static_cast<std::uint8_t>(rng()));
        } else if (d.size() > 70000) {
            const std::size_t from = d.size() - 1 - rng() % 65000, len = 3 + rng() % 200;
            for (std::size_t k = 0; k < len; ++k)
                d.push_back(d[from + k]);
        }
    }
    d.resize(n);
    return d;
}

void expectSameAsOneStream(Method m, const Bytes &packed, std::uint64_t size, const std::vector<std::uint32_t> &record,
                           const std::string &what)
{
    const Outcome one = run(m, packed, size, nullptr, 1);
    for (const bool placing : {false, true}) {
        const Outcome parts = run(m, packed, size, &record, 3, placing);
        const std::string how = what + (placing ? ", placed" : "");
        EXPECT_EQ(parts.error, one.error) << how;
        EXPECT_TRUE(parts.data == one.data) << how << ": " << parts.data.size() << " bytes, not " << one.data.size();
        EXPECT_TRUE(parts.progress == one.progress) << how;
        // Placed, only what is decoded as one stream comes through write().
        if (!placing) {
            EXPECT_TRUE(parts.pieces == one.pieces)
                << how << ": " << parts.pieces.size() << " writes, not " << one.pieces.size();
        }
        if (one.error.empty()) {
            EXPECT_EQ(parts.result.outputBytes, one.result.outputBytes) << how;
            EXPECT_EQ(parts.result.crc, one.result.crc) << how;
        }
    }
}

TEST(SegmentedDecode, TheRecordOfTheEncoderDecodesToTheInput)
{
    const Bytes data = sample(3 * kSegmentBytes + 12345);
    for (const Method m : {Method::Lh5, Method::Lh7}) {
        EncodeResult er;
        const Bytes packed = test::compress(m, data, 5, &er);
        ASSERT_EQ(er.segmentBits.size(), 3u) << methodId(m);
        const Outcome one = run(m, packed, data.size(), nullptr, 1);
        for (const unsigned threads : {2u, 4u, 0u})
            for (const bool placing : {false, true}) {
                const Outcome o = run(m, packed, data.size(), &er.segmentBits, threads, placing);
                EXPECT_EQ(o.error, "") << methodId(m);
                EXPECT_TRUE(o.data == data) << methodId(m) << " threads " << threads << " placed " << placing;
                EXPECT_TRUE(o.progress == one.progress) << methodId(m) << " threads " << threads;
                EXPECT_TRUE(placing ? o.pieces.empty() : o.pieces == one.pieces)
                    << methodId(m) << " threads " << threads;
                EXPECT_EQ(o.result.crc, er.crc);
            }
    }
    // Exactly whole segments, and one byte more.
    for (const std::size_t n : {std::size_t{2 * kSegmentBytes}, std::size_t{kSegmentBytes + 1}}) {
        const Bytes d = sample(n);
        EncodeResult er;
        const Bytes packed = test::compress(Method::Lh6, d, 5, &er);
        ASSERT_EQ(er.segmentBits.size(), 1u);
        EXPECT_TRUE(run(Method::Lh6, packed, d.size(), &er.segmentBits, 2).data == d) << n;
    }
}

TEST(SegmentedDecode, DamagedOrLyingRecordsGiveTheOneStreamResult)
{
    const Bytes data = sample(3 * kSegmentBytes + 777);
    std::mt19937 rng(32);
    for (const Method m : {Method::Lh5, Method::Lh7}) {
        EncodeResult er;
        const Bytes packed = test::compress(m, data, 5, &er);
        const std::vector<std::uint32_t> good = er.segmentBits;
        std::vector<std::pair<std::string, std::vector<std::uint32_t>>> records = {
            {"none", {}},
            {"one short", {good[0], good[1]}},
            {"one more", {good[0], good[1], good[2], 1000}},
            {"zero", {good[0], 0, good[2]}},
            {"past the end", {good[0], good[1], 0xFFFFFFFFu}},
            {"swapped", {good[1], good[0], good[2]}},
        };
        for (const int delta : {-9, -8, -1, 1, 7, 8, 64})
            for (std::size_t at = 0; at < good.size(); ++at) {
                auto r = good;
                r[at] = static_cast<std::uint32_t>(static_cast<std::int64_t>(r[at]) + delta);
                records.push_back({"entry " + std::to_string(at) + " moved by " + std::to_string(delta), r});
            }
        for (const auto &[what, record] : records)
            expectSameAsOneStream(m, packed, data.size(), record, std::string(methodId(m)) + ", " + what);

        // A true record over a damaged stream: in every segment, and cut.
        std::uint64_t bit = 0;
        for (std::size_t seg = 0; seg <= good.size(); ++seg) {
            const std::uint64_t len = seg < good.size() ? good[seg] : packed.size() * 8 - bit;
            for (int round = 0; round < 4; ++round) {
                Bytes bad = packed;
                const std::uint64_t at = bit + rng() % len;
                bad[at / 8] ^= static_cast<std::uint8_t>(1u << (at % 8));
                expectSameAsOneStream(m, bad, data.size(), good,
                                      std::string(methodId(m)) + ", bit flipped in segment " + std::to_string(seg));
            }
            bit += len;
        }
        for (const std::size_t cut : {packed.size() / 3, packed.size() - 1}) {
            const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
            expectSameAsOneStream(m, part, data.size(), good, std::string(methodId(m)) + ", cut");
        }
        // The claimed size off by a segment or a byte.
        expectSameAsOneStream(m, packed, data.size() - 800, good, std::string(methodId(m)) + ", shorter member");
        expectSameAsOneStream(m, packed, data.size() + kSegmentBytes, good, std::string(methodId(m)) + ", longer");
    }
}

// Placed segments that cannot be written: the failure is the one of the first segment that
// fails, in order, whichever thread met one first, and no progress reaches past its start.
TEST(SegmentedDecode, APlacedSegmentThatCannotBeWrittenFailsAtItsTurn)
{
    const Bytes data = sample(6 * kSegmentBytes + 99);
    EncodeResult er;
    const Bytes packed = test::compress(Method::Lh5, data, 5, &er);
    const Outcome one = run(Method::Lh5, packed, data.size(), nullptr, 1);
    for (const std::uint64_t failFrom :
         {std::uint64_t{1000}, 2 * kSegmentBytes, 4 * kSegmentBytes + 300000, data.size() - 1}) {
        const std::uint64_t first = failFrom / kSegmentBytes * kSegmentBytes; // the failing segment's start
        const Outcome o = run(Method::Lh5, packed, data.size(), &er.segmentBits, 4, true, failFrom);
        EXPECT_EQ(o.error, "cannot write in segment " + std::to_string(failFrom / kSegmentBytes)) << failFrom;
        ASSERT_LE(o.progress.size(), one.progress.size()) << failFrom;
        EXPECT_TRUE(std::equal(o.progress.begin(), o.progress.end(), one.progress.begin())) << failFrom;
        EXPECT_TRUE(o.progress.empty() || o.progress.back() <= first) << failFrom;
        EXPECT_TRUE(std::equal(
            o.data.begin(), o.data.begin() + static_cast<std::ptrdiff_t>(std::min(first, o.data.size())), data.begin()))
            << failFrom;
    }
}

// A stream of many more segments than are held at once: the reader waits for room and is
// woken for a few segments at a time, what the segments need no more goes once all is read,
// and the workers end before the last segments are written. The result stays the one-stream
// one, also with a record that fails far into the stream and with a write that fails there.
TEST(SegmentedDecode, AStreamOfManySegmentsGivesTheOneStreamResult)
{
    const Bytes data = sample(24 * kSegmentBytes + 4321);
    EncodeResult er;
    const Bytes packed = test::compress(Method::Lh5, data, 5, &er);
    ASSERT_EQ(er.segmentBits.size(), 24u);
    const Outcome one = run(Method::Lh5, packed, data.size(), nullptr, 1);
    for (const unsigned threads : {4u, 8u, 0u})
        for (const bool placing : {false, true}) {
            const Outcome o = run(Method::Lh5, packed, data.size(), &er.segmentBits, threads, placing);
            EXPECT_EQ(o.error, "") << threads;
            EXPECT_TRUE(o.data == data) << "threads " << threads << " placed " << placing;
            EXPECT_TRUE(o.progress == one.progress) << threads;
            EXPECT_EQ(o.result.crc, er.crc) << threads;
        }
    auto lying = er.segmentBits;
    lying[20] += 1;
    expectSameAsOneStream(Method::Lh5, packed, data.size(), lying, "entry 20 moved by 1");
    const std::uint64_t failFrom = 21 * kSegmentBytes + 5;
    const Outcome o = run(Method::Lh5, packed, data.size(), &er.segmentBits, 8, true, failFrom);
    EXPECT_EQ(o.error, "cannot write in segment 21");
    ASSERT_LE(o.progress.size(), one.progress.size());
    EXPECT_TRUE(std::equal(o.progress.begin(), o.progress.end(), one.progress.begin()));
    EXPECT_TRUE(o.progress.empty() || o.progress.back() <= 21 * kSegmentBytes);
}

// A segment whose symbols all take the slow way (blocks of one match each), every match a copy
// of bytes from before the segment or of such copies: more than a fast run's log holds of them
// in a row.
TEST(SegmentedDecode, ASegmentOfOneSymbolBlocksGivesTheOneStreamResult)
{
    const lh::Params params = lh::paramsFor(Method::Lh5);
    test::MemoryWriter w;
    lh::BitWriter bits(w);
    std::mt19937 rng(33);
    std::vector<lh::Token> tokens(kSegmentBytes);
    for (lh::Token &t : tokens)
        t = {static_cast<std::uint16_t>(rng() % 256), 0};
    for (std::size_t at = 0; at < tokens.size(); at += lh::kMaxBlockSymbols)
        lh::writeBlock(params, tokens.data() + at, std::min<std::size_t>(lh::kMaxBlockSymbols, tokens.size() - at),
                       bits, false);
    const std::vector<std::uint32_t> record = {static_cast<std::uint32_t>(bits.bitCount())};
    constexpr unsigned kBlocks = 4000, kLength = 5;
    for (unsigned b = 0; b < kBlocks; ++b) {
        const lh::Token match = {static_cast<std::uint16_t>(253 + kLength), 699}; // distance 700
        lh::writeBlock(params, &match, 1, bits, b + 1 == kBlocks);
    }
    bits.finish();
    const std::uint64_t size = kSegmentBytes + std::uint64_t{kBlocks} * kLength;
    const Outcome one = run(Method::Lh5, w.data, size, nullptr, 1);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(one.data.size(), size);
    expectSameAsOneStream(Method::Lh5, w.data, size, record, "one-symbol blocks");
}

} // namespace
