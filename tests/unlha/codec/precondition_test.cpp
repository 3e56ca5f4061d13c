// The codec's preconditions are checked in the builds that run the tests: a call that breaks
// one ends the program naming the condition, before it writes a wrong stream or reads past
// a buffer.
#include "codec/bit_writer.h"
#include "codec/block_writer.h"
#include "codec/lh_params.h"
#include "codec/match_finder.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace unlha;

TEST(Preconditions, ABrokenOneEndsTheProgramNamingIt)
{
#if !UNLHA_ASSERTIONS
    GTEST_SKIP() << "built without RENZOKU_ASSERTIONS (scripts/test turns them on)";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::MemoryWriter sink;
    EXPECT_DEATH(
        {
            lh::BitWriter w(sink);
            w.put(5, 2); // three bits in a two-bit field
        },
        "assertion failed: n == 32 \\|\\| v >> n == 0");
    std::vector<std::uint8_t> data(64, 'a');
    EXPECT_DEATH(
        {
            lh::MatchFinder f(data.data(), data.size(), 8192, 12);
            f.insert(60); // its word reads would pass the buffer's end
        },
        "assertion failed: .*kReadAhead");
    const lh::Token matchTooFar{256, 9000}; // a distance the -lh5- window does not hold
    EXPECT_DEATH(
        {
            lh::BitWriter w(sink);
            lh::writeBlock(lh::paramsFor(Method::Lh5), &matchTooFar, 1, w, true);
        },
        "assertion failed: .*windowSize");
    EXPECT_DEATH(
        {
            lh::BitWriter w(sink);
            lh::writeBlock(lh::paramsFor(Method::Lh5), &matchTooFar, 0, w, true);
        },
        "assertion failed: n >= 1");
}

} // namespace
