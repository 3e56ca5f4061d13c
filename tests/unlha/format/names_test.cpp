// Name conversions: CP932 and its look-alikes, UTF-16, path splitting per CP932 character.
#include <gtest/gtest.h>

#include <thread>

#include "format/member_header.h"
#include "format/names.h"

namespace unlha {
namespace {

struct NameCase {
    const char *utf8;
    const char *cp932; // what the name fields hold
    bool exact;
};

const NameCase kNames[] = {
    {"readme.txt", "readme.txt", true},
    {"表ソ.txt", "\x95\x5C\x83\x5C.txt", true},   // both end in the byte 0x5C
    {"ﾃｽﾄ.txt", "\xC3\xBD\xC4.txt", true},        // half-width katakana: one byte each
    {"テスト", "\x83\x65\x83\x58\x83\x67", true}, // full-width: two bytes each
    {"café.txt", "caf_.txt", false},
    {"😀.txt", "_.txt", false},
    {"a\xFF"
     "b",
     "a_b", false}, // invalid UTF-8
};

TEST(Names, Utf8ToCp932ReplacesWhatItCannotHold)
{
    for (const auto &c : kNames) {
        Cp932Text t = utf8ToCp932(c.utf8);
        EXPECT_EQ(t.bytes, c.cp932) << c.utf8;
        EXPECT_EQ(t.exact, c.exact) << c.utf8;
        if (c.exact) {
            EXPECT_EQ(cp932ToUtf8(t.bytes), c.utf8);
        }
    }
}

TEST(Names, LookAlikesAreNotExact)
{
    // CP932 would store U+00A5 and U+203E as the ASCII bytes that read back as '\' and '~',
    // and U+301C as the byte pair that reads back as U+FF5E: other names. Each becomes '_'
    // as any character CP932 cannot hold, and the name is not exact.
    for (const char *s : {"\u00A5", "\u203E", "\u301C"}) {
        Cp932Text t = utf8ToCp932(s);
        EXPECT_FALSE(t.exact) << s;
        EXPECT_EQ(t.bytes, "_") << s;
    }
    // the characters CP932 does hold there stay exact
    EXPECT_EQ(utf8ToCp932("~").bytes, "~");
    EXPECT_TRUE(utf8ToCp932("\uFF5E").exact);
    EXPECT_EQ(cp932ToUtf8(utf8ToCp932("\uFF5E").bytes), "\uFF5E");
}

TEST(Names, AsciiReadsAsItselfWithAndWithoutOtherCharacters)
{
    std::string ascii;
    for (int c = 0; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    EXPECT_EQ(cp932ToUtf8(ascii), ascii);
    EXPECT_EQ(cp932ToUtf8(ascii + "\x95\x5C"), ascii + "表");
}

TEST(Names, InvalidCp932BecomesReplacementCharacters)
{
    EXPECT_EQ(cp932ToUtf8("a\x81"), "a\uFFFD");
    EXPECT_EQ(cp932ToUtf8("\xA0x"), "\uFFFDx");
    EXPECT_EQ(cp932ToUtf8("\x95\x5C"
                          "\xFF"),
              "表\uFFFD");
}

// Each thread keeps converters of its own: threads converting at once, and a conversion
// after one that failed, give what a single call gives.
TEST(Names, ConversionsOnSeveralThreadsAtOnce)
{
    std::vector<std::string> expected;
    for (const auto &c : kNames)
        expected.push_back(cp932ToUtf8(utf8ToCp932(c.utf8).bytes) + cp932ToUtf8("a\x81") + cp932ToUtf8(c.cp932));
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t i = 0; i < std::size(kNames); ++i)
                    wrong[t] += cp932ToUtf8(utf8ToCp932(kNames[i].utf8).bytes) + cp932ToUtf8("a\x81") +
                                    cp932ToUtf8(kNames[i].cp932) !=
                                expected[i];
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST(Names, Utf16RoundTrip)
{
    for (const char *s : {"", "abc", "表ソ", "é😀x"}) {
        EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le(s)), s);
    }
    EXPECT_EQ(utf8ToUtf16le("😀"), std::string("\x3D\xD8\x00\xDE", 4));
    EXPECT_EQ(utf16leToUtf8(std::string("\x00\xD8x", 3)), "\uFFFD\uFFFD"); // lone surrogate, odd byte
}

TEST(Names, SplitsPerCp932Character)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(splitCp932Path("\x95\x5C\\\x83\x5C", "\\"), (V{"\x95\x5C", "\x83\x5C"}));
    EXPECT_EQ(splitCp932Path("\\a\\\\b\\", "\\"), (V{"a", "b"}));
    EXPECT_EQ(splitCp932Path("\x95\xFF"
                             "b",
                             "\xFF"),
              (V{"\x95", "b"}));                            // 0xFF is no trail byte
    EXPECT_EQ(splitCp932Path("x\x95", "\\"), (V{"x\x95"})); // a lead byte at the end
    EXPECT_EQ(splitPlainPath("a/b//c", "/"), (V{"a", "b", "c"}));
}

// Names through the headers of every level, in both name modes.
class NameThroughHeader : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(NameThroughHeader, ReadsBackAsWritten)
{
    auto [level, utf8] = GetParam();
    struct {
        std::string path, level0Cp932;
    } cases[] = {
        {"表ソ.txt", "表ソ.txt"},
        {"ﾌｫﾙﾀﾞ/ｶﾅ.txt", "ﾌｫﾙﾀﾞ/ｶﾅ.txt"},
        {"dossier/été.txt", "dossier/_t_~DE9C.txt"}, // a suffix per name: see cp932FallbackName
        {"😀/表😀.txt", "_~4E69/表_~BDA3.txt"},
    };
    for (const auto &c : cases) {
        MemberHeader h;
        h.methodId = "-lh0-";
        h.path = c.path;
        HeaderWriteOptions o;
        o.level = level;
        o.utf8Names = utf8;
        if (level == 0 && utf8) {
            // Nothing in a level-0 header can say its name is UTF-8: refused, not misread later.
            EXPECT_THROW(encodeHeader(h, o), HeaderError);
            continue;
        }
        auto b = encodeHeader(h, o);
        HeaderParse r = decodeHeader(b.data(), b.size());
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << r.error;
        // Level 0 has no ext headers: only CP932 can be stored there.
        EXPECT_EQ(r.header.path, level == 0 ? c.level0Cp932 : c.path) << level << utf8;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, NameThroughHeader, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()));

} // namespace
} // namespace unlha
