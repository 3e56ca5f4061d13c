#include "platform/text_codec.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace codec = renzoku::platform;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(Cp932, ConverterIsAvailable)
{
    EXPECT_TRUE(QStringEncoder("windows-31j").isValid());
}

struct Known {
    const char *text;
    QByteArray bytes;
};

// Windows' mappings, including the two trail bytes 0x5C and the NEC row 13.
TEST(Cp932, EncodesAndDecodesKnownBytes)
{
    const Known table[] = {
        {"C:\\", "C:\\"},  {"表", "\x95\x5C"},      {"ソ", "\x83\x5C"},           {"～", "\x81\x60"},
        {"①", "\x87\x40"}, {"ｱﾃﾞ", "\xB1\xC3\xDE"}, {"Ａｚ", "\x82\x60\x82\x9A"}, {"－", "\x81\x7C"},
    };
    for (const Known &k : table) {
        EXPECT_EQ(codec::toCp932(u(k.text)), k.bytes) << k.text;
        EXPECT_EQ(codec::fromCp932(k.bytes), u(k.text)) << k.text;
    }
}

TEST(Cp932, RepresentabilityIsAnExactRoundTrip)
{
    const struct {
        QString text;
        bool expected;
    } table[] = {
        {u(""), true},
        {u("C:\\DATA\\表ソ.TXT"), true},
        {u("ｶﾀｶﾅﾌﾟﾛｸﾞﾗﾑ"), true},
        {u("ＡＢＣａｂｃ"), true},
        {u("\uFF5E"), true},  // FULLWIDTH TILDE: 0x8160 in CP932
        {u("\u301C"), false}, // WAVE DASH: a different name, must not become U+FF5E
        {u("①Ⅹ㈱ⅰ"), true},
        {u("café"), false},
        {u("\U0001F600"), false},
        {QString(QChar(0xF86F)), false}, // encodes without complaint, decodes as U+2116
    };
    for (const auto &row : table)
        EXPECT_EQ(codec::cp932CanRepresent(row.text), row.expected) << row.text.toStdString();
}

TEST(Cp932, LoneLeadByteAtEndIsNotDropped)
{
    EXPECT_EQ(codec::fromCp932("\x95"), QString(QChar::ReplacementCharacter));
    EXPECT_EQ(codec::fromCp932("ab\x95"), u("ab") + QChar::ReplacementCharacter);
    EXPECT_EQ(codec::fromCp932("ab\x95\x5C"), u("ab表"));
    // 0x81 0x0A is no pair: the decoder takes each byte alone, so the final lead byte is lone.
    EXPECT_EQ(codec::fromCp932("\x81\x0A\x83").right(2), u("\n") + QChar::ReplacementCharacter);
}

struct RoundTrip {
    const char *name;
    QStringList lines;
    bool utf8; // written as UTF-8 with a BOM
};

class TextFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TextFileRoundTrip, EncodesAndDecodesBack)
{
    const RoundTrip &c = GetParam();
    const QByteArray bytes = codec::encodeLines(c.lines);
    EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), c.utf8);
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), c.lines.size());
    EXPECT_EQ(codec::decodeLines(bytes), c.lines);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.RZF"));
    QString error;
    ASSERT_TRUE(codec::writeLinesFile(path, c.lines, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(codec::readLinesFile(path), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileRoundTrip,
    ::testing::Values(
        RoundTrip{"TrailByte5c", {u("C:\\表\\"), u("C:\\ソ\\ソフト.TXT")}, false},
        RoundTrip{"HalfWidthKatakana", {u("ﾌﾟﾛｸﾞﾗﾑ"), u("ｱｲｳｴｵ")}, false},
        RoundTrip{"FullWidthLetters", {u("ＡＢＣ"), u("ａｂｃ")}, false},
        RoundTrip{"FullwidthTilde", {u("A\uFF5EB")}, false}, RoundTrip{"CircledDigit", {u("①②③")}, false},
        RoundTrip{"EmptyLines", {u(""), u("a"), u("")}, false}, RoundTrip{"NoLines", {}, false},
        RoundTrip{"Accent", {u("C:\\表"), u("/home/ann/café.txt")}, true},
        RoundTrip{"Emoji", {u("/home/ann/\U0001F600.txt")}, true},
        RoundTrip{"WaveDashBesideTilde", {u("A\u301CB"), u("A\uFF5EB")}, true},
        // In CP932 "ﾃｱ" is C3 B1, valid UTF-8 ("ñ"): alone it reads back as CP932, in a
        // word of Latin letters it would not, so that file gets the mark.
        RoundTrip{"Cp932ThatIsAlsoUtf8", {u("/d/ﾃｱ.txt"), u("ﾃｽ.TXT")}, false},
        RoundTrip{"Cp932ThatReadsAsUtf8Words", {u("/d/DATAﾃｱ.txt")}, true},
        RoundTrip{"NotUtf8FileName", {QStringLiteral("/d/caf") + QChar(0xDCE9) + QStringLiteral(".txt")}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextFile, Cp932BytesAreExact)
{
    EXPECT_EQ(codec::encodeLines({u("表"), u("ｱ")}), QByteArray("\x95\x5C\r\n\xB1\r\n"));
    EXPECT_EQ(codec::encodeLines({u("é")}), QByteArray("\xEF\xBB\xBF\xC3\xA9\r\n"));
}

TEST(TextFile, DecodesEveryLineEnding)
{
    const struct {
        QByteArray bytes;
        QStringList lines;
    } table[] = {
        {"", {}},
        {"a\r\nb\r\n", {u("a"), u("b")}},
        {"a\nb", {u("a"), u("b")}},
        {"a\rb\r", {u("a"), u("b")}},
        {"a\r\n\r\nb\n", {u("a"), u(""), u("b")}},
        // After a BOM all is UTF-8; a byte that is not keeps itself, as in a file name.
        {"\xEF\xBB\xBF\xC3\xA9\n\x95\x5C", {u("é"), QChar(0xDC95) + u("\\")}},
        {"\xEF\xBB\xBF", {}},
    };
    for (const auto &row : table)
        EXPECT_EQ(codec::decodeLines(row.bytes), row.lines) << row.bytes.toHex().constData();
}

// Without a byte-order mark the whole text decides: bytes that are not UTF-8 are CP932, and
// CP932 that is also valid UTF-8 (half-width katakana in pairs) stays CP932 unless the
// UTF-8 reading holds kana, kanji, symbols or emoji, or words of Latin letters.
TEST(TextFile, DecidesTheEncodingOnTheWholeText)
{
    const auto sjis = [](const char *utf8) { return codec::toCp932(u(utf8)); };
    const struct {
        const char *name;
        QByteArray bytes;
        const char *text; // UTF-8
        codec::TextEncoding encoding;
    } table[] = {
        {"halfWidthKatakanaThatIsUtf8", sjis("ﾃｽ.TXT"), "ﾃｽ.TXT", codec::TextEncoding::Cp932},
        {"halfWidthKatakana", sjis("ｱｲｳ"), "ｱｲｳ", codec::TextEncoding::Cp932},
        {"voicedHalfWidth", sjis("ﾊﾟｿｺﾝ"), "ﾊﾟｿｺﾝ", codec::TextEncoding::Cp932},
        {"pairsOfHalfWidth", sjis("C:\\ﾃｽ\\ﾃｱﾃｽ.DOC"), "C:\\ﾃｽ\\ﾃｱﾃｽ.DOC", codec::TextEncoding::Cp932},
        {"mixedKanaKanjiList", sjis("C:\\書類\\報告書.TXT\r\nC:\\ﾃﾞｰﾀ\\ﾃｽ.TXT\r\nD:\\ソフト\\表示.DOC\r\n①"),
         "C:\\書類\\報告書.TXT\r\nC:\\ﾃﾞｰﾀ\\ﾃｽ.TXT\r\nD:\\ソフト\\表示.DOC\r\n①", codec::TextEncoding::Cp932},
        {"utf8Kanji", "/home/ann/\xE5\xA0\xB1\xE5\x91\x8A.txt", "/home/ann/報告.txt", codec::TextEncoding::Utf8},
        {"utf8AccentAndJapanese", "/home/ann/caf\xC3\xA9.txt\n/home/ann/\xE8\xA1\xA8.txt",
         "/home/ann/café.txt\n/home/ann/表.txt", codec::TextEncoding::Utf8},
        {"utf8Emoji", "/home/ann/\xF0\x9F\x98\x80.txt", "/home/ann/\U0001F600.txt", codec::TextEncoding::Utf8},
        {"utf8LatinWords", "/home/ann/caf\xC3\xA9 M\xC3\xBCller.txt", "/home/ann/café Müller.txt",
         codec::TextEncoding::Utf8},
        {"utf8Cyrillic", "/home/\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.txt", "/home/Москва.txt",
         codec::TextEncoding::Utf8},
        {"ascii", "/home/ann/a.txt", "/home/ann/a.txt", codec::TextEncoding::Utf8},
        // C3 A9 then a lone CP932 kanji: not UTF-8 as a whole, so all of it is CP932.
        {"utf8ThenABadByte", "/caf\xC3\xA9\r\n/\x95\x5C", "/cafﾃｩ\r\n/表", codec::TextEncoding::Cp932},
        // 0x80 is no CP932 character; E3 80 80 is U+3000 in UTF-8.
        {"noCp932Character", "\xE3\x80\x80x", "\u3000x", codec::TextEncoding::Utf8},
    };
    for (const auto &row : table) {
        EXPECT_EQ(codec::detectEncoding(row.bytes), row.encoding) << row.name;
        EXPECT_EQ(codec::decodeUnmarked(row.bytes), u(row.text)) << row.name;
    }
}

TEST(TextFile, WriteFailureIsReportedAndReadOfMissingFileIsNothing)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(codec::writeLinesFile(dir.filePath(QStringLiteral("no/such/folder/x.LOG")), {u("a")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(codec::writeLinesFile(dir.path(), {u("a")})); // a folder
    EXPECT_EQ(codec::readLinesFile(dir.filePath(QStringLiteral("missing.RZF"))), std::nullopt);
    EXPECT_EQ(codec::readLinesFile(dir.path()), std::nullopt);
}

TEST(TextFile, LineWithALineBreakIsRefusedAndOldFileStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.RZF"));
    ASSERT_TRUE(codec::writeLinesFile(path, {u("old")}));
    for (const char *bad : {"/home/a\nb.txt", "/home/a\rb.txt"}) {
        QString error;
        EXPECT_FALSE(codec::writeLinesFile(path, {u("/home/ok.txt"), u(bad)}, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(codec::readLinesFile(path), QStringList{u("old")});
    }
}

} // namespace
