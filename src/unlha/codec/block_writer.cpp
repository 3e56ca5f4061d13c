#include "block_writer.h"

#include "huffman.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace unlha::lh {

void Histogram::clear()
{
    // A new Histogram holds indeterminate counts, so this must run before the first add; it works
    // as a plain memset because the struct is nothing but arrays of integers.
    std::memset(this, 0, sizeof *this);
}

void Histogram::add(const Token *t, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        add(t[i]);
}

// `this` may be the same object as `hi`, as in isolateRuns, since each entry is read before it is
// overwritten. `lo` must be contained in `hi`, or the unsigned counts wrap.
void Histogram::addRange(const Histogram &hi, const Histogram &lo)
{
    for (unsigned i = 0; i < kNC; ++i)
        c[i] = hi.c[i] - lo.c[i];
    for (unsigned i = 0; i < kMaxNP; ++i)
        p[i] = hi.p[i] - lo.p[i];
}

namespace {

// Bits of a T/P-table length: 3, or 3 + (len - 6) for 7 and up (unary continuation).
unsigned ptLengthBits(unsigned len)
{
    return len < 7 ? 3 : len - 3;
}

void putPtLength(BitWriter &w, unsigned len)
{
    // Lengths 0 to 6 leave the 3-bit pattern 111 free, and every longer form starts with it.
    if (len < 7) {
        w.put(len, 3);
    } else {
        // 7 -> 1110, 8 -> 11110, ... : (len - 4) one bits then a zero.
        const unsigned ones = len - 4;
        w.put(((1u << ones) - 1) << 1, ones + 1);
    }
}

unsigned usedCount(const std::uint8_t *len, unsigned n)
{
    // Only trailing zeros are dropped: lengths 3, 0, 2, 0, 0 give 3, and an all-zero table gives
    // 0.
    while (n > 0 && len[n - 1] == 0)
        --n;
    return n;
}

// Walks the C lengths as T symbols: fn(tsym, extraValue, extraBits).
template <typename Fn>
void forEachCLengthSymbol(const std::uint8_t *cLen, unsigned n, Fn &&fn)
{
    unsigned i = 0;
    while (i < n) {
        if (cLen[i] != 0) {
            // T symbols 0 to 2 stand for zero lengths, so a real length is shifted up by 2: length
            // 5 is sent as symbol 7.
            fn(cLen[i] + 2u, 0u, 0u);
            ++i;
            continue;
        }
        unsigned run = 0;
        while (i + run < n && cLen[i + run] == 0)
            ++run;
        i += run;
        if (run <= 2) {
            for (unsigned k = 0; k < run; ++k)
                fn(0u, 0u, 0u);
        } else if (run <= 18) {
            // Runs of 3 to 18 fit 4 extra bits as 0 to 15.
            fn(1u, run - 3, 4u);
        } else if (run == 19) {
            // 19 is too long for symbol 1 and too short for symbol 2, which starts at 20, so it
            // goes as a single zero plus a run of 18.
            fn(0u, 0u, 0u);
            fn(1u, 15u, 4u);
        } else {
            // A run of 25 is sent as extra value 5; nine bits reach a run of 531.
            fn(2u, run - 20, 9u);
        }
    }
}

// Zero lengths at indices 3..5 that the T table skips with its 2-bit count.
unsigned tSkip(const std::uint8_t *tLen, unsigned n)
{
    unsigned k = 0;
    while (k < 3 && 3 + k < n && tLen[3 + k] == 0)
        ++k;
    return k;
}

unsigned ptTableBits(const std::uint8_t *len, unsigned n, bool withSkip)
{
    unsigned bits = 0;
    for (unsigned i = 0; i < n; ++i) {
        bits += ptLengthBits(len[i]);
        // The 2-bit skip count follows the third length, so a table of fewer than three lengths
        // has no such field. The skipped zeros cost nothing more, and the loop's own increment
        // then moves to the first length after them. writeBlock walks the T table in the same way.
        if (withSkip && i == 2) {
            bits += 2;
            i += tSkip(len, n);
        }
    }
    return bits;
}

// Chooses the P table of `plan` for `h` and returns its bits plus those of every position
// code and extra bits.
std::uint64_t positionBits(const Params &params, const Histogram &h, BlockPlan &plan)
{
    std::uint64_t bits = 0;
    unsigned pUsed = 0;
    for (unsigned i = 0; i < params.np; ++i)
        if (h.p[i]) {
            ++pUsed;
            plan.pSingle = static_cast<int>(i);
        }
    // The single-code form relies on these zeros: writeBlock then puts no bits for a position
    // code.
    std::memset(plan.pLen, 0, sizeof plan.pLen);
    if (pUsed <= 1) {
        if (pUsed == 0)
            plan.pSingle = 0;
        plan.pCount = 0;
        // A zero count followed by the symbol, each pbit wide. A block without matches takes this
        // form too, with symbol 0.
        bits += 2 * params.pbit;
    } else {
        // The scan above left the last used slot here; a value of 0 or more would make writeBlock
        // choose the single-code form.
        plan.pSingle = -1;
        buildCodeLengths(h.p, params.np, kMaxCodeLen, plan.pLen);
        plan.pCount = usedCount(plan.pLen, params.np);
        bits += params.pbit + ptTableBits(plan.pLen, plan.pCount, false);
        for (unsigned i = 0; i < params.np; ++i)
            bits += std::uint64_t{h.p[i]} * plan.pLen[i];
    }
    // Slots 0 and 1 carry no extra bits and slot i carries i - 1, so three matches in slot 5 add
    // 12 bits. This must agree with extraBits in writeBlock.
    for (unsigned i = 2; i < params.np; ++i)
        bits += std::uint64_t{h.p[i]} * (i - 1);
    return bits;
}

} // namespace

void planBlock(const Params &params, const Histogram &h, BlockPlan &plan, bool last)
{
    std::uint32_t cf[kNC];
    std::memcpy(cf, h.c, sizeof cf);
    unsigned cUsed = 0;
    int lastC = -1;
    for (unsigned i = 0; i < kNC; ++i)
        if (cf[i]) {
            ++cUsed;
            lastC = static_cast<int>(i);
        }
    if (cUsed == 1 && !last) {
        // The single-code form: the T table goes unused and is sent as one symbol as well.
        std::memset(plan.cLen, 0, sizeof plan.cLen);
        std::memset(plan.tLen, 0, sizeof plan.tLen);
        plan.cSingle = lastC;
        plan.cCount = 0;
        plan.tSingle = 0;
        plan.tCount = 0;
        plan.bits = 16 + 2 * kTBIT + 2 * kCBIT + positionBits(params, h, plan);
        return;
    }
    // The last block's one symbol gets a two-symbol code.
    if (cUsed == 1)
        cf[lastC == 0 ? 1 : 0] = 1;
    buildCodeLengths(cf, kNC, kMaxCodeLen, plan.cLen);
    plan.cSingle = -1;
    plan.cCount = usedCount(plan.cLen, kNC);

    std::uint64_t bits = 16; // BLOCKSIZE
    for (unsigned i = 0; i < kNC; ++i)
        bits += std::uint64_t{h.c[i]} * plan.cLen[i];

    // T table, from the C lengths.
    std::uint32_t tf[kNT] = {};
    unsigned cTableBits = kCBIT;
    forEachCLengthSymbol(plan.cLen, plan.cCount, [&](unsigned t, unsigned, unsigned eb) {
        ++tf[t];
        cTableBits += eb;
    });
    buildCodeLengths(tf, kNT, kMaxCodeLen, plan.tLen);
    plan.tCount = usedCount(plan.tLen, kNT);
    unsigned tUsed = 0;
    for (unsigned i = 0; i < kNT; ++i)
        if (tf[i]) {
            ++tUsed;
            plan.tSingle = static_cast<int>(i);
        }
    if (tUsed == 1) {
        std::memset(plan.tLen, 0, sizeof plan.tLen);
        plan.tCount = 0;
        bits += 2 * kTBIT;
    } else {
        plan.tSingle = -1;
        bits += kTBIT + ptTableBits(plan.tLen, plan.tCount, true);
        for (unsigned i = 0; i < kNT; ++i)
            cTableBits += tf[i] * plan.tLen[i];
    }
    bits += cTableBits;

    bits += positionBits(params, h, plan);
    plan.bits = bits;
}

void writeBlock(const Params &params, const Token *tokens, std::size_t n, BitWriter &out, bool last)
{
    Histogram h;
    h.clear();
    h.add(tokens, n);
    writeBlock(params, tokens, n, h, out, last);
}

void writeBlock(const Params &params, const Token *tokens, std::size_t n, const Histogram &h, BitWriter &out, bool last)
{
    UNLHA_ASSERT(n >= 1 && n <= kMaxBlockSymbols);
    BlockPlan plan;
    planBlock(params, h, plan, last);
    if (last && n > 1 && h.c[tokens[0].sym] == n) {
        // A run to the end: all but its last token still go at no bits a token.
        Histogram head = h;
        --head.c[tokens[n - 1].sym];
        head.p[positionSlot(tokens[n - 1].dist)] -= tokens[n - 1].sym >= 256;
        writeBlock(params, tokens, n - 1, head, out, false);
        writeBlock(params, tokens + n - 1, 1, out, true);
        return;
    }

    out.put(static_cast<std::uint32_t>(n), 16);

    std::uint16_t tCode[kNT] = {};
    if (plan.tSingle >= 0) {
        out.put(0, kTBIT);
        out.put(static_cast<std::uint32_t>(plan.tSingle), kTBIT);
    } else {
        canonicalCodes(plan.tLen, kNT, tCode);
        out.put(plan.tCount, kTBIT);
        for (unsigned i = 0; i < plan.tCount; ++i) {
            putPtLength(out, plan.tLen[i]);
            if (i == 2) {
                const unsigned k = tSkip(plan.tLen, plan.tCount);
                out.put(k, 2);
                i += k;
            }
        }
    }

    if (plan.cSingle >= 0) {
        out.put(0, kCBIT);
        out.put(static_cast<std::uint32_t>(plan.cSingle), kCBIT);
    } else {
        out.put(plan.cCount, kCBIT);
    }
    forEachCLengthSymbol(plan.cLen, plan.cCount, [&](unsigned t, unsigned ev, unsigned eb) {
        if (plan.tSingle < 0)
            out.put(tCode[t], plan.tLen[t]);
        if (eb)
            out.put(ev, eb);
    });

    std::uint16_t pCode[kMaxNP] = {};
    if (plan.pSingle >= 0) {
        out.put(0, params.pbit);
        out.put(static_cast<std::uint32_t>(plan.pSingle), params.pbit);
    } else {
        canonicalCodes(plan.pLen, params.np, pCode);
        out.put(plan.pCount, params.pbit);
        for (unsigned i = 0; i < plan.pCount; ++i)
            putPtLength(out, plan.pLen[i]);
    }

    std::uint16_t cCode[kNC];
    canonicalCodes(plan.cLen, kNC, cCode);
    // A match's position code and extra bits go out as one field, and a literal's field
    // is empty rather than skipped: literals and matches alternate unpredictably.
    // A token is at most 16 + 16 + 15 bits: both fields, then one flush.
    out.flushBytes();
    for (std::size_t i = 0; i < n; ++i) {
        const Token t = tokens[i];
        UNLHA_ASSERT(t.sym < kNC && (t.sym < 256 ? t.dist == 0 : t.dist < params.windowSize));
        // Every token has a code: the histogram the plan was made from counted it.
        UNLHA_ASSERT(plan.cLen[t.sym] > 0 || plan.cSingle == t.sym);
        out.putRaw(cCode[t.sym], plan.cLen[t.sym]);
        const unsigned slot = positionSlot(t.dist);
        UNLHA_ASSERT(t.sym < 256 || plan.pLen[slot] > 0 || plan.pSingle == static_cast<int>(slot));
        const unsigned extraBits = slot - 1 + (slot == 0); // 0, 0, 1, 2, ...
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>(t.sym >= 256);
        const std::uint32_t field = (std::uint32_t{pCode[slot]} << extraBits) | (t.dist & ((1u << extraBits) - 1));
        out.putRaw(field & keep, (plan.pLen[slot] + extraBits) & keep);
        out.flushBytes();
    }
}

namespace {

// Exact size of units a up to but not including b, planned as a block that does not end the
// stream.
std::uint64_t rangeBits(const Params &params, const std::vector<Histogram> &prefix, std::size_t a, std::size_t b)
{
    Histogram h;
    h.addRange(prefix[b], prefix[a]);
    BlockPlan plan;
    planBlock(params, h, plan);
    return plan.bits;
}

// n * log2(n) for the counts of one block (at most 65535 symbols), in 1/16 bit.
const std::vector<std::uint32_t> &nLog2nTable()
{
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(kMaxBlockSymbols + 1, 0);
        for (std::size_t c = 2; c < t.size(); ++c)
            t[c] = static_cast<std::uint32_t>(
                std::lround(16.0 * static_cast<double>(c) * std::log2(static_cast<double>(c))));
        return t;
    }();
    return table;
}

// A block's size from the entropy of its symbols, plus its tables at a few bits a used
// symbol: far cheaper than building its codes, and near enough to choose split points by.
std::uint64_t estimatedRangeBits(const Params &params, const std::vector<Histogram> &prefix, std::size_t a,
                                 std::size_t b)
{
    const std::uint32_t *f = nLog2nTable().data();
    const Histogram &hi = prefix[b];
    const Histogram &lo = prefix[a];
    std::uint64_t sum = 0;
    std::uint32_t total = 0;
    unsigned used = 0;
    for (unsigned i = 0; i < kNC; ++i) {
        // The range must not exceed kMaxBlockSymbols, or the lookups run past the table;
        // splitAtUnits ensures this through maxUnits.
        const std::uint32_t c = hi.c[i] - lo.c[i];
        sum += f[c];
        total += c;
        used += c != 0;
    }
    // The entropy of all the symbols together is total * log2(total) minus the sum of c * log2(c).
    // Two symbols seen twice each give 128 - 2 * 32 = 64 sixteenths, or 4 bits: one bit a token.
    std::uint64_t bits16 = f[total] - sum;
    std::uint64_t extra = 0;
    std::uint32_t ptotal = 0;
    sum = 0;
    for (unsigned i = 0; i < params.np; ++i) {
        const std::uint32_t c = hi.p[i] - lo.p[i];
        sum += f[c];
        ptotal += c;
        extra += std::uint64_t{c} * positionExtraBits(i);
    }
    bits16 += f[ptotal] - sum;
    constexpr unsigned kTableBitsPerSymbol = 4;
    constexpr unsigned kFixedBits = 16 + 5 + 19 * 3 + 9 + 5 + 17 * 3;
    return bits16 / 16 + extra + kFixedBits + kTableBitsPerSymbol * used;
}

} // namespace

namespace {

std::vector<std::size_t> splitAtUnits(const Params &params, const Token *tokens, std::size_t n, std::size_t unit,
                                      bool exhaustive, bool estimate, std::vector<Histogram> *histograms)
{
    std::vector<std::size_t> ends;
    if (n == 0)
        return ends;
    // Zero would divide by zero below, and a unit above the limit could not fit in one block.
    unit = std::clamp<std::size_t>(unit, 1, kMaxBlockSymbols);
    // Rounded up, so the last unit may be short: 10 tokens in units of 4 give the bounds 0, 4, 8,
    // 10.
    const std::size_t units = (n + unit - 1) / unit;
    std::vector<std::size_t> at(units + 1);
    for (std::size_t u = 0; u <= units; ++u)
        at[u] = std::min(n, u * unit);
    // prefix[u] counts all tokens before unit u, so the histogram of any range of units is one
    // subtraction.
    std::vector<Histogram> prefix(units + 1);
    prefix[0].clear();
    for (std::size_t u = 0; u < units; ++u) {
        prefix[u + 1] = prefix[u];
        prefix[u + 1].add(tokens + at[u], at[u + 1] - at[u]);
    }
    // Whole units that fit in a block: with a unit of 1024, 63 of them, or 64512 tokens.
    const std::size_t maxUnits = std::max<std::size_t>(1, kMaxBlockSymbols / unit);

    if (exhaustive) {
        // best[e] is the fewest bits for the first e units and from[e] the unit where the last
        // block of that split starts. Each e looks back at most maxUnits, and every best[s] it
        // reads is already final.
        std::vector<std::uint64_t> best(units + 1, std::numeric_limits<std::uint64_t>::max());
        std::vector<std::size_t> from(units + 1, 0);
        best[0] = 0;
        for (std::size_t e = 1; e <= units; ++e) {
            for (std::size_t s = e - std::min(e, maxUnits); s < e; ++s) {
                const std::uint64_t c =
                    best[s] + (estimate ? estimatedRangeBits(params, prefix, s, e) : rangeBits(params, prefix, s, e));
                // On equal cost the earliest start stays, which favours the longer block.
                if (c < best[e]) {
                    best[e] = c;
                    from[e] = s;
                }
            }
        }
        std::vector<std::size_t> endUnits;
        // Follows the chosen starts back from the end; from[e] is below e, so this reaches 0. The
        // ends come out last first and are reversed.
        for (std::size_t e = units; e > 0; e = from[e])
            endUnits.push_back(e);
        std::reverse(endUnits.begin(), endUnits.end());
        std::size_t s = 0;
        for (const std::size_t e : endUnits) {
            ends.push_back(at[e]);
            if (histograms)
                histograms->emplace_back().addRange(prefix[e], prefix[s]);
            s = e;
        }
        return ends;
    }

    std::size_t start = 0;
    std::uint64_t curBits = rangeBits(params, prefix, 0, 1);
    for (std::size_t u = 1; u < units; ++u) {
        const std::uint64_t alone = rangeBits(params, prefix, u, u + 1);
        // A merge that would pass the size limit gets the largest value, so the comparison below
        // rejects it.
        const std::uint64_t merged = u + 1 - start <= maxUnits ? rangeBits(params, prefix, start, u + 1)
                                                               : std::numeric_limits<std::uint64_t>::max();
        // Ties merge, which keeps the number of blocks down.
        if (merged <= curBits + alone) {
            curBits = merged;
        } else {
            ends.push_back(at[u]);
            if (histograms)
                histograms->emplace_back().addRange(prefix[u], prefix[start]);
            start = u;
            curBits = alone;
        }
    }
    // The block still open when the loop ends has not been recorded yet.
    ends.push_back(n);
    if (histograms)
        histograms->emplace_back().addRange(prefix[units], prefix[start]);
    return ends;
}

// Runs this many identical tokens long may pay for a block of their own.
constexpr std::size_t kMinRunTokens = 64;

// The longest stretch of one repeated token in [s, e).
std::pair<std::size_t, std::size_t> longestRun(const Token *t, std::size_t s, std::size_t e)
{
    std::pair<std::size_t, std::size_t> best{s, s};
    for (std::size_t i = s; i < e;) {
        std::size_t j = i + 1;
        while (j < e && t[j].sym == t[i].sym && t[j].dist == t[i].dist)
            ++j;
        // Of equally long runs the first wins; an empty range returns {s, s}.
        if (j - i > best.second - best.first)
            best = {i, j};
        i = j;
    }
    return best;
}

std::uint64_t planBits(const Params &params, const Histogram &h)
{
    BlockPlan plan;
    planBlock(params, h, plan);
    return plan.bits;
}

// Gives a long run of one token (a long run of one byte) a block of its own where that is
// smaller: there it costs no bits a token. The block split's units are too coarse to find
// where such a run starts and ends.
void isolateRuns(const Params &params, const Token *tokens, std::vector<std::size_t> &ends,
                 std::vector<Histogram> &hist)
{
    std::vector<std::size_t> outEnds;
    std::vector<Histogram> outHist;
    std::size_t start = 0;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        // The blocks still to look at, in order; a split puts its three parts in front.
        std::vector<std::pair<std::size_t, Histogram>> todo{{ends[b], hist[b]}};
        std::size_t s = start;
        while (!todo.empty()) {
            const auto [e, h] = todo.front();
            todo.erase(todo.begin());
            const auto [rs, re] = longestRun(tokens, s, e);
            bool split = false;
            // A run that fills the whole block is already alone, so there is nothing to cut.
            if (re - rs >= kMinRunTokens && re - rs < e - s) {
                Histogram pre;
                Histogram run;
                Histogram post;
                pre.clear();
                run.clear();
                pre.add(tokens + s, rs - s);
                run.add(tokens + rs, re - rs);
                // What remains of h after taking out the other two parts, without reading the
                // tokens again.
                post.addRange(h, pre);
                post.addRange(post, run);
                // An empty part before or after the run produces no block and so counts as zero
                // bits.
                const std::uint64_t parts = (rs > s ? planBits(params, pre) : 0) + planBits(params, run) +
                                            (e > re ? planBits(params, post) : 0);
                if (parts < planBits(params, h)) {
                    split = true;
                    std::vector<std::pair<std::size_t, Histogram>> front;
                    if (rs > s)
                        front.emplace_back(rs, pre);
                    front.emplace_back(re, run);
                    if (e > re)
                        front.emplace_back(e, post);
                    // Placed in front so that the first entry always begins at s. The parts are
                    // examined again, as those around the run may hold further runs.
                    todo.insert(todo.begin(), front.begin(), front.end());
                }
            }
            if (!split) {
                outEnds.push_back(e);
                outHist.push_back(h);
                // Moves on only once a block is accepted; after a split the first part still
                // starts at the old s.
                s = e;
            }
        }
        start = ends[b];
    }
    ends.swap(outEnds);
    hist.swap(outHist);
}

} // namespace

std::vector<std::size_t> splitBlocks(const Params &params, const Token *tokens, std::size_t n, std::size_t unit,
                                     bool exhaustive, std::vector<Histogram> *histograms, bool estimate)
{
    std::vector<Histogram> hist;
    std::vector<std::size_t> ends = splitAtUnits(params, tokens, n, unit, exhaustive, estimate, &hist);
    isolateRuns(params, tokens, ends, hist);
    // Appends to what the caller's vector already holds; the added entries run parallel to the
    // returned ends.
    if (histograms)
        histograms->insert(histograms->end(), hist.begin(), hist.end());
    return ends;
}

} // namespace unlha::lh
