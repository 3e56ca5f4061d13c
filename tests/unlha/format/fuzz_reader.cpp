// libFuzzer target: walk any bytes as an archive, list it and decode every member, as the
// l and t commands do. Run: unlha_fuzz_reader -max_len=65536 CORPUS_DIR tests/data
#include <cstddef>
#include <cstdint>

#include "format/archive_reader.h"
#include "format/file_io.h"

namespace {
class Sink : public unlha::ByteWriter {
public:
    void write(const std::uint8_t *, std::size_t n) override { total += n; }
    std::uint64_t total = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    unlha::MemorySource src(data, size);
    unlha::ArchiveScan scan = unlha::scanArchive(src);
    for (const auto &m : scan.members) {
        if (m.endOffset() > size)
            __builtin_trap(); // the reader must never point outside
        if (m.originalSize > (1u << 24))
            continue; // keep each run fast
        Sink sink;
        try {
            unlha::decodeMember(src, m, sink);
        } catch (const unlha::CodecError &) {}
        if (sink.total > m.originalSize)
            __builtin_trap();
    }
    return 0;
}
