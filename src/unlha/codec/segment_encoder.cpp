#include "segment_encoder.h"

#include "lh_encoder.h"
#include "span_reader.h"

#include <cstring>

namespace unlha::lh {
namespace {

struct VectorWriter : ByteWriter {
    void write(const std::uint8_t *buf, std::size_t n) override { d.insert(d.end(), buf, buf + n); }
    std::vector<std::uint8_t> d;
};

constexpr int kGuardLevel = 5;
// A segment that level 5 leaves at more than 31/32 of its size is not worth optimal parsing.
constexpr std::uint64_t kIncompressibleNum = 31;
constexpr std::uint64_t kIncompressibleDen = 32;

// `count`: also counts the tokens chosen there; `start`: statistics the optimal parse
// starts from.
SegmentBits encodeAt(Method m, const EncodeOptions &o, const std::uint8_t *history, std::size_t historyLen,
                     const std::uint8_t *data, std::size_t n, bool last, Histogram *count = nullptr,
                     const Histogram *start = nullptr)
{
    SpanReader in(data, n);
    VectorWriter out;
    out.d.reserve(n / 2);
    LhEncoder enc(m, in, out, o, history, historyLen, last);
    enc.countTokens(count);
    enc.skipCrc();
    if (start)
        enc.startFrom(*start);
    const EncodeResult r = enc.run();
    return {std::move(out.d), enc.streamBits(), r.gaveUp};
}

} // namespace

SegmentBits encodeSegment(Method m, const EncodeOptions &opt, const std::uint8_t *history, std::size_t historyLen,
                          const std::uint8_t *data, std::size_t n, bool last)
{
    if (levelConfig(opt.level, paramsFor(m).windowSize).parser != Parser::Optimal)
        return encodeAt(m, opt, history, historyLen, data, n, last);
    EncodeOptions g;
    g.level = kGuardLevel;
    g.sizeHint = opt.sizeHint;
    g.giveUpAbove = opt.giveUpAbove;
    // Level 5's tokens are a good first cost model for the optimal parse, and come for free.
    Histogram guardTokens;
    guardTokens.clear();
    SegmentBits guard = encodeAt(m, g, history, historyLen, data, n, last, &guardTokens);
    if (guard.gaveUp || guard.bits * kIncompressibleDen > std::uint64_t{n} * 8 * kIncompressibleNum) {
        if (opt.progress)
            opt.progress(n);
        return guard;
    }
    SegmentBits best = encodeAt(m, opt, history, historyLen, data, n, last, nullptr, &guardTokens);
    return !best.gaveUp && best.bits <= guard.bits ? best : guard;
}

} // namespace unlha::lh
