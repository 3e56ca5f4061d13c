// The encoder keeps every Huffman code within 16 bits, the longest the format's decoders
// take, also where the symbol counts grow like the Fibonacci numbers, the counts that give
// the deepest trees: each block's stored code lengths are read back from the stream, and our
// decoder, lhasa and 7-Zip must give the input back.
#include "block_tables.h"
#include "block_writer.h"
#include "memory_io.h"
#include "tool_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using namespace unlha;
using namespace unlha::lh;
using test::Bytes;
namespace fs = std::filesystem;

constexpr unsigned kLimit = 16;

std::vector<std::uint32_t> fibonacci(unsigned n)
{
    std::vector<std::uint32_t> f(n);
    for (unsigned i = 0; i < n; ++i)
        f[i] = i < 2 ? 1 : f[i - 1] + f[i - 2];
    return f;
}

// The bytes a token stream stands for.
Bytes replay(const std::vector<Token> &tokens)
{
    Bytes out;
    for (const Token &t : tokens) {
        if (t.sym < 256) {
            out.push_back(static_cast<std::uint8_t>(t.sym));
            continue;
        }
        for (unsigned k = 0; k < tokenLength(t); ++k)
            out.push_back(out[out.size() - 1 - t.dist]);
    }
    return out;
}

// Literals 0..21 counted 1, 1, 2, 3, 5, ... (46367 symbols, one block): unlimited, the rarest
// two would get 21-bit codes.
std::vector<Token> fibonacciLiterals()
{
    std::vector<Token> t;
    const auto f = fibonacci(22);
    for (unsigned s = 0; s < f.size(); ++s)
        t.insert(t.end(), f[s], Token{static_cast<std::uint16_t>(s), 0});
    std::shuffle(t.begin(), t.end(), std::mt19937(1));
    return t;
}

// Match lengths 4..24 counted the same way after one literal (the first 1), each copying
// the byte before it.
std::vector<Token> fibonacciLengths()
{
    std::vector<Token> t;
    const auto f = fibonacci(22);
    for (unsigned j = 1; j < f.size(); ++j)
        t.insert(t.end(), f[j], Token{static_cast<std::uint16_t>(256 + j), 0});
    std::shuffle(t.begin(), t.end(), std::mt19937(2));
    t.insert(t.begin(), Token{'x', 0});
    return t;
}

// Position codes 0..np-1 counted the same way, after np distinct literals and enough
// history for the longest distance.
std::vector<Token> fibonacciPositions(const Params &params)
{
    std::vector<Token> t;
    std::mt19937 rng(3);
    const unsigned history = params.maxDistance();
    for (unsigned i = 0; i < history; ++i)
        t.push_back({static_cast<std::uint16_t>(rng() % 256), 0});
    std::vector<Token> matches;
    const auto f = fibonacci(params.np);
    for (unsigned slot = 0; slot < params.np; ++slot)
        for (std::uint32_t k = 0; k < f[slot]; ++k) {
            const unsigned low = slot == 0 ? 0 : 1u << (slot - 1);
            const unsigned dist = slot < 2 ? slot : low + rng() % low;
            matches.push_back({static_cast<std::uint16_t>(256), static_cast<std::uint16_t>(dist)});
        }
    std::shuffle(matches.begin(), matches.end(), rng);
    t.insert(t.end(), matches.begin(), matches.end());
    return t;
}

// Writes tokens through the encoder's own block writer, in blocks of at most 65535.
Bytes writeBlocks(const Params &params, const std::vector<Token> &tokens)
{
    test::MemoryWriter w;
    BitWriter bits(w);
    for (std::size_t at = 0; at < tokens.size(); at += kMaxBlockSymbols)
        writeBlock(params, tokens.data() + at, std::min<std::size_t>(kMaxBlockSymbols, tokens.size() - at), bits,
                   at + kMaxBlockSymbols >= tokens.size());
    bits.finish();
    return w.data;
}

class CodeLengthLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("renzoku_code_length_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream's tables stay within the limit and reach it somewhere (the input did force
    // a deep tree); every decoder gives `data` back. Returns the longest code seen.
    unsigned check(Method m, const Bytes &stream, const Bytes &data, const std::string &what)
    {
        SCOPED_TRACE(what + " " + std::string(methodId(m)));
        unsigned longest = 0;
        std::vector<test::BlockTables> blocks;
        try {
            test::readBlockTables(m, stream, data.size(), blocks);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the stream cannot be followed: " << e.what();
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            EXPECT_LE(blocks[b].longest(), kLimit) << "block " << b;
            longest = std::max(longest, blocks[b].longest());
        }
        try {
            EXPECT_EQ(test::decompress(m, stream, data.size()), data);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "our decoder: " << e.what();
        }
        const Bytes archive = test::wrapMember(methodId(m), stream, data.size(), crc16(0, data.data(), data.size()));
        const fs::path p = dir / "t.lzh";
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(archive.data()), static_cast<std::streamsize>(archive.size()));
        for (const char *tool : {"lhasa -pq '%s' 2>/dev/null", "7zz e -so '%s' 2>/dev/null"}) {
            char cmd[1024];
            std::snprintf(cmd, sizeof cmd, tool, p.c_str());
            EXPECT_TRUE(test::runAndCapture(cmd) == data) << tool;
        }
        return longest;
    }
    fs::path dir;
};

TEST_F(CodeLengthLimit, FibonacciCountsOfLiteralsLengthsAndPositions)
{
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7}) {
        const Params params = paramsFor(m);
        const std::vector<std::pair<std::string, std::vector<Token>>> inputs = {
            {"literals", fibonacciLiterals()},
            {"lengths", fibonacciLengths()},
            {"positions", fibonacciPositions(params)},
        };
        for (const auto &[what, tokens] : inputs) {
            const Bytes data = replay(tokens);
            const unsigned longest = check(m, writeBlocks(params, tokens), data, what);
            // literals and lengths would go deeper than 16 unlimited; 14..17 positions cannot
            const unsigned deepest = what == "positions" ? params.np - 1 : kLimit;
            EXPECT_EQ(longest, std::min(deepest, kLimit)) << what << " " << methodId(m);
        }
    }
}

// The same through the whole encoder at each parser: bytes whose counts grow like the
// Fibonacci numbers, in an order with few repeats to match.
TEST_F(CodeLengthLimit, TheWholeEncoderOnSkewedBytes)
{
    const auto f = fibonacci(24);
    Bytes data;
    for (unsigned s = 0; s < f.size(); ++s)
        data.insert(data.end(), f[s], static_cast<std::uint8_t>(s * 11));
    std::shuffle(data.begin(), data.end(), std::mt19937(4));
    for (Method m : {Method::Lh5, Method::Lh7})
        for (int level : {1, 5, 9}) {
            const Bytes stream = test::compress(m, data, level);
            const unsigned longest = check(m, stream, data, "skewed bytes -l" + std::to_string(level));
            EXPECT_GE(longest, 12u) << "the input no longer gives deep trees";
            std::printf("%s -l%d: longest code %u bits\n", std::string(methodId(m)).c_str(), level, longest);
        }
}

} // namespace
