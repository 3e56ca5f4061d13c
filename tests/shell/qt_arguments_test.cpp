// The command line is the user's: Qt gets the program name and -platform/-display only, so
// a file named like any of Qt's options reaches the program.
#include "shell/qt_arguments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every option QApplication and its platforms take out of argv, in both spellings where Qt
// accepts two dashes.
const char *const kQtOptions[] = {
    "-platform",      "-platformpluginpath",
    "-platformtheme", "-plugin",
    "-qmljsdebugger", "-qwindowgeometry",
    "-qwindowicon",   "-qwindowtitle",
    "-reverse",       "-session",
    "-style",         "-stylesheet",
    "-widgetcount",   "-display",
    "-geometry",      "-title",
    "-icon",          "-name",
    "-nograb",        "-dograb",
    "-sync",          "-visual",
    "-ncols",         "-cmap",
    "-fontengine",    "--reverse",
    "--platform",     "--display",
    "--style",        "-testability",
};

class QtArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    void TearDown() override { QDir::setCurrent(old); }

    static void touch(const char *name)
    {
        QFile f(QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    QString old;
};

std::vector<char *> argvOf(std::vector<std::string> &args)
{
    std::vector<char *> v;
    for (std::string &a : args)
        v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

TEST_F(QtArgumentsTest, FileNamedLikeEachQtOptionIsTheProgramsAndQtSeesNoneOfThem)
{
    for (const char *option : kQtOptions) {
        touch(option);
        // The option before a file of the current folder, as in `renzoku -reverse memo.txt`.
        std::vector<std::string> args{"renzoku", option, "memo.txt"};
        auto argv = argvOf(args);
        renzoku::QtArguments split(static_cast<int>(args.size()), argv.data());
        EXPECT_EQ(split.argc(), 1) << option;
        EXPECT_STREQ(split.argv()[0], "renzoku");
        EXPECT_EQ(split.argv()[1], nullptr);
        EXPECT_EQ(split.program(), (QStringList{QString::fromLatin1(option), QStringLiteral("memo.txt")})) << option;
    }
}

TEST_F(QtArgumentsTest, PlatformAndDisplayThatNameNoFileGoToQt)
{
    struct {
        std::vector<std::string> args;
        std::vector<std::string> qt;
        QStringList program;
    } table[] = {
        {{"renzoku", "-platform", "offscreen", "a.txt"}, {"renzoku", "-platform", "offscreen"}, {"a.txt"}},
        {{"renzoku", "a.txt", "--display", ":7", "b.txt"}, {"renzoku", "--display", ":7"}, {"a.txt", "b.txt"}},
        // Without its value the option is no option: the program passes it over as no file.
        {{"renzoku", "a.txt", "-display"}, {"renzoku"}, {"a.txt", "-display"}},
        {{"renzoku", "-reverse", "-style", "fusion", "/U"}, {"renzoku"}, {"-reverse", "-style", "fusion", "/U"}},
    };
    for (auto &row : table) {
        auto argv = argvOf(row.args);
        renzoku::QtArguments split(static_cast<int>(row.args.size()), argv.data());
        std::vector<std::string> qt(split.argv(), split.argv() + split.argc());
        EXPECT_EQ(qt, row.qt);
        EXPECT_EQ(split.argv()[split.argc()], nullptr);
        EXPECT_EQ(split.program(), row.program);
    }
}

// The real application object: it honours -platform and is not turned right-to-left by a
// file named "-reverse".
TEST_F(QtArgumentsTest, ApplicationHonoursPlatformAndLeavesTheFilesAlone)
{
    touch("-reverse");
    touch("-style");
    std::vector<std::string> args{"renzoku", "-platform", "offscreen", "-reverse", "-style", "windows"};
    auto argv = argvOf(args);
    renzoku::QtArguments split(static_cast<int>(args.size()), argv.data());
    QApplication app(split.argc(), split.argv());
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(split.program(), (QStringList{"-reverse", "-style", "windows"}));
}

} // namespace
