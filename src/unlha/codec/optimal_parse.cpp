// Optimal parsing: every match the finder sees is kept for a segment of input, then the
// cheapest path through the segment is found under a cost model taken from the previous
// parse, a few times over; blocks are split and each is re-parsed under its own statistics.
#include "lh_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace unlha::lh {
namespace {

constexpr unsigned kMaxMatchesPerPos = 16;
constexpr float kInf = std::numeric_limits<float>::max();

struct CostModel {
    float c[kNC];
    float p[kMaxNP]; // including the extra bits

    void from(const Histogram &h, unsigned np)
    {
        std::uint64_t tc = 0;
        std::uint64_t tp = 0;
        for (unsigned i = 0; i < kNC; ++i)
            tc += h.c[i];
        for (unsigned i = 0; i < np; ++i)
            tp += h.p[i];
        const float lc = std::log2(static_cast<float>(tc + 1));
        const float lp = std::log2(static_cast<float>(tp + 1));
        for (unsigned i = 0; i < kNC; ++i)
            c[i] = h.c[i] ? lc - std::log2(static_cast<float>(h.c[i])) : lc + 2.0f;
        for (unsigned i = 0; i < np; ++i)
            p[i] = (h.p[i] ? lp - std::log2(static_cast<float>(h.p[i])) : lp + 2.0f) +
                   static_cast<float>(positionExtraBits(i));
        for (unsigned i = np; i < kMaxNP; ++i)
            p[i] = kInf;
    }

    // Prices from the code lengths a block with histogram `h` is written with. Near the
    // fixed point of the passes these are what a token really costs, where log2 of the
    // frequencies is off by the rounding of every code to whole bits.
    void fromLengths(const Params &params, const Histogram &h)
    {
        // A symbol the block does not use yet: a long code plus its entry in the table.
        constexpr float kUnused = 17.0f;
        BlockPlan plan;
        planBlock(params, h, plan);
        for (unsigned i = 0; i < kNC; ++i)
            c[i] = plan.cLen[i] ? plan.cLen[i] : kUnused;
        // A run of one symbol has the single-code form as well, as the P table below.
        if (plan.cSingle >= 0)
            c[plan.cSingle] = 1.0f;
        for (unsigned i = 0; i < params.np; ++i) {
            // With one slot in use the table has the single-code form: no bits now, one
            // for every slot once a second joins.
            float code = plan.pLen[i] ? plan.pLen[i] : kUnused;
            if (plan.pSingle >= 0)
                code = static_cast<int>(i) == plan.pSingle ? 1.0f : kUnused;
            p[i] = code + static_cast<float>(positionExtraBits(i));
        }
        for (unsigned i = params.np; i < kMaxNP; ++i)
            p[i] = kInf;
    }
};

struct MatchCache {
    std::vector<std::uint32_t> first; // per position: index of its first match
    std::vector<Match> matches;
};

// Four lanes of the relaxation loop, in the compiler's generic vectors: plain SSE2 on
// x86-64, NEON elsewhere, scalar code where there is neither.
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));

template <typename V, typename T>
V load4(const T *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
void store4(T *p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

class SegmentParser {
public:
    // `wholeFrom`: the longest match at a position, when this long, is taken whole.
    SegmentParser(const std::uint8_t *data, const MatchCache &cache, unsigned wholeFrom)
        : data_(data),
          cache_(cache),
          wholeFrom_(wholeFrom)
    {}

    // Cheapest tokens for positions [a, b) of the segment under `model`.
    void parse(std::size_t a, std::size_t b, const CostModel &model, std::vector<Token> &out)
    {
        const std::size_t n = b - a;
        // Lanes past a match's end are written back unchanged: room for the last ones.
        cost_.assign(n + 1 + kLanes, kInf);
        from_.resize(n + 1 + kLanes);
        cost_[0] = 0;
        float *const cost = cost_.data();
        std::uint32_t *const from = from_.data();
        // Prices of lengths 0.. (the entries below kMinMatch and past kMaxMatch are never
        // taken), so that four lengths load at once.
        float lenCost[kMaxMatch + 1 + kLanes] = {};
        for (unsigned l = kMinMatch; l <= kMaxMatch; ++l)
            lenCost[l] = model.c[l + 253];
        const U4 laneOffset = {0, 1, 2, 3};
        for (std::size_t i = 0; i < n; ++i) {
            const float c = cost[i];
            const std::uint8_t byte = data_[a + i];
            if (c + model.c[byte] < cost[i + 1]) {
                cost[i + 1] = c + model.c[byte];
                from[i + 1] = pack(1, 0);
            }
            const std::uint32_t m0 = cache_.first[a + i];
            const std::uint32_t m1 = cache_.first[a + i + 1];
            unsigned prevLen = kMinMatch - 1;
            const unsigned room = static_cast<unsigned>(std::min<std::size_t>(n - i, kMaxMatch));
            for (std::uint32_t k = m0; k < m1 && prevLen < room; ++k) {
                const Match m = cache_.matches[k];
                const unsigned len = std::min<unsigned>(m.len, room);
                const float base = c + model.p[positionSlot(m.dist)];
                const F4 base4 = {base, base, base, base};
                const std::uint32_t tag = pack(0, m.dist);
                // Four positions at a time, aligned to four: a load that straddles two
                // earlier stores waits for both to reach the cache.
                const unsigned lo = prevLen + 1;
                for (std::size_t q = (i + lo) & ~std::size_t{kLanes - 1}; q <= i + len; q += kLanes) {
                    const auto l = static_cast<unsigned>(q - i); // length of the first lane
                    const U4 lens = laneOffset + l;
                    const F4 v = base4 + load4<F4>(lenCost + l);
                    const F4 old = load4<F4>(cost + q);
                    const I4 take = (v < old) & (lens >= lo) & (lens <= len);
                    store4(cost + q, (F4)(((I4)v & take) | ((I4)old & ~take)));
                    const U4 oldFrom = load4<U4>(from + q);
                    store4(from + q, ((lens | tag) & (U4)take) | (oldFrom & ~(U4)take));
                }
                prevLen = len;
            }
            // Taken whole: nothing was collected inside it.
            if (prevLen >= wholeFrom_)
                i += prevLen - 1;
        }
        const std::size_t before = out.size();
        for (std::size_t j = n; j > 0;) {
            const unsigned len = from[j] & 0xFFFFu;
            if (len == 1)
                out.push_back({data_[a + j - 1], 0});
            else
                out.push_back({static_cast<std::uint16_t>(len + 253), static_cast<std::uint16_t>(from[j] >> 16)});
            j -= len;
        }
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
    }

private:
    static constexpr unsigned kLanes = 4;
    static std::uint32_t pack(unsigned len, unsigned dist) { return len | dist << 16; }

    const std::uint8_t *data_;
    const MatchCache &cache_;
    unsigned wholeFrom_; // the longest match at a position, when this long, is taken whole
    std::vector<float> cost_;
    std::vector<std::uint32_t> from_; // per position: the length of the step that reaches it, and its distance
};

std::uint64_t tokenBits(const Params &params, const Token *t, std::size_t n)
{
    Histogram h;
    h.clear();
    h.add(t, n);
    BlockPlan plan;
    planBlock(params, h, plan);
    return plan.bits;
}

} // namespace

void LhEncoder::parseOptimal()
{
    MatchCache cache;
    std::vector<Token> best;
    std::vector<Token> trial;
    std::vector<Token> blockOut;
    std::vector<Token> next;           // the blocks of a split round, one after another
    std::vector<std::size_t> nextEnds; // ... and where each ends
    Match found[kMaxMatchesPerPos];

    while (!gaveUp_) {
        // Slide so that a whole segment plus look-ahead sits in the buffer.
        if (!eof_ && pos_ > params_.windowSize)
            slide();
        readMore();
        if (pos_ >= end_)
            break;
        const std::size_t segStart = pos_;
        const std::size_t segEnd = std::min(end_, pos_ + (capacity_ - params_.windowSize - kMaxMatch));
        const std::size_t n = segEnd - segStart;

        // Collect matches. The positions inside a match the parse takes whole are only
        // entered in the finder: in runs and long repeats they would search the whole chain
        // and offer every length of the same match again.
        cache.first.assign(n + 1, 0);
        cache.matches.clear();
        // Where level 5 found runs of one byte common, the chains are linked past the runs:
        // from a run, a search then reaches the runs before it (in an image: the rows above)
        // instead of only its own bytes.
        const bool pastRuns = hasStart_ && runsCommon(start_, params_.np);
        const unsigned wholeFrom = cfg_.wholeFrom ? cfg_.wholeFrom : kMaxMatch;
        unsigned skipLeft = 0;
        for (std::size_t i = 0; i < n; ++i) {
            cache.first[i] = static_cast<std::uint32_t>(cache.matches.size());
            const std::size_t p = segStart + i;
            const std::size_t avail = end_ - p;
            if (avail < kMinMatch)
                continue;
            if (skipLeft > 0) {
                --skipLeft;
                continue;
            }
            const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail));
            const auto at = static_cast<std::int32_t>(p);
            const unsigned k = pastRuns
                                   ? finder_->allPastRuns(at, maxLen, cfg_.depth, cfg_.nice, found, kMaxMatchesPerPos)
                                   : finder_->all(at, maxLen, cfg_.depth, cfg_.nice, found, kMaxMatchesPerPos);
            cache.matches.insert(cache.matches.end(), found, found + k);
            if (k && found[k - 1].len >= wholeFrom) {
                skipLeft = found[k - 1].len - 1u;
                // The positions it covers in this segment, as far as a match can start.
                const auto from = static_cast<std::int32_t>(p + 1);
                const auto to = static_cast<std::int32_t>(std::min({p + 1 + skipLeft, segEnd, end_ - (kMinMatch - 1)}));
                if (pastRuns)
                    finder_->insertPastRuns(from, to);
                else
                    for (std::int32_t q = from; q < to; ++q)
                        finder_->insert(q);
            }
        }
        cache.first[n] = static_cast<std::uint32_t>(cache.matches.size());

        SegmentParser parser(buf_.get() + segStart, cache, wholeFrom);

        // The first prices: from the statistics given (level 5's tokens of the same input,
        // near enough to the fixed point of the passes that one pass gets there), or else
        // from a greedy parse over the collected matches.
        Histogram h;
        if (hasStart_) {
            h = start_;
        } else {
            h.clear();
            for (std::size_t i = 0; i < n;) {
                const std::uint32_t m0 = cache.first[i];
                const std::uint32_t m1 = cache.first[i + 1];
                if (m1 > m0) {
                    const Match m = cache.matches[m1 - 1];
                    const unsigned len = static_cast<unsigned>(std::min<std::size_t>(m.len, n - i));
                    if (len >= kMinMatch) {
                        h.add(Token{static_cast<std::uint16_t>(len + 253), m.dist});
                        i += len;
                        continue;
                    }
                }
                h.add(Token{buf_[segStart + i], 0});
                ++i;
            }
        }
        CostModel model;
        std::uint64_t bestBits = std::numeric_limits<std::uint64_t>::max();
        for (unsigned pass = 0; pass < std::max(1u, cfg_.passes); ++pass) {
            model.from(h, params_.np);
            trial.clear();
            parser.parse(0, n, model, trial);
            const std::uint64_t bits = tokenBits(params_, trial.data(), trial.size());
            if (bits >= bestBits)
                break;
            bestBits = bits;
            h.clear();
            h.add(trial.data(), trial.size());
            best.swap(trial);
        }

        // Split, then let every block re-parse under its own statistics. The new tokens can
        // move the best split points, so split and re-parse again while the total falls.
        std::vector<std::size_t> ends;
        std::uint64_t total = 0;
        for (unsigned round = 0; round < std::max(1u, cfg_.splitRounds); ++round) {
            const auto split =
                splitBlocks(params_, best.data(), best.size(), cfg_.splitUnit, cfg_.fullSplit, nullptr, true);
            next.clear();
            nextEnds.clear();
            std::uint64_t roundBits = 0;
            std::size_t t0 = 0;
            std::size_t byte0 = 0;
            for (const std::size_t t1 : split) {
                std::size_t bytes = 0;
                for (std::size_t t = t0; t < t1; ++t)
                    bytes += tokenLength(best[t]);
                std::uint64_t blockBits = tokenBits(params_, best.data() + t0, t1 - t0);
                blockOut.assign(best.begin() + static_cast<std::ptrdiff_t>(t0),
                                best.begin() + static_cast<std::ptrdiff_t>(t1));
                Histogram bh;
                bh.clear();
                bh.add(blockOut.data(), blockOut.size());
                for (unsigned pass = 0; pass < cfg_.blockPasses; ++pass) {
                    if (cfg_.exactPrices)
                        model.fromLengths(params_, bh);
                    else
                        model.from(bh, params_.np);
                    trial.clear();
                    parser.parse(byte0, byte0 + bytes, model, trial);
                    if (trial.size() > kMaxBlockSymbols)
                        break;
                    const std::uint64_t bits = tokenBits(params_, trial.data(), trial.size());
                    if (bits >= blockBits)
                        break;
                    blockBits = bits;
                    blockOut.swap(trial);
                    bh.clear();
                    bh.add(blockOut.data(), blockOut.size());
                }
                roundBits += blockBits;
                next.insert(next.end(), blockOut.begin(), blockOut.end());
                nextEnds.push_back(next.size());
                t0 = t1;
                byte0 += bytes;
            }
            if (round > 0 && roundBits >= total)
                break;
            total = roundBits;
            best.swap(next);
            ends.swap(nextEnds);
        }
        // After readMore(), the end of the input is in the buffer if it was reached.
        const bool lastSegment = endsStream_ && eof_ && segEnd == end_;
        std::size_t t0 = 0;
        for (const std::size_t t1 : ends) {
            writeBlock(params_, best.data() + t0, t1 - t0, bw_, lastSegment && t1 == ends.back());
            if (bw_.size() > opt_.giveUpAbove) {
                gaveUp_ = true;
                break;
            }
            t0 = t1;
        }
        pos_ = segEnd;
        reportProgress();
    }
}

} // namespace unlha::lh
