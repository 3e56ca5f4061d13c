#include "platform/file_name_bytes.h"

#include <gtest/gtest.h>

using namespace renzoku::platform;

namespace {

struct NameCase {
    const char *name;
    QByteArray bytes;
    bool utf8;
};

class FileNameBytes : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameBytes, RoundTripExactlyAndValidUtf8DecodesAsUsual)
{
    const NameCase &c = GetParam();
    const QString name = fileNameFromBytes(c.bytes);
    EXPECT_EQ(fileNameToBytes(name), c.bytes);
    EXPECT_EQ(isValidUtf8(c.bytes), c.utf8);
    if (c.utf8) {
        EXPECT_EQ(name, QString::fromUtf8(c.bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameBytes,
    ::testing::Values(NameCase{"ascii", "/home/a b\t\"c\".txt", true}, NameCase{"japanese", "/データ/表ソ.txt", true},
                      NameCase{"emoji", "/x/\xF0\x9F\x98\x80.txt", true}, NameCase{"latin1", "/x/caf\xE9.txt", false},
                      NameCase{"ffFe", "\xFF\xFE", false}, NameCase{"cutUtf8", "\xE3\x81", false},
                      NameCase{"cp932", "\x95\x5C\x83\x5C", false}, NameCase{"overlong", "\xC0\xAF", false},
                      NameCase{"encodedSurrogate", "\xED\xA0\x80", false},
                      NameCase{"aboveUnicode", "\xF4\x90\x80\x80", false},
                      NameCase{"escapeAfterAnEmoji", "\xF0\x9F\x98\x80\x80", false}, NameCase{"empty", "", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FileNameBytesEscapes, AreLoneSurrogatesOfTheByte)
{
    EXPECT_EQ(fileNameFromBytes("a\xFF"), QStringLiteral("a") + QChar(0xDCFF));
    // A surrogate pair whose low half lies in the escape range is a real character.
    const QString pair = QString::fromUtf8("\xF0\x90\x82\x80"); // U+10080: D800 DC80
    EXPECT_EQ(fileNameToBytes(pair), QByteArray("\xF0\x90\x82\x80"));
}

} // namespace
