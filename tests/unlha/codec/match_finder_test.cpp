// The hash-chain finder against a brute-force search of the same window.
#include "codec/match_finder.h"

#include "fax_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using unlha::lh::Match;
using unlha::lh::MatchFinder;

// Text-like input: words from a small vocabulary, so that matches of every length occur,
// with now and then a random byte that breaks them.
std::vector<std::uint8_t> wordy(std::size_t n, unsigned seed)
{
    static const char *const words[] = {"the ", "then ", "there ", "other ", "mother ", "moth ",
                                        "a ",   "an ",   "and ",   "sand ",  "band ",   "bandana "};
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        if (rng() % 23 == 0)
            out.push_back(static_cast<std::uint8_t>(rng()));
        for (const char *w = words[rng() % std::size(words)]; *w && out.size() < n; ++w)
            out.push_back(static_cast<std::uint8_t>(*w));
    }
    return out;
}

unsigned commonLength(const std::uint8_t *a, const std::uint8_t *b, unsigned maxLen)
{
    unsigned l = 0;
    while (l < maxLen && a[l] == b[l])
        ++l;
    return l;
}

// Also with the chains linked past runs, on text and on an image of long runs: there the
// distances need not rise, but the longest match is still found.
TEST(MatchFinder, AllFindsRealRisingMatchesAndTheLongestTheChainHolds)
{
    constexpr unsigned kWindow = 2048;
    constexpr unsigned kMaxLen = 256;
    constexpr std::size_t kSize = 12000;
    const struct {
        unsigned chainBytes;
        bool pastRuns;
        bool image;
    } cases[] = {{4, false, false}, {5, false, false}, {5, true, false}, {4, true, true}, {5, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.chainBytes << (c.pastRuns ? " past runs" : "") << (c.image ? " image" : ""));
        // The image's runs make the brute-force search slow: fewer rows do.
        std::vector<std::uint8_t> data = c.image ? unlha::test::faxRows(kSize / 3, 5) : wordy(kSize, 7 + c.chainBytes);
        const std::size_t n = data.size();
        data.resize(n + 16, 0); // the slack the finder's word reads need
        // Depth and tables large enough that nothing falls off a chain.
        MatchFinder finder(data.data(), data.size(), kWindow, 16, 16, 0, c.chainBytes);
        Match out[64];
        for (std::size_t pos = 0; pos + 3 <= n; ++pos) {
            const auto maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxLen, n - pos));
            const auto p = static_cast<std::int32_t>(pos);
            const unsigned k = c.pastRuns ? finder.allPastRuns(p, maxLen, 100000, kMaxLen, out, 64)
                                          : finder.all(p, maxLen, 100000, kMaxLen, out, 64);
            unsigned prevLen = 0;
            unsigned prevDist = 0;
            for (unsigned j = 0; j < k; ++j) {
                const unsigned dist = out[j].dist + 1u;
                ASSERT_LE(dist, std::min<std::size_t>(pos, kWindow)) << pos;
                ASSERT_GE(out[j].len, 3u);
                ASSERT_LE(out[j].len, maxLen);
                ASSERT_EQ(commonLength(&data[pos], &data[pos - dist], maxLen), out[j].len) << pos << " " << dist;
                if (j > 0) {
                    ASSERT_GT(out[j].len, prevLen) << pos;
                    if (!c.pastRuns) {
                        ASSERT_GT(dist, prevDist) << pos;
                    }
                }
                prevLen = out[j].len;
                prevDist = dist;
            }
            // Every match of chainBytes bytes or more lies on the chain: the longest found is
            // the longest there is whenever that one is at least that long.
            unsigned longest = 0;
            for (unsigned d = 1; d <= std::min<std::size_t>(pos, kWindow); ++d)
                longest = std::max(longest, commonLength(&data[pos], &data[pos - d], maxLen));
            if (longest >= c.chainBytes) {
                ASSERT_GT(k, 0u) << pos;
                ASSERT_EQ(out[k - 1].len, longest) << pos;
            }
        }
    }
}

// Entering a stretch of positions at once links them as entering each in turn does, on an
// image's runs, with a chain table small enough to wrap inside a run: every search after
// finds the same matches.
TEST(MatchFinder, AStretchEnteredAtOnceChainsAsEachPositionInTurn)
{
    constexpr unsigned kWindow = 2048;
    constexpr unsigned kMaxLen = 256;
    for (const unsigned chainBytes : {4u, 5u}) {
        SCOPED_TRACE(chainBytes);
        std::vector<std::uint8_t> data = unlha::test::faxRows(60000, 11);
        const std::size_t n = data.size();
        data.resize(n + 16, 0);
        MatchFinder atOnce(data.data(), data.size(), kWindow, 12, 10, 10, chainBytes);
        MatchFinder inTurn(data.data(), data.size(), kWindow, 12, 10, 10, chainBytes);
        std::mt19937 rng(3);
        Match a[4];
        Match b[4];
        std::size_t pos = 0;
        unsigned searched = 0;
        while (pos + 3 <= n) {
            // A few searched positions, then a stretch only entered (as inside a long match).
            for (unsigned k = rng() % 4; k > 0 && pos + 3 <= n; --k, ++pos, ++searched) {
                const auto p = static_cast<std::int32_t>(pos);
                const auto maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxLen, n - pos));
                const unsigned ka = atOnce.allPastRuns<6>(p, maxLen, 6, kMaxLen, a, 4);
                const unsigned kb = inTurn.allPastRuns<6>(p, maxLen, 6, kMaxLen, b, 4);
                ASSERT_EQ(ka, kb) << pos;
                for (unsigned j = 0; j < ka; ++j) {
                    ASSERT_EQ(a[j].len, b[j].len) << pos;
                    ASSERT_EQ(a[j].dist, b[j].dist) << pos;
                }
            }
            const std::size_t to = std::min(n - 2, pos + rng() % 400);
            if (pos < to)
                atOnce.insertPastRuns(static_cast<std::int32_t>(pos), static_cast<std::int32_t>(to));
            for (; pos < to; ++pos)
                inTurn.insertPastRuns(static_cast<std::int32_t>(pos));
        }
        ASSERT_GT(searched, 200u);
    }
}

} // namespace
