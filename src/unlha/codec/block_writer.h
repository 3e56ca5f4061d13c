// One -lh5-/-lh6-/-lh7- block: its Huffman tables, their exact size, and writing it.
#pragma once

#include "bit_writer.h"
#include "lh_params.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha::lh {

// A literal (sym < 256, dist 0) or a match (sym = 253 + length, dist = distance - 1).
struct Token {
    std::uint16_t sym;
    std::uint16_t dist;
};

inline unsigned tokenLength(Token t)
{
    return t.sym < 256 ? 1u : t.sym - 253u;
}

struct Histogram {
    std::uint32_t c[kNC];
    std::uint32_t p[kMaxNP];
    void clear();
    void add(Token t)
    {
        // Branch-free: literals are unpredictable among matches.
        ++c[t.sym];
        p[positionSlot(t.dist)] += t.sym >= 256;
    }
    void add(const Token *t, std::size_t n);
    void addRange(const Histogram &hi, const Histogram &lo); // this = hi - lo
};

// The tables chosen for a block and its size in bits.
struct BlockPlan {
    std::uint8_t cLen[kNC];
    std::uint8_t pLen[kMaxNP];
    std::uint8_t tLen[kNT];
    int cSingle = -1; // symbol of the n = 0 form, or -1
    int pSingle = -1;
    int tSingle = -1;
    unsigned cCount = 0; // n of each table
    unsigned pCount = 0;
    unsigned tCount = 0;
    std::uint64_t bits = 0;
};

// `last`: the block ends the stream. A block whose C symbols are all one value (a run of one
// byte) sends that symbol in the table's single-code form, at no bits a token, except as the
// stream's last block: libarchive loses the end of a stream that ends on such a block, so
// the last one gets a two-symbol code instead.
void planBlock(const Params &params, const Histogram &h, BlockPlan &plan, bool last = false);

// Writes a block of 1..65535 tokens: literals (dist 0) and matches of lengths 3..256 at
// distances the window holds (asserted).
void writeBlock(const Params &params, const Token *tokens, std::size_t n, BitWriter &out, bool last);
// The same when the caller already has the block's histogram.
void writeBlock(const Params &params, const Token *tokens, std::size_t n, const Histogram &h, BitWriter &out,
                bool last);

// Splits tokens into blocks of at most 65535 symbols so that tables pay for themselves.
// `unit` is the granularity of the split points; `exhaustive` searches all splits at that
// granularity, otherwise adjacent pieces are merged greedily. Returns block end indices.
// With `histograms`, also gives each block's histogram. `estimate`: the exhaustive search
// weighs blocks by the entropy of their symbols instead of building their codes (the many
// blocks it weighs cost more than the rest of optimal parsing on data with many symbols).
std::vector<std::size_t> splitBlocks(const Params &params, const Token *tokens, std::size_t n, std::size_t unit,
                                     bool exhaustive, std::vector<Histogram> *histograms = nullptr,
                                     bool estimate = false);

} // namespace unlha::lh
