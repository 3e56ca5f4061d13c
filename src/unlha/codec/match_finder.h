// Hash-chain match finder over the encoder's input window.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace unlha::lh {

struct Match {
    std::uint16_t len;
    std::uint16_t dist;   // distance - 1
};

static_assert(std::endian::native == std::endian::little, "match lengths are compared as little-endian words");

class MatchFinder {
public:
    // `window`: largest distance. Positions are indices into the caller's buffer `data`.
    MatchFinder(const std::uint8_t *data, unsigned window, unsigned hashBits)
        : data_(data), window_(window), hashBits_(hashBits), head_(std::size_t{1} << hashBits, kEmpty),
          prev_(std::size_t{window} * 2, kEmpty), prevMask_(window * 2 - 1)
    {
    }

    // The caller moved its buffer down by `delta` bytes.
    void rebase(std::int32_t delta)
    {
        for (auto &v : head_)
            v = std::max(v - delta, kEmpty);
        for (auto &v : prev_)
            v = std::max(v - delta, kEmpty);
    }

    // Needs 4 readable bytes at pos (the buffer has slack) and 3 meaningful ones.
    void insert(std::int32_t pos)
    {
        const std::uint32_t h = hash(pos);
        prev_[pos & prevMask_] = head_[h];
        head_[h] = pos;
    }

    // Longest match at pos of at most maxLen (>= 3) bytes, trying `depth` candidates and
    // stopping at `nice`. Inserts pos. Returns length 0 when nothing of 3 bytes or more exists.
    Match longest(std::int32_t pos, unsigned maxLen, unsigned depth, unsigned nice)
    {
        const std::uint32_t h = hash(pos);
        std::int32_t cand = head_[h];
        prev_[pos & prevMask_] = cand;
        head_[h] = pos;
        Match best{0, 0};
        unsigned bestLen = 2;
        const std::uint8_t *cur = data_ + pos;
        const std::int32_t limit = pos - static_cast<std::int32_t>(window_);
        while (cand >= limit && depth-- > 0) {
            const std::uint8_t *m = data_ + cand;
            if (m[bestLen] == cur[bestLen] && m[0] == cur[0] && m[1] == cur[1]) {
                const unsigned len = matchLength(cur, m, maxLen);
                if (len > bestLen) {
                    bestLen = len;
                    best = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(pos - cand - 1)};
                    if (len >= nice)
                        break;
                }
            }
            cand = prev_[cand & prevMask_];
        }
        return best;
    }

    // Every match at pos that is longer than all nearer ones, nearest first (so lengths rise).
    // Inserts pos. Returns how many were stored in out (at most maxOut; the longest are kept).
    unsigned all(std::int32_t pos, unsigned maxLen, unsigned depth, unsigned nice, Match *out, unsigned maxOut)
    {
        const std::uint32_t h = hash(pos);
        std::int32_t cand = head_[h];
        prev_[pos & prevMask_] = cand;
        head_[h] = pos;
        unsigned n = 0;
        unsigned bestLen = 2;
        const std::uint8_t *cur = data_ + pos;
        const std::int32_t limit = pos - static_cast<std::int32_t>(window_);
        while (cand >= limit && depth-- > 0) {
            const std::uint8_t *m = data_ + cand;
            if (m[bestLen] == cur[bestLen] && m[0] == cur[0] && m[1] == cur[1]) {
                const unsigned len = matchLength(cur, m, maxLen);
                if (len > bestLen) {
                    bestLen = len;
                    if (n == maxOut) {
                        std::memmove(out, out + 1, (maxOut - 1) * sizeof *out);
                        --n;
                    }
                    out[n++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(pos - cand - 1)};
                    if (len >= nice)
                        break;
                }
            }
            cand = prev_[cand & prevMask_];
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

    std::uint32_t hash(std::int32_t pos) const
    {
        std::uint32_t v;
        std::memcpy(&v, data_ + pos, 4);
        return ((v & 0xFFFFFFu) * 2654435761u) >> (32 - hashBits_);
    }

    const std::uint8_t *data_;
    unsigned window_;
    unsigned hashBits_;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> prev_;
    std::uint32_t prevMask_;
};

} // namespace unlha::lh
