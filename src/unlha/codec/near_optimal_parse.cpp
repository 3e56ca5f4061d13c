// Near-optimal parsing for the middle levels: the cheapest path through a few thousand
// positions at a time under the running cost estimate, with a handful of matches per
// position. A long match ends the window and is taken as it is.
#include "lh_encoder.h"

#include <algorithm>
#include <limits>

namespace unlha::lh {
namespace {

constexpr std::size_t kWindowPositions = 4096;
constexpr unsigned kMatchesPerPos = 4;
constexpr std::int32_t kInfinite = std::numeric_limits<std::int32_t>::max() / 2;

// A position's cheapest arrival: its cost in the high half, the step that reaches it
// (length, distance - 1) in the low half, so that relaxing an edge is one branch-free min.
using Node = std::uint64_t;
constexpr Node node(std::int32_t cost, unsigned len, unsigned dist)
{
    return (Node{static_cast<std::uint32_t>(cost)} << 32) | (len << 16) | dist;
}
constexpr Node kUnreached = node(kInfinite, 0, 0);

} // namespace

void LhEncoder::parseNearOptimal()
{
    std::vector<Node> best(kWindowPositions + kMaxMatch + 1);
    std::vector<Token> path;
    path.reserve(kWindowPositions);
    Match found[kMatchesPerPos];
    const unsigned sufficient = cfg_.nice;
    // Inside a match this long the positions are only entered in the finder: what they
    // would find is nearly always the same match, shorter.
    const unsigned skipFrom = cfg_.skipFrom ? cfg_.skipFrom : kMaxMatch + 1;

    while (!gaveUp_) {
        fill();
        if (pos_ >= end_)
            break;
        const std::size_t stop = eof_ ? end_ : end_ - kMaxMatch;
        while (pos_ < stop && !gaveUp_) {
            const std::size_t s = pos_;
            const std::size_t e = std::min(stop, s + kWindowPositions);
            // Costs are set to "unreached" just ahead of use: a forced match may end the
            // window after a few positions.
            best[0] = node(0, 0, 0);
            std::size_t skipUntil = 0;
            std::size_t ready = 1;
            const CostEstimate &ce = cost_;
            std::size_t i = s;
            Match forced{0, 0};
            for (; i < e; ++i) {
                const std::size_t k = i - s;
                if (ready <= k + kMaxMatch) {
                    // In runs, so that the fill is one tight loop rather than a step per position.
                    const std::size_t upTo = std::min(best.size(), ready + 2 * kMaxMatch);
                    std::fill(best.begin() + static_cast<std::ptrdiff_t>(ready),
                              best.begin() + static_cast<std::ptrdiff_t>(upTo), kUnreached);
                    ready = upTo;
                }
                const auto c = static_cast<std::int32_t>(best[k] >> 32);
                best[k + 1] = std::min(best[k + 1], node(c + ce.lit[buf_[i]], 1, 0));
                const std::size_t avail = end_ - i;
                if (avail < kMinMatch)
                    continue;
                if (i < skipUntil) {
                    finder_->insert(static_cast<std::int32_t>(i));
                    continue;
                }
                const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail));
                const unsigned n = finder_->all(static_cast<std::int32_t>(i), maxLen, cfg_.depth, sufficient, found,
                                                kMatchesPerPos);
                if (n == 0)
                    continue;
                if (found[n - 1].len >= sufficient) {
                    forced = found[n - 1];
                    break;
                }
                if (found[n - 1].len >= skipFrom)
                    skipUntil = i + found[n - 1].len;
                unsigned prevLen = kMinMatch - 1;
                for (unsigned j = 0; j < n; ++j) {
                    const Match m = found[j];
                    const std::int32_t base = c + ce.slot[positionSlot(m.dist)];
                    for (unsigned l = prevLen + 1; l <= m.len; ++l)
                        best[k + l] = std::min(best[k + l], node(base + ce.len[l], l, m.dist));
                    prevLen = m.len;
                }
            }
            // The path to where the window stopped, then a forced match if any.
            path.clear();
            for (std::size_t k = i - s; k > 0;) {
                const Match f{static_cast<std::uint16_t>(best[k] >> 16), static_cast<std::uint16_t>(best[k])};
                path.push_back(f.len == 1 ? Token{buf_[s + k - 1], 0}
                                          : Token{static_cast<std::uint16_t>(f.len + 253), f.dist});
                k -= f.len;
            }
            for (auto t = path.rbegin(); t != path.rend(); ++t)
                emit(*t);
            pos_ = i;
            if (forced.len) {
                emit({static_cast<std::uint16_t>(forced.len + 253), forced.dist});
                const std::size_t endPos = pos_ + forced.len;
                for (std::size_t q = pos_ + 1; q < endPos; ++q)
                    if (end_ - q >= kMinMatch)
                        finder_->insert(static_cast<std::int32_t>(q));
                pos_ = endPos;
            }
        }
        reportProgress();
    }
}

} // namespace unlha::lh
