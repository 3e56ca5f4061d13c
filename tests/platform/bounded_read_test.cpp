#include "platform/bounded_read.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bad_files.h"

using namespace renzoku::platform;
using namespace renzoku::testing;

namespace {

class RefusesBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(RefusesBadFile, AtOnceAndSaysWhat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LIST.RZF"));
    ASSERT_TRUE(makeBadFile(GetParam(), path));
    const TextFileRead r = readTextFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.missing);
    EXPECT_TRUE(r.bytes.isEmpty());
    EXPECT_TRUE(r.why.startsWith(QString::fromUtf8(badFileReason(GetParam())))) << r.why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusesBadFile, ::testing::ValuesIn(kEveryBadFile),
                         [](const auto &info) { return std::string(badFileName(info.param)); });

TEST(ReadTextFile, ReadsARegularFileUpToTheBoundAndTellsMissingApart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    EXPECT_EQ(readTextFile(path).bytes, QByteArray("0123456789"));
    EXPECT_TRUE(readTextFile(path, 10).ok);
    const TextFileRead over = readTextFile(path, 9);
    EXPECT_FALSE(over.ok);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(readTextFile(link).bytes, QByteArray("0123456789")); // a link to a regular file is one

    const TextFileRead missing = readTextFile(dir.filePath(QStringLiteral("none")));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(readTextFile(QString()).ok);
    QFile empty(dir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(readTextFile(empty.fileName()).ok);
}

} // namespace
