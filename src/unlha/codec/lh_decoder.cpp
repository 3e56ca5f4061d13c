// Decoder of the -lh4- .. -lh7- bitstream: static Huffman blocks over an LZSS window.
#include "lh_decoder.h"

#include "bit_reader.h"
#include "huffman.h"
#include "lh_params.h"
#include "span_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <vector>

namespace unlha::lh {
namespace {

constexpr unsigned kCRootBits = 12;
constexpr unsigned kPRootBits = 8;
constexpr unsigned kTRootBits = 8;
constexpr std::size_t kFlushChunk = 256 * 1024;

// The fast loop's tables are indexed by the next kFastBits bits (C) or kPRootBits bits (P).
constexpr unsigned kFastBits = kCRootBits;

// A P entry: distance base | code bits << 16 | extra bits << 24.
constexpr std::uint32_t kFastPSlow = 1u << 31;
std::uint32_t positionEntry(unsigned ps, unsigned len)
{
    const unsigned eb = ps > 1 ? ps - 1 : 0;
    const unsigned base = ps > 1 ? 1u << eb : ps;
    return base | (len << 16) | (eb << 24);
}

// Symbol and code length of a root entry, or kNone for one left to the general table.
struct RootCode {
    static constexpr unsigned kNone = 0xFFFF;
    unsigned symbol;
    unsigned len;
};
RootCode rootCode(std::uint16_t e)
{
    if (e & DecodeTable::kSubFlag)
        return {RootCode::kNone, 0};
    return {e & 0x3FFu, (e >> 10) & 0x1Fu};
}

// The fast loop's C table (decodeFast, for one stream and for a segment). Every entry holds in its
// low six bits the bits it takes (codes and extra bits), in kSTwo whether it makes two symbols,
// and at kSValueShift one or two literals (first | second << 8) or a match length - 3. A match
// entry (kSMatch) holds its position too, as its extra bits (the distance is 2^extra + 1 + the
// value of those bits), which the loop takes without a branch. A literal entry's position says
// 11 extra bits: a distance of 2049 to 4096 (inside every method's history), a load the loop
// makes and throws away; that far back its bytes are no longer in flight, so the load does not
// wait for the stores of the symbols just before it, as a near one would. kSLength: a match
// length whose position follows (or is 0, distance 1); kSSlow: a code longer than the index,
// or unassigned.
constexpr std::uint32_t kSMatch = 1u << 6;
constexpr std::uint32_t kSTwo = 1u << 7;
constexpr std::uint32_t kSLength = 1u << 8;
constexpr std::uint32_t kSSlow = 1u << 9;
constexpr unsigned kSExtraShift = 10; // four bits
constexpr unsigned kSValueShift = 16;
constexpr std::uint32_t kSLiteralPosition = 11u << kSExtraShift;

// The codes of a root table with 2^rootBits entries in canonical order (by length, then
// symbol), as far as the root holds them: their symbols and lengths. Returns their count.
unsigned rootCodes(const std::uint16_t *root, unsigned rootBits, std::uint16_t *symbols, std::uint8_t *lengths)
{
    const std::uint32_t size = 1u << rootBits;
    unsigned n = 0;
    for (std::uint32_t i = 0; i < size;) {
        const auto [c, len] = rootCode(root[i]);
        if (c == RootCode::kNone || c == DecodeTable::kInvalid)
            break; // longer codes and unassigned ones follow the root's codes
        symbols[n] = static_cast<std::uint16_t>(c);
        lengths[n] = static_cast<std::uint8_t>(len);
        ++n;
        i += size >> len;
    }
    return n;
}

// v in [to, to + n), n a power of two.
inline void fillRun(std::uint32_t *to, std::uint32_t n, std::uint32_t v)
{
    if (n == 1) {
        *to = v;
        return;
    }
    const std::uint64_t v2 = v * std::uint64_t{0x100000001};
    for (std::uint32_t u = 0; u < n; u += 2)
        std::memcpy(to + u, &v2, 8);
}

// Entries are laid out code by code: a code of length len takes the 2^(kFastBits - len)
// entries from where its canonical value starts, and inside them, the codes that follow it
// take runs in canonical order again (as far as they fit), the rest one value.
void buildStreamTable(const DecodeTable &t, const DecodeTable &pt, unsigned np, std::uint32_t *ft)
{
    constexpr std::uint32_t size = 1u << kFastBits;
    std::uint16_t cs[size];
    std::uint8_t cl[size];
    const unsigned cn = rootCodes(t.root(), kFastBits, cs, cl); // kCRootBits == kFastBits
    std::uint16_t ps[1u << kPRootBits];
    std::uint8_t pl[1u << kPRootBits];
    const unsigned pn = rootCodes(pt.root(), kPRootBits, ps, pl);
    std::uint32_t i = 0;
    for (unsigned a = 0; a < cn; ++a) {
        const unsigned c = cs[a];
        const unsigned len = cl[a];
        const unsigned room = kFastBits - len;
        std::uint32_t *const out = ft + i;
        const std::uint32_t run = 1u << room;
        std::uint32_t j = 0;
        std::uint32_t rest;
        if (c >= 256) {
            const std::uint32_t n = ((c - 256) << kSValueShift) | len;
            rest = kSLength | n;
            for (unsigned b = 0; b < pn && pl[b] <= room; ++b) {
                const unsigned s = ps[b];
                const std::uint32_t v =
                    s > 0 && s < np ? n + (kSMatch | ((s - 1) << kSExtraShift) | (pl[b] + s - 1)) : rest;
                const std::uint32_t k = 1u << (room - pl[b]);
                fillRun(out + j, k, v);
                j += k;
            }
        } else {
            rest = kSLiteralPosition | (c << kSValueShift) | len;
            for (unsigned b = 0; b < cn && cl[b] <= room; ++b) {
                const unsigned c2 = cs[b];
                const std::uint32_t v = c2 < 256 ? kSLiteralPosition | kSTwo | (c << kSValueShift) |
                                                       (c2 << (kSValueShift + 8)) | (len + cl[b])
                                                 : rest;
                const std::uint32_t k = 1u << (room - cl[b]);
                fillRun(out + j, k, v);
                j += k;
            }
        }
        std::fill(out + j, out + run, rest);
        i += run;
    }
    std::fill(ft + i, ft + size, kSSlow);
}

void buildFastP(const DecodeTable &t, unsigned np, std::uint32_t *pf)
{
    const std::uint16_t *const p1 = t.root();
    for (std::uint32_t i = 0; i < (1u << kPRootBits); ++i) {
        const auto [ps, len] = rootCode(p1[i]);
        pf[i] = ps < np ? positionEntry(ps, len) : kFastPSlow;
    }
}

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
    // `from`: where in a stream it starts (see Resume); `chunkTotal`: the stream's size.
    Output(std::size_t history, ByteWriter &out, std::uint64_t total, const ProgressFn &progress,
           const Resume &from = {}, std::uint64_t chunkTotal = 0)
        : history_(history),
          chunk_(outputChunk(chunkTotal ? chunkTotal : total)),
          buf_(new std::uint8_t[history + chunk_ + kMaxMatch + 16]),
          out_(out),
          left_(total - from.heldLen),
          progress_(progress),
          crc_(from.crc)
    {
        // Only the history needs a value (spaces, as the format's decoders assume); small
        // files then cost no more than their own size.
        if (from.history)
            std::memcpy(buf_.get(), from.history, history_);
        else
            std::memset(buf_.get(), 0x20, history_);
        pos_ = start_ = history_;
        if (from.heldLen) {
            std::memcpy(buf_.get() + pos_, from.held, from.heldLen);
            pos_ += from.heldLen;
        }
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

    // Direct access for the fast loop: bytes that may be written before a flush or the end
    // check is due, keeping room for one whole match (and its 8-byte overshoot) beyond it.
    std::uint8_t *cursor() { return buf_.get() + pos_; }
    std::size_t fastRoom() const
    {
        const std::uint64_t room = std::min<std::uint64_t>(limit() - pos_, left_);
        return room > kMaxMatch ? static_cast<std::size_t>(room - kMaxMatch) : 0;
    }
    void advance(std::uint8_t *to)
    {
        const auto n = static_cast<std::size_t>(to - (buf_.get() + pos_));
        pos_ += n;
        left_ -= n;
        if (pos_ >= limit())
            flush();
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
    std::uint16_t crc_;
    std::uint64_t done_ = 0;
};

// What the fast loop tells of each symbol it stores at p: nothing for one stream; a segment
// notes where symbols end and which bytes its matches take from before it.
struct NoRecord {
    void literals(const std::uint8_t *, unsigned) {}
    void match(const std::uint8_t *, std::size_t, unsigned) {}
    void symbol(const std::uint8_t *, std::size_t, unsigned, bool) {}
};

// The fast loop (a stream's and a segment's) over the symbols of a block while it has two left
// (k < kStop), a whole match and the 16 bytes a copy may write past it fit before stopAt, and
// 8 input bytes are left (in <= inLast). Literals and matches with a distance of at least 8
// and a length of at most 16 take the same way, without a branch between them: both bytes of
// a literal entry, or the first 16 of a match, are stored, and the entry's length says how
// many of them belong. Returns false at an undefined code. In the section of hot code: where
// it lies among the rest of the library moved the one-thread decode by 8 % from one build to
// the next.
template <class Record>
[[gnu::noinline, gnu::hot]] bool decodeFast(std::uint8_t *&pOut, std::uint8_t *const stopAt, const std::uint8_t *&inOut,
                                            const std::uint8_t *const inLast, std::uint64_t &wOut, unsigned &bitsOut,
                                            unsigned &kOut, const unsigned kStop, const std::uint32_t *const ft,
                                            const std::uint32_t *const pf, const DecodeTable::View ct,
                                            const DecodeTable::View pt, const unsigned np, Record &recordOut)
{
    Record record = recordOut; // in registers: the output stores could otherwise alias it
    std::uint8_t *p = pOut;
    const std::uint8_t *in = inOut;
    std::uint64_t w = wOut;
    unsigned bits = bitsOut;
    unsigned k = kOut;
    bool ok = true;
    // Branch-free refill to 56..63 bits: a symbol takes at most 16 + 16 + 15.
    const auto refill = [&] {
        std::uint64_t v;
        std::memcpy(&v, in, 8);
        w |= __builtin_bswap64(v) >> bits;
        in += (63 - bits) >> 3;
        bits |= 56;
    };
    // A match the common way cannot take (a distance below 8, a length above 16), after it
    // has stored its first 16 bytes. Whole chunks may run up to 15 bytes past the match.
    const auto finishCopy = [&](std::size_t dist, unsigned n) {
        const std::uint8_t *src = p - dist;
        if (dist >= 16) {
            for (unsigned j = 16; j < n; j += 16)
                std::memcpy(p + j, src + j, 16);
        } else if (dist >= 8) {
            for (unsigned j = 16; j < n; j += 8)
                std::memcpy(p + j, src + j, 8);
        } else if (dist == 1) {
            std::memset(p, *src, n);
        } else {
            for (unsigned j = 0; j < n; ++j)
                p[j] = src[j];
        }
    };
    const auto copy = [&](std::size_t dist, unsigned n) {
        std::uint64_t a;
        std::memcpy(&a, p - dist, 8);
        std::memcpy(p, &a, 8);
        std::memcpy(&a, p + 8 - dist, 8);
        std::memcpy(p + 8, &a, 8);
        if (dist < 8 || n > 16)
            finishCopy(dist, n);
        p += n;
    };
    // The next entry is looked up before the refill wherever the bits left cover the index
    // (the refill only adds bits below them), so that the lookup does not wait for the load.
    refill();
    std::uint32_t e = ft[w >> (64 - kFastBits)];
    while (p < stopAt && k < kStop && in <= inLast) {
        if (!(e & (kSLength | kSSlow))) {
            // A literal entry or a match with its position.
            const unsigned used = e & 0x3F;
            const unsigned eb = (e >> kSExtraShift) & 0xF;
            const std::size_t base = std::size_t{1} << eb;
            const std::size_t extra = static_cast<std::size_t>((w >> 1) >> (63 - used)) & (base - 1);
            const std::size_t dist = (base | extra) + 1;
            const bool match = (e & kSMatch) != 0;
            const unsigned count = 1 + ((e & kSTwo) != 0);
            const unsigned n = match ? (e >> kSValueShift) + kMinMatch : count;
            w <<= used;
            bits -= used;
            k += count;
            const std::uint32_t next = ft[w >> (64 - kFastBits)];
            refill();
            std::uint64_t a;
            std::memcpy(&a, p - dist, 8);
            if (!match)
                a = e >> kSValueShift;
            std::memcpy(p, &a, 8);
            std::memcpy(&a, p + 8 - dist, 8);
            std::memcpy(p + 8, &a, 8);
            if ((dist < 8) | (n > 16))
                finishCopy(dist, n);
            record.symbol(p, dist, n, match);
            p += n;
            e = next;
            continue;
        }
        ++k;
        unsigned n; // match length
        if (e & kSLength) {
            const unsigned used = e & 0x3F;
            w <<= used;
            bits -= used;
            n = (e >> kSValueShift) + kMinMatch;
        } else {
            unsigned len;
            const unsigned c = ct.decode(w, len);
            if (c >= kNC) {
                ok = false;
                break;
            }
            w <<= len;
            bits -= len;
            if (c < 256) {
                record.literals(p, 1);
                *p++ = static_cast<std::uint8_t>(c);
                refill();
                e = ft[w >> (64 - kFastBits)];
                continue;
            }
            n = c - 256 + kMinMatch;
        }
        std::uint32_t pe = pf[w >> (64 - kPRootBits)];
        if (pe & kFastPSlow) {
            unsigned len;
            const unsigned ps = pt.decode(w, len);
            if (ps >= np) {
                ok = false;
                break;
            }
            pe = positionEntry(ps, len);
        }
        const unsigned used = (pe >> 16) & 0x1F;
        const unsigned eb = pe >> 24;
        w <<= used;
        const std::size_t dist = (pe & 0xFFFF) + static_cast<std::size_t>((w >> 1) >> (63 - eb)) + 1;
        w <<= eb;
        bits -= used + eb;
        refill();
        e = ft[w >> (64 - kFastBits)];
        record.match(p, dist, n);
        copy(dist, n);
    }
    pOut = p;
    inOut = in;
    wOut = w;
    bitsOut = bits;
    kOut = k;
    recordOut = record;
    return ok;
}

} // namespace

std::size_t outputChunk(std::uint64_t size)
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(kFlushChunk, (size + 4095) & ~std::uint64_t{4095}));
}

DecodeResult decodeLh(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                      const ProgressFn &progress, const Resume &from)
{
    const Params params = paramsFor(m);
    BitReader br(in, packedSize);
    ProgressFn counted;
    if (from.progressBase && progress)
        counted = [&](std::uint64_t n) { progress(from.progressBase + n); };
    Output o(params.maxDistance(), out, originalSize, counted ? counted : progress, from, from.streamSize);
    if (from.skipBits)
        br.get(from.skipBits);
    DecodeTable tTable;
    DecodeTable cTable;
    DecodeTable pTable;
    std::vector<std::uint32_t> cFast(1u << kFastBits);
    std::vector<std::uint32_t> pFast(1u << kPRootBits);

    while (o.left() > 0) {
        const unsigned blockSize = br.get(16);
        if (blockSize == 0)
            corrupt("empty block");
        readPtTable(br, kNT, kTBIT, 3, tTable, kTRootBits);
        readCTable(br, tTable, cTable);
        readPtTable(br, params.np, params.pbit, -1, pTable, kPRootBits);
        if (br.overrun())
            corrupt("truncated block header");
        buildStreamTable(cTable, pTable, params.np, cFast.data());
        buildFastP(pTable, params.np, pFast.data());

        unsigned k = 0;
        while (k < blockSize && o.left() > 0) {
            // Fast loop: no flush or end check per symbol while a whole match still fits, two
            // symbols left in the block and 8 input bytes in the buffer.
            if (k + 1 < blockSize) {
                if (const std::size_t room = o.fastRoom()) {
                    std::uint8_t *p = o.cursor();
                    std::uint8_t *const stopAt = p + room;
                    const std::uint8_t *in = br.cursor();
                    const std::uint8_t *const inEnd = br.bufferEnd();
                    if (inEnd - in >= 8) {
                        std::uint64_t w;
                        unsigned bits;
                        br.state(w, bits);
                        NoRecord none;
                        const bool ok = decodeFast(p, stopAt, in, inEnd - 8, w, bits, k, blockSize - 1, cFast.data(),
                                                   pFast.data(), cTable.view(), pTable.view(), params.np, none);
                        br.setCursor(in);
                        br.setState(w, bits);
                        o.advance(p);
                        if (!ok)
                            corrupt("undefined code");
                        continue;
                    }
                }
            }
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

namespace {

// Bytes past a segment's output that its trace writes (a copy's chunks and their clearing).
constexpr std::size_t kTraceSlack = 16;

// The output bytes of a segment that are copies of bytes before it (directly or through
// other such bytes), each with the history byte it copies: a mark byte (1) per output byte,
// and the byte in `source`. A copy moves the marks and the sources of all its bytes, as the
// output's copy moves the bytes (the sources of unmarked bytes are never read).
class Trace {
public:
    // `marks`: 0 at [0, n + kTraceSlack) for a segment of n bytes; `source`: n + 8 entries.
    Trace(std::uint8_t *marks, std::uint16_t *source, std::size_t history)
        : history_(history),
          marks_(marks),
          source_(source)
    {}
    // The match of n bytes from `from` (below 0: before the segment) to `at`, n at most
    // kMaxMatch. Chunks may run 15 marks and 7 sources past it; the marks there are cleared.
    [[gnu::always_inline]] void copy(std::ptrdiff_t from, std::size_t at, std::size_t n)
    {
        std::uint8_t *const m = marks_ + at;
        std::uint16_t *const src = source_ + at;
        std::size_t j = 0;
        bool carried = false;
        if (from < 0) {
            j = std::min(n, static_cast<std::size_t>(-from));
            const auto first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(history_) + from);
            for (std::size_t k = 0; k < j; ++k) {
                m[k] = 1;
                src[k] = static_cast<std::uint16_t>(first + k);
            }
            carried = true;
        }
        const auto dist = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) - from);
        if (dist >= 8) {
            std::uint64_t seen = 0;
            if (dist >= 16) {
                for (std::size_t k = j; k < n; k += 16) {
                    std::uint64_t a[2];
                    std::memcpy(a, m + k - dist, 16);
                    std::memcpy(m + k, a, 16);
                    seen |= a[0] | a[1];
                }
            } else {
                for (std::size_t k = j; k < n; k += 8) {
                    std::uint64_t a;
                    std::memcpy(&a, m + k - dist, 8);
                    std::memcpy(m + k, &a, 8);
                    seen |= a;
                }
            }
            // Bytes past the source may count as carried: the trace then runs a little longer.
            carried |= seen != 0;
            for (std::size_t k = j; k < n; k += 8)
                std::memcpy(src + k, src + k - dist, 8 * sizeof(std::uint16_t));
        } else {
            for (std::size_t k = j; k < n; ++k) {
                m[k] = *(m + k - dist);
                src[k] = *(src + k - dist);
                carried |= m[k] != 0;
            }
        }
        std::memset(m + n, 0, kTraceSlack);
        touched_ = std::max(touched_, at + n + kTraceSlack);
        if (carried)
            end_ = at + n;
    }
    // The matches of a log (see Logged), in order.
    void replay(const std::uint64_t *log, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(log[i] & 0xFFFFFF);
            const auto dist = static_cast<std::ptrdiff_t>((log[i] >> 24) & 0xFFFFFF);
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(at) - dist;
            if (from >= static_cast<std::ptrdiff_t>(end_))
                continue; // nothing there is marked: nor are its bytes, as they stand

            copy(from, at, static_cast<std::size_t>(log[i] >> 48));
        }
    }
    // Whether no copy at or after output offset `pos` can take a byte from before the segment
    // or a marked one: those reach back history_ bytes at most.
    bool over(std::size_t pos) const { return pos >= history_ && end_ + history_ <= pos; }
    // The marks at or after it are 0, and so they were before.
    std::size_t touched() const { return touched_; }

private:
    std::size_t history_;
    std::uint8_t *marks_;
    std::uint16_t *source_;
    std::size_t end_ = 0;     // nothing at or after it is marked
    std::size_t touched_ = 0; // nothing at or after it was written
};

// The fast loop's notes for a segment (see NoRecord): its bytes are stored already, whole
// chunks of them. A symbol's end is one 16-bit store at its last byte (never read back, and
// the same for literals and matches, so the loop neither waits on its own stores nor
// branches): a match's [0, 1], the end after its last byte; a literal run's [1, 1], the ends
// after its two last bytes (the first of them the run's start when it is one literal, an end
// already).
struct Ends {
    std::uint8_t *origin; // the output byte of ends[0]
    std::uint8_t *ends;
    void put(const std::uint8_t *last, std::uint16_t v) { std::memcpy(ends + (last - origin), &v, 2); }
    void literals(const std::uint8_t *p, unsigned count) { put(p + count - 1, 0x0101); }
    void match(const std::uint8_t *p, std::size_t, unsigned n) { put(p + n - 1, 0x0100); }
    void symbol(const std::uint8_t *p, std::size_t, unsigned n, bool match)
    {
        put(p + n - 1, static_cast<std::uint16_t>(0x0100 | !match));
    }
};

// ... and each match, as output offset | distance << 24 | length << 48, for the trace: a store
// where a call would cost the fast loop its registers.
struct Logged : Ends {
    const std::uint8_t *out;
    std::uint64_t *log;
    void match(const std::uint8_t *p, std::size_t dist, unsigned n)
    {
        *log++ = entry(p, dist, n);
        Ends::match(p, dist, n);
    }
    void symbol(const std::uint8_t *p, std::size_t dist, unsigned n, bool match)
    {
        *log = entry(p, dist, n);
        log += match;
        Ends::symbol(p, dist, n, match);
    }
    std::uint64_t entry(const std::uint8_t *p, std::size_t dist, unsigned n) const
    {
        return static_cast<std::size_t>(p - out) | std::uint64_t{dist} << 24 | std::uint64_t{n} << 48;
    }
};

// Bit i: byte i of the 64 at `bytes` (each 0 or 1) is 1.
std::uint64_t gatherBits(const std::uint8_t *bytes)
{
#ifdef __SSE2__
    std::uint64_t word = 0;
    const __m128i zero = _mm_setzero_si128();
    for (unsigned g = 0; g < 4; ++g) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * g));
        const auto set = static_cast<std::uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF);
        word |= set << (16 * g);
    }
    return word;
#else
    std::uint64_t word = 0;
    for (unsigned g = 0; g < 8; ++g) {
        std::uint64_t v;
        std::memcpy(&v, bytes + 8 * g, 8);
        word |= ((v * 0x0102040810204080) >> 56) << (8 * g);
    }
    return word;
#endif
}

// bits[w] for the bytes [64 w, 64 w + 64) of [0, n), the bytes cleared (they are read and
// cleared up to the next multiple of 64).
void toBits(std::uint8_t *bytes, std::size_t n, std::uint64_t *bits)
{
    for (std::size_t w = 0; w * 64 < n; ++w) {
        bits[w] = gatherBits(bytes + 64 * w);
        std::memset(bytes + 64 * w, 0, 64);
    }
}

// Output bytes of a run of the fast loop: the window of symbol ends holds one, and the match
// log its matches.
constexpr std::size_t kRun = 8192;
constexpr std::size_t kMatchLog = kRun / kMinMatch + 1;
constexpr std::size_t kEndsWindow = kRun + kMaxMatch + 128;

// A thread's room for a segment decode: its output with the history before it; the symbol
// ends of a window of the output, a byte each (0 between decodes); the trace's marks, a byte
// per output byte (0 between decodes, made into bits at the end); the match log.
struct SegmentScratch {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> ends = std::vector<std::uint8_t>(kEndsWindow);
    // From calloc(): the pages a segment's trace never reaches are never touched.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> marks{nullptr, &std::free};
    std::size_t marksSize = 0;
    std::vector<std::uint64_t> log = std::vector<std::uint64_t>(kMatchLog);
    std::size_t marksFrom = 0; // marks [marksFrom, marksUsed) may not be 0
    std::size_t marksUsed = 0;
    void clear()
    {
        std::memset(ends.data(), 0, ends.size());
        if (marksUsed > marksFrom)
            std::memset(marks.get() + marksFrom, 0, marksUsed - marksFrom);
        marksFrom = marksUsed = 0;
    }
};

} // namespace

void decodeSegment(Method m, Segment &s)
{
    s.ok = false;
    const Params params = paramsFor(m);
    const std::size_t history = params.maxDistance();
    // The decode runs in the thread's own buffer, which stays in its caches from one segment
    // to the next, and the output goes to s.buf at the end. Room for a whole match past the
    // end (a copy runs in 16-byte chunks). The buffer is not cleared: the decode writes every
    // output byte before it reads it (those copied from before the segment are set by
    // resolve()); only the first segment reads the history (spaces).
    static thread_local SegmentScratch scratch;
    const std::size_t need = history + s.outLen + kMaxMatch + 16;
    if (scratch.out.size() < need)
        scratch.out.resize(need);
    if (s.first)
        std::memset(scratch.out.data(), 0x20, history);
    std::uint8_t *const out = scratch.out.data() + history;
    SpanReader mem(s.data, s.size);
    BitReader br(mem, s.size);
    // The marks (and what the trace writes past them) in whole words.
    const std::size_t span = (s.outLen + kTraceSlack + 64) & ~std::size_t{63};
    if (!s.first && scratch.marksSize < span) {
        scratch.marks.reset(static_cast<std::uint8_t *>(std::calloc(span, 1)));
        if (!scratch.marks)
            throw std::bad_alloc();
        scratch.marksSize = span;
    }
    // On every way out the scratch is 0 again.
    struct Clear {
        SegmentScratch &scratch;
        ~Clear() { scratch.clear(); }
    } clear{scratch};
    // The ends of [base, base + kEndsWindow) in the scratch, of the words before it in s.ends.
    std::uint8_t *const ends = scratch.ends.data();
    std::size_t base = 0;
    ends[0] = 1;
    s.ends.resize(s.outLen / 64 + 1); // each word is set as the window passes it
    if (!s.first && s.sourceSize < s.outLen + 8) {
        // Left uninitialised: only marked entries are read. Room for a chunk past the end.
        s.source.reset(new std::uint16_t[s.outLen + 8]);
        s.sourceSize = s.outLen + 8;
    }
    Trace trace(scratch.marks.get(), s.source.get(), history);
    DecodeTable tTable;
    DecodeTable cTable;
    DecodeTable pTable;
    std::vector<std::uint32_t> cFast(1u << kFastBits);
    std::vector<std::uint32_t> pFast(1u << kPRootBits);
    std::uint64_t *const log = scratch.log.data();
    Logged record{{out, ends}, out, log};
    // While a copy may still take bytes from before the segment or marked ones, its matches
    // are logged and handed to the trace after each run of the fast loop.
    bool tracing = !s.first;
    std::size_t pos = 0;
    // The words of ends before the one of `pos` into bits; the window moves to that word.
    const auto moveEnds = [&] {
        const std::size_t to = pos & ~std::size_t{63};
        for (std::size_t w = base; w < to; w += 64)
            s.ends[w / 64] = gatherBits(ends + (w - base));
        const std::size_t keep = pos + 1 - to;
        std::memmove(ends, ends + (to - base), keep);
        std::memset(ends + keep, 0, to - base);
        base = to;
        record.origin = out + base;
    };
    const auto replay = [&] {
        trace.replay(log, static_cast<std::size_t>(record.log - log));
        record.log = log;
        scratch.marksUsed = trace.touched();
        tracing = !trace.over(pos);
    };
    // A match of n bytes at `at`, n at most kMaxMatch; whole chunks may run up to 15 bytes
    // past it (the buffer has the room, and the bytes are written again later). Bytes copied
    // from before the segment are garbage here until resolve().
    const auto copy = [&](std::size_t at, std::size_t dist, std::size_t n) __attribute__((always_inline))
    {
        const std::uint8_t *const src = out + at - dist; // before `out`: the buffer's room for the history
        std::uint8_t *const dst = out + at;
        if (dist >= 16) {
            for (std::size_t j = 0; j < n; j += 16)
                std::memcpy(dst + j, src + j, 16);
        } else if (dist >= 8) {
            for (std::size_t j = 0; j < n; j += 8)
                std::memcpy(dst + j, src + j, 8);
        } else if (dist == 1) {
            std::memset(dst, *src, n);
        } else {
            for (std::size_t j = 0; j < n; ++j)
                dst[j] = src[j];
        }
        if (!tracing) {
            record.Ends::match(dst, dist, static_cast<unsigned>(n));
            return;
        }
        if (record.log == log + kMatchLog)
            replay();
        record.match(dst, dist, static_cast<unsigned>(n));
    };
    try {
        if (s.skipBits)
            br.get(s.skipBits);
        bool blockDone = true;
        while (pos < s.outLen) {
            const unsigned blockSize = br.get(16);
            if (blockSize == 0)
                return;
            readPtTable(br, kNT, kTBIT, 3, tTable, kTRootBits);
            readCTable(br, tTable, cTable);
            readPtTable(br, params.np, params.pbit, -1, pTable, kPRootBits);
            if (br.overrun())
                return;
            buildStreamTable(cTable, pTable, params.np, cFast.data());
            buildFastP(pTable, params.np, pFast.data());
            unsigned k = 0;
            // The bit window in locals: the output stores could otherwise alias it.
            std::uint64_t w;
            unsigned bits;
            br.state(w, bits);
            const auto take = [&](unsigned n) {
                const auto v = static_cast<unsigned>(n ? w >> (64 - n) : 0);
                w <<= n;
                bits -= n;
                return v;
            };
            while (k < blockSize && pos < s.outLen) {
                if (pos - base >= kRun / 2)
                    moveEnds();
                // Fast loop, as the one-stream decoder's: no end check per symbol while a whole
                // match fits before the segment's end, two symbols are left in the block and 8
                // input bytes in the buffer.
                if (k + 1 < blockSize && pos + kMaxMatch < s.outLen && br.bufferEnd() - br.cursor() >= 8) {
                    const std::uint8_t *in = br.cursor();
                    std::uint8_t *p = out + pos;
                    // A run stores its ends in the window; a match takes at least kMinMatch
                    // bytes, so the log holds its matches.
                    std::uint8_t *const stopAt = std::min(out + (s.outLen - kMaxMatch), out + base + kRun);
                    bool good;
                    if (tracing) {
                        replay();
                        good = decodeFast(p, stopAt, in, br.bufferEnd() - 8, w, bits, k, blockSize - 1, cFast.data(),
                                          pFast.data(), cTable.view(), pTable.view(), params.np, record);
                    } else {
                        good = decodeFast(p, stopAt, in, br.bufferEnd() - 8, w, bits, k, blockSize - 1, cFast.data(),
                                          pFast.data(), cTable.view(), pTable.view(), params.np,
                                          static_cast<Ends &>(record));
                    }
                    br.setCursor(in);
                    pos = static_cast<std::size_t>(p - out);
                    if (!good)
                        return;
                    continue;
                }
                ++k;
                if (bits < 47) // a symbol takes at most 16 + 16 + 15 bits
                    br.refill(w, bits);
                unsigned len;
                const unsigned c = cTable.decode(w, len);
                take(len);
                if (c < 256) {
                    out[pos] = static_cast<std::uint8_t>(c);
                    record.literals(out + pos++, 1);
                    continue;
                }
                if (c >= kNC)
                    return;
                const unsigned ps = pTable.decode(w, len);
                if (ps >= params.np)
                    return;
                take(len);
                unsigned d = ps;
                if (ps > 1)
                    d = (1u << (ps - 1)) + take(ps - 1);
                const std::size_t dist = std::size_t{d} + 1;
                std::size_t n = c - 256 + kMinMatch;
                if (n > s.outLen - pos) {
                    // The stream's end cuts the match, as it does for the whole stream; a
                    // segment that ends inside one is not where the record says.
                    if (!s.last)
                        return;
                    n = s.outLen - pos;
                }
                copy(pos, dist, n);
                pos += n;
            }
            br.setState(w, bits);
            blockDone = k == blockSize;
            if (br.overrun())
                return;
        }
        if (!s.last && (!blockDone || br.consumedBits() != s.skipBits + s.bits))
            return;
    } catch (const CodecError &) {
        return;
    }
    if (tracing)
        replay();
    if (s.buf.size() != history + s.outLen)
        s.buf.resize(history + s.outLen);
    std::memcpy(s.buf.data() + history, out, s.outLen);
    // The notes into bits.
    for (std::size_t w = base; w <= s.outLen; w += 64)
        s.ends[w / 64] = gatherBits(ends + (w - base));
    const std::size_t marked = std::min(trace.touched(), s.outLen);
    s.fromHistory.resize((marked + 63) / 64); // nothing after it is marked
    toBits(scratch.marks.get(), marked, s.fromHistory.data());
    scratch.marksFrom = (marked + 63) & ~std::size_t{63};
    s.ok = true;
}

void resolve(Method m, Segment &s, const std::uint8_t *history, std::size_t from, std::size_t to)
{
    std::uint8_t *const out = s.buf.data() + paramsFor(m).maxDistance();
    const std::uint64_t *const marked = s.fromHistory.data();
    const std::uint16_t *const source = s.source.get();
    for (std::size_t w = from / 64; w * 64 < to && w < s.fromHistory.size(); ++w) {
        std::uint64_t bits = marked[w];
        if (w == from / 64)
            bits &= ~std::uint64_t{0} << (from % 64);
        if ((w + 1) * 64 > to && to % 64)
            bits &= ~(~std::uint64_t{0} << (to % 64));
        while (bits) {
            const std::size_t k = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            out[k] = history[source[k]];
            bits &= bits - 1;
        }
    }
}

} // namespace unlha::lh
