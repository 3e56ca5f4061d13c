// Near-optimal parsing for the middle levels: the cheapest path through a few thousand
// positions at a time under the running cost estimate, with a handful of matches per
// position. A long match ends the window, unless one found a few positions later is longer.
// A window goes through named steps: openWindow (set-up), then at each position
// searchCandidates and extendShortcuts (the candidate search and the shortcuts it sets),
// relaxMatches or relaxToForcedEnd (relaxation), and at its end traceBack; its state is one
// ParseWindow, the level's settings one NearSettings.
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

// Every step of a path starts at one of the window's positions, a forced match's too.
constexpr std::size_t kBestSize = kWindowPositions + kMaxMatch + 1;

// The level's settings as the parse uses them, fixed for a member.
struct NearSettings {
    unsigned depth;      // candidates tried per position
    unsigned sufficient; // a match this long ends the search
    unsigned force;      // a match this long ends the window
    // Inside a match this long the positions are only entered in the finder: what they
    // would find is nearly always the same match, shorter.
    unsigned skipFrom;
    // Inside a match this long the positions are searched with the newest candidate only:
    // the other matches found there pay, but seldom beyond the first.
    unsigned shallowFrom;
    // Where runs of one byte are common, the positions after a long match's start are
    // searched in full all the same: a match starting there may reach much further (after a
    // run, from the row above in an image), and it is the one worth having. And the chains
    // are linked past runs, which would fill them with their own positions. Elsewhere the
    // look-ahead costs up to a tenth of the time on tables and programs, for little.
    unsigned runLookAhead;
    unsigned shortcutFrom; // the least of force, skipFrom and shallowFrom

    explicit NearSettings(const LevelConfig &cfg)
        : depth(cfg.depth),
          sufficient(cfg.nice),
          force(cfg.forceFrom ? cfg.forceFrom : cfg.nice),
          skipFrom(cfg.skipFrom ? cfg.skipFrom : kMaxMatch + 1),
          shallowFrom(cfg.shallowFrom ? cfg.shallowFrom : kMaxMatch + 1),
          runLookAhead(cfg.runLookAhead),
          shortcutFrom(std::min({force, skipFrom, shallowFrom}))
    {}
};

// One parse window: the cheapest paths from `start` to each position up to `end` (best[k]
// is position start + k's), and the shortcuts the long matches found so far set.
struct ParseWindow {
    std::size_t start;
    std::size_t end;       // a forced match may bring it nearer
    std::size_t ready = 1; // best[0, ready) is set
    std::size_t skipUntil = 0;
    std::size_t shallowUntil = 0;
    std::size_t fullUntil = 0; // positions before this one are a look-ahead: searched in full
    std::size_t forceEnd = 0;  // a forced match ends the window here once its look-ahead is done
    unsigned forcedLen = 0;
};

// Window set-up: best[0] is the start, at no cost. Costs are set to "unreached" just ahead
// of use (markAhead), as a forced match may end the window after a few positions.
[[gnu::always_inline]] inline ParseWindow openWindow(Node *best, std::size_t start, std::size_t stop)
{
    best[0] = node(0, 0, 0);
    return ParseWindow{.start = start, .end = std::min(stop, start + kWindowPositions)};
}

// Sets the costs a step from position start + k can reach to "unreached" (in runs, so that
// the fill is one tight loop rather than a step per position).
[[gnu::always_inline]] inline void markAhead(Node *best, ParseWindow &w, std::size_t k)
{
    if (w.ready <= k + kMaxMatch) {
        const std::size_t upTo = std::min(kBestSize, w.ready + 2 * kMaxMatch);
        std::memset(best + w.ready, 0xFF, (upTo - w.ready) * sizeof(Node));
        w.ready = upTo;
    }
}

// Candidate search at position i: the matches there, nearest and shortest first, into
// `found`; 0 when there are none or the position is only entered in the finder (inside a
// long match). The finder is asked one of four ways: past runs or not, in full or shallow.
template <unsigned kDepth, bool kPastRuns>
[[gnu::always_inline]] inline unsigned searchCandidates(MatchFinder &finder, const NearSettings &set,
                                                        const ParseWindow &w, std::size_t i, std::size_t dataEnd,
                                                        Match *found)
{
    const auto p = static_cast<std::int32_t>(i);
    // The look-ahead after a long match's start is searched in full.
    const bool full = kPastRuns && i < w.fullUntil;
    if (i < w.skipUntil && !full) {
        if constexpr (kPastRuns)
            finder.insertPastRuns(p);
        else
            finder.insert(p);
        return 0;
    }
    const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, dataEnd - i));
    const bool shallow = i < w.shallowUntil && !full;
    if (kPastRuns && shallow)
        return finder.template allPastRuns<1>(p, maxLen, 1, set.sufficient, found, kMatchesPerPos);
    if (kPastRuns)
        return finder.template allPastRuns<kDepth>(p, maxLen, set.depth, set.sufficient, found, kMatchesPerPos);
    if (shallow)
        return finder.template all<1>(p, maxLen, 1, set.sufficient, found, kMatchesPerPos);
    return finder.template all<kDepth>(p, maxLen, set.depth, set.sufficient, found, kMatchesPerPos);
}

// After a match of `longest` bytes at i: the positions it covers are skipped or searched
// shallow, and a match long enough ends the window (after the look-ahead, if any).
template <bool kPastRuns>
[[gnu::always_inline]] inline void extendShortcuts(const NearSettings &set, ParseWindow &w, std::size_t i,
                                                   unsigned longest)
{
    if (longest < set.shortcutFrom)
        return;
    const unsigned lookAhead = kPastRuns ? set.runLookAhead : 0;
    // A match found in the look-ahead after another only extends the shortcuts.
    if (kPastRuns && i >= w.fullUntil)
        w.fullUntil = i + 1 + lookAhead;
    if (longest >= set.shallowFrom)
        w.shallowUntil = std::max(w.shallowUntil, i + longest - 1);
    if (longest >= set.skipFrom)
        w.skipUntil = std::max(w.skipUntil, i + longest);
    // Only a longer match moves a forced window end: in a run, every position of the
    // look-ahead reaches a byte further.
    if (longest >= set.force && longest > w.forcedLen) {
        // Nothing found after a match of the greatest length is longer.
        if (w.forceEnd == 0)
            w.end = std::min(w.end, i + 1 + (longest < kMaxMatch ? lookAhead : 0));
        else if (longest == kMaxMatch)
            w.end = std::min(w.end, i + 1);
        w.forceEnd = i + longest;
        w.forcedLen = longest;
    }
}

// Relaxation at the window's last position when a forced match ends it: the path is traced
// from the forced end, and whatever reaches it steps from here or before, so of this
// position's edges only the one to the forced end is ever read. The match that covers that
// length is the first one as long.
[[gnu::always_inline]] inline void relaxToForcedEnd(Node *here, Node c, const NodePrices &prices, const Match *found,
                                                    unsigned n, unsigned toEnd)
{
    unsigned j = 0;
    while (j < n && found[j].len < toEnd)
        ++j;
    if (j < n) {
        const Match m = found[j];
        here[toEnd] = std::min(here[toEnd], c + prices.slot[positionSlot(m.dist)] + m.dist + prices.len[toEnd]);
    }
}

// Relaxation: every length of every match found at position i is an edge from here (cost
// c) to the position that far on; a match's lengths start after the one before it.
template <bool kPastRuns>
[[gnu::always_inline]] inline void relaxMatches(Node *here, Node c, const NodePrices &prices, const Match *found,
                                                unsigned n, const NearSettings &set, const ParseWindow &w,
                                                std::size_t i)
{
    unsigned prevLen = kMinMatch - 1;
    for (unsigned j = 0; j < n; ++j) {
        const Match m = found[j];
        const Node base = c + prices.slot[positionSlot(m.dist)] + m.dist;
        const auto relax = [&](unsigned l) { here[l] = std::min(here[l], base + prices.len[l]); };
        const unsigned first = prevLen + 1;
        const unsigned last = m.len;
        if (kPastRuns && j + 1 == n && last >= set.skipFrom) {
            // The positions it skips have literal edges only: what ends there leads nowhere
            // cheaper. Its own end, the look-ahead and a forced window end are what count.
            const std::size_t live = w.fullUntil > i ? w.fullUntil - i : 0;
            for (unsigned l = first; l < last && l < live; ++l)
                relax(l);
            if (w.forceEnd > i + first && w.forceEnd < i + last)
                relax(static_cast<unsigned>(w.forceEnd - i));
            relax(last);
        } else if (last - first < 4) {
            // Most matches add a few lengths: four steps, the surplus ones repeating the last
            // length, cost less than a loop whose end the processor cannot foresee.
            relax(first);
            relax(std::min(first + 1, last));
            relax(std::min(first + 2, last));
            relax(std::min(first + 3, last));
        } else {
            // Longer runs in steps of four, the last step ending on the match's own length
            // (lengths below `first` are true edges as well).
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

// Trace-back: the tokens of the cheapest path to position start + length, written to end
// just before pathEnd; returns their first.
[[gnu::always_inline]] inline Token *traceBack(const Node *best, std::size_t length, const std::uint8_t *window,
                                               Token *pathEnd)
{
    Token *t = pathEnd;
    for (std::size_t k = length; k > 0;) {
        const Node f = best[k];
        const auto len = static_cast<std::uint16_t>(f >> 16);
        const Token lit{window[k - 1], 0};
        const Token match{static_cast<std::uint16_t>(len + 253), static_cast<std::uint16_t>(f)};
        *--t = len == 1 ? lit : match;
        k -= len;
    }
    return t;
}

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
    const std::unique_ptr<Node[]> bestStore(new Node[kBestSize]);
    Node *const best = bestStore.get();
    const std::unique_ptr<Token[]> pathStore(new Token[kWindowPositions]);
    Token *const pathEnd = pathStore.get() + kWindowPositions;
    Match found[kMatchesPerPos];
    NodePrices prices;
    std::uint64_t pricesOf = ~std::uint64_t{0};
    MatchFinder &finder = *finder_;
    const std::uint8_t *const buf = buf_.get();
    const NearSettings set(cfg_);

    while (!gaveUp_) {
        fill();
        const std::size_t end = end_;
        if (pos_ >= end)
            break;
        const std::size_t stop = eof_ ? end : end - kMaxMatch;
        // No match starts where fewer than kMinMatch bytes are left.
        const std::size_t searchEnd = end - std::min<std::size_t>(end, kMinMatch - 1);
        while (pos_ < stop && !gaveUp_) {
            if (pricesOf != costVersion_) {
                prices.from(cost_);
                pricesOf = costVersion_;
            }
            // The other parse goes on where runs of one byte became common or rare.
            if ((runsCommon_ && set.runLookAhead != 0) != kPastRuns)
                return false;
            ParseWindow w = openWindow(best, pos_, stop);
            std::size_t i = w.start;
            for (; i < w.end; ++i) {
                const std::size_t k = i - w.start;
                Node *const here = best + k;
                markAhead(best, w, k);
                const Node c = here[0] & kCostMask;
                here[1] = std::min(here[1], c + prices.lit[buf[i]]);
                if (i >= searchEnd)
                    continue;
                const unsigned n = searchCandidates<kDepth, kPastRuns>(finder, set, w, i, end, found);
                if (n == 0)
                    continue;
                extendShortcuts<kPastRuns>(set, w, i, found[n - 1].len);
                if (w.forceEnd != 0 && i + 1 == w.end)
                    relaxToForcedEnd(here, c, prices, found, n, static_cast<unsigned>(w.forceEnd - i));
                else
                    relaxMatches<kPastRuns>(here, c, prices, found, n, set, w, i);
            }
            // The path to where the window stopped: at a forced match's end if there was one.
            const std::size_t windowEnd = w.forceEnd != 0 ? w.forceEnd : i;
            Token *const t = traceBack(best, windowEnd - w.start, buf + w.start, pathEnd);
            emit(t, static_cast<std::size_t>(pathEnd - t));
            // A forced match's positions past the window's last, in an image mostly a run's.
            if constexpr (kPastRuns) {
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
