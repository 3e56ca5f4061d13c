#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "bad_files.h"

using renzoku::platform::Profile;

namespace {

const QString kSection = QStringLiteral("Renzoku Win16");

class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("RENZOK.INI"));
    Profile profile{path};

    void put(const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray contents() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

struct ReadCase {
    const char *name;
    QByteArray file; // empty: no file at all
    const char *section;
    const char *key;
    const char *expected; // UTF-8
};

class ProfileRead : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileRead, ReturnsStoredTextOrDefault)
{
    const ReadCase &c = GetParam();
    if (!c.file.isEmpty())
        put(c.file);
    EXPECT_EQ(profile.read(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("DEF")),
              QString::fromUtf8(c.expected));
}

const QByteArray kCp932Profile = renzoku::platform::toCp932(
    QString::fromUtf8("; 設定ファイル\r\n[Renzoku Win16]\r\nFont_Name=ＭＳ ゴシック\r\nDir_In=C:\\表\\ソ\\ﾃﾞｰﾀ\r\n"));

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"NoFile", "", "Renzoku Win16", "Lzh_Opt", "DEF"},
        ReadCase{"Verbatim", "[Renzoku Win16]\nLzh_Opt=a -x1 -w=C:\\TMP,D:\\;x \"q\"\n", "Renzoku Win16", "Lzh_Opt",
                 "a -x1 -w=C:\\TMP,D:\\;x \"q\""},
        ReadCase{"NamesIgnoreCase", "[RENZOKU win16]\nlzh_OPT=x\n", "Renzoku Win16", "Lzh_Opt", "x"},
        ReadCase{"BlanksAroundNameAndValue", "[ Renzoku Win16 ]\n  Lzh_Opt \t=  u -r \t\n", "Renzoku Win16", "Lzh_Opt",
                 "u -r"},
        ReadCase{"EmptyValueIsNotAbsent", "[Renzoku Win16]\nLzh_Opt=\n", "Renzoku Win16", "Lzh_Opt", ""},
        ReadCase{"OtherSectionOnly", "[Other]\nLzh_Opt=x\n[Renzoku Win16]\nUCase=True\n", "Renzoku Win16", "Lzh_Opt",
                 "DEF"},
        ReadCase{"KeyBeforeAnySection", "Lzh_Opt=x\n[Renzoku Win16]\n", "Renzoku Win16", "Lzh_Opt", "DEF"},
        ReadCase{"CommentedOut", "[Renzoku Win16]\n;Lzh_Opt=x\n# Lzh_Opt=y\n", "Renzoku Win16", "Lzh_Opt", "DEF"},
        ReadCase{"FirstOfTwo", "[Renzoku Win16]\nSpeed=1\nSpeed=2\n", "Renzoku Win16", "Speed", "1"},
        ReadCase{"CrLfAndNoFinalLineEnd", "[A]\r\nk=1\r\n[Renzoku Win16]\r\nSpeed=7", "Renzoku Win16", "Speed", "7"},
        ReadCase{"Utf8WithBom",
                 "\xEF\xBB\xBF[Renzoku Win16]\nFont_Name=\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D\n",
                 "Renzoku Win16", "Font_Name", "ＭＳ 明朝"},
        ReadCase{"Cp932FontName", kCp932Profile, "Renzoku Win16", "Font_Name", "ＭＳ ゴシック"},
        ReadCase{"Cp932PathWith5cTrailBytes", kCp932Profile, "Renzoku Win16", "Dir_In", "C:\\表\\ソ\\ﾃﾞｰﾀ"},
        // One pair of surrounding quotes is not part of the value, as in the Windows service.
        ReadCase{"QuotedValue", "[Renzoku Win16]\nLzh_Opt = \"u -+ -a1\" \n", "Renzoku Win16", "Lzh_Opt", "u -+ -a1"},
        ReadCase{"SingleQuotedValue", "[Renzoku Win16]\nLzh_Opt='u -+ -a1'\n", "Renzoku Win16", "Lzh_Opt", "u -+ -a1"},
        ReadCase{"QuotesMustMatch", "[Renzoku Win16]\nLzh_Opt='u -+ -a1\"\n", "Renzoku Win16", "Lzh_Opt",
                 "'u -+ -a1\""},
        ReadCase{"Cp932HalfWidthKatakanaThatIsUtf8",
                 renzoku::platform::toCp932(QString::fromUtf8("[Renzoku Win16]\r\nDir_In=C:\\ﾃｽ\r\n")), "Renzoku Win16",
                 "Dir_In", "C:\\ﾃｽ"},
        ReadCase{"OnlyOnePairIsTaken", "[Renzoku Win16]\nLzh_Opt=\"\"x\"\"\n", "Renzoku Win16", "Lzh_Opt", "\"x\""},
        ReadCase{"InnerQuotesStay", "[Renzoku Win16]\nDir_Tmp=\"/a\" b\n", "Renzoku Win16", "Dir_Tmp", "\"/a\" b"},
        ReadCase{"LoneQuote", "[Renzoku Win16]\nDir_Tmp=\"\n", "Renzoku Win16", "Dir_Tmp", "\""},
        ReadCase{"QuotedBlanks", "[Renzoku Win16]\nDir_Tmp=\" /a \"\n", "Renzoku Win16", "Dir_Tmp", " /a "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProfileTest, WriteToNewFileMakesSectionAndFolder)
{
    profile = Profile(dir.filePath(QStringLiteral("sub/RENZOK.INI")));
    path = profile.filePath();
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Lzh_Opt"), QStringLiteral("u -+ -a1")));
    EXPECT_EQ(contents(), QByteArray("[Renzoku Win16]\nLzh_Opt=u -+ -a1\n"));
}

TEST_F(ProfileTest, WriteKeepsEverythingElse)
{
    put("; kept comment\n"
        "[Other]\n"
        "Lzh_Opt=other section\n"
        "\n"
        "[renzoku win16]\n"
        "; inside\n"
        "LZH_OPT=old\n"
        "Foreign=stays\n"
        "\n"
        "[Last]\n"
        "x=1\n");
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Lzh_Opt"), QStringLiteral("a,b=c")));
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("UCase"), QStringLiteral("False")));
    ASSERT_TRUE(profile.write(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(contents(), QByteArray("; kept comment\n"
                                     "[Other]\n"
                                     "Lzh_Opt=other section\n"
                                     "\n"
                                     "[renzoku win16]\n"
                                     "; inside\n"
                                     "Lzh_Opt=a,b=c\n"
                                     "Foreign=stays\n"
                                     "UCase=False\n"
                                     "\n"
                                     "[Last]\n"
                                     "x=1\n"
                                     "\n"
                                     "[New]\n"
                                     "k=v\n"));
    EXPECT_EQ(profile.read(kSection, QStringLiteral("lzh_opt"), QString()), QStringLiteral("a,b=c"));
    // Nothing but the profile is left in its folder (the temporary file was renamed).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("RENZOK.INI")});
}

TEST_F(ProfileTest, WriteKeepsCrLfAndBom)
{
    put("\xEF\xBB\xBF[Renzoku Win16]\r\nSpeed=0\r\n");
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Speed"), QStringLiteral("1")));
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Hiddn"), QStringLiteral("1")));
    EXPECT_EQ(contents(), QByteArray("\xEF\xBB\xBF[Renzoku Win16]\r\nSpeed=1\r\nHiddn=1\r\n"));
}

TEST_F(ProfileTest, Cp932ProfileIsRewrittenAsUtf8)
{
    put(kCp932Profile);
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Speed"), QStringLiteral("1")));
    EXPECT_EQ(QString::fromUtf8(contents()),
              QString::fromUtf8("; 設定ファイル\r\n[Renzoku Win16]\r\nFont_Name=ＭＳ ゴシック\r\n"
                                "Dir_In=C:\\表\\ソ\\ﾃﾞｰﾀ\r\nSpeed=1\r\n"));
    EXPECT_EQ(profile.read(kSection, QStringLiteral("Dir_In"), QString()), QString::fromUtf8("C:\\表\\ソ\\ﾃﾞｰﾀ"));
}

struct BadWrite {
    const char *name;
    const char *section;
    const char *key;
    const char *value;
};

class ProfileRejects : public ProfileTest, public ::testing::WithParamInterface<BadWrite> {};

// Text that would break the line structure is refused and the file is left as it was.
TEST_P(ProfileRejects, LeavesFileUntouched)
{
    const BadWrite &c = GetParam();
    const QByteArray before = "[Renzoku Win16]\nDir_In=/home\n";
    put(before);
    EXPECT_FALSE(profile.write(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value)));
    EXPECT_EQ(contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRejects,
                         ::testing::Values(BadWrite{"ValueWithLf", "Renzoku Win16", "Dir_In", "/a\nUCase=False"},
                                           BadWrite{"ValueWithCr", "Renzoku Win16", "Dir_In", "/a\rb"},
                                           BadWrite{"KeyWithEquals", "Renzoku Win16", "a=b", "x"},
                                           BadWrite{"EmptyKey", "Renzoku Win16", "", "x"},
                                           BadWrite{"CommentKey", "Renzoku Win16", ";k", "x"},
                                           BadWrite{"SectionWithBracket", "A]B", "k", "x"},
                                           BadWrite{"EmptySection", "", "k", "x"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProfileTest, ValuesAreWrittenBareAndReadBackAsTheyWere)
{
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Lzh_Opt"), QStringLiteral("u -+ -a1")));
    EXPECT_EQ(contents(), QByteArray("[Renzoku Win16]\nLzh_Opt=u -+ -a1\n"));
    for (const QString &value : {QStringLiteral("\"x\""), QStringLiteral(" lead"), QStringLiteral("trail\t"),
                                 QStringLiteral("a \"b\""), QStringLiteral("\""), QStringLiteral("\"\""),
                                 QStringLiteral("'x'"), QStringLiteral("/home/\u00FD"), QString()}) {
        ASSERT_TRUE(profile.write(kSection, QStringLiteral("Dir_Tmp"), value));
        EXPECT_EQ(profile.read(kSection, QStringLiteral("Dir_Tmp"), QStringLiteral("DEF")), value)
            << value.toStdString();
    }
}

TEST_F(ProfileTest, FolderInThePlaceOfTheProfileIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    EXPECT_EQ(profile.read(kSection, QStringLiteral("Speed"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    EXPECT_FALSE(profile.write(kSection, QStringLiteral("Speed"), QStringLiteral("1")));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

class ProfileUnreadable : public ProfileTest, public ::testing::WithParamInterface<renzoku::testing::BadFile> {};

// Read as all defaults, said so by problem(), and never written over: a FIFO or a link to
// a device is not replaced by a file of ours.
TEST_P(ProfileUnreadable, GivesDefaultsSaysWhyAndIsNotWritten)
{
    ASSERT_TRUE(renzoku::testing::makeBadFile(GetParam(), path));
    const QFileInfo before(path);
    EXPECT_EQ(profile.read(kSection, QStringLiteral("UCase"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    EXPECT_TRUE(profile.problem().startsWith(QString::fromUtf8(renzoku::testing::badFileReason(GetParam()))))
        << profile.problem().toStdString();
    EXPECT_TRUE(profile.exists());
    EXPECT_FALSE(profile.write(kSection, QStringLiteral("Speed"), QStringLiteral("1")));
    const QFileInfo after(path);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileUnreadable, ::testing::ValuesIn(renzoku::testing::kEveryBadFile),
                         [](const auto &info) { return std::string(renzoku::testing::badFileName(info.param)); });

TEST_F(ProfileTest, AnAbsentOrReadableProfileHasNoProblem)
{
    EXPECT_EQ(profile.problem(), QString());
    EXPECT_FALSE(profile.exists());
    put("[Renzoku Win16]\nSpeed=1\n");
    EXPECT_EQ(profile.problem(), QString());
    EXPECT_TRUE(profile.exists());
}

TEST_F(ProfileTest, RemoveAllDeletesTheFile)
{
    ASSERT_TRUE(profile.write(kSection, QStringLiteral("Speed"), QStringLiteral("1")));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(profile.removeAll());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(profile.read(kSection, QStringLiteral("Speed"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    EXPECT_TRUE(profile.removeAll()); // already gone
}

TEST(ProfileLocation, EnvironmentOverridesConfigFolder)
{
    const QByteArray saved = qgetenv("RENZOKU_PROFILE");
    const bool wasSet = qEnvironmentVariableIsSet("RENZOKU_PROFILE");
    qputenv("RENZOKU_PROFILE", "elsewhere/my.ini");
    EXPECT_EQ(Profile::defaultFilePath(), QStringLiteral("elsewhere/my.ini"));
    qunsetenv("RENZOKU_PROFILE");
    EXPECT_EQ(Profile::defaultFilePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                              QStringLiteral("/renzoku/RENZOK.INI"));
    if (wasSet)
        qputenv("RENZOKU_PROFILE", saved);
}

} // namespace
