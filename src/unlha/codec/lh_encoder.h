// Encoder of the -lh5- / -lh6- / -lh7- methods: a sliding input window, a parser chosen by
// the level (greedy, lazy, near-optimal or optimal), and blocks whose tables pay for themselves.
#pragma once

#include "bit_writer.h"
#include "block_writer.h"
#include "codec.h"
#include "cost_estimate.h"
#include "levels.h"
#include "lh_params.h"
#include "match_finder.h"

#include <memory>
#include <vector>

namespace unlha::lh {

inline constexpr std::size_t kSegment = 256 * 1024; // input parsed between window slides
inline constexpr std::size_t kSlack = 16;           // bytes after the data for word reads
static_assert(kSlack >= MatchFinder::kReadAhead, "the finder reads this far past a position");
inline constexpr std::uint64_t kProgressStep = 64 * 1024;

// Whether runs of one byte are common in tokens of these statistics: matches at distance
// one are a fair share of them.
bool runsCommon(const Histogram &h, unsigned np);

class LhEncoder {
public:
    // `history`: the `historyLen` bytes that precede the input in the member (a segment's
    // encoder gets the window before it), which matches may reach into but which are not
    // encoded. `endsStream`: the input's end is the end of the member's stream.
    LhEncoder(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt,
              const std::uint8_t *history = nullptr, std::size_t historyLen = 0, bool endsStream = true);
    EncodeResult run();
    // Bits of the stream written by run(), without the padding of its last byte.
    std::uint64_t streamBits() const { return streamBits_; }
    // Before run(): every token chosen is also counted in `h` (which the caller cleared).
    void countTokens(Histogram *h) { tokenCount_ = h; }
    // Before run(): the optimal parse starts from the prices of these statistics (another
    // level's tokens of the same input) instead of a greedy parse's.
    void startFrom(const Histogram &h)
    {
        start_ = h;
        hasStart_ = true;
    }
    // Before run(): the caller checks the input itself (a segment's encoder: the member's
    // CRC covers all segments), so run() leaves the result's crc at 0.
    void skipCrc() { checksCrc_ = false; }

private:
    // Input window: [0, pos_) history (the last `window` bytes of it are reachable),
    // [pos_, end_) not yet parsed.
    void fill();
    // Keeps the last `window` bytes before pos_ and moves them, and what follows, to the
    // start of the buffer (needs pos_ > window).
    void slide();
    // Reads until the buffer is full or the input ends.
    void readMore();
    // Puts the history before the input and enters its positions in the match finder.
    void prime(const std::uint8_t *history, std::size_t n);
    void emit(Token t);
    // The same for a run of tokens.
    void emit(const Token *t, std::size_t n);
    // `last`: these tokens end the stream.
    void flushTokens(bool last);
    void writeBlocks(const Token *t, std::size_t n, bool last);
    void parseGreedyLazy();
    void parseNearOptimal();
    template <unsigned kDepth, bool kPastRuns>
    bool parseNearOptimalAt();
    void parseOptimal();
    // Tells the caller how far parsing has come, every kProgressStep bytes of input read.
    void reportProgress()
    {
        if (opt_.progress && inputBytes_ >= nextProgress_) {
            opt_.progress(inputBytes_ - (end_ - pos_));
            nextProgress_ = inputBytes_ + kProgressStep;
        }
    }

    Params params_;
    LevelConfig cfg_;
    ByteReader &in_;
    BitWriter bw_;
    const EncodeOptions &opt_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t capacity_; // usable bytes of buf_ (the rest is slack for word reads)
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::unique_ptr<MatchFinder> finder_;
    std::vector<Token> tokens_;
    CostEstimate cost_;
    std::uint64_t costVersion_ = 0; // counts the changes of cost_
    Histogram stats_;
    std::uint32_t sinceUpdate_ = 0;
    // Runs of one byte are common in the symbols chosen so far (an image, say).
    bool runsCommon_ = false;
    std::size_t tokenLimit_;
    std::uint64_t inputBytes_ = 0;
    std::uint64_t nextProgress_ = 0;
    std::uint16_t crc_ = 0;
    bool checksCrc_ = true;
    bool gaveUp_ = false;
    bool endsStream_;
    std::uint64_t streamBits_ = 0;
    Histogram *tokenCount_ = nullptr;
    Histogram start_;
    bool hasStart_ = false;
};

} // namespace unlha::lh
