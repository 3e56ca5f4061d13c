// The -lh4- .. -lh7- decoder as it was before its fast loop: one symbol at a time through the
// general table lookup. The tests hold the decoder to it byte for byte, errors included.
#include "reference_lh_decoder.h"

#include "bit_reader.h"
#include "huffman.h"
#include "lh_params.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace unlha::test {
namespace {

using namespace unlha::lh;

constexpr unsigned kCRootBits = 12;
constexpr unsigned kPRootBits = 8;
constexpr unsigned kTRootBits = 8;
constexpr std::size_t kFlushChunk = 256 * 1024;

[[noreturn]] void corrupt(const char *what)
{
    throw CodecError(std::string("corrupt compressed data: ") + what);
}

// Lengths of the T and P tables: 3 bits, then unary continuation from 7.
unsigned readPtLength(BitReader &br)
{
    br.refill();
    unsigned len = br.take(3);
    if (len == 7) {
        // Up to 9 more one bits give 16; the tenth would make 17.
        while (br.take(1)) {
            if (++len > 16)
                corrupt("code length above 16");
        }
    }
    return len;
}

void readPtTable(BitReader &br, unsigned nsym, unsigned nbits, int skipIndex, DecodeTable &table, unsigned rootBits)
{
    const unsigned n = br.get(nbits);
    if (n == 0) {
        const unsigned v = br.get(nbits);
        if (v >= nsym)
            corrupt("table symbol out of range");
        table.buildSingle(static_cast<std::uint16_t>(v), rootBits);
        return;
    }
    if (n > nsym)
        corrupt("table too long");
    std::uint8_t lengths[kNT > kMaxNP ? kNT : kMaxNP] = {};
    unsigned i = 0;
    while (i < n) {
        lengths[i] = static_cast<std::uint8_t>(readPtLength(br));
        ++i;
        if (static_cast<int>(i) == skipIndex) {
            const unsigned k = br.get(2);
            if (i + k > n)
                corrupt("zero run past table end");
            i += k; // those lengths stay 0
        }
    }
    if (!table.build(lengths, nsym, rootBits))
        corrupt("over-subscribed code");
}

void readCTable(BitReader &br, const DecodeTable &tTable, DecodeTable &cTable)
{
    const unsigned n = br.get(kCBIT);
    if (n == 0) {
        const unsigned v = br.get(kCBIT);
        if (v >= kNC)
            corrupt("literal symbol out of range");
        cTable.buildSingle(static_cast<std::uint16_t>(v), kCRootBits);
        return;
    }
    if (n > kNC)
        corrupt("literal table too long");
    std::uint8_t lengths[kNC] = {};
    unsigned i = 0;
    while (i < n) {
        br.refill();
        unsigned len;
        const unsigned t = tTable.decode(br.window(), len);
        if (t >= kNT)
            corrupt("undefined code");
        br.consume(len);
        if (t <= 2) {
            unsigned run = 1;
            if (t == 1)
                run = br.take(4) + 3;
            else if (t == 2)
                run = br.take(9) + 20;
            if (i + run > n)
                corrupt("zero run past table end");
            i += run;
        } else {
            lengths[i++] = static_cast<std::uint8_t>(t - 2);
        }
    }
    if (!cTable.build(lengths, kNC, kCRootBits))
        corrupt("over-subscribed code");
}

// Output history plus the bytes not yet handed on. Keeps `history` bytes before the write
// position at all times (pre-filled with spaces), so a copy never leaves the buffer.
class Output {
public:
    Output(std::size_t history, ByteWriter &out, std::uint64_t total, const ProgressFn &progress)
        : history_(history),
          chunk_(static_cast<std::size_t>(std::min<std::uint64_t>(kFlushChunk, (total + 4095) & ~std::uint64_t{4095}))),
          buf_(new std::uint8_t[history + chunk_ + kMaxMatch + 16]),
          out_(out),
          left_(total),
          progress_(progress)
    {
        // Only the history needs a value (spaces, as the format's decoders assume); small
        // files then cost no more than their own size.
        std::memset(buf_.get(), 0x20, history_);
        pos_ = start_ = history_;
    }

    std::uint64_t left() const { return left_; }

    void literal(std::uint8_t b)
    {
        buf_[pos_++] = b;
        --left_;
        if (pos_ >= limit())
            flush();
    }

    void copy(std::size_t dist, unsigned len)
    {
        const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(len, left_));
        std::uint8_t *d = buf_.get() + pos_;
        const std::uint8_t *s = d - dist;
        if (dist >= 8) {
            // Overshooting by up to 7 bytes is fine: the buffer has slack and the bytes are
            // rewritten later.
            for (unsigned k = 0; k < n; k += 8)
                std::memcpy(d + k, s + k, 8);
        } else {
            for (unsigned k = 0; k < n; ++k)
                d[k] = s[k];
        }
        pos_ += n;
        left_ -= n;
        if (pos_ >= limit())
            flush();
    }

    void flush()
    {
        const std::size_t n = pos_ - start_;
        if (n) {
            crc_ = crc16(crc_, buf_.get() + start_, n);
            out_.write(buf_.get() + start_, n);
            done_ += n;
            if (progress_)
                progress_(done_);
        }
        if (pos_ >= limit()) {
            std::memmove(buf_.get(), buf_.get() + pos_ - history_, history_);
            pos_ = history_;
        }
        start_ = pos_;
    }

    std::uint16_t crc() const { return crc_; }
    std::uint64_t done() const { return done_; }

private:
    std::size_t limit() const { return history_ + chunk_; }

    std::size_t history_;
    std::size_t chunk_;
    std::unique_ptr<std::uint8_t[]> buf_;
    ByteWriter &out_;
    std::uint64_t left_;
    const ProgressFn &progress_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    std::uint16_t crc_ = 0;
    std::uint64_t done_ = 0;
};

} // namespace

DecodeResult referenceDecodeLh(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize,
                               ByteWriter &out, const ProgressFn &progress)
{
    const Params params = paramsFor(m);
    BitReader br(in, packedSize);
    Output o(params.maxDistance(), out, originalSize, progress);
    DecodeTable tTable;
    DecodeTable cTable;
    DecodeTable pTable;

    while (o.left() > 0) {
        const unsigned blockSize = br.get(16);
        if (blockSize == 0)
            corrupt("empty block");
        readPtTable(br, kNT, kTBIT, 3, tTable, kTRootBits);
        readCTable(br, tTable, cTable);
        readPtTable(br, params.np, params.pbit, -1, pTable, kPRootBits);
        if (br.overrun())
            corrupt("truncated block header");

        unsigned k = 0;
        while (k < blockSize && o.left() > 0) {
            ++k;
            br.refill();
            unsigned len;
            const unsigned c = cTable.decode(br.window(), len);
            br.consume(len);
            if (c < 256) {
                o.literal(static_cast<std::uint8_t>(c));
                continue;
            }
            if (c >= kNC)
                corrupt("undefined code");
            const unsigned p = pTable.decode(br.window(), len);
            if (p >= params.np)
                corrupt("undefined code");
            br.consume(len);
            unsigned d = p;
            if (p > 1)
                d = (1u << (p - 1)) + br.take(p - 1);
            o.copy(std::size_t{d} + 1, c - 256 + kMinMatch);
        }
        if (br.overrun())
            corrupt("compressed data is truncated");
    }
    o.flush();
    return {o.done(), o.crc()};
}

} // namespace unlha::test
