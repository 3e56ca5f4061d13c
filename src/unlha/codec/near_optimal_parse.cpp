// Near-optimal parsing for the middle levels: the cheapest path through a few thousand
// positions at a time under the running cost estimate, with a handful of matches per
// position. A long match ends the window, unless one found a few positions later is longer.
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
    // The depths the level table uses get a chain walk unrolled for them. Each parse runs
    // until the input ends (true) or runs of one byte become common or rare (false).
    const auto parse = [this](bool pastRuns) {
        switch (cfg_.depth) {
        case 6: return pastRuns ? parseNearOptimalAt<6, true>() : parseNearOptimalAt<6, false>();
        case 8: return pastRuns ? parseNearOptimalAt<8, true>() : parseNearOptimalAt<8, false>();
        case 10: return pastRuns ? parseNearOptimalAt<10, true>() : parseNearOptimalAt<10, false>();
        default: return pastRuns ? parseNearOptimalAt<0, true>() : parseNearOptimalAt<0, false>();
        }
    };
    while (!parse(runsCommon_ && cfg_.runLookAhead != 0)) {}
}

// kPastRuns: with the look-ahead after long matches and the chains linked past runs.
template <unsigned kDepth, bool kPastRuns>
bool LhEncoder::parseNearOptimalAt()
{
    // Both set before they are read; left uninitialised, they cost nothing on a short input.
    // Every step of a path starts at one of the window's positions, a forced match's too.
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
    // Where runs of one byte are common, the positions after a long match's start are
    // searched in full all the same: a match starting there may reach much further (after a
    // run, from the row above in an image), and it is the one worth having. And the chains
    // are linked past runs, which would fill them with their own positions. Elsewhere the
    // look-ahead costs up to a tenth of the time on tables and programs, for little.
    const unsigned runLookAhead = cfg_.runLookAhead;
    const unsigned shortcutFrom = std::min({force, skipFrom, shallowFrom});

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
            if (pricesOf != costVersion_) {
                prices.from(cost_);
                pricesOf = costVersion_;
            }
            // The other parse goes on where runs of one byte became common or rare.
            if ((runsCommon_ && runLookAhead != 0) != kPastRuns)
                return false;
            std::size_t e = std::min(stop, s + kWindowPositions);
            const unsigned lookAhead = kPastRuns ? runLookAhead : 0;
            // Costs are set to "unreached" just ahead of use: a forced match may end the
            // window after a few positions.
            best[0] = node(0, 0, 0);
            std::size_t ready = 1;
            std::size_t skipUntil = 0;
            std::size_t shallowUntil = 0;
            // Positions before this one are a look-ahead: searched in full.
            std::size_t fullUntil = 0;
            // A forced match ends the window at forceEnd once the look-ahead after it is done.
            std::size_t forceEnd = 0;
            unsigned forcedLen = 0;
            std::size_t i = s;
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
                const auto p = static_cast<std::int32_t>(i);
                // The look-ahead after a long match's start is searched in full.
                const bool full = kPastRuns && i < fullUntil;
                if (i < skipUntil && !full) {
                    if constexpr (kPastRuns)
                        finder.insertPastRuns(p);
                    else
                        finder.insert(p);
                    continue;
                }
                const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - i));
                const bool shallow = i < shallowUntil && !full;
                unsigned n;
                if (kPastRuns && shallow)
                    n = finder.template allPastRuns<1>(p, maxLen, 1, sufficient, found, kMatchesPerPos);
                else if (kPastRuns)
                    n = finder.template allPastRuns<kDepth>(p, maxLen, depth, sufficient, found, kMatchesPerPos);
                else if (shallow)
                    n = finder.template all<1>(p, maxLen, 1, sufficient, found, kMatchesPerPos);
                else
                    n = finder.template all<kDepth>(p, maxLen, depth, sufficient, found, kMatchesPerPos);
                if (n == 0)
                    continue;
                const unsigned longest = found[n - 1].len;
                if (longest >= shortcutFrom) {
                    // A match found in the look-ahead after another only extends the shortcuts.
                    if (kPastRuns && i >= fullUntil)
                        fullUntil = i + 1 + lookAhead;
                    if (longest >= shallowFrom)
                        shallowUntil = std::max(shallowUntil, i + longest - 1);
                    if (longest >= skipFrom)
                        skipUntil = std::max(skipUntil, i + longest);
                    // Only a longer match moves a forced window end: in a run, every position
                    // of the look-ahead reaches a byte further.
                    if (longest >= force && longest > forcedLen) {
                        // Nothing found after a match of the greatest length is longer.
                        if (forceEnd == 0)
                            e = std::min(e, i + 1 + (longest < kMaxMatch ? lookAhead : 0));
                        else if (longest == kMaxMatch)
                            e = std::min(e, i + 1);
                        forceEnd = i + longest;
                        forcedLen = longest;
                    }
                }
                if (forceEnd != 0 && i + 1 == e) {
                    // The window's last position: the path is traced from the forced end,
                    // and whatever reaches it steps from here or before, so of this
                    // position's edges only the one to the forced end is ever read. The
                    // match that covers that length is the first one as long.
                    const auto toEnd = static_cast<unsigned>(forceEnd - i);
                    unsigned j = 0;
                    while (j < n && found[j].len < toEnd)
                        ++j;
                    if (j < n) {
                        const Match m = found[j];
                        here[toEnd] =
                            std::min(here[toEnd], c + prices.slot[positionSlot(m.dist)] + m.dist + prices.len[toEnd]);
                    }
                    continue;
                }
                unsigned prevLen = kMinMatch - 1;
                for (unsigned j = 0; j < n; ++j) {
                    const Match m = found[j];
                    const Node base = c + prices.slot[positionSlot(m.dist)] + m.dist;
                    const auto relax = [&](unsigned l) { here[l] = std::min(here[l], base + prices.len[l]); };
                    const unsigned first = prevLen + 1;
                    const unsigned last = m.len;
                    if (kPastRuns && j + 1 == n && last >= skipFrom) {
                        // The positions it skips have literal edges only: what ends there
                        // leads nowhere cheaper. Its own end, the look-ahead and a forced
                        // window end are what count.
                        const std::size_t live = fullUntil > i ? fullUntil - i : 0;
                        for (unsigned l = first; l < last && l < live; ++l)
                            relax(l);
                        if (forceEnd > i + first && forceEnd < i + last)
                            relax(static_cast<unsigned>(forceEnd - i));
                        relax(last);
                    } else if (last - first < 4) {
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
            // The path to where the window stopped: at a forced match's end if there was one.
            const std::size_t windowEnd = forceEnd != 0 ? forceEnd : i;
            Token *t = pathEnd;
            for (std::size_t k = windowEnd - s; k > 0;) {
                const Node f = best[k];
                const auto len = static_cast<std::uint16_t>(f >> 16);
                const Token lit{buf[s + k - 1], 0};
                const Token match{static_cast<std::uint16_t>(len + 253), static_cast<std::uint16_t>(f)};
                *--t = len == 1 ? lit : match;
                k -= len;
            }
            emit(t, static_cast<std::size_t>(pathEnd - t));
            if constexpr (kPastRuns) {
                // A forced match's positions, in an image mostly a run's.
                const std::size_t insertEnd = std::min(windowEnd, searchEnd);
                if (i < insertEnd)
                    finder.insertPastRuns(static_cast<std::int32_t>(i), static_cast<std::int32_t>(insertEnd));
            } else {
                for (std::size_t q = i; q < windowEnd && q < searchEnd; ++q)
                    finder.insert(static_cast<std::int32_t>(q));
            }
            pos_ = windowEnd;
        }
        reportProgress();
    }
    return true;
}

} // namespace unlha::lh
