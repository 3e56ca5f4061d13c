// Our raw streams, wrapped in a minimal level-2 member, must extract byte-identically with
// independent LHA decoders (lhasa, 7-Zip, libarchive). The old LArc methods are checked the
// other way round: random valid streams decoded by lhasa and by us must agree.
#include "memory_io.h"
#include "tool_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace unlha;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::haveTool;
using test::runAndCapture;
using test::wrapMember;

struct Tool {
    const char *name;
    const char *command; // %s = archive path; prints the member to stdout
};

// LarcMethodsAgreeWithLhasa takes kTools[0] as lhasa, so that entry must stay first. Error output
// is dropped because the captured bytes are compared with the member as they are.
const Tool kTools[] = {
    {"lhasa", "lhasa -pq '%s' 2>/dev/null"},
    {"7zz", "7zz e -so '%s' 2>/dev/null"},
    {"bsdtar", "bsdtar -xOf '%s' 2>/dev/null"},
};

class ToolDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("renzoku_codec_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Bytes extract(const Tool &t, const Bytes &archive)
    {
        const fs::path p = dir / "t.lzh";
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(archive.data()), static_cast<std::streamsize>(archive.size()));
        char cmd[1024];
        std::snprintf(cmd, sizeof cmd, t.command, p.c_str());
        return runAndCapture(cmd);
    }
    fs::path dir;
};

// Whole words are added until n is reached, then the surplus is cut, so the last word may be
// incomplete. The fixed seed gives the same text on every run.
Bytes sampleText(std::size_t n)
{
    static const char *w[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet ", "\n", "archive ", "table "};
    std::mt19937 rng(4);
    Bytes d;
    while (d.size() < n) {
        const char *s = w[rng() % 8];
        d.insert(d.end(), s, s + std::strlen(s));
    }
    d.resize(n);
    return d;
}

// Takes the low byte of each generator value. With equal seeds a shorter result is a prefix of a
// longer one.
Bytes noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes d(n);
    for (auto &b : d)
        b = static_cast<std::uint8_t>(rng());
    return d;
}

TEST_F(ToolDecode, OurStreamsExtractWithEveryDecoder)
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.emplace_back("text", sampleText(150000));
    inputs.emplace_back("zeros", Bytes(100000, 0));
    inputs.emplace_back("noise", noise(20000, 1));
    inputs.emplace_back("one_byte", Bytes{0x5A});
    inputs.emplace_back("three_same", Bytes{'a', 'a', 'a'}); // one symbol value only
    // Runs of one byte: blocks of a single symbol, and a run that ends the stream.
    inputs.emplace_back("zeros_3mib", Bytes(3u << 20, 0));
    for (std::size_t run : {256u * 300, 256u * 300 + 1, 256u * 300 + 2}) {
        Bytes b = sampleText(5000);
        b.insert(b.end(), run, 'z');
        inputs.emplace_back("text_then_run_" + std::to_string(run), b);
    }
    // Several segments, compressed side by side and joined.
    Bytes segments = sampleText(1800000);
    const Bytes tail = noise(200000, 3);
    segments.insert(segments.end(), tail.begin(), tail.end());
    segments.insert(segments.end(), 300000, 0);
    inputs.emplace_back("segments", segments);
    for (std::size_t dist : {8192u, 32768u, 65536u}) {
        Bytes b = noise(dist, 2);
        Bytes r = b;
        r.insert(r.end(), b.begin(), b.end());
        inputs.emplace_back("distance_" + std::to_string(dist), r);
    }
    std::vector<const Tool *> tools;
    for (const Tool &t : kTools) {
        if (haveTool(t.name))
            tools.push_back(&t);
        else
            ADD_FAILURE() << t.name << " is not installed";
    }
    int checked = 0;
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7})
        for (int level : {1, 5, 9})
            for (const auto &[name, data] : inputs) {
                EncodeResult er;
                const Bytes packed = test::compress(m, data, level, &er);
                const Bytes archive = wrapMember(methodId(m), packed, data.size(), er.crc);
                for (const Tool *t : tools) {
                    const Bytes got = extract(*t, archive);
                    EXPECT_TRUE(got == data) << t->name << " " << methodId(m) << " -l" << level << " " << name
                                             << ": got " << got.size() << " bytes";
                    ++checked;
                }
            }
    EXPECT_GT(checked, 0);
}

// Random LArc streams: every token is valid, the last one ends exactly at the file size.
Bytes randomLarcStream(Method m, std::size_t tokens, unsigned seed, std::uint64_t &size)
{
    std::mt19937 rng(seed);
    Bytes out;
    size = 0;
    if (m == Method::Lz5) {
        // The inner loop advances t, so the last group may hold fewer than eight tokens; its
        // unused flag bits stay zero.
        for (std::size_t t = 0; t < tokens;) {
            // An index is kept, not a pointer, because the push_back calls below may move the
            // buffer.
            const std::size_t flagAt = out.size();
            out.push_back(0);
            for (int bit = 0; bit < 8 && t < tokens; ++bit, ++t) {
                if (rng() % 3 == 0) {
                    out[flagAt] |= static_cast<std::uint8_t>(1u << bit);
                    out.push_back(static_cast<std::uint8_t>(rng()));
                    size += 1;
                } else {
                    // The position is split over two bytes: pos 0xABC with len 5 is stored as
                    // 0xBC, 0xA5 and stands for 8 output bytes.
                    const unsigned pos = rng() % 4096;
                    const unsigned len = rng() % 16;
                    out.push_back(static_cast<std::uint8_t>(pos));
                    out.push_back(static_cast<std::uint8_t>(((pos >> 4) & 0xF0) | len));
                    size += len + 3;
                }
            }
        }
        return out;
    }
    // -lzs-: MSB-first bits.
    std::uint32_t acc = 0;
    unsigned bits = 0;
    // Writes the low n bits of v, highest first: put(5, 4) gives 0, 1, 0, 1. Bits that do not fill
    // a byte wait in acc for the next call.
    auto put = [&](std::uint32_t v, unsigned n) {
        for (unsigned k = n; k-- > 0;) {
            acc = (acc << 1) | ((v >> k) & 1);
            if (++bits == 8) {
                out.push_back(static_cast<std::uint8_t>(acc));
                acc = 0;
                bits = 0;
            }
        }
    };
    // A literal takes 9 bits and a match 16. The stored length 0 to 15 stands for 2 to 17 bytes
    // here, against 3 to 18 for -lz5-.
    for (std::size_t t = 0; t < tokens; ++t) {
        if (rng() % 3 == 0) {
            put(1, 1);
            put(rng() & 0xFF, 8);
            size += 1;
        } else {
            const unsigned len = rng() % 16;
            put(0, 1);
            put(rng() % 2048, 11);
            put(len, 4);
            size += len + 2;
        }
    }
    // The leftover bits move to the top of the last byte: 101 is shifted by 5 and becomes 0xA0.
    if (bits)
        out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
    return out;
}

// The random positions may point at window bytes no token has written yet, so the two decoders
// must also agree on the window's initial contents.
TEST_F(ToolDecode, LarcMethodsAgreeWithLhasa)
{
    if (!haveTool("lhasa"))
        GTEST_FAIL() << "lhasa is not installed";
    for (Method m : {Method::Lz5, Method::Lzs})
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::uint64_t size = 0;
            const Bytes packed = randomLarcStream(m, 3000 * seed, seed, size);
            // There is no original data to compare with, so the CRC for the member header comes
            // from our own decoding.
            DecodeResult dr;
            const Bytes ours = test::decompress(m, packed, size, &dr);
            ASSERT_EQ(ours.size(), size);
            const Bytes theirs = extract(kTools[0], wrapMember(methodId(m), packed, size, dr.crc));
            EXPECT_TRUE(theirs == ours) << methodId(m) << " seed " << seed << ": lhasa gave " << theirs.size();
        }
}

// -lz5- starts from a pre-filled ring: a stream of matches that each copy from the position
// being written gives the whole initial ring back, which lhasa must give too.
TEST_F(ToolDecode, Lz5InitialRingAgreesWithLhasa)
{
    if (!haveTool("lhasa"))
        GTEST_FAIL() << "lhasa is not installed";
    Bytes packed;
    unsigned pos = 4096 - 18;
    for (unsigned left = 4096, k = 0; left > 0; ++k) {
        if (k % 8 == 0)
            packed.push_back(0); // eight matches
        const unsigned len = std::min(left, 18u);
        packed.push_back(static_cast<std::uint8_t>(pos));
        packed.push_back(static_cast<std::uint8_t>(((pos >> 4) & 0xF0) | (len - 3)));
        pos = (pos + len) % 4096;
        left -= len;
    }
    DecodeResult dr;
    const Bytes ours = test::decompress(Method::Lz5, packed, 4096, &dr);
    ASSERT_EQ(ours.size(), 4096u);
    EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 18), Bytes(18, 0));
    const Bytes theirs = extract(kTools[0], wrapMember("-lz5-", packed, 4096, dr.crc));
    EXPECT_TRUE(theirs == ours) << "lhasa gave " << theirs.size() << " bytes";
}

} // namespace
