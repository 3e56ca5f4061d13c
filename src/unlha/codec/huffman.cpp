#include "huffman.h"

#include <algorithm>
#include <cassert>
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
    std::fill(lengths, lengths + n, 0);
    std::vector<std::uint32_t> syms;
    syms.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        if (freq[i])
            syms.push_back(i);
    if (syms.empty())
        return;
    if (syms.size() == 1) {
        lengths[syms[0]] = 1;
        return;
    }
    std::stable_sort(syms.begin(), syms.end(), [&](std::uint32_t x, std::uint32_t y) { return freq[x] < freq[y]; });
    const int m = static_cast<int>(syms.size());
    std::vector<std::uint32_t> a(syms.size());
    for (int i = 0; i < m; ++i)
        a[i] = freq[syms[i]];
    minimumRedundancy(a.data(), m);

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
    assert(i == m);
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
    rootSize_ = 1u << rootBits;
    entries_.assign(rootSize_, symbol);   // length 0
}

bool DecodeTable::build(const std::uint8_t *lengths, unsigned n, unsigned rootBits)
{
    rootBits_ = rootBits;
    rootSize_ = 1u << rootBits;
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

    std::vector<std::uint16_t> codes(n);
    canonicalCodes(lengths, n, codes.data());

    // Size of the second-level table under each root prefix: enough bits for its longest code.
    std::vector<std::uint8_t> subBits(rootSize_, 0);
    for (unsigned i = 0; i < n; ++i) {
        const unsigned l = lengths[i];
        if (l > rootBits) {
            const unsigned prefix = codes[i] >> (l - rootBits);
            subBits[prefix] = static_cast<std::uint8_t>(std::max<unsigned>(subBits[prefix], l - rootBits));
        }
    }
    std::uint32_t subTotal = 0;
    std::vector<std::uint32_t> subOff(rootSize_, 0);
    for (unsigned p = 0; p < rootSize_; ++p)
        if (subBits[p]) {
            subOff[p] = subTotal;
            subTotal += 1u << subBits[p];
        }
    entries_.assign(rootSize_ + subTotal, kInvalid);   // length 0, invalid symbol
    for (unsigned p = 0; p < rootSize_; ++p)
        if (subBits[p])
            entries_[p] = kSubFlag | (static_cast<std::uint32_t>(subBits[p]) << 16) | subOff[p];

    for (unsigned i = 0; i < n; ++i) {
        const unsigned l = lengths[i];
        if (!l)
            continue;
        const std::uint32_t e = (l << 16) | i;
        if (l <= rootBits) {
            const std::uint32_t first = static_cast<std::uint32_t>(codes[i]) << (rootBits - l);
            std::fill(entries_.begin() + first, entries_.begin() + first + (1u << (rootBits - l)), e);
        } else {
            const unsigned prefix = codes[i] >> (l - rootBits);
            const unsigned sb = subBits[prefix];
            const unsigned rest = l - rootBits;
            const std::uint32_t low = codes[i] & ((1u << rest) - 1);
            const std::uint32_t first = rootSize_ + subOff[prefix] + (low << (sb - rest));
            std::fill(entries_.begin() + first, entries_.begin() + first + (1u << (sb - rest)), e);
        }
    }
    return true;
}

} // namespace unlha::lh
