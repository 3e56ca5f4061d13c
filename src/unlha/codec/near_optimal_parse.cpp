// Near-optimal parsing for the middle levels: the cheapest path through a few thousand
// positions at a time under the running cost estimate, with a handful of matches per
// position. A long match ends the window and is taken as it is.
#include "lh_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace unlha::lh {
namespace {

constexpr std::size_t kWindowPositions = 4096;
constexpr unsigned kMatchesPerPos = 4;

// A position's cheapest arrival: its cost in the high half, the step that reaches it
// (length, distance - 1) in the low half, so that relaxing an edge is one branch-free min.
using Node = std::uint64_t;
constexpr Node node(std::int32_t cost, unsigned len, unsigned dist)
{
    return (Node{static_cast<std::uint32_t>(cost)} << 32) | (len << 16) | dist;
}
// Above every real node, and all one bytes so that it is set with memset. A position is
// always reached (by a literal at least) before its cost is added to.
constexpr Node kUnreached = ~Node{0};
static_assert(kUnreached == 0xFFFFFFFFFFFFFFFFu, "unreached nodes are set with memset(0xFF)");
constexpr Node kCostMask = ~Node{0xFFFFFFFF};

// The cost estimate as node parts, so that an edge's node is a sum: arrival cost + price of
// the step, with its length and distance in the low half.
struct NodePrices {
    Node lit[256];
    Node len[kMaxMatch + 1];
    Node slot[kMaxNP];

    void from(const CostEstimate &ce)
    {
        for (unsigned b = 0; b < 256; ++b)
            lit[b] = node(ce.lit[b], 1, 0);
        for (unsigned l = 0; l <= kMaxMatch; ++l)
            len[l] = node(ce.len[l], l, 0);
        for (unsigned s = 0; s < kMaxNP; ++s)
            slot[s] = node(ce.slot[s], 0, 0);
    }
};

} // namespace

void LhEncoder::parseNearOptimal()
{
    // The depths the level table uses get a chain walk unrolled for them.
    switch (cfg_.depth) {
    case 6: return parseNearOptimalAt<6>();
    case 8: return parseNearOptimalAt<8>();
    case 10: return parseNearOptimalAt<10>();
    default: return parseNearOptimalAt<0>();
    }
}

template <unsigned kDepth>
void LhEncoder::parseNearOptimalAt()
{
    // Both set before they are read; left uninitialised, they cost nothing on a short input.
    constexpr std::size_t kBestSize = kWindowPositions + kMaxMatch + 1;
    const std::unique_ptr<Node[]> bestStore(new Node[kBestSize]);
    Node *const best = bestStore.get();
    const std::unique_ptr<Token[]> pathStore(new Token[kWindowPositions]);
    Token *const pathEnd = pathStore.get() + kWindowPositions;
    Match found[kMatchesPerPos];
    NodePrices prices;
    std::uint64_t pricesOf = ~std::uint64_t{0};
    MatchFinder &finder = *finder_;
    std::uint8_t *const buf = buf_.get();
    const unsigned depth = cfg_.depth;
    // A match this long ends the search; one of `force` bytes ends the window.
    const unsigned sufficient = cfg_.nice;
    const unsigned force = cfg_.forceFrom ? cfg_.forceFrom : sufficient;
    // Inside a match this long the positions are only entered in the finder: what they
    // would find is nearly always the same match, shorter.
    const unsigned skipFrom = cfg_.skipFrom ? cfg_.skipFrom : kMaxMatch + 1;
    // Inside a match this long the positions are searched with the newest candidate only:
    // the other matches found there pay, but seldom beyond the first.
    const unsigned shallowFrom = cfg_.shallowFrom ? cfg_.shallowFrom : kMaxMatch + 1;

    while (!gaveUp_) {
        fill();
        const std::size_t end = end_;
        if (pos_ >= end)
            break;
        const std::size_t stop = eof_ ? end : end - kMaxMatch;
        // No match starts where fewer than kMinMatch bytes are left.
        const std::size_t searchEnd = end - std::min<std::size_t>(end, kMinMatch - 1);
        while (pos_ < stop && !gaveUp_) {
            const std::size_t s = pos_;
            const std::size_t e = std::min(stop, s + kWindowPositions);
            if (pricesOf != costVersion_) {
                prices.from(cost_);
                pricesOf = costVersion_;
            }
            // Costs are set to "unreached" just ahead of use: a forced match may end the
            // window after a few positions.
            best[0] = node(0, 0, 0);
            std::size_t ready = 1;
            std::size_t skipUntil = 0;
            std::size_t shallowUntil = 0;
            std::size_t i = s;
            Match forced{0, 0};
            for (; i < e; ++i) {
                Node *const here = best + (i - s);
                if (ready <= i - s + kMaxMatch) {
                    // In runs, so that the fill is one tight loop rather than a step per position.
                    const std::size_t upTo = std::min(kBestSize, ready + 2 * kMaxMatch);
                    std::memset(best + ready, 0xFF, (upTo - ready) * sizeof(Node));
                    ready = upTo;
                }
                const Node c = here[0] & kCostMask;
                here[1] = std::min(here[1], c + prices.lit[buf[i]]);
                if (i >= searchEnd)
                    continue;
                if (i < skipUntil) {
                    finder.insert(static_cast<std::int32_t>(i));
                    continue;
                }
                const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - i));
                const auto p = static_cast<std::int32_t>(i);
                const unsigned n = i < shallowUntil
                                       ? finder.all<1>(p, maxLen, 1, sufficient, found, kMatchesPerPos)
                                       : finder.all<kDepth>(p, maxLen, depth, sufficient, found, kMatchesPerPos);
                if (n == 0)
                    continue;
                const unsigned longest = found[n - 1].len;
                if (longest >= force) {
                    forced = found[n - 1];
                    break;
                }
                if (longest >= shallowFrom)
                    shallowUntil = std::max(shallowUntil, i + longest - 1);
                if (longest >= skipFrom)
                    skipUntil = i + longest;
                unsigned prevLen = kMinMatch - 1;
                for (unsigned j = 0; j < n; ++j) {
                    const Match m = found[j];
                    const Node base = c + prices.slot[positionSlot(m.dist)] + m.dist;
                    const auto relax = [&](unsigned l) { here[l] = std::min(here[l], base + prices.len[l]); };
                    const unsigned first = prevLen + 1;
                    const unsigned last = m.len;
                    if (last - first < 4) {
                        // Most matches add a few lengths: four steps, the surplus ones
                        // repeating the last length, cost less than a loop whose end
                        // the processor cannot foresee.
                        relax(first);
                        relax(std::min(first + 1, last));
                        relax(std::min(first + 2, last));
                        relax(std::min(first + 3, last));
                    } else {
                        // Longer runs in steps of four, the last step ending on the match's
                        // own length (lengths below `first` are true edges as well).
                        unsigned l = first;
                        for (; l + 3 < last; l += 4) {
                            relax(l);
                            relax(l + 1);
                            relax(l + 2);
                            relax(l + 3);
                        }
                        relax(last - 3);
                        relax(last - 2);
                        relax(last - 1);
                        relax(last);
                    }
                    prevLen = m.len;
                }
            }
            // The path to where the window stopped, then a forced match if any.
            Token *t = pathEnd;
            for (std::size_t k = i - s; k > 0;) {
                const Node f = best[k];
                const auto len = static_cast<std::uint16_t>(f >> 16);
                const Token lit{buf[s + k - 1], 0};
                const Token match{static_cast<std::uint16_t>(len + 253), static_cast<std::uint16_t>(f)};
                *--t = len == 1 ? lit : match;
                k -= len;
            }
            emit(t, static_cast<std::size_t>(pathEnd - t));
            pos_ = i;
            if (forced.len) {
                const Token ft{static_cast<std::uint16_t>(forced.len + 253), forced.dist};
                emit(&ft, 1);
                const std::size_t endPos = pos_ + forced.len;
                for (std::size_t q = pos_ + 1; q < endPos && q < searchEnd; ++q)
                    finder.insert(static_cast<std::int32_t>(q));
                pos_ = endPos;
            }
        }
        reportProgress();
    }
}

} // namespace unlha::lh
