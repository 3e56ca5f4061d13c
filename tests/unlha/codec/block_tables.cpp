#include "block_tables.h"

#include <algorithm>
#include <stdexcept>

namespace unlha::test {

namespace {

class Bits {
public:
    explicit Bits(const std::vector<std::uint8_t> &d)
        : d_(d)
    {}
    unsigned get(unsigned n)
    {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i) {
            const std::size_t byte = pos_ >> 3;
            const unsigned bit = byte < d_.size() ? (d_[byte] >> (7 - (pos_ & 7))) & 1 : 0;
            if (byte >= d_.size() + 8)
                throw std::runtime_error("stream ends early");
            ++pos_;
            v = (v << 1) | bit;
        }
        return v;
    }

private:
    const std::vector<std::uint8_t> &d_;
    std::size_t pos_ = 0;
};

// A canonical code read bit by bit (lengths, then symbol order).
class Code {
public:
    explicit Code(const std::vector<unsigned> &lengths, unsigned single)
        : single_(single)
    {
        for (unsigned len = 1; len <= 32; ++len)
            for (unsigned s = 0; s < lengths.size(); ++s)
                if (lengths[s] == len)
                    bySymbol_.push_back({len, s});
    }
    unsigned read(Bits &in) const
    {
        if (bySymbol_.empty())
            return single_;
        unsigned code = 0, len = 0, next = 0;
        std::size_t i = 0;
        while (i < bySymbol_.size()) {
            code = (code << 1) | in.get(1);
            ++len;
            next <<= 1;
            for (; i < bySymbol_.size() && bySymbol_[i].first == len; ++i, ++next)
                if (next == code)
                    return bySymbol_[i].second;
        }
        throw std::runtime_error("no such code");
    }

private:
    std::vector<std::pair<unsigned, unsigned>> bySymbol_; // (length, symbol) in code order
    unsigned single_;
};

unsigned ptLength(Bits &in)
{
    unsigned len = in.get(3);
    if (len == 7)
        while (in.get(1))
            ++len;
    return len;
}

// A T or P table; `special` is the T table's two-bit run of zeros after its third entry.
std::vector<unsigned> ptTable(Bits &in, unsigned countBits, bool special, unsigned &single)
{
    const unsigned n = in.get(countBits);
    std::vector<unsigned> len;
    if (n == 0) {
        single = in.get(countBits);
        return len;
    }
    for (unsigned i = 0; i < n; ++i) {
        len.push_back(ptLength(in));
        if (special && i == 2)
            for (unsigned k = in.get(2); k > 0; --k, ++i)
                len.push_back(0);
    }
    return len;
}

} // namespace

unsigned BlockTables::longest() const
{
    unsigned m = 0;
    for (const auto *table : {&t, &c, &p})
        for (unsigned l : *table)
            m = std::max(m, l);
    return m;
}

void readBlockTables(Method m, const std::vector<std::uint8_t> &stream, std::uint64_t originalSize,
                     std::vector<BlockTables> &blocks)
{
    unsigned np = 14, pbit = 4;
    if (m == Method::Lh6)
        np = 16, pbit = 5;
    else if (m == Method::Lh7)
        np = 17, pbit = 5;
    Bits in(stream);
    std::uint64_t produced = 0;
    while (produced < originalSize) {
        BlockTables b;
        b.symbols = in.get(16);
        if (b.symbols == 0)
            throw std::runtime_error("empty block");
        unsigned tSingle = 0, cSingle = 0, pSingle = 0;
        b.t = ptTable(in, 5, true, tSingle);
        const Code t(b.t, tSingle);
        const unsigned nc = in.get(9);
        if (nc == 0) {
            cSingle = in.get(9);
        } else {
            while (b.c.size() < nc) {
                const unsigned s = t.read(in);
                if (s == 0)
                    b.c.push_back(0);
                else if (s == 1)
                    b.c.insert(b.c.end(), in.get(4) + 3, 0);
                else if (s == 2)
                    b.c.insert(b.c.end(), in.get(9) + 20, 0);
                else
                    b.c.push_back(s - 2);
            }
        }
        b.p = ptTable(in, pbit, false, pSingle);
        if (b.c.size() > 510 || b.p.size() > np)
            throw std::runtime_error("table too long");
        blocks.push_back(b);
        const Code c(b.c, cSingle), p(b.p, pSingle);
        for (unsigned k = 0; k < b.symbols; ++k) {
            const unsigned s = c.read(in);
            if (s < 256) {
                ++produced;
                continue;
            }
            produced += s - 253;
            const unsigned slot = p.read(in);
            if (slot > 1)
                in.get(slot - 1);
        }
    }
}

} // namespace unlha::test
