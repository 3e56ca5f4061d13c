// MSB-first bit reader over a ByteReader, limited to the packed size of a member.
#pragma once

#include "codec.h"

#include <cstring>
#include <vector>

namespace unlha::lh {

class BitReader {
public:
    BitReader(ByteReader &in, std::uint64_t limit)
        : in_(in),
          remaining_(limit),
          buf_(static_cast<std::size_t>(std::min<std::uint64_t>(kBufSize, limit)) + 8, 0)
    {}

    // Makes at least 56 bits available in window(). Past the end of the data it shifts in
    // zero bits; overrun() tells whether any of them were consumed.
    [[gnu::always_inline]] void refill()
    {
        if (bits_ > 56)
            return;
        if (end_ - pos_ >= 8) {
            std::uint64_t v;
            std::memcpy(&v, buf_.data() + pos_, 8);
            v = __builtin_bswap64(v);
            window_ |= v >> bits_;
            pos_ += (63 - bits_) >> 3;
            bits_ |= 56;
            return;
        }
        refillSlow();
    }

    // The same for a caller that keeps the window and its count in locals through a hot loop
    // (its byte stores could otherwise alias them and force them back to memory each time).
    [[gnu::always_inline]] void refill(std::uint64_t &window, unsigned &bits)
    {
        if (bits > 56)
            return;
        if (end_ - pos_ >= 8) {
            std::uint64_t v;
            std::memcpy(&v, buf_.data() + pos_, 8);
            v = __builtin_bswap64(v);
            window |= v >> bits;
            pos_ += (63 - bits) >> 3;
            bits |= 56;
            return;
        }
        window_ = window;
        bits_ = bits;
        refillSlow();
        window = window_;
        bits = bits_;
    }
    // Hands the hot loop's state over (state()) and back (setState()).
    void state(std::uint64_t &window, unsigned &bits) const
    {
        window = window_;
        bits = bits_;
    }
    void setState(std::uint64_t window, unsigned bits)
    {
        window_ = window;
        bits_ = bits;
    }

    // The unread bytes of the buffer, for a hot loop that refills from them itself while at
    // least 8 are left (below that, refill() takes over: the end of the data and its zero
    // padding are handled there only). setCursor() hands back how far it read.
    const std::uint8_t *cursor() const { return buf_.data() + pos_; }
    const std::uint8_t *bufferEnd() const { return buf_.data() + end_; }
    void setCursor(const std::uint8_t *at) { pos_ = static_cast<std::size_t>(at - buf_.data()); }

    std::uint64_t window() const { return window_; }
    unsigned available() const { return bits_; }
    void consume(unsigned n)
    {
        window_ <<= n;
        bits_ -= n;
    }
    // n in 1..32, with at least n bits available.
    std::uint32_t take(unsigned n)
    {
        const auto v = static_cast<std::uint32_t>(window_ >> (64 - n));
        consume(n);
        return v;
    }
    // Bits for tables read at block starts: refills on its own.
    std::uint32_t get(unsigned n)
    {
        if (bits_ < n)
            refill();
        return take(n);
    }

    // Zero bits beyond the end were used: the stream is truncated.
    bool overrun() const { return padBits_ > bits_; }
    std::uint64_t bytesRead() const { return total_; }
    // Bits taken so far (zero bits past the end included).
    std::uint64_t consumedBits() const { return total_ * 8 + padBits_ - bits_; }

private:
    static constexpr std::size_t kBufSize = 64 * 1024;

    [[gnu::noinline]] void refillSlow()
    {
        while (bits_ <= 56) {
            if (pos_ == end_ && !fetch()) {
                // Feed zero bytes; count them so that their use is detected.
                padBits_ += 8;
                bits_ += 8;
                if (padBits_ > (1u << 20))
                    throw CodecError("compressed data is truncated");
                continue;
            }
            window_ |= static_cast<std::uint64_t>(buf_[pos_++]) << (56 - bits_);
            bits_ += 8;
        }
    }

    bool fetch()
    {
        if (remaining_ == 0)
            return false;
        const std::size_t want = std::min<std::size_t>(
            buf_.size() - 8, static_cast<std::size_t>(std::min<std::uint64_t>(kBufSize, remaining_)));
        const std::size_t got = in_.read(buf_.data(), want);
        if (got == 0) {
            remaining_ = 0;
            return false;
        }
        remaining_ -= got;
        total_ += got;
        pos_ = 0;
        end_ = got;
        return true;
    }

    ByteReader &in_;
    std::uint64_t remaining_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t window_ = 0;
    unsigned bits_ = 0;
    std::uint32_t padBits_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace unlha::lh
