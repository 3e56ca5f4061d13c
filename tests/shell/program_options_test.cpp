// `renzoku --help` and `renzoku --version`: answered on stdout with status 0 before any
// window, so they work where no display can be opened at all.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct OptionCase {
    const char *name;
    const char *argument;
    const char *firstLine; // what stdout starts with
};

class ProgramOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOption, PrintsToStdoutAndEndsWithoutAWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profile = dir.filePath(QStringLiteral("RENZOK.INI"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform that cannot start here: making the application object would abort.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("RENZOKU_PROFILE"), profile);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RENZOKU_BIN_DIR "/renzoku"), QStringList{QString::fromLatin1(GetParam().argument)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QString::fromUtf8(GetParam().firstLine))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QLatin1Char('\n'))) << out.toStdString();
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(profile)); // the settings were never touched
}

INSTANTIATE_TEST_SUITE_P(Options, ProgramOption,
                         ::testing::Values(OptionCase{"help", "--help", "usage: renzoku [FILE...]"},
                                           OptionCase{"version", "--version", "renzoku " RENZOKU_VERSION "\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
