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

// Lookup decoder. An entry holds symbol, code length and, for long codes, the place of a
// second-level table. Codes that are not assigned (incomplete tables) decode to kInvalid.
class DecodeTable {
public:
    static constexpr std::uint16_t kInvalid = 0xFFFF;

    // Returns false for an over-subscribed set of lengths or a length above 16.
    bool build(const std::uint8_t *lengths, unsigned n, unsigned rootBits);
    // Every lookup yields `symbol` and uses no bits (the n = 0 form of a table).
    void buildSingle(std::uint16_t symbol, unsigned rootBits);

    // `window` holds the next bits MSB-aligned in a 64-bit word, at least 32 valid ones.
    // Sets `len` to the number of bits the symbol takes.
    std::uint16_t decode(std::uint64_t window, unsigned &len) const
    {
        std::uint32_t e = entries_[window >> (64 - rootBits_)];
        if (e & kSubFlag) {
            const unsigned subBits = (e >> 16) & 0x1F;
            const std::uint32_t off = e & 0xFFFF;
            e = entries_[rootSize_ + off + ((window << rootBits_) >> (64 - subBits))];
        }
        len = e >> 16;
        return static_cast<std::uint16_t>(e & 0xFFFF);
    }

private:
    static constexpr std::uint32_t kSubFlag = 0x80000000u;
    unsigned rootBits_ = 0;
    std::uint32_t rootSize_ = 0;
    std::vector<std::uint32_t> entries_;
};

} // namespace unlha::lh
