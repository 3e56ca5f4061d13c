#include "cost_estimate.h"

#include <algorithm>
#include <cmath>

namespace unlha::lh {
namespace {

std::int32_t sixteenths(double bits) { return static_cast<std::int32_t>(bits * 16.0 + 0.5); }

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
    const double lc = std::log2(static_cast<double>(tc + 1));
    const double lp = std::log2(static_cast<double>(tp + 1));
    // A symbol not seen yet is priced as rarer than any seen one.
    auto price = [](std::uint32_t n, double lt) { return n ? lt - std::log2(static_cast<double>(n)) : lt + 1.0; };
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
