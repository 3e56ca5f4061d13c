// Method ids and what each method can do.
#include "codec/codec.h"

#include <gtest/gtest.h>

namespace {

using unlha::Method;

TEST(Method, IdsRoundTrip)
{
    const struct {
        Method m;
        const char *id;
        bool enc;
        bool dec;
    } cases[] = {
        {Method::Lh0, "-lh0-", true, true},  {Method::Lhd, "-lhd-", false, true}, {Method::Lh1, "-lh1-", false, true},
        {Method::Lh4, "-lh4-", false, true}, {Method::Lh5, "-lh5-", true, true},  {Method::Lh6, "-lh6-", true, true},
        {Method::Lh7, "-lh7-", true, true},  {Method::Lzs, "-lzs-", false, true}, {Method::Lz5, "-lz5-", false, true},
        {Method::Lz4, "-lz4-", false, true}, {Method::Pm0, "-pm0-", false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(unlha::methodId(c.m), c.id);
        EXPECT_EQ(unlha::methodFromId(c.id), c.m);
        EXPECT_EQ(unlha::canEncode(c.m), c.enc) << c.id;
        EXPECT_EQ(unlha::canDecode(c.m), c.dec) << c.id;
    }
    for (const char *bad : {"", "-lh8-", "-LH5-", "-lh5", "-pm2-", "-lh5--"})
        EXPECT_FALSE(unlha::methodFromId(bad).has_value()) << bad;
}

} // namespace
