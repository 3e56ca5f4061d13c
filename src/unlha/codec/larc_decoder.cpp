#include "larc_decoder.h"

#include "decoded_output.h"

#include <algorithm>
#include <vector>

namespace unlha::larc {
namespace {

constexpr std::size_t kInChunk = 64 * 1024;

class Input {
public:
    Input(ByteReader &in, std::uint64_t limit)
        : in_(in),
          left_(limit),
          buf_(kInChunk)
    {}

    // Next byte; the end of the packed data is an error (the output is not complete yet).
    std::uint8_t byte()
    {
        if (pos_ == end_) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), left_));
            end_ = want ? in_.read(buf_.data(), want) : 0;
            pos_ = 0;
            if (end_ == 0)
                throw CodecError("compressed data is truncated");
            left_ -= end_;
        }
        return buf_[pos_++];
    }

    std::uint32_t bits(unsigned n) // MSB first
    {
        std::uint32_t v = 0;
        while (n--) {
            if (bitCount_ == 0) {
                bitBuf_ = byte();
                bitCount_ = 8;
            }
            --bitCount_;
            v = (v << 1) | ((bitBuf_ >> bitCount_) & 1u);
        }
        return v;
    }

private:
    ByteReader &in_;
    std::uint64_t left_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    unsigned bitBuf_ = 0;
    unsigned bitCount_ = 0;
};

using Output = DecodedOutput;

// Matches name an absolute place in the ring, not a distance back.
class Ring {
public:
    Ring(std::size_t size, std::size_t start)
        : ring_(size, 0x20),
          mask_(size - 1),
          pos_(start)
    {}
    std::uint8_t *data() { return ring_.data(); }
    void literal(Output &o, std::uint8_t b)
    {
        ring_[pos_] = b;
        pos_ = (pos_ + 1) & mask_;
        o.put(b);
    }
    void copy(Output &o, std::size_t from, unsigned len)
    {
        for (unsigned k = 0; k < len && !o.done(); ++k)
            literal(o, ring_[(from + k) & mask_]);
    }

private:
    std::vector<std::uint8_t> ring_;
    std::size_t mask_;
    std::size_t pos_;
};

// -lz5-: 4 KiB ring pre-filled with a fixed pattern (see below); a flag byte (LSB first) tells literal
// (1) from match (0); a match is 12 bits of position and 4 bits of length - 3.
void decodeLz5(Input &in, Output &o)
{
    Ring ring(4096, 4096 - 18);
    std::uint8_t *p = ring.data();
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned j = 0; j < 13; ++j)
            *p++ = static_cast<std::uint8_t>(i);
    for (unsigned i = 0; i < 256; ++i)
        *p++ = static_cast<std::uint8_t>(i);
    for (unsigned i = 0; i < 256; ++i)
        *p++ = static_cast<std::uint8_t>(255 - i);
    for (unsigned i = 0; i < 128; ++i)
        *p++ = 0;
    // Then 110 spaces; the 18 bytes at the first write position (4078..4095) start as zeros.
    std::fill(ring.data() + 4096 - 18, ring.data() + 4096, std::uint8_t{0});
    while (!o.done()) {
        const unsigned flags = in.byte();
        for (unsigned bit = 0; bit < 8 && !o.done(); ++bit) {
            if (flags & (1u << bit)) {
                ring.literal(o, in.byte());
            } else {
                const unsigned b1 = in.byte();
                const unsigned b2 = in.byte();
                ring.copy(o, b1 | ((b2 & 0xF0u) << 4), (b2 & 0x0Fu) + 3);
            }
        }
    }
}

// -lzs-: 2 KiB ring of spaces; a bit 1 is followed by a literal byte, a bit 0 by 11 bits of
// position and 4 bits of length - 2.
void decodeLzs(Input &in, Output &o)
{
    Ring ring(2048, 2048 - 17);
    while (!o.done()) {
        if (in.bits(1)) {
            ring.literal(o, static_cast<std::uint8_t>(in.bits(8)));
        } else {
            const std::size_t from = in.bits(11);
            ring.copy(o, from, in.bits(4) + 2);
        }
    }
}

} // namespace

DecodeResult decodeLarc(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                        const ProgressFn &progress)
{
    Input input(in, packedSize);
    Output o(out, originalSize, progress);
    if (m == Method::Lz5)
        decodeLz5(input, o);
    else
        decodeLzs(input, o);
    o.flush();
    return o.result;
}

} // namespace unlha::larc
