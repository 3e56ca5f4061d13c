// In-memory ByteReader/ByteWriter for codec tests, with a reader that hands out odd-sized
// pieces so that buffer boundaries get exercised.
#pragma once

#include "codec/codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace unlha::test {

struct MemoryReader : ByteReader {
    explicit MemoryReader(const std::vector<std::uint8_t> &d, std::size_t piece = SIZE_MAX)
        : data(d),
          piece(piece)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        const std::size_t k = std::min({n, data.size() - pos, piece});
        if (k)
            std::memcpy(buf, data.data() + pos, k);
        pos += k;
        return k;
    }
    const std::vector<std::uint8_t> &data;
    std::size_t piece;
    std::size_t pos = 0;
};

struct MemoryWriter : ByteWriter {
    void write(const std::uint8_t *buf, std::size_t n) override { data.insert(data.end(), buf, buf + n); }
    std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> compress(Method m, const std::vector<std::uint8_t> &in, int level = 5,
                                          EncodeResult *res = nullptr)
{
    MemoryReader r(in, 7919);
    MemoryWriter w;
    EncodeOptions o;
    o.level = level;
    const EncodeResult er = encode(m, r, w, o);
    if (res)
        *res = er;
    return w.data;
}

inline std::vector<std::uint8_t> decompress(Method m, const std::vector<std::uint8_t> &packed, std::uint64_t size,
                                            DecodeResult *res = nullptr)
{
    MemoryReader r(packed);
    MemoryWriter w;
    const DecodeResult dr = decode(m, r, packed.size(), size, w);
    if (res)
        *res = dr;
    return w.data;
}

} // namespace unlha::test
