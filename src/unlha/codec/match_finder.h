// Hash-chain match finder over the encoder's input window: chains of positions that share
// their first four (or five) bytes, plus the last position of every three-byte prefix.
// On data of long runs of one byte, positions can be linked past the runs instead.
//
// Entry points (every search also enters its position):
//   insert(pos)                       enter pos without a search
//   insertPastRuns(pos), (from, to)   enter pos, or each of [from, to), linked past runs
//   best(pos, .., score)              the one best match by the caller's score (greedy, lazy)
//   all<kDepth>(pos, ..)              every match longer than all nearer ones (near-optimal, optimal)
//   allPastRuns<kDepth>(pos, ..)      all() over chains linked past runs, entering pos so
//   rebase(delta)                     the caller moved its buffer down by delta bytes
//   matchLength(a, b, maxLen)         the common length of two byte strings
// A parse may mix the two ways of linking; the chains only find less where it does.
//
// Preconditions (UNLHA_ASSERT, checked in the test builds): a position is >= 0 and its
// kReadAhead bytes, and a match of maxLen bytes from it, lie inside the `size` bytes given
// to the constructor, of which those past the data are zero (they then match nothing, or
// at worst put a position on a chain where nothing matches); maxLen is at least 3 (no match
// is shorter) and maxOut at least 1. Positions are entered in rising order: a chain's links
// lead back to earlier positions, and a walk ends at the window's start or its depth.
#pragma once

#include "unlha_assert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace unlha::lh {

struct Match {
    std::uint16_t len;
    std::uint16_t dist; // distance - 1
};

static_assert(std::endian::native == std::endian::little, "match lengths are compared as little-endian words");

class MatchFinder {
public:
    // `window`: largest distance. Positions are indices into the caller's buffer `data`, of
    // which `size` bytes can be read: the data and the slack after it (see kReadAhead).
    // `hash3Bits`: width of the three-byte table; a wider one loses fewer short matches to
    // collisions. `prevBits`: the chain links kept, at most two windows' worth (0: that
    // many); fewer serve a short input, and should it be longer after all, the chains only
    // lose candidates: every link holds a position before the one searched, every walk is
    // bounded by its depth, and every candidate is checked against the data and the window.
    // `chainBytes`: 4 or 5, how many first bytes the positions of a chain share. With five,
    // a chain leaves out the four-byte matches that go no further, which seldom pay, and
    // its first few candidates reach much further back.
    MatchFinder(const std::uint8_t *data, std::size_t size, unsigned window, unsigned hashBits, unsigned hash3Bits = 14,
                unsigned prevBits = 0, unsigned chainBytes = 4)
        : data_(data),
          size_(size),
          window_(window),
          hashBits_(hashBits),
          hash3Bits_(hash3Bits),
          chainBytes_(chainBytes),
          head_(std::size_t{1} << hashBits, kEmpty),
          head3_(std::size_t{1} << hash3Bits, kEmpty),
          prev_(prevSize(window, prevBits), kEmpty),
          prevMask_(static_cast<std::uint32_t>(prev_.size() - 1))
    {
        UNLHA_ASSERT(window > 0 && window <= 65536);
        UNLHA_ASSERT(hashBits >= 1 && hashBits <= 30 && hash3Bits >= 1 && hash3Bits <= 30);
        UNLHA_ASSERT(chainBytes == 4 || chainBytes == 5);
        UNLHA_ASSERT(std::has_single_bit(prev_.size()));
    }

    // Bytes read at and after a position entered or searched (a search also loads the next
    // position's): the caller's buffer holds them, zero past its data.
    static constexpr std::size_t kReadAhead = 9;

    // The caller moved its buffer down by `delta` bytes.
    void rebase(std::int32_t delta)
    {
        UNLHA_ASSERT(delta > 0);
        for (auto &v : head_)
            v = std::max(v - delta, kEmpty);
        for (auto &v : head3_)
            v = std::max(v - delta, kEmpty);
        for (auto &v : prev_)
            v = std::max(v - delta, kEmpty);
    }

    // Needs 8 readable bytes at pos (the buffer has slack) and 3 meaningful ones; bytes past
    // the data are zero and at worst put pos on a chain where nothing matches.
    void insert(std::int32_t pos)
    {
        expectReadable(pos, 0);
        const std::uint32_t v = load(pos);
        head3_[hash3(v)] = pos;
        const std::uint32_t h = chainHash(pos, v);
        prev_[pos & prevMask_] = head_[h];
        head_[h] = pos;
    }

    // The best match at pos of at most maxLen (>= 3) bytes by `score(len, dist)` (higher is
    // better, <= 0 is not worth a match), trying `depth` candidates and stopping at `nice`.
    // Inserts pos. Returns length 0 when nothing is worth taking.
    template <typename Score>
    Match best(std::int32_t pos, unsigned maxLen, unsigned depth, unsigned nice, Score &&score)
    {
        UNLHA_ASSERT(maxLen >= kMinLen);
        expectReadable(pos, maxLen);
        const std::uint32_t v = load(pos);
        const std::int32_t near = head3_[hash3(v)];
        head3_[hash3(v)] = pos;
        const std::uint32_t h = chainHash(pos, v);
        std::int32_t cand = head_[h];
        prev_[pos & prevMask_] = cand;
        head_[h] = pos;
        Match best{0, 0};
        std::int32_t bestScore = 0;
        unsigned bestLen = 2;
        const std::uint8_t *cur = data_ + pos;
        const std::int32_t limit = pos - static_cast<std::int32_t>(window_);
        // Keeps a match of `len` bytes at `at` if it scores better than the best so far.
        const auto weigh = [&](unsigned len, std::int32_t at) {
            const auto dist = static_cast<std::uint16_t>(pos - at - 1);
            const std::int32_t sc = score(len, dist);
            if (sc > bestScore) {
                bestScore = sc;
                best = {static_cast<std::uint16_t>(len), dist};
            }
        };
        // The nearest position with the same first three bytes, for short matches that the
        // chain does not hold.
        if (near >= limit && maxLen >= 3) {
            const std::uint8_t *m = data_ + near;
            if (m[0] == cur[0] && m[1] == cur[1] && m[2] == cur[2]) {
                const unsigned len = matchLength(cur, m, maxLen);
                bestLen = len;
                weigh(len, near);
                if (len >= nice)
                    return best;
            }
        }
        while (cand >= limit && depth-- > 0) {
            const std::uint8_t *m = data_ + cand;
            if (m[bestLen] == cur[bestLen] && m[0] == cur[0] && m[1] == cur[1]) {
                const unsigned len = matchLength(cur, m, maxLen);
                if (len > bestLen) {
                    // Nearer candidates come first, so only a longer one can be better.
                    bestLen = len;
                    weigh(len, cand);
                    if (len >= nice)
                        break;
                }
            }
            cand = prev_[cand & prevMask_];
        }
        return best;
    }

    // insert() for data of long runs of one byte: a position inside a run that the position
    // before shares is linked past the run, so that the chain holds one position of every
    // run instead of all of them, and a search from a run reaches the runs before it (in an
    // image: the rows above) instead of only its own bytes.
    void insertPastRuns(std::int32_t pos)
    {
        expectReadable(pos, 0);
        const std::uint32_t v = load(pos);
        head3_[hash3(v)] = pos;
        linkPastRuns(pos, v, chainHash(pos, v));
    }

    // insertPastRuns() for each position of [from, to) in turn. Inside a run, where the byte
    // before and the bytes a chain hashes are all the run's, a position hashes as the one
    // before and takes its link: such a stretch is entered as one fill, without the chain
    // of loads and stores from one position to the next.
    void insertPastRuns(std::int32_t from, std::int32_t to)
    {
        UNLHA_ASSERT(from <= to);
        expectReadable(to, 0);
        const std::int32_t hashed = static_cast<std::int32_t>(chainBytes_) - 1;
        std::int32_t pos = from;
        while (pos < to) {
            insertPastRuns(pos);
            ++pos;
            const std::uint8_t b = data_[pos - 1];
            std::int32_t stretch = pos;
            if (pos < to && isRun(load(pos - 1)) && data_[pos + 3] == b && data_[pos + hashed] == b) {
                while (stretch < to && data_[stretch + hashed] == b)
                    ++stretch;
            }
            if (stretch == pos)
                continue;
            const std::int32_t link = prev_[(pos - 1) & prevMask_];
            for (std::int32_t q = pos; q < stretch; ++q)
                prev_[q & prevMask_] = link;
            const std::uint32_t v = load(pos);
            head3_[hash3(v)] = stretch - 1;
            head_[chainHash(pos, v)] = stretch - 1;
            pos = stretch;
        }
    }

    // all() with the positions linked as insertPastRuns() does. From a run, each run the
    // chain holds is there by its last position; where that holds fewer of the run's bytes
    // than pos has, the position holding as many lies that much further back, and only from
    // there can a match go on past the run; where the run is shorter, its start holds the
    // most of it. The lengths rise, the distances need not.
    template <unsigned kDepth = 0>
    [[gnu::always_inline]] unsigned allPastRuns(std::int32_t pos, unsigned maxLen, unsigned depth, unsigned nice,
                                                Match *out, unsigned maxOut)
    {
        expectSearch(pos, maxLen, maxOut);
        const std::uint32_t v = load(pos);
        if (maxLen >= 4 && isRun(v)) [[unlikely]]
            return allFromRun(pos, v, maxLen, depth, nice, out, maxOut);
        return all<kDepth, true>(pos, maxLen, depth, nice, out, maxOut);
    }

    // Every match at pos that is longer than all nearer ones, nearest first (so lengths rise).
    // Inserts pos (`kPastRuns`: as insertPastRuns() does). Returns how many were stored in
    // out (at most maxOut). A fixed kDepth (0: the run-time `depth`) unrolls the chain walk,
    // so that each step's test of the chain's end is a branch of its own, which predicts far
    // better than one loop exit.
    template <unsigned kDepth = 0, bool kPastRuns = false>
    [[gnu::always_inline]] unsigned all(std::int32_t pos, unsigned maxLen, unsigned depth, unsigned nice, Match *out,
                                        unsigned maxOut)
    {
        expectSearch(pos, maxLen, maxOut);
        {
            // The caller asks for the next position next: start loading its table entries.
            const std::uint32_t nv = load(pos + 1);
            __builtin_prefetch(&head_[chainHash(pos + 1, nv)]);
            __builtin_prefetch(&head3_[hash3(nv)]);
        }
        const std::uint32_t v = load(pos);
        const std::int32_t near = head3_[hash3(v)];
        head3_[hash3(v)] = pos;
        const std::uint32_t h = chainHash(pos, v);
        std::int32_t cand = head_[h];
        if constexpr (kPastRuns) {
            linkPastRuns(pos, v, h);
        } else {
            prev_[pos & prevMask_] = cand;
            head_[h] = pos;
        }
        unsigned n = 0;
        unsigned bestLen = 3;
        const std::uint8_t *cur = data_ + pos;
        const std::int32_t limit = pos - static_cast<std::int32_t>(window_);
        if (maxLen < 4) {
            // Only a three-byte match fits; the nearest one is all there is to take.
            if (near >= limit && (load(near) & 0xFFFFFFu) == (v & 0xFFFFFFu) && maxLen == 3)
                out[n++] = {3, static_cast<std::uint16_t>(pos - near - 1)};
            return n;
        }
        if (near >= limit && ((load(near) ^ v) & 0xFFFFFFu) == 0) {
            const std::uint8_t *m = data_ + near;
            bestLen = 3 + matchLength(cur + 3, m + 3, maxLen - 3);
            out[n++] = {static_cast<std::uint16_t>(bestLen), static_cast<std::uint16_t>(pos - near - 1)};
            if (bestLen >= nice)
                return n;
        }
        // Chain entries share the chain's hash; a candidate must also beat bestLen, so
        // its byte at bestLen is checked first. Returns false when the search is over.
        const auto step = [&]() {
            const std::uint8_t *m = data_ + cand;
            if (m[bestLen] == cur[bestLen] && load(cand) == v) {
                const unsigned len = 4 + matchLength(cur + 4, m + 4, maxLen - 4);
                if (len > bestLen) {
                    bestLen = len;
                    // When full, the longest so far takes the last place: the nearest short
                    // ones and the longest are what a parser needs most.
                    if (n == maxOut)
                        --n;
                    out[n++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(pos - cand - 1)};
                    if (len >= nice)
                        return false;
                }
            }
            cand = prev_[cand & prevMask_];
            return true;
        };
        if constexpr (kDepth > 0) {
#pragma GCC unroll 16
            for (unsigned k = 0; k < kDepth; ++k)
                if (cand < limit || !step())
                    break;
        } else {
            while (cand >= limit && depth-- > 0 && step()) {}
        }
        return n;
    }

    static unsigned matchLength(const std::uint8_t *a, const std::uint8_t *b, unsigned maxLen)
    {
        unsigned len = 0;
        while (len + 8 <= maxLen) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (const std::uint64_t d = x ^ y)
                return len + static_cast<unsigned>(__builtin_ctzll(d) >> 3);
            len += 8;
        }
        while (len < maxLen && a[len] == b[len])
            ++len;
        return len;
    }

private:
    static constexpr std::int32_t kEmpty = -(1 << 30);
    static constexpr unsigned kMinLen = 3;

    // allPastRuns() at a position whose first four bytes `v` are one byte's.
    [[gnu::noinline]] unsigned allFromRun(std::int32_t pos, std::uint32_t v, unsigned maxLen, unsigned depth,
                                          unsigned nice, Match *out, unsigned maxOut)
    {
        const std::int32_t near = head3_[hash3(v)];
        head3_[hash3(v)] = pos;
        const std::uint32_t h = chainHash(pos, v);
        std::int32_t cand = head_[h];
        linkPastRuns(pos, v, h);
        const std::uint8_t *cur = data_ + pos;
        const std::int32_t limit = pos - static_cast<std::int32_t>(window_);
        const unsigned run = 1 + matchLength(cur + 1, cur, maxLen - 1);
        unsigned n = 0;
        unsigned bestLen = kMinLen - 1;
        // Keeps the match at `at`, whose first `known` bytes match, if it is longer; false
        // when it is long enough to stop.
        const auto weigh = [&](std::int32_t at, unsigned known) {
            if (data_[at + bestLen] != cur[bestLen])
                return true;
            const unsigned len = known + matchLength(cur + known, data_ + at + known, maxLen - known);
            if (len <= bestLen)
                return true;
            bestLen = len;
            if (n == maxOut)
                --n;
            out[n++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(pos - at - 1)};
            return len < nice;
        };
        if (near >= limit && !weigh(near, 0))
            return n;
        // The window's start, or the data's if that is nearer.
        const std::int32_t first = std::max(limit, 0);
        for (; cand >= limit && depth-- > 0; cand = prev_[cand & prevMask_]) {
            std::int32_t at = cand;
            unsigned known = 0;
            if (load(cand) == v) {
                const unsigned held = 4 + matchLength(cur + 4, data_ + cand + 4, run - 4);
                if (held < run)
                    at = runPosition(cand, run - held, first);
                known = held + static_cast<unsigned>(cand - at);
            }
            if (!weigh(at, known))
                break;
        }
        return n;
    }

    // The preconditions of every entry and search at pos: its bytes, and a match of maxLen
    // bytes at it, lie inside the caller's buffer.
    void expectReadable([[maybe_unused]] std::int32_t pos, [[maybe_unused]] unsigned maxLen) const
    {
        UNLHA_ASSERT(pos >= 0);
        UNLHA_ASSERT(static_cast<std::size_t>(pos) + std::max<std::size_t>(kReadAhead, maxLen) <= size_);
    }
    void expectSearch(std::int32_t pos, unsigned maxLen, [[maybe_unused]] unsigned maxOut) const
    {
        UNLHA_ASSERT(maxLen >= kMinLen && maxLen <= 0xFFFF);
        UNLHA_ASSERT(maxOut >= 1);
        expectReadable(pos, maxLen);
    }

    static bool isRun(std::uint32_t v)
    {
        return v == (v & 0xFFu) * 0x01010101u;
    }

    // The position `want` bytes before `at` if the run of at's byte reaches back that far
    // (not before `first`), else where the run starts: the one that holds the most of it.
    std::int32_t runPosition(std::int32_t at, unsigned want, std::int32_t first) const
    {
        const std::uint8_t b = data_[at];
        const std::uint64_t word = 0x0101010101010101ull * b;
        unsigned got = 0;
        while (got + 8 <= want && at - static_cast<std::int32_t>(got) - 8 >= first) {
            std::uint64_t w;
            std::memcpy(&w, data_ + at - got - 8, 8);
            if (w != word)
                break;
            got += 8;
        }
        while (got < want && at - static_cast<std::int32_t>(got) - 1 >= first && data_[at - got - 1] == b)
            ++got;
        return at - static_cast<std::int32_t>(got);
    }

    // Enters pos (first bytes `v`, chain hash `h`) in its chain; inside a run, where the
    // position before is the chain's newest and starts the same bytes, past the run.
    void linkPastRuns(std::int32_t pos, std::uint32_t v, std::uint32_t h)
    {
        const std::int32_t before = pos - 1;
        const bool inRun = head_[h] == before && isRun(v) && data_[before] == static_cast<std::uint8_t>(v);
        prev_[pos & prevMask_] = inRun ? prev_[before & prevMask_] : head_[h];
        head_[h] = pos;
    }

    static std::size_t prevSize(unsigned window, unsigned prevBits)
    {
        const std::size_t full = std::size_t{window} * 2;
        return prevBits ? std::min(full, std::size_t{1} << prevBits) : full;
    }

    std::uint32_t load(std::int32_t pos) const
    {
        std::uint32_t v;
        std::memcpy(&v, data_ + pos, 4);
        return v;
    }
    std::uint32_t hash3(std::uint32_t v) const
    {
        return ((v & 0xFFFFFFu) * 2654435761u) >> (32 - hash3Bits_);
    }
    // `v`: the four bytes at pos.
    std::uint32_t chainHash(std::int32_t pos, std::uint32_t v) const
    {
        if (chainBytes_ == 4)
            return (v * 2654435761u) >> (32 - hashBits_);
        std::uint64_t w;
        std::memcpy(&w, data_ + pos, 8);
        return static_cast<std::uint32_t>(((w << 24) * 0x9E3779B97F4A7C15ull) >> (64 - hashBits_));
    }

    const std::uint8_t *data_;
    std::size_t size_;
    unsigned window_;
    unsigned hashBits_;
    unsigned hash3Bits_;
    unsigned chainBytes_;
    std::vector<std::int32_t> head_;  // hash chains
    std::vector<std::int32_t> head3_; // last position of each three-byte hash
    std::vector<std::int32_t> prev_;
    std::uint32_t prevMask_;
};

} // namespace unlha::lh
