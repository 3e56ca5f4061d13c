#include "lh_encoder.h"

#include <algorithm>
#include <cstring>

namespace unlha::lh {
namespace {

unsigned hashBitsFor(const Params &p)
{
    return p.windowSize <= 8192 ? 15 : 16;
}

} // namespace

LevelConfig levelConfig(int level)
{
    switch (std::clamp(level, 1, 9)) {
    case 1: return {4, 16, false, 0, false, false, 0, false, 8192};
    case 2: return {8, 32, false, 0, false, false, 0, false, 8192};
    case 3: return {8, 32, true, 16, true, false, 0, false, 8192};
    case 4: return {16, 64, true, 32, true, false, 0, false, 4096};
    case 5: return {32, 128, true, 64, true, false, 0, false, 4096};
    case 6: return {64, 192, true, 128, true, false, 0, false, 4096};
    case 7: return {128, 256, true, 256, true, false, 0, true, 2048};
    case 8: return {128, 256, false, 0, true, true, 2, true, 1024};
    default: return {512, 256, false, 0, true, true, 4, true, 512};
    }
}

LhEncoder::LhEncoder(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt)
    : params_(paramsFor(m)), cfg_(levelConfig(opt.level)), in_(in), bw_(out), opt_(opt)
{
    capacity_ = params_.windowSize + kSegment + kMaxMatch;
    buf_.assign(capacity_ + kSlack, 0);
    finder_ = std::make_unique<MatchFinder>(buf_.data(), params_.windowSize, hashBitsFor(params_));
    tokenLimit_ = kMaxBlockSymbols;
    tokens_.reserve(tokenLimit_);
}

void LhEncoder::fill()
{
    if (eof_ || end_ - pos_ > kMaxMatch)
        return;
    if (end_ == capacity_ && pos_ > params_.windowSize) {
        const std::size_t delta = pos_ - params_.windowSize;
        std::memmove(buf_.data(), buf_.data() + delta, end_ - delta);
        pos_ -= delta;
        end_ -= delta;
        finder_->rebase(static_cast<std::int32_t>(delta));
    }
    while (end_ < capacity_) {
        const std::size_t got = in_.read(buf_.data() + end_, capacity_ - end_);
        if (got == 0) {
            eof_ = true;
            break;
        }
        crc_ = crc16(crc_, buf_.data() + end_, got);
        end_ += got;
        inputBytes_ += got;
    }
    // Bytes past the data are read by word compares; keep them from matching stale data.
    std::memset(buf_.data() + end_, 0, buf_.size() - end_);
}

void LhEncoder::emit(Token t)
{
    tokens_.push_back(t);
    if (tokens_.size() >= tokenLimit_)
        flushTokens();
}

void LhEncoder::flushTokens()
{
    if (!tokens_.empty() && !gaveUp_)
        writeBlocks(tokens_.data(), tokens_.size());
    tokens_.clear();
}

void LhEncoder::writeBlocks(const Token *t, std::size_t n)
{
    const auto ends = splitBlocks(params_, t, n, cfg_.splitUnit, cfg_.exhaustiveSplit);
    std::size_t start = 0;
    for (const std::size_t e : ends) {
        writeBlock(params_, t + start, e - start, bw_);
        start = e;
        if (bw_.size() > opt_.giveUpAbove) {
            gaveUp_ = true;
            return;
        }
    }
}

void LhEncoder::parseGreedyLazy()
{
    const auto depth = cfg_.depth;
    const auto nice = cfg_.nice;
    Match ahead{0, 0};
    bool haveAhead = false;
    while (!gaveUp_) {
        fill();
        if (pos_ >= end_)
            break;
        // Parse while the look-ahead is complete (or the input is all here).
        const std::size_t stop = eof_ ? end_ : end_ - kMaxMatch;
        while (pos_ < stop && !gaveUp_) {
            const std::size_t avail = end_ - pos_;
            if (avail < kMinMatch) {
                emit({buf_[pos_], 0});
                ++pos_;
                haveAhead = false;
                continue;
            }
            const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail));
            const auto p = static_cast<std::int32_t>(pos_);
            Match m = haveAhead ? ahead : finder_->longest(p, maxLen, depth, nice);
            haveAhead = false;
            // A three-byte match far away costs more than three literals.
            if (m.len == 3 && m.dist >= 4096)
                m.len = 0;
            if (m.len < kMinMatch) {
                emit({buf_[pos_], 0});
                ++pos_;
                continue;
            }
            if (cfg_.lazy && m.len < cfg_.lazyUpTo && avail > m.len + 1u) {
                const unsigned maxLen2 = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail - 1));
                Match n = finder_->longest(p + 1, maxLen2, m.len >= 32 ? depth / 4 + 1 : depth, nice);
                if (n.len == 3 && n.dist >= 4096)
                    n.len = 0;
                if (n.len > m.len) {
                    emit({buf_[pos_], 0});
                    ++pos_;
                    ahead = n;
                    haveAhead = true;
                    continue;
                }
                // pos + 1 is inserted already.
                emit({static_cast<std::uint16_t>(m.len + 253), m.dist});
                const std::size_t endPos = pos_ + m.len;
                for (std::size_t q = pos_ + 2; q < endPos; ++q)
                    if (end_ - q >= kMinMatch)
                        finder_->insert(static_cast<std::int32_t>(q));
                pos_ = endPos;
                continue;
            }
            emit({static_cast<std::uint16_t>(m.len + 253), m.dist});
            const std::size_t endPos = pos_ + m.len;
            if (cfg_.insertAll || m.len <= 16)
                for (std::size_t q = pos_ + 1; q < endPos; ++q)
                    if (end_ - q >= kMinMatch)
                        finder_->insert(static_cast<std::int32_t>(q));
            pos_ = endPos;
        }
        if (opt_.progress && inputBytes_ >= nextProgress_) {
            opt_.progress(inputBytes_ - (end_ - pos_));
            nextProgress_ = inputBytes_ + kProgressStep;
        }
    }
}

EncodeResult LhEncoder::run()
{
    if (cfg_.optimal)
        parseOptimal();
    else
        parseGreedyLazy();
    flushTokens();
    EncodeResult r;
    if (gaveUp_) {
        r.gaveUp = true;
        r.inputBytes = inputBytes_;
        r.outputBytes = bw_.size();
        r.crc = crc_;
        return r;
    }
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
