#include "lh_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace unlha::lh {
namespace {

unsigned hashBitsFor(const Params &p)
{
    return p.windowSize <= 8192 ? 15 : 16;
}

constexpr std::uint32_t kCostUpdateEvery = 1024; // symbols between cost-estimate updates

// Matches at distance 1 (runs of one byte) are at least this share of all matches in an
// image, and far fewer in text, programs and tables; among the few matches of data that
// hardly compresses, one run says nothing.
constexpr std::uint32_t kRunShareOf16 = 1;
constexpr std::uint64_t kRunShareFrom = 64; // matches

} // namespace

bool runsCommon(const Histogram &h, unsigned np)
{
    std::uint64_t matches = 0;
    for (unsigned s = 0; s < np; ++s)
        matches += h.p[s];
    return matches >= kRunShareFrom && std::uint64_t{h.p[0]} * 16 >= matches * kRunShareOf16;
}

LhEncoder::LhEncoder(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt, const std::uint8_t *history,
                     std::size_t historyLen, bool endsStream)
    : params_(paramsFor(m)),
      cfg_(searchConfig(opt, params_.windowSize)),
      in_(in),
      bw_(out),
      opt_(opt),
      endsStream_(endsStream)
{
    capacity_ = params_.windowSize + kSegment + kMaxMatch;
    // Left uninitialised: only bytes that were read in are ever looked at, plus the slack
    // after them, which fill() clears.
    buf_.reset(new std::uint8_t[capacity_ + kSlack]);
    std::memset(buf_.get(), 0, kSlack);
    // A small input needs small tables: filling the full ones would cost more than the
    // search itself on a file of a few kilobytes.
    unsigned hashBits = hashBitsFor(params_);
    unsigned hash3Bits = cfg_.hash3Bits;
    unsigned prevBits = 0;
    if (opt.sizeHint > 0 && opt.sizeHint < (std::uint64_t{1} << 30)) {
        const auto bits = static_cast<unsigned>(std::bit_width(opt.sizeHint));
        hashBits = std::clamp(bits + 1, 10u, hashBits);
        hash3Bits = std::clamp(bits + 1, 10u, hash3Bits);
        prevBits = std::max(bits + 1, 10u);
    }
    finder_ = std::make_unique<MatchFinder>(buf_.get(), capacity_ + kSlack, params_.windowSize, hashBits, hash3Bits,
                                            prevBits, cfg_.chainBytes);
    tokenLimit_ = kMaxBlockSymbols;
    tokens_.reserve(tokenLimit_);
    cost_.initial(params_.np);
    stats_.clear();
    if (historyLen > 0)
        prime(history, historyLen);
}

void LhEncoder::prime(const std::uint8_t *history, std::size_t n)
{
    // Only the last window's worth can be reached.
    const std::size_t keep = std::min<std::size_t>(n, params_.windowSize);
    std::memcpy(buf_.get(), history + (n - keep), keep);
    pos_ = end_ = keep;
    // The last positions hash the input's first bytes.
    readMore();
    for (std::size_t q = 0; q < keep; ++q)
        finder_->insert(static_cast<std::int32_t>(q));
}

void LhEncoder::fill()
{
    if (eof_ || end_ - pos_ > kMaxMatch)
        return;
    if (end_ == capacity_ && pos_ > params_.windowSize)
        slide();
    readMore();
}

void LhEncoder::slide()
{
    const std::size_t delta = pos_ - params_.windowSize;
    std::memmove(buf_.get(), buf_.get() + delta, end_ - delta);
    pos_ -= delta;
    end_ -= delta;
    finder_->rebase(static_cast<std::int32_t>(delta));
}

void LhEncoder::readMore()
{
    while (!eof_ && end_ < capacity_) {
        const std::size_t got = in_.read(buf_.get() + end_, capacity_ - end_);
        if (got == 0) {
            eof_ = true;
            break;
        }
        if (checksCrc_)
            crc_ = crc16(crc_, buf_.get() + end_, got);
        end_ += got;
        inputBytes_ += got;
    }
    // Bytes past the data are read by word compares; keep them from matching stale data.
    std::memset(buf_.get() + end_, 0, kSlack);
}

void LhEncoder::emit(Token t)
{
    emit(&t, 1);
}

void LhEncoder::emit(const Token *t, std::size_t n)
{
    while (n > 0) {
        // A full buffer is written only once more tokens come: the stream's last block must
        // be known as the last when it is written.
        if (tokens_.size() >= tokenLimit_)
            flushTokens(false);
        // Up to the next cost update or the end of the token buffer, whichever comes first.
        const std::size_t chunk =
            std::min({n, tokenLimit_ - tokens_.size(), std::size_t{kCostUpdateEvery - sinceUpdate_}});
        tokens_.insert(tokens_.end(), t, t + chunk);
        stats_.add(t, chunk);
        if (tokenCount_)
            tokenCount_->add(t, chunk);
        t += chunk;
        n -= chunk;
        sinceUpdate_ += static_cast<std::uint32_t>(chunk);
        if (sinceUpdate_ == kCostUpdateEvery) {
            sinceUpdate_ = 0;
            cost_.from(stats_, params_.np);
            ++costVersion_;
            runsCommon_ = runsCommon(stats_, params_.np);
            // Let old statistics fade so that the estimate follows the data.
            std::uint64_t total = 0;
            for (auto v : stats_.c)
                total += v;
            if (total > 4 * kMaxBlockSymbols) {
                for (auto &v : stats_.c)
                    v = (v + 1) / 2;
                for (auto &v : stats_.p)
                    v = (v + 1) / 2;
            }
        }
    }
}

void LhEncoder::flushTokens(bool last)
{
    if (!tokens_.empty() && !gaveUp_)
        writeBlocks(tokens_.data(), tokens_.size(), last);
    tokens_.clear();
}

void LhEncoder::writeBlocks(const Token *t, std::size_t n, bool last)
{
    std::vector<Histogram> hist;
    const auto ends = splitBlocks(params_, t, n, cfg_.splitUnit, cfg_.fullSplit, &hist);
    std::size_t start = 0;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        const std::size_t e = ends[b];
        writeBlock(params_, t + start, e - start, hist[b], bw_, last && b + 1 == ends.size());
        start = e;
        if (bw_.size() > opt_.giveUpAbove) {
            gaveUp_ = true;
            return;
        }
    }
}

EncodeResult LhEncoder::run()
{
    switch (cfg_.parser) {
    case Parser::Optimal: parseOptimal(); break;
    case Parser::NearOptimal: parseNearOptimal(); break;
    case Parser::Greedy:
    case Parser::Lazy: parseGreedyLazy(); break;
    }
    flushTokens(endsStream_);
    EncodeResult r;
    if (gaveUp_) {
        r.gaveUp = true;
        r.inputBytes = inputBytes_;
        r.outputBytes = bw_.size();
        r.crc = crc_;
        return r;
    }
    streamBits_ = bw_.bitCount();
    bw_.finish();
    if (bw_.size() > opt_.giveUpAbove)
        r.gaveUp = true;
    r.inputBytes = inputBytes_;
    r.outputBytes = bw_.size();
    r.crc = crc_;
    if (opt_.progress)
        opt_.progress(inputBytes_);
    return r;
}

} // namespace unlha::lh
