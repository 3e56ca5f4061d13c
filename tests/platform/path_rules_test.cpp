#include "platform/path_rules.h"

#include <gtest/gtest.h>

namespace platform = renzoku::platform;

namespace {

TEST(PathRules, FollowThePlatform)
{
    const QString mixed = QStringLiteral("/home/Ann/Docs/report.txt");
#ifdef Q_OS_WIN
    EXPECT_EQ(platform::pathSeparator(), QLatin1Char('\\'));
    EXPECT_TRUE(platform::pathsFoldCase());
    EXPECT_EQ(platform::caseForPath(mixed), QStringLiteral("/HOME/ANN/DOCS/REPORT.TXT"));
#else
    // Letter case tells names apart here: a path keeps the case the file system reports.
    EXPECT_EQ(platform::pathSeparator(), QLatin1Char('/'));
    EXPECT_FALSE(platform::pathsFoldCase());
    EXPECT_EQ(platform::caseForPath(mixed), mixed);
#endif
}

} // namespace
