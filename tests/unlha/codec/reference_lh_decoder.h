// The reference the -lh4- .. -lh7- decoder is compared with (see reference_lh_decoder.cpp).
#pragma once

#include "codec/codec.h"

namespace unlha::test {

DecodeResult referenceDecodeLh(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize,
                               ByteWriter &out, const ProgressFn &progress = {});

} // namespace unlha::test
