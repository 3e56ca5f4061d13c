// Parameters of the -lh4- .. -lh7- family: one bitstream, different window and position alphabet.
#pragma once

#include "codec.h"

#include <cstdint>

namespace unlha::lh {

inline constexpr unsigned kNC = 510; // literal/length alphabet: 256 bytes + lengths 3..256
inline constexpr unsigned kCBIT = 9;
inline constexpr unsigned kNT = 19; // alphabet that carries the C code lengths
inline constexpr unsigned kTBIT = 5;
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;
inline constexpr unsigned kMaxCodeLen = 16;
inline constexpr unsigned kMaxBlockSymbols = 65535;
inline constexpr unsigned kMaxNP = 17;

// -lh1-: the same literal and length symbols (lengths 3..60) in an adaptive code, over a
// 4 KiB window; a position is a fixed code for its upper six bits, then the lower six bits.
inline constexpr unsigned kLh1MaxMatch = 60;
inline constexpr unsigned kLh1Symbols = 256 + kLh1MaxMatch - kMinMatch + 1;
inline constexpr unsigned kLh1Window = 4096;
inline constexpr unsigned kLh1LowPositionBits = 6;
inline constexpr unsigned kLh1PositionCodes = kLh1Window >> kLh1LowPositionBits;
struct CodeLengthRun {
    unsigned count;
    unsigned length;
};
// Upper position 0 has 3 bits, 1-3 four, 4-11 five, 12-23 six, 24-47 seven, 48-63 eight.
inline constexpr CodeLengthRun kLh1PositionLengths[] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};

struct Params {
    unsigned windowSize; // largest distance an encoder may use
    unsigned np;         // number of position codes
    unsigned pbit;       // width of the P-table count
    // Largest distance the position codes can express; the decoder keeps this much history
    // so that a malformed distance can never reach outside its buffer.
    unsigned maxDistance() const { return 1u << (np - 1); }
};

// Only meaningful for Lh4..Lh7.
constexpr Params paramsFor(Method m)
{
    switch (m) {
    case Method::Lh4: return {4096, 14, 4};
    case Method::Lh6: return {32768, 16, 5};
    case Method::Lh7: return {65536, 17, 5};
    default: return {8192, 14, 4};
    }
}

constexpr bool isLhFamily(Method m)
{
    return m == Method::Lh4 || m == Method::Lh5 || m == Method::Lh6 || m == Method::Lh7;
}

// Position code of distance-1 `d`: 0 for 0, else the bit width of d. Branch-free: the
// encoder's hot loops take it for every match.
inline unsigned positionSlot(unsigned d)
{
    return static_cast<unsigned>(d != 0) + (31u ^ static_cast<unsigned>(__builtin_clz(d | 1)));
}

inline unsigned positionExtraBits(unsigned slot)
{
    return slot > 1 ? slot - 1 : 0;
}

} // namespace unlha::lh
