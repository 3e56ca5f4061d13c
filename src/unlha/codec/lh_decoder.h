// Decoder of the LZSS + static Huffman methods -lh4- .. -lh7-.
#pragma once

#include "codec.h"

#include <memory>
#include <vector>

namespace unlha::lh {

// Where decoding starts inside a stream: at a block boundary `skipBits` into `in`. The
// output before it (whose CRC is `crc`) was written up to `progressBase`, and `held` bytes
// after that are made but not written; `history` holds the maxDistance() bytes before them
// (null: the stream's start, where the history is spaces). `streamSize`: the whole stream's
// output size, which sets where it is written in pieces (0: originalSize).
struct Resume {
    unsigned skipBits = 0;
    const std::uint8_t *history = nullptr;
    const std::uint8_t *held = nullptr;
    std::size_t heldLen = 0;
    std::uint16_t crc = 0;
    std::uint64_t progressBase = 0;
    std::uint64_t streamSize = 0;
};

// The size of the pieces the output of a stream of `size` bytes is written in: each ends at
// the first symbol's end at least this far past the one before.
std::size_t outputChunk(std::uint64_t size);

// DecodeResult::outputBytes counts this call's bytes (the held ones included), crc all of them.
DecodeResult decodeLh(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                      const ProgressFn &progress, const Resume &from = {});

// One segment of a stream, decoded on its own (see parallel_decoder.h). The bytes its copies
// take from before the segment, or from such bytes, are traced to the history byte each one
// is; resolve() fills them in once the history is known.
struct Segment {
    // In:
    const std::uint8_t *data = nullptr; // the stream from the byte its first bit is in
    std::size_t size = 0;
    unsigned skipBits = 0;  // bits of data[0] before the segment
    std::uint64_t bits = 0; // not the last: the segment's length in bits, all of it used
    std::size_t outLen = 0; // bytes it decodes to
    bool first = false;     // the stream's start (spaces before it)
    bool last = false;      // runs to the end of the stream
    // Out:
    bool ok = false; // it decoded to outLen bytes, ending (if not the last) at a block's end after `bits` bits
    std::vector<std::uint8_t> buf;   // maxDistance() bytes of room before the output, then the output
    std::vector<std::uint64_t> ends; // bit k set: a symbol ends at output offset k (0 .. outLen)
    // Bit k set: output byte k is byte source[k] of the maxDistance() bytes before the
    // segment (not yet in buf); none past its words.
    std::vector<std::uint64_t> fromHistory;
    std::unique_ptr<std::uint16_t[]> source;
    std::size_t sourceSize = 0;
};

// Never throws CodecError (damage leaves ok false); std::bad_alloc passes.
void decodeSegment(Method m, Segment &s);

// Fills in the output bytes [from, to) that come from `history` (the maxDistance() bytes
// before the segment, final). Ranges apart may be resolved apart.
void resolve(Method m, Segment &s, const std::uint8_t *history, std::size_t from, std::size_t to);

} // namespace unlha::lh
