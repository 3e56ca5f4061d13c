// Reads the Huffman tables of every block of a -lh5-/-lh6-/-lh7- stream, written here from the
// format alone so that tests can check what the encoder put in each block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"

namespace unlha::test {

struct BlockTables {
    unsigned symbols = 0;          // the block's count of literals and matches
    std::vector<unsigned> t, c, p; // code lengths as stored (empty: a one-symbol table)
    unsigned longest() const;
};

// Appends the blocks of a stream that decodes to `originalSize` bytes to `blocks`, each as
// soon as its tables are read. Throws std::runtime_error on a stream it cannot follow.
void readBlockTables(Method m, const std::vector<std::uint8_t> &stream, std::uint64_t originalSize,
                     std::vector<BlockTables> &blocks);

} // namespace unlha::test
