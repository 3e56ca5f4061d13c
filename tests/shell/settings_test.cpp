#include "shell/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "../platform/bad_files.h"

using renzoku::LoadSettings;
using renzoku::SaveSettings;
using renzoku::Settings;
using renzoku::platform::Profile;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("RENZOK.INI"));
    Profile profile{path};
    QString savedCwd = QDir::currentPath();

    // The folder defaults come from the current directory: make it one of ours.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u("cwd"))));
        ASSERT_TRUE(QDir::setCurrent(dir.filePath(u("cwd"))));
    }
    void TearDown() override { QDir::setCurrent(savedCwd); }

    void put(const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray contents() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            return QByteArray();
        }
        return f.readAll();
    }
    Settings loaded() const
    {
        Settings s;
        LoadSettings(s, profile);
        return s;
    }
};

Settings nonDefaults()
{
    Settings s;
    s.Lzh_Opt = u("a -x1 -w=/tmp,/var");
    s.Dir_In = u("/home/ann/表");
    s.Dir_Out = u("/home/ann/ソ 出力");
    s.Dir_In_Yuko = false;
    s.Dir_Out_Yuko = false;
    s.Dir_Tmp = u("/home/ann/café");
    s.OldDir_In = u("/srv/in");
    s.OldDir_Out = u("/srv/out");
    s.UCase = false;
    s.Font_Name = u("IPAGothic");
    s.Font_Size = 12;
    s.Font_Bold = true;
    s.Font_Italic = true;
    s.Speed = 1;
    s.Hiddn = -1;
    return s;
}

void expectSame(const Settings &a, const Settings &b)
{
    EXPECT_EQ(a.Lzh_Opt, b.Lzh_Opt);
    EXPECT_EQ(a.Dir_In, b.Dir_In);
    EXPECT_EQ(a.Dir_Out, b.Dir_Out);
    EXPECT_EQ(a.Dir_In_Yuko, b.Dir_In_Yuko);
    EXPECT_EQ(a.Dir_Out_Yuko, b.Dir_Out_Yuko);
    EXPECT_EQ(a.Dir_Tmp, b.Dir_Tmp);
    EXPECT_EQ(a.OldDir_In, b.OldDir_In);
    EXPECT_EQ(a.OldDir_Out, b.OldDir_Out);
    EXPECT_EQ(a.UCase, b.UCase);
    EXPECT_EQ(a.Font_Name, b.Font_Name);
    EXPECT_EQ(a.Font_Size, b.Font_Size);
    EXPECT_EQ(a.Font_Bold, b.Font_Bold);
    EXPECT_EQ(a.Font_Italic, b.Font_Italic);
    EXPECT_EQ(a.Speed, b.Speed);
    EXPECT_EQ(a.Hiddn, b.Hiddn);
}

TEST_F(SettingsTest, FirstRunGivesEveryDefault)
{
    Settings s = nonDefaults(); // every field is overwritten
    LoadSettings(s, profile);
    const QString cwd = QDir::toNativeSeparators(dir.filePath(u("cwd")));
    Settings expected;
    expected.Lzh_Opt = u("u -+ -a1");
    expected.Dir_In = expected.Dir_Out = expected.Dir_Tmp = expected.OldDir_In = expected.OldDir_Out = cwd;
    expected.Dir_In_Yuko = expected.Dir_Out_Yuko = expected.UCase = true;
    expected.Font_Name = u("ＭＳ 明朝");
    expected.Font_Size = 10;
    expected.Font_Bold = expected.Font_Italic = false;
    expected.Speed = expected.Hiddn = 0;
    expectSame(s, expected);
    EXPECT_FALSE(QFile::exists(path)); // defaults are not written back by loading
}

TEST_F(SettingsTest, SaveWritesTheFifteenKeysInOrderAndLoadReadsThemBack)
{
    const Settings s = nonDefaults();
    SaveSettings(s, profile);
    EXPECT_EQ(QString::fromUtf8(contents()), u("[Renzoku Win16]\n"
                                               "Lzh_Opt=a -x1 -w=/tmp,/var\n"
                                               "Dir_In=/home/ann/表\n"
                                               "Dir_Out=/home/ann/ソ 出力\n"
                                               "Dir_In_Yuko=False\n"
                                               "Dir_Out_Yuko=False\n"
                                               "Dir_Tmp=/home/ann/café\n"
                                               "OldDir_In=/srv/in\n"
                                               "OldDir_Out=/srv/out\n"
                                               "UCase=False\n"
                                               "Font_Name=IPAGothic\n"
                                               "Font_Size=12\n"
                                               "Font_Bold=True\n"
                                               "Font_Italic=True\n"
                                               "Speed=1\n"
                                               "Hiddn=-1\n"));
    expectSame(loaded(), s);
}

TEST_F(SettingsTest, HandEditedSwitchesAreReturnedVerbatim)
{
    put("[Renzoku Win16]\r\nLzh_Opt=a -m1 -x1,2 -w=C:\\TMP -d=\"x\" ;not a comment\r\n");
    EXPECT_EQ(loaded().Lzh_Opt, u("a -m1 -x1,2 -w=C:\\TMP -d=\"x\" ;not a comment"));
}

TEST_F(SettingsTest, ForeignKeyAndCommentSurviveASave)
{
    put("; written by hand\n[Renzoku Win16]\nMain_Left=1500\nFavourite=yes\n[Elsewhere]\nk=v\n");
    SaveSettings(nonDefaults(), profile);
    const QString text = QString::fromUtf8(contents());
    EXPECT_TRUE(text.startsWith(u("; written by hand\n[Renzoku Win16]\nMain_Left=1500\nFavourite=yes\nLzh_Opt=")));
    EXPECT_TRUE(text.endsWith(u("Hiddn=-1\n[Elsewhere]\nk=v\n")));
    EXPECT_EQ(profile.read(u("renzoku win16"), u("favourite"), QString()), u("yes"));
}

TEST_F(SettingsTest, Cp932ProfileFromWindowsReadsRight)
{
    put(renzoku::platform::toCp932(u("[Renzoku Win16]\r\nDir_In=C:\\表計算\\ソフト\r\nFont_Name=ＭＳ ゴシック\r\n"
                                     "Font_Size=9\r\nUCase=0\r\n")));
    const Settings s = loaded();
    EXPECT_EQ(s.Dir_In, u("C:\\表計算\\ソフト"));
    EXPECT_EQ(s.Font_Name, u("ＭＳ ゴシック"));
    EXPECT_EQ(s.Font_Size, 9);
    EXPECT_FALSE(s.UCase);
}

TEST_F(SettingsTest, DeletionBringsBackTheDefaults)
{
    SaveSettings(nonDefaults(), profile);
    ASSERT_TRUE(profile.removeAll());
    EXPECT_FALSE(QFile::exists(path));
    const Settings s = loaded();
    EXPECT_EQ(s.Lzh_Opt, u("u -+ -a1"));
    EXPECT_TRUE(s.UCase);
    EXPECT_EQ(s.Font_Size, 10);
}

struct Stored {
    const char *text;
    // What the text reads as for a key whose default is true (UCase) and one whose
    // default is false (Font_Bold); for integers, Font_Size (default 10).
    int asTrueDefault;
    int asFalseDefault;
};

TEST_F(SettingsTest, BooleansReadCaseInsensitivelyElseDefault)
{
    const Stored table[] = {
        {"True", 1, 1},  {"TRUE", 1, 1}, {"true", 1, 1}, {"-1", 1, 1}, {"1", 1, 1}, {" True ", 1, 1}, {"False", 0, 0},
        {"fALSE", 0, 0}, {"0", 0, 0},    {"yes", 1, 0},  {"2", 1, 0},  {"", 1, 0},  {"Truex", 1, 0},
    };
    for (const Stored &row : table) {
        put(QByteArray("[Renzoku Win16]\nUCase=") + row.text + "\nFont_Bold=" + row.text + "\n");
        const Settings s = loaded();
        EXPECT_EQ(s.UCase, row.asTrueDefault == 1) << row.text;
        EXPECT_EQ(s.Font_Bold, row.asFalseDefault == 1) << row.text;
    }
}

TEST_F(SettingsTest, IntegersOutOfRangeOrMalformedReadAsDefault)
{
    const struct {
        const char *text;
        int fontSize;
    } table[] = {
        {"12", 12},  {" 14 ", 14}, {"-5", -5}, {"32767", 32767}, {"-32768", -32768}, {"32768", 10},
        {"abc", 10}, {"10.5", 10}, {"", 10},   {"0x10", 10},     {"True", 10},
    };
    for (const auto &row : table) {
        put(QByteArray("[Renzoku Win16]\nFont_Size=") + row.text + "\n");
        EXPECT_EQ(loaded().Font_Size, row.fontSize) << row.text;
    }
}

TEST_F(SettingsTest, PlacementIsDecimalTextOfASingle)
{
    const struct {
        double value;
        const char *text;
    } table[] = {
        {100, "100"}, {6400, "6400"}, {-120, "-120"},    {1234.5, "1234.5"},
        {0.1, "0.1"}, {0, "0"},       {1e7, "10000000"}, {2, "2"},
    };
    for (const auto &row : table) {
        EXPECT_EQ(renzoku::placementText(row.value), QString::fromLatin1(row.text));
        renzoku::writePlacement(profile, u("Main_Left"), row.value);
        EXPECT_EQ(profile.read(u("Renzoku Win16"), u("Main_Left"), QString()), QString::fromLatin1(row.text));
        EXPECT_EQ(renzoku::readPlacement(profile, u("Main_Left"), 100), static_cast<float>(row.value));
    }
}

TEST_F(SettingsTest, PlacementAbsentOrUnconvertibleIsTheDefault)
{
    EXPECT_EQ(renzoku::readPlacement(profile, u("Main_Width"), 6400), 6400);
    const char *bad[] = {"", "abc", "1e40", "nan", "inf", "12,5"};
    for (const char *text : bad) {
        put(QByteArray("[Renzoku Win16]\nMain_Width=") + text + "\n");
        EXPECT_EQ(renzoku::readPlacement(profile, u("Main_Width"), 6400), 6400) << text;
    }
    put("[Renzoku Win16]\nMain_WindowState=2\nMain_Top= 250.25 \n");
    EXPECT_EQ(renzoku::readPlacement(profile, u("Main_WindowState"), 0), 2);
    EXPECT_EQ(renzoku::readPlacement(profile, u("main_top"), 100), 250.25);
}

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

class SettingsFromUnreadableProfile : public SettingsTest,
                                      public ::testing::WithParamInterface<renzoku::testing::BadFile> {};

// The window's fallback: every default, and one warning that names the file and says why.
TEST_P(SettingsFromUnreadableProfile, AreTheDefaultsWithOneWarning)
{
    ASSERT_TRUE(renzoku::testing::makeBadFile(GetParam(), path));
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const Settings s = loaded();
    qInstallMessageHandler(previous);
    EXPECT_EQ(s.Lzh_Opt, u("u -+ -a1"));
    EXPECT_TRUE(s.UCase);
    EXPECT_EQ(s.Dir_Tmp, QDir::currentPath());
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings.first().contains(path)) << g_warnings.first().toStdString();
    EXPECT_TRUE(g_warnings.first().contains(QString::fromUtf8(renzoku::testing::badFileReason(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFromUnreadableProfile, ::testing::ValuesIn(renzoku::testing::kEveryBadFile),
                         [](const auto &info) { return std::string(renzoku::testing::badFileName(info.param)); });

TEST_F(SettingsTest, AHandEditedQuotedValueLosesItsQuotesAndIsSavedWithout)
{
    put("[Renzoku Win16]\r\nLzh_Opt=\"u -+ -a1 -jxCORE\"\r\nDir_Tmp=\"/srv/work tmp\"\r\n");
    Settings s = loaded();
    EXPECT_EQ(s.Lzh_Opt, u("u -+ -a1 -jxCORE"));
    EXPECT_EQ(s.Dir_Tmp, u("/srv/work tmp"));
    SaveSettings(s, profile);
    EXPECT_TRUE(contents().contains("\r\nLzh_Opt=u -+ -a1 -jxCORE\r\n")) << contents().constData();
    EXPECT_TRUE(contents().contains("\r\nDir_Tmp=/srv/work tmp\r\n"));
}

TEST_F(SettingsTest, AReadableProfileGivesNoWarning)
{
    put("[Renzoku Win16]\r\nUCase=False\r\n");
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const Settings s = loaded();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(s.UCase);
    EXPECT_TRUE(g_warnings.isEmpty());
}

} // namespace
