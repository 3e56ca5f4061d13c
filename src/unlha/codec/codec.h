// The LZSS + Huffman codecs of LHA, streaming in both directions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace unlha {

enum class Method : std::uint8_t { Lh0, Lhd, Lh1, Lh4, Lh5, Lh6, Lh7, Lzs, Lz5, Lz4, Pm0 };

// "-lh5-" <-> Method::Lh5; unknown ids give nullopt.
std::optional<Method> methodFromId(std::string_view id);
std::string_view methodId(Method m);
bool canEncode(Method m); // Lh0, Lh5, Lh6, Lh7
bool canDecode(Method m);

// A source of bytes: read() returns how many bytes it put in buf (0 = end).
// Failures are thrown (IoError from io.h or std::system_error).
struct ByteReader {
    virtual ~ByteReader() = default;
    virtual std::size_t read(std::uint8_t *buf, std::size_t n) = 0;
};

// A writer that also takes bytes at their place in its output (a file, through positional
// writes). Offsets count the bytes of its output, as position() does.
struct PlacingWriter {
    virtual ~PlacingWriter() = default;
    // Where the next write() goes.
    virtual std::uint64_t position() const = 0;
    // The bytes [offset, offset + n); fails as write() does. Calls for ranges apart may run at once.
    virtual void writeAt(std::uint64_t offset, const std::uint8_t *buf, std::size_t n) = 0;
    // The output ends at `offset` again: nothing placed from there on stays, and write() goes on
    // there. Not beside writeAt().
    virtual void continueAt(std::uint64_t offset) = 0;
};

struct ByteWriter {
    virtual ~ByteWriter() = default;
    virtual void write(const std::uint8_t *buf, std::size_t n) = 0;
    // The same output taking bytes at their place, or null (the default): then every byte comes
    // through write(), in the pieces decoding as one stream writes.
    virtual PlacingWriter *placing() { return nullptr; }
};

// Malformed compressed data.
struct CodecError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called with the count of input bytes consumed (encode) or produced (decode) so far.
using ProgressFn = std::function<void(std::uint64_t)>;

struct EncodeOptions {
    int level = 5;                          // 1 fastest .. 9 smallest (optimal parsing)
    std::uint64_t giveUpAbove = UINT64_MAX; // stop as soon as output exceeds this many bytes
    std::uint64_t sizeHint = 0;             // the input's expected size (0: unknown), for table sizes
    unsigned threads = 0;                   // compressing threads (0: one per core); the output does not depend on it
    ProgressFn progress;                    // called on the calling thread
};

// Output bytes per segment of a stream compressed in segments (a member over this size):
// each segment starts a new block, so that a decoder told where the segments start can decode
// them side by side.
inline constexpr std::uint64_t kSegmentBytes = 1024 * 1024;

struct EncodeResult {
    std::uint64_t inputBytes = 0;
    std::uint64_t outputBytes = 0;
    std::uint16_t crc = 0; // CRC-16 of the input
    bool gaveUp = false;   // output passed giveUpAbove; what was written is to be discarded
    // A stream of several segments: the length in bits of each segment's stream but the
    // last's (segment i starts at the sum of those before it). Empty for one segment.
    std::vector<std::uint32_t> segmentBits;
};

// Compresses everything `in` delivers, reading it on the calling thread. Memory does not
// depend on the input size.
EncodeResult encode(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt = {});

struct DecodeResult {
    std::uint64_t outputBytes = 0;
    std::uint16_t crc = 0; // CRC-16 of the output
};

struct DecodeOptions {
    // Where the segments of an -lh4- .. -lh7- stream start (EncodeResult::segmentBits), as a
    // member's segment record says; null or empty: decode as one stream. The record is not
    // trusted: whatever it says, the result is that of decoding the stream as one.
    const std::vector<std::uint32_t> *segmentBits = nullptr;
    unsigned threads = 1; // decoding threads for the segments (0: one per core)
};

// Reads at most packedSize bytes from `in` and writes exactly originalSize bytes to `out`;
// throws CodecError on malformed or short data. Where `out` places bytes (placing()), the
// segments of a stream decoded in segments are written whole at their place, in order, each
// once it is final, on the calling thread, which decodes none of them; a failure to write one
// is the one writing in order throws, and what is decoded as one stream comes through write().
DecodeResult decode(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                    const ProgressFn &progress = {}, const DecodeOptions &opt = {});

// CRC-16 as LHA uses it (poly 0xA001 reflected, init 0); crc16(0, "123456789") == 0xBB3D.
std::uint16_t crc16(std::uint16_t crc, const std::uint8_t *data, std::size_t n);

// The register carried past n zero bytes. The CRC is linear and starts from 0, so the CRC of
// A then B is Crc16Shift(size of B)(crc16(0, A)) ^ crc16(0, B): pieces computed apart join.
class Crc16Shift {
public:
    explicit Crc16Shift(std::uint64_t n);
    std::uint16_t operator()(std::uint16_t crc) const;

private:
    std::array<std::uint16_t, 16> columns_; // the image of each bit of the register
};

} // namespace unlha
