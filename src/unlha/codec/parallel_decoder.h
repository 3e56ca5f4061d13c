// The -lh4- .. -lh7- decoder over a stream in segments: told where the segments start (a
// member's segment record), it decodes them on several threads and joins them in order.
#pragma once

#include "codec.h"

#include <vector>

namespace unlha::lh {

// As decodeLh() over the whole stream, whatever segmentBits says: a segment that does not
// decode to its kSegmentBytes, ending at a block's end where the next one starts, is decoded
// with the rest of the stream as one, from the end of the last segment that did.
// `threads`: 0 = one per core.
DecodeResult decodeSegmented(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize,
                             ByteWriter &out, const ProgressFn &progress, const std::vector<std::uint32_t> &segmentBits,
                             unsigned threads);

} // namespace unlha::lh
