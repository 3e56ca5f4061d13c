#include "cost_estimate.h"

#include <algorithm>
#include <cmath>

namespace unlha::lh {
namespace {

std::int32_t sixteenths(double bits)
{
    return static_cast<std::int32_t>(bits * 16.0 + 0.5);
}

// log2 of a count, to well within the 1/16 bit the estimate keeps: the exponent plus a table
// of the mantissa's first eight bits. The estimate is rebuilt every thousand symbols, and
// the library call would be a good part of that.
struct Log2Table {
    double frac[257];
    Log2Table()
    {
        for (unsigned k = 0; k <= 256; ++k)
            frac[k] = std::log2(1.0 + k / 256.0);
    }
};
const Log2Table kLog2;

double log2Count(std::uint64_t n)
{
    const unsigned e = 63 - static_cast<unsigned>(__builtin_clzll(n));
    // The eight bits after the leading one, rounded to the nearest table step.
    const std::uint64_t m = e >= 9 ? ((n >> (e - 9)) + 1) >> 1 : (n << (8 - e));
    return e + kLog2.frac[m - 256];
}

} // namespace

void CostEstimate::initial(unsigned np)
{
    for (auto &v : lit)
        v = sixteenths(8);
    for (unsigned l = 0; l <= kMaxMatch; ++l)
        len[l] = sixteenths(6 + std::log2(static_cast<double>(std::max(l, 3u) - 2)));
    for (unsigned s = 0; s < kMaxNP; ++s)
        slot[s] = s < np ? sixteenths(3 + positionExtraBits(s)) : sixteenths(64);
    avgLit = sixteenths(8);
}

void CostEstimate::from(const Histogram &h, unsigned np)
{
    std::uint64_t tc = 0;
    std::uint64_t tp = 0;
    std::uint64_t tl = 0;
    for (unsigned i = 0; i < kNC; ++i)
        tc += h.c[i];
    for (unsigned i = 0; i < 256; ++i)
        tl += h.c[i];
    for (unsigned i = 0; i < np; ++i)
        tp += h.p[i];
    const double lc = log2Count(tc + 1);
    const double lp = log2Count(tp + 1);
    // A symbol not seen yet is priced as rarer than any seen one.
    auto price = [](std::uint32_t n, double lt) { return n ? lt - log2Count(n) : lt + 1.0; };
    double litSum = 0;
    for (unsigned i = 0; i < 256; ++i) {
        lit[i] = sixteenths(std::min(price(h.c[i], lc), 16.0));
        litSum += static_cast<double>(h.c[i]) * lit[i];
    }
    avgLit = tl ? static_cast<std::int32_t>(litSum / static_cast<double>(tl)) : sixteenths(8);
    len[0] = len[1] = len[2] = sixteenths(64);
    for (unsigned l = kMinMatch; l <= kMaxMatch; ++l)
        len[l] = sixteenths(std::min(price(h.c[l + 253], lc), 16.0));
    for (unsigned s = 0; s < kMaxNP; ++s)
        slot[s] = s < np ? sixteenths(std::min(price(h.p[s], lp), 16.0) + positionExtraBits(s)) : sixteenths(64);
}

} // namespace unlha::lh
