// libFuzzer target: compress any bytes with each encodable method, level and thread count,
// decode the stream and compare. The first three bytes choose:
//   [0] the method (-lh0-, -lh5-, -lh6-, -lh7-)   [1] the level, 1 to 9
//   [2] bits 0-1: threads - 1; bit 6: the encoder is not told the input's size (as for a
//       stream), which gives it its full tables;
//       bit 7: the rest is repeated, each copy shifted by one, past one parallel segment,
//       so that the input is compressed in segments (at levels 1 to 6 only: one input of
//       the optimal levels would take seconds), and the stream must be the same with one
//       thread as with several.
// The rest is the data.
#include "codec/codec.h"
#include "memory_io.h"
#include "codec/segment_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace unlha;

std::vector<std::uint8_t> packed(Method m, const std::vector<std::uint8_t> &in, const EncodeOptions &opt,
                                 EncodeResult &res)
{
    test::MemoryReader r(in, 65521);
    test::MemoryWriter w;
    res = encode(m, r, w, opt);
    if (res.gaveUp || res.inputBytes != in.size() || res.outputBytes != w.data.size())
        __builtin_trap();
    return std::move(w.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Method methods[] = {Method::Lh0, Method::Lh5, Method::Lh6, Method::Lh7};
    if (size < 3)
        return 0;
    const Method m = methods[data[0] % std::size(methods)];
    EncodeOptions opt;
    opt.level = 1 + data[1] % 9;
    opt.threads = 1 + (data[2] & 3u);
    const bool tiled = (data[2] & 0x80u) != 0 && opt.level <= 6 && size > 3;
    std::vector<std::uint8_t> in(data + 3, data + size);
    if (tiled) {
        const std::size_t piece = in.size();
        for (unsigned copy = 1; in.size() <= lh::kParallelSegment; ++copy)
            for (std::size_t k = 0; k < piece; ++k)
                in.push_back(static_cast<std::uint8_t>(data[3 + k] + copy));
    }
    if (!(data[2] & 0x40u))
        opt.sizeHint = in.size();

    EncodeResult res;
    const std::vector<std::uint8_t> stream = packed(m, in, opt, res);
    if (res.crc != crc16(0, in.data(), in.size()))
        __builtin_trap();
    if (tiled && opt.threads > 1) {
        EncodeOptions one = opt;
        one.threads = 1;
        EncodeResult oneRes;
        if (packed(m, in, one, oneRes) != stream)
            __builtin_trap(); // the archive must not depend on the thread count
    }
    DecodeResult back;
    const std::vector<std::uint8_t> out = test::decompress(m, stream, in.size(), &back);
    if (out != in || back.crc != res.crc)
        __builtin_trap();
    return 0;
}
