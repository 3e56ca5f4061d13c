// Greedy and lazy parsing for the fast levels: the best match at each position by the
// running cost estimate, and (lazy) a look one position ahead before taking it.
#include "lh_encoder.h"

#include <algorithm>

namespace unlha::lh {

void LhEncoder::parseGreedyLazy()
{
    const auto depth = cfg_.depth;
    const auto nice = cfg_.nice;
    const CostEstimate &cost = cost_;
    auto score = [&cost](unsigned len, unsigned dist) { return cost.gain(len, dist); };
    Match ahead{0, 0};
    bool haveAhead = false;
    while (!gaveUp_) {
        fill();
        if (pos_ >= end_)
            break;
        // Parse while the look-ahead is complete (or the input is all here).
        const std::size_t stop = eof_ ? end_ : end_ - kMaxMatch;
        while (pos_ < stop && !gaveUp_) {
            const std::size_t avail = end_ - pos_;
            if (avail < kMinMatch) {
                emit({buf_[pos_], 0});
                ++pos_;
                haveAhead = false;
                continue;
            }
            const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail));
            const auto p = static_cast<std::int32_t>(pos_);
            const Match m = haveAhead ? ahead : finder_->best(p, maxLen, depth, nice, score);
            haveAhead = false;
            if (m.len < kMinMatch) {
                emit({buf_[pos_], 0});
                ++pos_;
                continue;
            }
            std::size_t inserted = pos_ + 1;
            if (cfg_.parser == Parser::Lazy && m.len < cfg_.lazyUpTo && avail > m.len + 1u) {
                const unsigned maxLen2 = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail - 1));
                const Match n = finder_->best(p + 1, maxLen2, m.len >= 32 ? depth / 4 + 1 : depth, nice, score);
                inserted = pos_ + 2;
                if (n.len >= kMinMatch) {
                    // Compare both choices over the same span, the shorter one padded with literals.
                    const std::int32_t spanA = m.len;
                    const std::int32_t spanB = n.len + 1;
                    const std::int32_t costA = cost.match(m.len, m.dist) + std::max(0, spanB - spanA) * cost.avgLit;
                    const std::int32_t costB =
                        cost.lit[buf_[pos_]] + cost.match(n.len, n.dist) + std::max(0, spanA - spanB) * cost.avgLit;
                    if (costB < costA) {
                        emit({buf_[pos_], 0});
                        ++pos_;
                        ahead = n;
                        haveAhead = true;
                        continue;
                    }
                }
            }
            emit({static_cast<std::uint16_t>(m.len + 253), m.dist});
            const std::size_t endPos = pos_ + m.len;
            if (cfg_.insertAll || m.len <= 16)
                for (std::size_t q = inserted; q < endPos; ++q)
                    if (end_ - q >= kMinMatch)
                        finder_->insert(static_cast<std::int32_t>(q));
            pos_ = endPos;
        }
        reportProgress();
    }
}

} // namespace unlha::lh
