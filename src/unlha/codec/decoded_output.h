// The decoded bytes of a member on their way out: gathered in chunks, each chunk added to the
// CRC, written and reported before the next one starts. Used by the byte-at-a-time decoders.
#pragma once

#include "codec.h"

#include <algorithm>
#include <vector>

namespace unlha {

class DecodedOutput {
public:
    DecodedOutput(ByteWriter &out, std::uint64_t total, const ProgressFn &progress)
        : out_(out),
          left_(total),
          progress_(progress)
    {
        chunk_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total)));
    }
    std::uint64_t left() const { return left_; }
    bool done() const { return left_ == 0; }
    void put(std::uint8_t b)
    {
        chunk_.push_back(b);
        --left_;
        if (chunk_.size() == kChunk)
            flush();
    }
    void flush()
    {
        if (chunk_.empty())
            return;
        result.crc = crc16(result.crc, chunk_.data(), chunk_.size());
        out_.write(chunk_.data(), chunk_.size());
        result.outputBytes += chunk_.size();
        chunk_.clear();
        if (progress_)
            progress_(result.outputBytes);
    }
    DecodeResult result;

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    ByteWriter &out_;
    std::uint64_t left_;
    const ProgressFn &progress_;
    std::vector<std::uint8_t> chunk_;
};

} // namespace unlha
