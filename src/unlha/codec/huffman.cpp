#include "huffman.h"

#include "unlha_assert.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace unlha::lh {

namespace {

// In-place minimum-redundancy code lengths (Moffat & Katajainen) over weights sorted
// ascending; on return a[i] is the depth of the i-th lightest symbol.
void minimumRedundancy(std::uint32_t *a, int n)
{
    if (n == 1) {
        a[0] = 1;
        return;
    }
    a[0] += a[1];
    int root = 0;
    int leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = static_cast<std::uint32_t>(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = static_cast<std::uint32_t>(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next)
        a[next] = a[a[next]] + 1;
    int avail = 1;
    int used = 0;
    std::uint32_t depth = 0;
    root = n - 2;
    int next = n - 1;
    while (avail > 0) {
        while (root >= 0 && a[root] == depth) {
            ++used;
            --root;
        }
        while (avail > used) {
            a[next--] = depth;
            --avail;
        }
        avail = 2 * used;
        ++depth;
        used = 0;
    }
}

} // namespace

void buildCodeLengths(const std::uint32_t *freq, unsigned n, unsigned maxLen, std::uint8_t *lengths)
{
    // The block split plans thousands of blocks a segment: no allocation, and the symbols
    // sorted as plain keys (weight, then symbol: the order a stable sort by weight gives).
    constexpr unsigned kMaxSymbols = 1024;
    UNLHA_ASSERT(n <= kMaxSymbols);
    std::fill(lengths, lengths + n, 0);
    std::uint64_t keys[kMaxSymbols];
    int m = 0;
    for (unsigned i = 0; i < n; ++i)
        if (freq[i])
            keys[m++] = (std::uint64_t{freq[i]} << 10) | i;
    if (m == 0)
        return;
    if (m == 1) {
        lengths[keys[0] & 0x3FF] = 1;
        return;
    }
    std::sort(keys, keys + m);
    std::uint32_t syms[kMaxSymbols];
    std::uint32_t a[kMaxSymbols];
    for (int i = 0; i < m; ++i) {
        syms[i] = static_cast<std::uint32_t>(keys[i] & 0x3FF);
        a[i] = static_cast<std::uint32_t>(keys[i] >> 10);
    }
    minimumRedundancy(a, m);

    // Limit the depth: fold every code deeper than maxLen into maxLen, then restore the Kraft
    // sum by moving leaves down from the shallowest level that can give one up.
    std::uint32_t count[64] = {};
    for (int i = 0; i < m; ++i)
        ++count[std::min<std::uint32_t>(a[i], 63)];
    for (unsigned l = maxLen + 1; l < 64; ++l) {
        count[maxLen] += count[l];
        count[l] = 0;
    }
    std::uint64_t total = 0;
    for (unsigned l = 1; l <= maxLen; ++l)
        total += static_cast<std::uint64_t>(count[l]) << (maxLen - l);
    const std::uint64_t full = std::uint64_t{1} << maxLen;
    while (total > full) {
        --count[maxLen];
        for (unsigned l = maxLen - 1; l > 0; --l) {
            if (count[l]) {
                --count[l];
                count[l + 1] += 2;
                break;
            }
        }
        --total;
    }
    // Lightest symbols get the longest codes.
    int i = 0;
    for (unsigned l = maxLen; l >= 1; --l)
        for (std::uint32_t k = 0; k < count[l]; ++k)
            lengths[syms[i++]] = static_cast<std::uint8_t>(l);
    UNLHA_ASSERT(i == m);
}

void canonicalCodes(const std::uint8_t *lengths, unsigned n, std::uint16_t *codes)
{
    unsigned count[18] = {};
    for (unsigned i = 0; i < n; ++i)
        ++count[lengths[i]];
    count[0] = 0;
    std::uint32_t next[18] = {};
    std::uint32_t code = 0;
    for (unsigned l = 1; l <= 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    for (unsigned i = 0; i < n; ++i)
        codes[i] = lengths[i] ? static_cast<std::uint16_t>(next[lengths[i]]++) : 0;
}

void DecodeTable::buildSingle(std::uint16_t symbol, unsigned rootBits)
{
    rootBits_ = rootBits;
    subBits_ = 16 - rootBits;
    rootSize_ = 1u << rootBits;
    entries_.assign(rootSize_, symbol); // length 0
}

bool DecodeTable::build(const std::uint8_t *lengths, unsigned n, unsigned rootBits)
{
    rootBits_ = rootBits;
    subBits_ = 16 - rootBits;
    rootSize_ = 1u << rootBits;
    if (n > 1024)
        return false;
    unsigned count[17] = {};
    for (unsigned i = 0; i < n; ++i) {
        if (lengths[i] > 16)
            return false;
        ++count[lengths[i]];
    }
    count[0] = 0;
    std::uint32_t kraft = 0;
    for (unsigned l = 1; l <= 16; ++l)
        kraft += count[l] << (16 - l);
    if (kraft > (1u << 16))
        return false;

    // The symbols in canonical order (by length, then symbol): their codes count up from 0,
    // so the codes up to rootBits long fill the root table from its start, one run each, and
    // the longer ones follow in the second-level tables of the next root entries.
    unsigned start[18] = {};
    for (unsigned l = 1; l <= 16; ++l)
        start[l + 1] = start[l] + count[l];
    std::uint16_t sorted[1024];
    for (unsigned i = 0; i < n; ++i)
        if (lengths[i])
            sorted[start[lengths[i]]++] = static_cast<std::uint16_t>(i);

    entries_.resize(rootSize_);
    std::uint16_t *e = entries_.data();
    std::uint32_t at = 0; // next root entry
    unsigned k = 0;       // next symbol in canonical order
    for (unsigned l = 1; l <= rootBits && l <= 16; ++l) {
        const std::uint32_t run = 1u << (rootBits - l);
        for (unsigned c = 0; c < count[l]; ++c, ++k) {
            const auto v = static_cast<std::uint16_t>((l << 10) | sorted[k]);
            if (run >= 4) { // 8 bytes a store
                const std::uint64_t v4 = std::uint64_t{v} * 0x0001000100010001u;
                for (std::uint32_t u = 0; u < run; u += 4)
                    std::memcpy(e + at + u, &v4, 8);
            } else {
                e[at] = v;
                e[at + run - 1] = v;
            }
            at += run;
        }
    }
    // Longer codes, in 16-bit units of the code space: each root entry from `at` on covers
    // 2^subBits of them.
    std::uint32_t longUnits = 0;
    for (unsigned l = rootBits + 1; l <= 16; ++l)
        longUnits += count[l] << (16 - l);
    if (longUnits) {
        const std::uint32_t firstSub = at;
        std::uint32_t code = at << subBits_; // the next code, as 16 bits
        const std::uint32_t tables = ((code + longUnits - 1) >> subBits_) - firstSub + 1;
        entries_.resize(rootSize_ + (std::size_t{tables} << subBits_), kInvalid);
        e = entries_.data();
        for (std::uint32_t t = 0; t < tables; ++t)
            e[firstSub + t] = static_cast<std::uint16_t>(kSubFlag | t);
        for (unsigned l = rootBits + 1; l <= 16; ++l) {
            const std::uint32_t run = 1u << (16 - l);
            for (unsigned c = 0; c < count[l]; ++c, ++k) {
                const auto v = static_cast<std::uint16_t>((l << 10) | sorted[k]);
                std::uint16_t *const to = e + rootSize_ + (code - (firstSub << subBits_));
                std::fill(to, to + run, v);
                code += run;
            }
        }
        at = firstSub + tables;
    }
    // What no code reaches (an incomplete set of lengths).
    std::fill(e + at, e + rootSize_, kInvalid);
    return true;
}

} // namespace unlha::lh
