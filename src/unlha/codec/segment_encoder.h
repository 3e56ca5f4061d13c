// One segment of a member compressed on its own: a bit stream that continues the one before
// it, so that the members' segments joined bit by bit form one valid stream.
#pragma once

#include "codec.h"

#include <cstdint>
#include <vector>

namespace unlha::lh {

// Input bytes per segment. Fixed, so that the archive does not depend on how many threads
// compress it; large enough that the tables and the cost estimate each segment starts anew
// cost little, and every file of up to this size is one stream as before.
inline constexpr std::size_t kParallelSegment = 1024 * 1024;

struct SegmentBits {
    std::vector<std::uint8_t> bytes; // the stream, its last byte padded with zero bits
    std::uint64_t bits = 0;          // ... and its length without the padding
    bool gaveUp = false;             // passed opt.giveUpAbove: incomplete, to be discarded
};

// Compresses data[0, n), which the member has right after history[0, historyLen) (at most a
// window of it is used). `last`: the member's stream ends with this segment. Uses opt.level
// and opt.sizeHint, and opt.progress and opt.giveUpAbove for the pass at opt.level (progress
// counts from the segment's start). The optimal levels also try level 5 and keep the smaller
// stream, so that they never write more than it; on data level 5 barely compresses they
// keep that at once.
SegmentBits encodeSegment(Method m, const EncodeOptions &opt, const std::uint8_t *history, std::size_t historyLen,
                          const std::uint8_t *data, std::size_t n, bool last);

} // namespace unlha::lh
