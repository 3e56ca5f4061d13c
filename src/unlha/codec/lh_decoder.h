// Decoder of the LZSS + static Huffman methods -lh4- .. -lh7-.
#pragma once

#include "codec.h"

namespace unlha::lh {

DecodeResult decodeLh(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                      const ProgressFn &progress);

} // namespace unlha::lh
