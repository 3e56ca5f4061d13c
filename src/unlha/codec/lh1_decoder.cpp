// -lh1-: the adaptive code starts with every symbol at weight 1 and gains one weight per
// symbol decoded. Its nodes are kept in one array ordered by weight (the sibling property):
// after an increment a node trades places with the last node of lower weight, so the order
// holds without a rebuild. When the root's weight reaches 0x8000 all leaf weights are halved
// (rounding up) and the tree is built anew from them. The encoder does the same, so both
// sides hold the same tree at every symbol.
#include "lh1_decoder.h"

#include "bit_reader.h"
#include "decoded_output.h"
#include "huffman.h"
#include "lh_params.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace unlha::lh {
namespace {

[[noreturn]] void corrupt(const char *what)
{
    throw CodecError(std::string("corrupt compressed data: ") + what);
}

class AdaptiveCode {
public:
    static constexpr unsigned kSymbols = kLh1Symbols;
    static constexpr unsigned kNodes = 2 * kSymbols - 1;
    static constexpr unsigned kRoot = kNodes - 1;
    static constexpr std::uint16_t kRebuildAt = 0x8000;

    AdaptiveCode()
    {
        for (unsigned s = 0; s < kSymbols; ++s) {
            weight_[s] = 1;
            child_[s] = static_cast<std::uint16_t>(kNodes + s);
            parent_[kNodes + s] = static_cast<std::uint16_t>(s);
        }
        // Internal nodes pair the nodes below them two by two, lowest first.
        for (unsigned pair = 0, n = kSymbols; n < kNodes; pair += 2, ++n) {
            weight_[n] = static_cast<std::uint16_t>(weight_[pair] + weight_[pair + 1]);
            child_[n] = static_cast<std::uint16_t>(pair);
            parent_[pair] = parent_[pair + 1] = static_cast<std::uint16_t>(n);
        }
        weight_[kNodes] = 0xFFFF; // above every weight: ends the search in bump()
        parent_[kRoot] = 0;
    }

    // One symbol: from the root, bit 0 takes a node's first child, bit 1 the one after it.
    unsigned decode(BitReader &br)
    {
        unsigned node = child_[kRoot];
        while (node < kNodes) {
            if (br.available() == 0)
                br.refill();
            node = child_[node + br.take(1)];
        }
        const unsigned symbol = node - kNodes;
        bump(symbol);
        return symbol;
    }

private:
    void bump(unsigned symbol)
    {
        if (weight_[kRoot] == kRebuildAt)
            rebuild();
        unsigned node = parent_[kNodes + symbol];
        do {
            const std::uint16_t w = ++weight_[node];
            if (w > weight_[node + 1]) {
                unsigned last = node + 1;
                while (w > weight_[last + 1])
                    ++last;
                swapNodes(node, last, w);
                node = last;
            }
            node = parent_[node];
        } while (node != 0);
    }

    // Node `a` (weight w, just raised) takes place `b`; the node at `b` moves down to `a`.
    void swapNodes(unsigned a, unsigned b, std::uint16_t w)
    {
        weight_[a] = weight_[b];
        weight_[b] = w;
        const unsigned ca = child_[a];
        const unsigned cb = child_[b];
        setParent(ca, b);
        setParent(cb, a);
        child_[a] = static_cast<std::uint16_t>(cb);
        child_[b] = static_cast<std::uint16_t>(ca);
    }

    // `c` is a leaf (kNodes + symbol) or the first of two sibling nodes.
    void setParent(unsigned c, unsigned p)
    {
        parent_[c] = static_cast<std::uint16_t>(p);
        if (c < kNodes)
            parent_[c + 1] = static_cast<std::uint16_t>(p);
    }

    void rebuild()
    {
        // The leaves, in their present order, with halved weights.
        unsigned leaves = 0;
        for (unsigned n = 0; n < kNodes; ++n) {
            if (child_[n] >= kNodes) {
                weight_[leaves] = static_cast<std::uint16_t>((weight_[n] + 1) / 2);
                child_[leaves] = child_[n];
                ++leaves;
            }
        }
        // Each new internal node joins the next two nodes and goes in after every node of no
        // greater weight.
        for (unsigned pair = 0, n = kSymbols; n < kNodes; pair += 2, ++n) {
            const auto w = static_cast<std::uint16_t>(weight_[pair] + weight_[pair + 1]);
            unsigned at = n;
            while (w < weight_[at - 1])
                --at;
            std::memmove(&weight_[at + 1], &weight_[at], (n - at) * sizeof weight_[0]);
            std::memmove(&child_[at + 1], &child_[at], (n - at) * sizeof child_[0]);
            weight_[at] = w;
            child_[at] = static_cast<std::uint16_t>(pair);
        }
        for (unsigned n = 0; n < kNodes; ++n)
            setParent(child_[n], n);
    }

    std::uint16_t weight_[kNodes + 1];
    std::uint16_t child_[kNodes];             // >= kNodes: a leaf, symbol child - kNodes
    std::uint16_t parent_[kNodes + kSymbols]; // by node, and by kNodes + symbol for leaves
};

// The upper six bits of a position: a fixed canonical code of 3 to 8 bits.
void buildPositionTable(DecodeTable &table)
{
    std::uint8_t lengths[kLh1PositionCodes];
    unsigned i = 0;
    for (const auto &[count, length] : kLh1PositionLengths)
        for (unsigned k = 0; k < count; ++k)
            lengths[i++] = static_cast<std::uint8_t>(length);
    table.build(lengths, kLh1PositionCodes, 8);
}

// The window, pre-filled with spaces, in front of the output.
class Window {
public:
    Window(ByteWriter &out, std::uint64_t total, const ProgressFn &progress)
        : out_(out, total, progress)
    {
        std::memset(ring_, 0x20, sizeof ring_);
    }
    std::uint64_t left() const { return out_.left(); }
    void literal(std::uint8_t b)
    {
        ring_[pos_++ & kMask] = b;
        out_.put(b);
    }
    void copy(unsigned dist, unsigned len)
    {
        for (unsigned k = 0; k < len && !out_.done(); ++k)
            literal(ring_[(pos_ - dist) & kMask]);
    }
    DecodeResult finish()
    {
        out_.flush();
        return out_.result;
    }

private:
    static constexpr unsigned kMask = kLh1Window - 1;
    std::uint8_t ring_[kLh1Window];
    unsigned pos_ = 0;
    DecodedOutput out_;
};

} // namespace

DecodeResult decodeLh1(ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                       const ProgressFn &progress)
{
    BitReader br(in, packedSize);
    AdaptiveCode code;
    DecodeTable positions;
    buildPositionTable(positions);
    Window w(out, originalSize, progress);
    while (w.left() > 0) {
        const unsigned c = code.decode(br);
        if (c < 256) {
            w.literal(static_cast<std::uint8_t>(c));
        } else {
            br.refill();
            unsigned len;
            const unsigned upper = positions.decode(br.window(), len);
            br.consume(len);
            const unsigned d = (upper << kLh1LowPositionBits) | br.take(kLh1LowPositionBits);
            w.copy(d + 1, c - 256 + kMinMatch);
        }
        if (br.overrun())
            corrupt("compressed data is truncated");
    }
    return w.finish();
}

} // namespace unlha::lh
