// Canonical Huffman codes: length-limited construction (encoder) and table lookup (decoder).
#pragma once

#include <cstdint>
#include <vector>

namespace unlha::lh {

// Code lengths for `n` symbols with frequencies `freq` (0 = unused), limited to maxLen bits.
// With two or more used symbols the code is complete (Kraft sum exactly 1); a single used
// symbol gets length 1 and no used symbol leaves all lengths 0.
void buildCodeLengths(const std::uint32_t *freq, unsigned n, unsigned maxLen, std::uint8_t *lengths);

// Canonical codes from lengths (sorted by length, then symbol), MSB-first values.
void canonicalCodes(const std::uint8_t *lengths, unsigned n, std::uint16_t *codes);

// Lookup decoder. An entry holds symbol and code length or, for codes longer than the root
// table, the number of a second-level table (all of 16 - rootBits bits). Codes that are not
// assigned (incomplete tables) decode to kInvalid.
class DecodeTable {
public:
    static constexpr std::uint16_t kInvalid = 0x3FF;

    // Returns false for an over-subscribed set of lengths or a length above 16.
    bool build(const std::uint8_t *lengths, unsigned n, unsigned rootBits);
    // Every lookup yields `symbol` and uses no bits (the n = 0 form of a table).
    void buildSingle(std::uint16_t symbol, unsigned rootBits);

    // `window` holds the next bits MSB-aligned in a 64-bit word, at least 16 valid ones.
    // Sets `len` to the number of bits the symbol takes.
    std::uint16_t decode(std::uint64_t window, unsigned &len) const
    {
        std::uint16_t e = entries_[window >> (64 - rootBits_)];
        if (e & kSubFlag)
            e = entries_[rootSize_ + (static_cast<std::uint32_t>(e & 0x7FFF) << subBits_) +
                         static_cast<std::uint32_t>((window << rootBits_) >> (64 - subBits_))];
        len = (e >> 10) & 0x1F;
        return static_cast<std::uint16_t>(e & 0x3FF);
    }

    // A copy of what decode() reads, for hot loops to keep in registers.
    struct View {
        const std::uint16_t *entries;
        unsigned rootBits;
        unsigned subBits;
        std::uint32_t rootSize;
        std::uint16_t decode(std::uint64_t window, unsigned &len) const
        {
            std::uint16_t e = entries[window >> (64 - rootBits)];
            if (e & kSubFlag)
                e = entries[rootSize + (static_cast<std::uint32_t>(e & 0x7FFF) << subBits) +
                            static_cast<std::uint32_t>((window << rootBits) >> (64 - subBits))];
            len = (e >> 10) & 0x1F;
            return static_cast<std::uint16_t>(e & 0x3FF);
        }
    };
    View view() const { return {entries_.data(), rootBits_, subBits_, rootSize_}; }

    // The root table, for building tables derived from it: 2^rootBits entries, each a code's
    // length << 10 | its symbol (kInvalid for unassigned codes), or kSubFlag for a code longer
    // than rootBits.
    const std::uint16_t *root() const { return entries_.data(); }
    static constexpr std::uint16_t kSubFlag = 0x8000;

private:
    unsigned rootBits_ = 0;
    unsigned subBits_ = 0;
    std::uint32_t rootSize_ = 0;
    std::vector<std::uint16_t> entries_;
};

} // namespace unlha::lh
