#include "ui/text/path_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace renzoku::text;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

enum class Fn { Shorten, NameOf, NameNoExt, FolderOf };

// One row of the table: the function to call, the path to give it and the result. The second test
// rewrites both strings for "/", so a row must hold for either separator.
struct PathCase {
    Fn fn;
    const char *path; // written with "\"
    const char *expected;
};

QString apply(Fn fn, const QString &path, QChar sep)
{
    switch (fn) {
    // With four or more separators, the text up to the second one and from the last but one stays,
    // and "..." replaces the middle. "C:\A\B\C\" has four and becomes "C:\A\...\C\"; "C:\1\2\3"
    // has three and stays whole.
    case Fn::Shorten: return ShortenPath(path, sep);
    // Takes what follows the last separator. A path without one gives an empty string, not the
    // whole text, so "REPORT.TXT" alone gives nothing.
    case Fn::NameOf: return NameOfPath(path, sep);
    // Cuts the name at its last dot, so "A.B.C" gives "A.B" and ".PROFILE" gives nothing. A dot in
    // a folder, as in "C:\DIR.X\README", does not count.
    case Fn::NameNoExt: return NameNoExt(path, sep);
    // Drops the last separator and what follows, except after a drive, where "C:\REPORT.TXT" gives
    // "C:\" with its separator. "AB\X" gives "AB", since "AB" is no drive.
    case Fn::FolderOf: return FolderOfPath(path, sep);
    }
    return {};
}

// The documented examples, and the same with 表 and ソ, whose second Shift-JIS byte is 0x5C.
const PathCase kPathCases[] = {
    {Fn::Shorten, "C:\\A\\B\\", "C:\\A\\B\\"},
    {Fn::Shorten, "C:\\A\\B\\C\\", "C:\\A\\...\\C\\"},
    {Fn::Shorten, "C:\\DATA\\2024\\JAN\\REPORT.TXT", "C:\\DATA\\...\\JAN\\REPORT.TXT"},
    {Fn::Shorten, "C:\\WINDOWS\\SYSTEM\\X.DLL", "C:\\WINDOWS\\SYSTEM\\X.DLL"},
    {Fn::Shorten, "C:\\A\\B\\C\\D\\E\\F.TXT", "C:\\A\\...\\E\\F.TXT"},
    {Fn::Shorten, "C:\\1\\2\\3", "C:\\1\\2\\3"},
    {Fn::Shorten, "", ""},
    {Fn::Shorten, "C:\\表\\ソ\\表ソ\\ソ表.TXT", "C:\\表\\...\\表ソ\\ソ表.TXT"},
    {Fn::Shorten, "C:\\表\\ソ\\表.TXT", "C:\\表\\ソ\\表.TXT"},
    {Fn::NameOf, "C:\\DATA\\REPORT.TXT", "REPORT.TXT"},
    {Fn::NameOf, "C:\\DATA\\", ""},
    {Fn::NameOf, "REPORT.TXT", ""},
    {Fn::NameOf, "", ""},
    {Fn::NameOf, "C:\\表\\ソ.TXT", "ソ.TXT"},
    {Fn::NameOf, "C:\\ソ\\表", "表"},
    {Fn::NameNoExt, "C:\\DATA\\REPORT.TXT", "REPORT"},
    {Fn::NameNoExt, "C:\\DATA\\A.B.C", "A.B"},
    {Fn::NameNoExt, "C:\\DATA\\.PROFILE", ""},
    {Fn::NameNoExt, "C:\\DATA\\README", "README"},
    {Fn::NameNoExt, "C:\\DATA\\", ""},
    {Fn::NameNoExt, "README.TXT", ""},
    {Fn::NameNoExt, "C:\\DIR.X\\README", "README"},
    {Fn::NameNoExt, "C:\\表\\ソ.表.TXT", "ソ.表"},
    {Fn::FolderOf, "C:\\DATA\\REPORT.TXT", "C:\\DATA"},
    {Fn::FolderOf, "C:\\REPORT.TXT", "C:\\"},
    {Fn::FolderOf, "C:\\DATA\\", "C:\\DATA"},
    {Fn::FolderOf, "REPORT.TXT", ""},
    {Fn::FolderOf, "C:\\表\\ソ.TXT", "C:\\表"},
    {Fn::FolderOf, "C:\\ソ\\表\\", "C:\\ソ\\表"},
    {Fn::FolderOf, "AB\\X", "AB"},
};

// Each row of the table becomes a separate test for both parameterized tests below, so a failure
// points to its row.
class PathHelpers : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathHelpers, SplitAtBackslashes)
{
    const PathCase &c = GetParam();
    EXPECT_EQ(apply(c.fn, u(c.path), QLatin1Char('\\')), u(c.expected)) << c.path;
}

// The same cases on a "/" system; a "\" is then an ordinary character of a name.
TEST_P(PathHelpers, SplitAtSlashesWhereABackslashIsPartOfAName)
{
    const PathCase &c = GetParam();
    const QString path = u(c.path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString expected = u(c.expected).replace(QLatin1Char('\\'), QLatin1Char('/'));
    EXPECT_EQ(apply(c.fn, path, QLatin1Char('/')), expected) << c.path;
    EXPECT_EQ(apply(c.fn, u(c.path), QLatin1Char('/')), c.fn == Fn::Shorten ? u(c.path) : QString())
        << "no separator in " << c.path;
}

// Without this line the parameterized tests would have no rows to run on. They run as
// "Examples/PathHelpers", apart from the plain PathHelpers tests that follow.
INSTANTIATE_TEST_SUITE_P(Examples, PathHelpers, ::testing::ValuesIn(kPathCases));

// A leading "/" counts as a separator and is kept when it is all that is left, as with "C:\".
// "/home/ann/docs/report.txt" has four separators and is shortened; "/home/ann/report.txt" has
// three and is not.
TEST(PathHelpers, SlashRootTakesThePartOfADriveRoot)
{
    const QChar sep = QLatin1Char('/');
    EXPECT_EQ(FolderOfPath(u("/REPORT.TXT"), sep), u("/"));
    EXPECT_EQ(FolderOfPath(u("/home/REPORT.TXT"), sep), u("/home"));
    EXPECT_EQ(ShortenPath(u("/home/ann/docs/2024/report.txt"), sep), u("/home/.../2024/report.txt"));
    EXPECT_EQ(ShortenPath(u("/home/ann/report.txt"), sep), u("/home/ann/report.txt"));
    EXPECT_EQ(ShortenPath(u("/home/ann/docs/report.txt"), sep), u("/home/.../docs/report.txt"));
    EXPECT_EQ(NameOfPath(u("/home/ann/a\\b.txt"), sep), u("a\\b.txt"));
    EXPECT_EQ(NameNoExt(u("/home/ann/表.ソ"), sep), u("表"));
}

// Compares the call without a separator to the call with the platform's own, so the test holds
// whichever separator that is.
TEST(PathHelpers, DefaultSeparatorIsThePlatforms)
{
    const QString path = u("/A/B/C/D/E.TXT");
    const QChar sep = renzoku::platform::pathSeparator();
    EXPECT_EQ(ShortenPath(path), ShortenPath(path, sep));
    EXPECT_EQ(NameOfPath(path), NameOfPath(path, sep));
    EXPECT_EQ(NameNoExt(path), NameNoExt(path, sep));
    EXPECT_EQ(FolderOfPath(path), FolderOfPath(path, sep));
}

// Just the letters a to z may change. Ordinary Unicode upper-casing would also alter the
// full-width, Greek and Cyrillic rows and turn "ß" into two letters, giving a different file name.
TEST(UpperPath, OnlySingleByteLettersChange)
{
    const struct {
        const char *text;
        const char *expected;
    } table[] = {
        {"c:\\ａｂｃ\\abc.txt", "C:\\ａｂｃ\\ABC.TXT"},
        {"ｃ", "ｃ"},
        {"ﾌｧｲﾙ連続圧縮ﾌﾟﾛｸﾞﾗﾑ", "ﾌｧｲﾙ連続圧縮ﾌﾟﾛｸﾞﾗﾑ"},
        {"αβγω", "αβγω"},
        {"абвя", "абвя"},
        {"ａｚ", "ａｚ"},
        {"`az{AZ09@[", "`AZ{AZ09@["}, // the neighbours of a and z stay
        {"/home/ann/café.txt", "/HOME/ANN/CAFé.TXT"},
        {"ß ı ﬀ", "ß ı ﬀ"},
        {"表ソ", "表ソ"},
        {"", ""},
    };
    for (const auto &row : table)
        EXPECT_EQ(UpperPath(u(row.text)), u(row.expected)) << row.text;
}

TEST(UpperPath, LeavesItsArgumentAlone)
{
    const QString text = u("c:\\data");
    const QString copy = text;
    (void)UpperPath(text);
    EXPECT_EQ(text, copy);
}

class FileExistsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
    // closed on return, so its bytes are on disk before a test looks at it.
    QString make(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(u(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// Links are judged by what they point to, and an empty file counts. Folders, devices and pipes do
// not, even where they could be opened.
TEST_F(FileExistsTest, TrueOnlyForAReadableFile)
{
    const QString file = make("表ソ.TXT", "x");
    const QString empty = make("empty", "");
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("folder")));
    const QString fifo = dir.filePath(u("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(u("link"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString dangling = dir.filePath(u("dangling"));
    ASSERT_TRUE(QFile::link(dir.filePath(u("gone")), dangling));

    const struct {
        QString path;
        bool expected;
    } table[] = {
        {file, true},
        {empty, true},
        {link, true},
        {dir.filePath(u("folder")), false},
        {dir.filePath(u("missing.txt")), false},
        {dangling, false},
        {fifo, false}, // opening it would wait for a writer
        {QString(), false},
        {u("/dev/null"), false},
    };
    for (const auto &row : table)
        EXPECT_EQ(FileExists(row.path), row.expected) << row.path.toStdString();
}

TEST_F(FileExistsTest, FalseForAFileThatWillNotOpen)
{
    // File permissions do not bind root, but a write-only kernel setting does.
    QString unreadable = u("/proc/sys/vm/drop_caches");
    if (::geteuid() != 0) {
        unreadable = make("locked.txt", "x");
        ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    }
    // Covers a system without that kernel setting, where root has no file to try this on.
    if (!QFileInfo(unreadable).isFile())
        GTEST_SKIP() << "no unreadable file to be had here";
    // Confirms the set-up first: if the file could be read after all, the test stops here and does
    // not blame FileExists.
    ASSERT_NE(::access(QFile::encodeName(unreadable).constData(), R_OK), 0);
    EXPECT_FALSE(FileExists(unreadable));
}

} // namespace
