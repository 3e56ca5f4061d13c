// libFuzzer target: walk any bytes as an archive, list it and decode every member, as the
// l, t and x commands do: the search for a self-extractor's archive (a file that does not
// start with a header, or starts with 00 and more), the fake first member, the level-2 length
// quirk, and MacBinary members through the data-fork filter.
// Run: unlha_fuzz_reader -max_len=65536 CORPUS_DIR tests/data/fuzz/unlha_fuzz_reader
#include <cstddef>
#include <cstdint>

#include "format/archive_reader.h"
#include "format/file_io.h"
#include "format/macbinary.h"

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
    if (scan.archiveOffset > size || (scan.archiveOffset != 0 && scan.members.empty() && scan.ok()))
        __builtin_trap(); // a found archive starts inside the file, with a member
    for (const auto &m : scan.members) {
        if (m.endOffset() > size || m.headerOffset < scan.archiveOffset)
            __builtin_trap(); // the reader must never point outside
        if (m.originalSize > (1u << 24))
            continue; // keep each run fast
        Sink sink;
        try {
            if (unlha::mayBeMacBinary(m)) {
                unlha::MacBinaryDataFork fork(sink, m.originalSize);
                unlha::decodeMember(src, m, fork);
                fork.finish();
                if (fork.layout() && sink.total > fork.layout()->dataLength)
                    __builtin_trap(); // the data fork alone
            } else {
                unlha::decodeMember(src, m, sink);
            }
        } catch (const unlha::CodecError &) {}
        if (sink.total > m.originalSize)
            __builtin_trap();
    }
    return 0;
}
