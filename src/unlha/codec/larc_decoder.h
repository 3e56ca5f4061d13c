// Decoders of the old LArc methods -lzs- and -lz5-: LZSS with flag bytes, no Huffman.
#pragma once

#include "codec.h"

namespace unlha::larc {

DecodeResult decodeLarc(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                        const ProgressFn &progress);

} // namespace unlha::larc
