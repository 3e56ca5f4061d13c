// MSB-first bit writer into a ByteWriter, counting what it produced.
#pragma once

#include "codec.h"

#include <vector>

namespace unlha::lh {

class BitWriter {
public:
    explicit BitWriter(ByteWriter &out) : out_(out) { buf_.reserve(kBufSize + 8); }

    // n in 0..32; `v` must fit in n bits.
    void put(std::uint32_t v, unsigned n)
    {
        acc_ = (acc_ << n) | v;
        bits_ += n;
        if (bits_ >= 32) {
            bits_ -= 32;
            const auto w = static_cast<std::uint32_t>(acc_ >> bits_);
            buf_.push_back(static_cast<std::uint8_t>(w >> 24));
            buf_.push_back(static_cast<std::uint8_t>(w >> 16));
            buf_.push_back(static_cast<std::uint8_t>(w >> 8));
            buf_.push_back(static_cast<std::uint8_t>(w));
            if (buf_.size() >= kBufSize)
                drain();
        }
    }

    // Pads the last byte with zero bits and hands everything to the writer.
    void finish()
    {
        while (bits_ >= 8) {
            bits_ -= 8;
            buf_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
        }
        if (bits_) {
            buf_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
            bits_ = 0;
        }
        drain();
    }

    // Bytes produced so far, counting a partly filled last byte.
    std::uint64_t size() const { return written_ + buf_.size() + (bits_ + 7) / 8; }

private:
    static constexpr std::size_t kBufSize = 64 * 1024;
    void drain()
    {
        if (!buf_.empty()) {
            out_.write(buf_.data(), buf_.size());
            written_ += buf_.size();
            buf_.clear();
        }
    }

    ByteWriter &out_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    std::uint64_t written_ = 0;
};

} // namespace unlha::lh
