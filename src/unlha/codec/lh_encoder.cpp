#include "lh_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace unlha::lh {
namespace {

unsigned hashBitsFor(const Params &p)
{
    return p.windowSize <= 8192 ? 15 : 16;
}

constexpr std::uint32_t kCostUpdateEvery = 4096;   // symbols between cost-estimate updates

std::int32_t sixteenths(double bits) { return static_cast<std::int32_t>(bits * 16.0 + 0.5); }

} // namespace

void CostEstimate::initial(unsigned np)
{
    for (auto &v : lit)
        v = sixteenths(8);
    for (unsigned l = 0; l <= kMaxMatch; ++l)
        len[l] = sixteenths(6 + std::log2(static_cast<double>(std::max(l, 3u) - 2)));
    for (unsigned s = 0; s < kMaxNP; ++s)
        slot[s] = s < np ? sixteenths(3 + positionExtraBits(s)) : sixteenths(64);
    avgLit = sixteenths(8);
}

void CostEstimate::from(const Histogram &h, unsigned np)
{
    std::uint64_t tc = 0;
    std::uint64_t tp = 0;
    std::uint64_t tl = 0;
    for (unsigned i = 0; i < kNC; ++i)
        tc += h.c[i];
    for (unsigned i = 0; i < 256; ++i)
        tl += h.c[i];
    for (unsigned i = 0; i < np; ++i)
        tp += h.p[i];
    const double lc = std::log2(static_cast<double>(tc + 1));
    const double lp = std::log2(static_cast<double>(tp + 1));
    // A symbol not seen yet is priced as rarer than any seen one.
    auto price = [](std::uint32_t n, double lt) { return n ? lt - std::log2(static_cast<double>(n)) : lt + 1.0; };
    double litSum = 0;
    for (unsigned i = 0; i < 256; ++i) {
        lit[i] = sixteenths(std::min(price(h.c[i], lc), 16.0));
        litSum += static_cast<double>(h.c[i]) * lit[i];
    }
    avgLit = tl ? static_cast<std::int32_t>(litSum / static_cast<double>(tl)) : sixteenths(8);
    len[0] = len[1] = len[2] = sixteenths(64);
    for (unsigned l = kMinMatch; l <= kMaxMatch; ++l)
        len[l] = sixteenths(std::min(price(h.c[l + 253], lc), 16.0));
    for (unsigned s = 0; s < kMaxNP; ++s)
        slot[s] = s < np ? sixteenths(std::min(price(h.p[s], lp), 16.0) + positionExtraBits(s)) : sixteenths(64);
}

LevelConfig levelConfig(int level, unsigned windowSize)
{
    // The 8 KiB window of -lh5- holds fewer candidates worth trying than the larger ones.
    const bool small = windowSize <= 8192;
    switch (std::clamp(level, 1, 9)) {
    case 1: return {4, 16, false, 0, false, false, false, 0, 0, false, 8192};
    case 2: return {8, 32, false, 0, false, false, false, 0, 0, false, 8192};
    case 3: return {8, 32, true, 16, true, false, false, 0, 0, false, 8192};
    case 4: return {32, 128, true, 64, true, false, false, 0, 0, false, 4096};
    case 5: return {small ? 6u : 8u, 32, false, 0, true, true, false, 0, 0, false, 4096};
    case 6: return {16, 64, false, 0, true, true, false, 0, 0, false, 4096};
    case 7: return {32, 128, false, 0, true, true, false, 0, 0, true, 2048};
    case 8: return {128, 256, false, 0, true, false, true, 2, 2, true, 1024};
    default: return {512, 256, false, 0, true, false, true, 4, 4, true, 512};
    }
}

LhEncoder::LhEncoder(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt)
    : params_(paramsFor(m)), cfg_(levelConfig(opt.level, params_.windowSize)), in_(in), bw_(out), opt_(opt)
{
    capacity_ = params_.windowSize + kSegment + kMaxMatch;
    // Left uninitialised: only bytes that were read in are ever looked at, plus the slack
    // after them, which fill() clears.
    buf_.reset(new std::uint8_t[capacity_ + kSlack]);
    std::memset(buf_.get(), 0, kSlack);
    finder_ = std::make_unique<MatchFinder>(buf_.get(), params_.windowSize, hashBitsFor(params_));
    tokenLimit_ = kMaxBlockSymbols;
    tokens_.reserve(tokenLimit_);
    cost_.initial(params_.np);
    stats_.clear();
}

void LhEncoder::fill()
{
    if (eof_ || end_ - pos_ > kMaxMatch)
        return;
    if (end_ == capacity_ && pos_ > params_.windowSize) {
        const std::size_t delta = pos_ - params_.windowSize;
        std::memmove(buf_.get(), buf_.get() + delta, end_ - delta);
        pos_ -= delta;
        end_ -= delta;
        finder_->rebase(static_cast<std::int32_t>(delta));
    }
    while (end_ < capacity_) {
        const std::size_t got = in_.read(buf_.get() + end_, capacity_ - end_);
        if (got == 0) {
            eof_ = true;
            break;
        }
        crc_ = crc16(crc_, buf_.get() + end_, got);
        end_ += got;
        inputBytes_ += got;
    }
    // Bytes past the data are read by word compares; keep them from matching stale data.
    std::memset(buf_.get() + end_, 0, kSlack);
}

void LhEncoder::emit(Token t)
{
    tokens_.push_back(t);
    stats_.add(t);
    if (++sinceUpdate_ == kCostUpdateEvery) {
        sinceUpdate_ = 0;
        cost_.from(stats_, params_.np);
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
    const CostEstimate &cost = cost_;
    auto score = [&cost](unsigned len, unsigned dist) { return cost.gain(len, dist); };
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
            const Match m = haveAhead ? ahead : finder_->best(p, maxLen, depth, nice, score);
            haveAhead = false;
            if (m.len < kMinMatch) {
                emit({buf_[pos_], 0});
                ++pos_;
                continue;
            }
            std::size_t inserted = pos_ + 1;
            if (cfg_.lazy && m.len < cfg_.lazyUpTo && avail > m.len + 1u) {
                const unsigned maxLen2 = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, avail - 1));
                const Match n = finder_->best(p + 1, maxLen2, m.len >= 32 ? depth / 4 + 1 : depth, nice, score);
                inserted = pos_ + 2;
                if (n.len >= kMinMatch) {
                    // Compare both choices over the same span, the shorter one padded with literals.
                    const std::int32_t spanA = m.len;
                    const std::int32_t spanB = n.len + 1;
                    const std::int32_t costA = cost.match(m.len, m.dist) + std::max(0, spanB - spanA) * cost.avgLit;
                    const std::int32_t costB = cost.lit[buf_[pos_]] + cost.match(n.len, n.dist) +
                                               std::max(0, spanA - spanB) * cost.avgLit;
                    if (costB < costA) {
                        emit({buf_[pos_], 0});
                        ++pos_;
                        ahead = n;
                        haveAhead = true;
                        continue;
                    }
                }
            }
            emit({static_cast<std::uint16_t>(m.len + 253), m.dist});
            const std::size_t endPos = pos_ + m.len;
            if (cfg_.insertAll || m.len <= 16)
                for (std::size_t q = inserted; q < endPos; ++q)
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
    else if (cfg_.nearOptimal)
        parseNearOptimal();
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
