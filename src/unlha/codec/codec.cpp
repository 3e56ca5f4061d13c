// encode() and decode(): dispatch by method, plus the stored (-lh0-) and directory forms.
#include "codec.h"

#include "lh_decoder.h"
#include "parallel_decoder.h"
#include "parallel_encoder.h"
#include "lh_params.h"
#include "larc_decoder.h"
#include "lh1_decoder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace unlha {
namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

// Copies the input unchanged in chunks until read() returns 0, carrying the CRC from one chunk to
// the next.
EncodeResult storeCopy(ByteReader &in, ByteWriter &out, const EncodeOptions &opt)
{
    std::vector<std::uint8_t> buf(kCopyChunk);
    EncodeResult r;
    while (std::size_t got = in.read(buf.data(), buf.size())) {
        r.crc = crc16(r.crc, buf.data(), got);
        r.inputBytes += got;
        // Tested before writing, so the output never passes the limit. With a limit of 100000 and
        // full chunks, the first 65536 bytes are written and the second chunk stops the copy;
        // inputBytes and the CRC already include that chunk, outputBytes does not.
        if (r.outputBytes + got > opt.giveUpAbove) {
            r.gaveUp = true;
            return r;
        }
        out.write(buf.data(), got);
        r.outputBytes += got;
        if (opt.progress)
            opt.progress(r.inputBytes);
    }
    return r;
}

DecodeResult copyOut(ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                     const ProgressFn &progress)
{
    // A larger packedSize is accepted; the surplus is left unread.
    if (packedSize < originalSize)
        throw CodecError("stored data is shorter than the file");
    std::vector<std::uint8_t> buf(kCopyChunk);
    DecodeResult r;
    while (r.outputBytes < originalSize) {
        // Capped at what is still missing, so nothing beyond originalSize is taken from the
        // reader.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), originalSize - r.outputBytes));
        const std::size_t got = in.read(buf.data(), want);
        if (got == 0)
            throw CodecError("stored data is truncated");
        r.crc = crc16(r.crc, buf.data(), got);
        out.write(buf.data(), got);
        r.outputBytes += got;
        if (progress)
            progress(r.outputBytes);
    }
    return r;
}

} // namespace

EncodeResult encode(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt)
{
    if (m == Method::Lh0)
        return storeCopy(in, out, opt);
    // Some methods can be decoded but not written. Asking for one is a caller's error, hence
    // invalid_argument rather than CodecError.
    if (m != Method::Lh5 && m != Method::Lh6 && m != Method::Lh7)
        throw std::invalid_argument("cannot compress with method " + std::string(methodId(m)));
    return lh::encodeMember(m, in, out, opt);
}

DecodeResult decode(Method m, ByteReader &in, std::uint64_t packedSize, std::uint64_t originalSize, ByteWriter &out,
                    const ProgressFn &progress, const DecodeOptions &opt)
{
    switch (m) {
    case Method::Lh0:
    case Method::Lz4: // LArc's and PMarc's stored forms are -lh0- under other names
    case Method::Pm0: return copyOut(in, packedSize, originalSize, out, progress);
    case Method::Lhd:
        if (originalSize != 0)
            throw CodecError("a directory entry has no data");
        return {};
    case Method::Lh4:
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7:
        if (originalSize == 0)
            return {};
        if (opt.segmentBits && !opt.segmentBits->empty() && opt.threads != 1)
            return lh::decodeSegmented(m, in, packedSize, originalSize, out, progress, *opt.segmentBits, opt.threads);
        return lh::decodeLh(m, in, packedSize, originalSize, out, progress);
    case Method::Lh1:
        if (originalSize == 0)
            return {};
        return lh::decodeLh1(in, packedSize, originalSize, out, progress);
    case Method::Lzs:
    case Method::Lz5:
        if (originalSize == 0)
            return {};
        return larc::decodeLarc(m, in, packedSize, originalSize, out, progress);
    default: throw CodecError("unsupported method " + std::string(methodId(m)));
    }
}

} // namespace unlha
