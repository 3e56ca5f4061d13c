// What each compression level does: one table a window class, one row a level, one column
// a parameter, and the one adjustment by input size (adjustForInputSize). The encoder reads
// nothing else to decide how it searches and parses.
#pragma once

#include "codec.h"

#include <algorithm>
#include <cstdint>

namespace unlha::lh {

// How the tokens are chosen.
enum class Parser : std::uint8_t {
    Greedy,      // the best match at each position
    Lazy,        // ... unless the next position has a longer one
    NearOptimal, // the cheapest path through a few thousand positions at a time
    Optimal,     // the cheapest path through a segment, its prices refined in passes
};

struct LevelConfig {
    // The search.
    Parser parser = Parser::Greedy;
    unsigned depth = 0;      // hash-chain candidates tried per position
    unsigned nice = 0;       // a match this long ends the search
    unsigned lazyUpTo = 0;   // Lazy: look one position ahead for matches shorter than this
    bool insertAll = false;  // insert every position covered by a match (else only short ones)
    unsigned chainBytes = 4; // first bytes that the positions of a hash chain share (4 or 5)
    unsigned hash3Bits = 14; // width of the finder's three-byte table
    // Shortcuts inside long matches (0: none).
    unsigned skipFrom = 0;     // NearOptimal: positions inside a match this long are not searched
    unsigned shallowFrom = 0;  // ... and inside a match this long only with one candidate
    unsigned forceFrom = 0;    // ... a match this long ends the parse window as it is (0: nice)
    unsigned runLookAhead = 0; // ... where runs of one byte are common: positions after a long
                               //     match's start searched in full, and the chains linked past runs
    unsigned wholeFrom = 0;    // Optimal: the longest match, when this long, is taken whole and
                               //     the positions inside it neither searched nor parsed
    // The optimal parse's passes and the blocks.
    unsigned passes = 0;      // Optimal: cost-model iterations over a segment
    unsigned blockPasses = 0; // ... and over each block after splitting
    bool exactPrices = false; // ... the block passes price by the block's own code lengths
    unsigned splitRounds = 1; // ... split and re-parse the blocks again while they shrink
    unsigned splitUnit = 0;   // granularity of block split points, in symbols
    bool fullSplit = false;   // search all splits at that granularity (else merge greedily)
};

// Why the rows are as they are:
// - The 8 KiB window of -lh5- holds fewer candidates worth trying than the larger ones.
// - Level 5, larger windows: positions are searched inside matches shorter than 64 bytes and a
//   parse window ends only at a maximal match: on data of long matches (images), ending one at
//   32 bytes and skipping inside matches from 16 would lose the longer matches that start there.
//   The 8 KiB window ends one at 32 bytes, but its search still looks for the longest match:
//   on such data that costs next to nothing and finds longer ones. Where runs of one byte are
//   common (images), its shortcuts would hide the match a byte or two on that reaches much
//   further (after a run, from the row above), and the chains, full of the run's own positions,
//   would hide the rows above: runLookAhead searches those positions and links past the runs.
// - The few candidates a near-optimal level tries are better spent on five-byte chains, except
//   in the deeper searches of the 8 KiB window (levels 6, 7), which find the four-byte matches
//   worth having. The lazy levels weigh one match at a time and the optimal ones try them all.
// - The optimal levels start from level 5's statistics, which one pass over the segment brings
//   near enough to the fixed point; level 9 re-parses each block once more under the prices of
//   its own codes, and searches the larger windows deeper. Both take matches from 32 bytes
//   whole. Deeper searches, more passes and searching inside long matches would each save well
//   under one per cent for another level 5's time or more.
//
// clang-format off
// Each row: the search, its shortcuts inside long matches, the optimal passes and blocks.
inline constexpr LevelConfig kLevelsSmallWindow[9] = {
    // level 1
    {.parser = Parser::Greedy,      .depth = 4,  .nice = 16,  .lazyUpTo = 0,  .insertAll = false, .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 8192, .fullSplit = false},
    // level 2
    {.parser = Parser::Greedy,      .depth = 8,  .nice = 32,  .lazyUpTo = 0,  .insertAll = false, .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 8192, .fullSplit = false},
    // level 3
    {.parser = Parser::Lazy,        .depth = 8,  .nice = 32,  .lazyUpTo = 16, .insertAll = true,  .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 8192, .fullSplit = false},
    // level 4
    {.parser = Parser::Lazy,        .depth = 32, .nice = 128, .lazyUpTo = 64, .insertAll = true,  .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 4096, .fullSplit = false},
    // level 5
    {.parser = Parser::NearOptimal, .depth = 6,  .nice = 256, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 14, .skipFrom = 16, .shallowFrom = 8, .forceFrom = 32, .runLookAhead = 2, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 4096, .fullSplit = false},
    // level 6
    {.parser = Parser::NearOptimal, .depth = 16, .nice = 64,  .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 4096, .fullSplit = false},
    // level 7
    {.parser = Parser::NearOptimal, .depth = 32, .nice = 128, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 2048, .fullSplit = true},
    // level 8
    {.parser = Parser::Optimal,     .depth = 16, .nice = 256, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 18, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 32,
     .passes = 1, .blockPasses = 0, .exactPrices = true,  .splitRounds = 1, .splitUnit = 1024, .fullSplit = true},
    // level 9
    {.parser = Parser::Optimal,     .depth = 24, .nice = 256, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 18, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 32,
     .passes = 1, .blockPasses = 1, .exactPrices = true,  .splitRounds = 1, .splitUnit = 1024, .fullSplit = true},
};

// The 32 KiB and 64 KiB windows of -lh6- and -lh7- (levels 5, 6, 7 and 9 differ).
inline constexpr LevelConfig kLevelsLargeWindow[9] = {
    // level 1
    {.parser = Parser::Greedy,      .depth = 4,  .nice = 16,  .lazyUpTo = 0,  .insertAll = false, .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 8192, .fullSplit = false},
    // level 2
    {.parser = Parser::Greedy,      .depth = 8,  .nice = 32,  .lazyUpTo = 0,  .insertAll = false, .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 8192, .fullSplit = false},
    // level 3
    {.parser = Parser::Lazy,        .depth = 8,  .nice = 32,  .lazyUpTo = 16, .insertAll = true,  .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 8192, .fullSplit = false},
    // level 4
    {.parser = Parser::Lazy,        .depth = 32, .nice = 128, .lazyUpTo = 64, .insertAll = true,  .chainBytes = 4,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 4096, .fullSplit = false},
    // level 5
    {.parser = Parser::NearOptimal, .depth = 8,  .nice = 256, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 14, .skipFrom = 64, .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 4096, .fullSplit = false},
    // level 6
    {.parser = Parser::NearOptimal, .depth = 16, .nice = 64,  .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 4096, .fullSplit = false},
    // level 7
    {.parser = Parser::NearOptimal, .depth = 32, .nice = 128, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 14, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 0,
     .passes = 0, .blockPasses = 0, .exactPrices = false, .splitRounds = 1, .splitUnit = 2048, .fullSplit = true},
    // level 8
    {.parser = Parser::Optimal,     .depth = 16, .nice = 256, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 18, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 32,
     .passes = 1, .blockPasses = 0, .exactPrices = true,  .splitRounds = 1, .splitUnit = 1024, .fullSplit = true},
    // level 9
    {.parser = Parser::Optimal,     .depth = 32, .nice = 256, .lazyUpTo = 0,  .insertAll = true,  .chainBytes = 5,
     .hash3Bits = 18, .skipFrom = 0,  .shallowFrom = 0, .forceFrom = 0,  .runLookAhead = 0, .wholeFrom = 32,
     .passes = 1, .blockPasses = 1, .exactPrices = true,  .splitRounds = 1, .splitUnit = 1024, .fullSplit = true},
};
// clang-format on

inline constexpr unsigned kSmallWindowUpTo = 8192; // bytes: the -lh5- window and smaller

// What every row must hold for the encoder to use it: a search, a lazy bound only on the lazy
// levels, shortcuts only where the parser has them, passes only for the optimal parse.
constexpr bool rowsAreSound(const LevelConfig (&rows)[9])
{
    for (const LevelConfig &c : rows) {
        const bool near = c.parser == Parser::NearOptimal;
        const bool optimal = c.parser == Parser::Optimal;
        if (c.depth == 0 || c.nice < 3 || c.nice > 256 || (c.chainBytes != 4 && c.chainBytes != 5) ||
            c.hash3Bits < 10 || c.splitUnit == 0 || c.splitRounds == 0)
            return false;
        if ((c.parser == Parser::Lazy) != (c.lazyUpTo > 0))
            return false;
        if (!near && (c.skipFrom || c.shallowFrom || c.forceFrom || c.runLookAhead))
            return false;
        if (!optimal && (c.wholeFrom || c.passes || c.blockPasses || c.exactPrices))
            return false;
    }
    return true;
}
static_assert(rowsAreSound(kLevelsSmallWindow) && rowsAreSound(kLevelsLargeWindow));

// Level 1 .. 9 (others are clamped) for a window of this size.
constexpr LevelConfig levelConfig(int level, unsigned windowSize)
{
    const auto row = static_cast<std::size_t>(std::clamp(level, 1, 9) - 1);
    return windowSize <= kSmallWindowUpTo ? kLevelsSmallWindow[row] : kLevelsLargeWindow[row];
}

// A file this small is searched at the default level as at the next one: in its few symbols
// every match counts, and the deeper search costs next to nothing in time.
inline constexpr std::uint64_t kSmallFile = 32 * 1024;
// A file up to this size is searched at the default level with fewer shortcuts inside
// matches (skipped only from kMediumSkipFrom bytes, never searched with one candidate): on
// program text and tables of this size they cost one to two per cent, and the fuller search
// takes little time on so little input.
inline constexpr std::uint64_t kMediumFile = 128 * 1024;
inline constexpr unsigned kMediumSkipFrom = 24;

// The one change by input size (`sizeHint`, 0: unknown) to level `level`'s row `c`.
constexpr LevelConfig adjustForInputSize(LevelConfig c, int level, std::uint64_t sizeHint, unsigned windowSize)
{
    if (level != 5 || sizeHint == 0)
        return c;
    if (sizeHint <= kSmallFile)
        return levelConfig(6, windowSize);
    if (sizeHint <= kMediumFile && c.shallowFrom != 0) {
        c.skipFrom = kMediumSkipFrom;
        c.shallowFrom = 0;
    }
    return c;
}

// The search an encoder with these options uses.
constexpr LevelConfig searchConfig(const EncodeOptions &opt, unsigned windowSize)
{
    return adjustForInputSize(levelConfig(opt.level, windowSize), opt.level, opt.sizeHint, windowSize);
}

} // namespace unlha::lh
