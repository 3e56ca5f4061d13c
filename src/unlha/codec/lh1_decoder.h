// Decoder of -lh1-: LZSS over a 4 KiB window, lengths and literals in one adaptive Huffman
// code, the upper six bits of a position in a fixed code and the lower six bits as they are.
#pragma once

#include "codec.h"

namespace unlha::lh {

DecodeResult decodeLh1(ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                       const ProgressFn &progress);

} // namespace unlha::lh
