// MSB-first bit writer into a ByteWriter, counting what it produced.
#pragma once

#include "codec.h"
#include "unlha_assert.h"

#include <cstring>
#include <memory>

namespace unlha::lh {

class BitWriter {
public:
    explicit BitWriter(ByteWriter &out)
        : out_(out),
          buf_(new std::uint8_t[kBufSize + 8])
    {}

    // n in 0..32; `v` must fit in n bits.
    void put(std::uint32_t v, unsigned n)
    {
        expectField(v, n);
        acc_ = (acc_ << n) | v;
        bits_ += n;
        if (bits_ >= 32) {
            bits_ -= 32;
            const std::uint32_t w = __builtin_bswap32(static_cast<std::uint32_t>(acc_ >> bits_));
            std::memcpy(buf_.get() + used_, &w, 4);
            used_ += 4;
            if (used_ >= kBufSize)
                drain();
        }
    }

    // For hot loops: put() without its test for a full word; flushBytes() must follow
    // before more than 57 bits have been added since the last flush.
    void putRaw(std::uint32_t v, unsigned n)
    {
        expectField(v, n);
        acc_ = (acc_ << n) | v;
        bits_ += n;
        UNLHA_ASSERT(bits_ <= 57);
    }

    // Every complete byte out, without a branch: eight bytes are stored and as many kept
    // as were complete (the buffer has the slack for it).
    void flushBytes()
    {
        const std::uint64_t w = __builtin_bswap64((acc_ << (63 - bits_)) << 1);
        std::memcpy(buf_.get() + used_, &w, 8);
        used_ += bits_ >> 3;
        bits_ &= 7;
        if (used_ >= kBufSize)
            drain();
    }

    // Pads the last byte with zero bits and hands everything to the writer.
    void finish()
    {
        while (bits_ >= 8) {
            bits_ -= 8;
            buf_[used_++] = static_cast<std::uint8_t>(acc_ >> bits_);
        }
        if (bits_) {
            buf_[used_++] = static_cast<std::uint8_t>(acc_ << (8 - bits_));
            bits_ = 0;
        }
        drain();
    }

    // Appends the first `bits` bits of `data` (MSB first), as put() would.
    void putBits(const std::uint8_t *data, std::uint64_t bits)
    {
        for (; bits >= 32; bits -= 32, data += 4) {
            std::uint32_t w;
            std::memcpy(&w, data, 4);
            put(__builtin_bswap32(w), 32);
        }
        for (; bits >= 8; bits -= 8)
            put(*data++, 8);
        if (bits)
            put(static_cast<std::uint32_t>(*data >> (8 - bits)), static_cast<unsigned>(bits));
    }

    // Bits produced so far.
    std::uint64_t bitCount() const { return (written_ + used_) * 8 + bits_; }

    // Bytes produced so far, counting a partly filled last byte.
    std::uint64_t size() const { return written_ + used_ + (bits_ + 7) / 8; }

private:
    static constexpr std::size_t kBufSize = 64 * 1024;
    static void expectField([[maybe_unused]] std::uint32_t v, [[maybe_unused]] unsigned n)
    {
        UNLHA_ASSERT(n <= 32);
        UNLHA_ASSERT(n == 32 || v >> n == 0);
    }
    void drain()
    {
        if (used_) {
            out_.write(buf_.get(), used_);
            written_ += used_;
            used_ = 0;
        }
    }

    ByteWriter &out_;
    // Whole 32-bit words go in; finish() adds at most 4 more bytes, hence the slack.
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t used_ = 0;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    std::uint64_t written_ = 0;
};

} // namespace unlha::lh
