// A ByteReader over bytes in memory.
#pragma once

#include "codec.h"

#include <algorithm>
#include <cstring>

namespace unlha::lh {

struct SpanReader : ByteReader {
    SpanReader(const std::uint8_t *d, std::size_t n)
        : d(d),
          n(n)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t want) override
    {
        const std::size_t k = std::min(want, n - pos);
        if (k)
            std::memcpy(buf, d + pos, k);
        pos += k;
        return k;
    }
    const std::uint8_t *d;
    std::size_t n;
    std::size_t pos = 0;
};

} // namespace unlha::lh
