// libFuzzer target over every decoder. The first byte picks the method, the next four the
// claimed original size (capped so that one input cannot take long); the rest is the stream.
// The -lh4- .. -lh7- decoder must also write what the reference decoder writes and fail
// where it fails, with the same message. A first byte of 0x80 and more adds a segment record
// (the byte after the size: how many entries, 0 to 7, then each as 4 bytes before the
// stream), which must change nothing of what is written (in which pieces) or thrown; nor,
// into an output that takes the segments at their place, what it holds in the end.
#include "codec/codec.h"
#include "reference_lh_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Reader : unlha::ByteReader {
    const std::uint8_t *p;
    std::size_t left;
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        // Odd pieces, so that refills happen at every kind of boundary.
        const std::size_t k = std::min({n, left, std::size_t{4093}});
        std::memcpy(buf, p, k);
        p += k;
        left -= k;
        return k;
    }
};

struct Sink : unlha::ByteWriter {
    std::uint64_t n = 0;
    std::uint16_t crc = 0; // of what was written, in the pieces it came in
    std::uint64_t pieces = 0;
    void write(const std::uint8_t *buf, std::size_t k) override
    {
        n += k;
        crc = unlha::crc16(crc, buf, k);
        pieces = pieces * 31 + k;
    }
};

// Takes bytes at their place too, as a file does.
struct PlacedSink : unlha::ByteWriter, unlha::PlacingWriter {
    std::vector<std::uint8_t> bytes;
    std::uint64_t pos = 0;
    std::mutex mutex;
    void write(const std::uint8_t *buf, std::size_t k) override
    {
        writeAt(pos, buf, k);
        pos += k;
    }
    unlha::PlacingWriter *placing() override { return this; }
    std::uint64_t position() const override { return pos; }
    void writeAt(std::uint64_t offset, const std::uint8_t *buf, std::size_t k) override
    {
        std::lock_guard lock(mutex);
        if (bytes.size() < offset + k)
            bytes.resize(offset + k);
        std::memcpy(bytes.data() + offset, buf, k);
    }
    void continueAt(std::uint64_t offset) override
    {
        bytes.resize(offset);
        pos = offset;
    }
};

struct Outcome {
    bool failed = false;
    std::string error;
    Sink sink;
};

template <typename Decode>
Outcome run(Decode fn, unlha::Method m, const std::uint8_t *data, std::size_t size, std::uint64_t original)
{
    Reader r;
    r.p = data;
    r.left = size;
    Outcome o;
    try {
        fn(m, r, size, original, o.sink, {});
    } catch (const unlha::CodecError &e) {
        o.failed = true;
        o.error = e.what();
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const unlha::Method methods[] = {unlha::Method::Lh0, unlha::Method::Lhd, unlha::Method::Lh4,
                                            unlha::Method::Lh5, unlha::Method::Lh6, unlha::Method::Lh7,
                                            unlha::Method::Lzs, unlha::Method::Lz5, unlha::Method::Lh1,
                                            unlha::Method::Lz4, unlha::Method::Pm0};
    if (size < 5)
        return 0;
    const unlha::Method m = methods[data[0] % std::size(methods)];
    std::uint32_t claimed;
    std::memcpy(&claimed, data + 1, 4);
    const std::uint64_t original = claimed % (4u << 20);
    Reader r;
    r.p = data + 5;
    r.left = size - 5;
    Sink s;
    try {
        const auto res = unlha::decode(m, r, size - 5, original, s);
        if (res.outputBytes != original || s.n != original)
            __builtin_trap(); // success must mean the full size
    } catch (const unlha::CodecError &) {}
    const bool lh =
        m == unlha::Method::Lh4 || m == unlha::Method::Lh5 || m == unlha::Method::Lh6 || m == unlha::Method::Lh7;
    if (lh && data[0] >= 0x80 && size > 6) {
        const std::size_t entries = std::min<std::size_t>(data[5] % 8, (size - 6) / 4);
        std::vector<std::uint32_t> record(entries);
        if (entries)
            std::memcpy(record.data(), data + 6, entries * 4);
        const std::uint8_t *stream = data + 6 + entries * 4;
        const std::size_t streamSize = size - 6 - entries * 4;
        unlha::DecodeOptions opt;
        opt.segmentBits = &record;
        opt.threads = 3;
        const auto withRecord = [&](unlha::Method m, unlha::ByteReader &in, std::uint64_t packedSize,
                                    std::uint64_t size, unlha::ByteWriter &out, const unlha::ProgressFn &progress) {
            return unlha::decode(m, in, packedSize, size, out, progress, opt);
        };
        const auto asOne = [](unlha::Method m, unlha::ByteReader &in, std::uint64_t packedSize, std::uint64_t size,
                              unlha::ByteWriter &out, const unlha::ProgressFn &progress) {
            return unlha::decode(m, in, packedSize, size, out, progress);
        };
        const Outcome parts = run(withRecord, m, stream, streamSize, original);
        const Outcome one = run(asOne, m, stream, streamSize, original);
        if (parts.failed != one.failed || parts.error != one.error || parts.sink.n != one.sink.n ||
            parts.sink.crc != one.sink.crc || parts.sink.pieces != one.sink.pieces)
            __builtin_trap();
        Reader r2;
        r2.p = stream;
        r2.left = streamSize;
        PlacedSink placed;
        std::string error;
        bool failed = false;
        try {
            unlha::decode(m, r2, streamSize, original, placed, {}, opt);
        } catch (const unlha::CodecError &e) {
            failed = true;
            error = e.what();
        }
        if (failed != one.failed || error != one.error || placed.bytes.size() != one.sink.n ||
            unlha::crc16(0, placed.bytes.data(), placed.bytes.size()) != one.sink.crc)
            __builtin_trap();
        return 0;
    }
    if (lh) {
        const Outcome ours =
            run([](unlha::Method m, unlha::ByteReader &in, std::uint64_t packedSize, std::uint64_t size,
                   unlha::ByteWriter &out,
                   const unlha::ProgressFn &progress) { return unlha::decode(m, in, packedSize, size, out, progress); },
                m, data + 5, size - 5, original);
        const Outcome ref = run(unlha::test::referenceDecodeLh, m, data + 5, size - 5, original);
        if (ours.failed != ref.failed || ours.error != ref.error || ours.sink.n != ref.sink.n ||
            ours.sink.crc != ref.sink.crc || ours.sink.pieces != ref.sink.pieces)
            __builtin_trap();
    }
    return 0;
}
