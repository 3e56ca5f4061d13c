// renzoku-batch as a script runs it: the log on stdout, the summary, the exit status.
#include "engine_fixture.h"

#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>

#include "batch_process.h"
#include "platform/text_codec.h"

using namespace renzoku;
using namespace renzoku::testing;

namespace {

class Batch : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        profile = root.filePath(QStringLiteral("RENZOK.INI"));
        writeProfile(false);
    }
    void writeProfile(bool ucase)
    {
        ASSERT_TRUE(writeFile(profile, (QStringLiteral("[Renzoku Win16]\r\nDir_Tmp=") + work +
                                        QStringLiteral("\r\nUCase=") + (ucase ? "True" : "False") + "\r\n")
                                           .toUtf8()));
    }
    BatchResult batch(const QStringList &args, const QByteArray &systemDir = RENZOKU_SYSTEM_DIR_BUILD,
                      const QString &workingDir = QString())
    {
        BatchLaunch launch;
        launch.args = QStringList{QStringLiteral("--profile"), profile} + args;
        launch.workingDir = workingDir;
        launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QString::fromUtf8(systemDir));
        launch.env.insert(QStringLiteral("RENZOKU_PROFILE"), root.filePath(QStringLiteral("unused.ini")));
        return runBatch(launch);
    }
    // Runs renzoku-batch with `args`, sends it `signal` once its first line is on stdout (its
    // handlers are in place by then) and returns its stdout lines; it must end stopped.
    QStringList runSignalled(const QStringList &args, int signal)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RENZOKU_BIN_DIR "/renzoku-batch"), args);
        if (!p.waitForStarted()) {
            ADD_FAILURE() << "renzoku-batch did not start";
            return {};
        }
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(1000);
        ::kill(pid_t(p.processId()), signal);
        if (!p.waitForFinished(120000)) {
            ADD_FAILURE() << "renzoku-batch did not end after the signal";
            p.kill();
            p.waitForFinished();
            return {};
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A job-list file of one file and then `count` missing entries.
    QString missingEntriesJob(int count)
    {
        QStringList lines{in, out, QStringLiteral("N"), file(QStringLiteral("a.txt"))};
        for (int i = 0; i < count; ++i)
            lines << QDir(in).filePath(QStringLiteral("gone%1").arg(i));
        const QString job = root.filePath(QStringLiteral("MISSING.RZF"));
        EXPECT_TRUE(writeFile(job, platform::encodeLines(lines)));
        return job;
    }
    QString profile;
};

TEST_F(Batch, PacksTheNamedFilesAndSummarises)
{
    const QString a = file(QStringLiteral("a.txt"), "aaa"), b = file(QStringLiteral("表ソ.txt"), "bbb");
    const QString gone = QDir(in).filePath(QStringLiteral("gone"));
    const BatchResult r = batch({QStringLiteral("--out"), out, a, gone, b});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, (QStringList{engine::EntryHeaderLine(a), QStringLiteral("　圧縮中です"),
                                  QStringLiteral("　圧縮正常終了しました"), QStringLiteral("　存在しません"),
                                  engine::EntryHeaderLine(b), QStringLiteral("　圧縮中です"),
                                  QStringLiteral("　圧縮正常終了しました"), QStringLiteral("全て終了しました"),
                                  QStringLiteral("renzoku-batch: 2 packed, 0 failed, 1 missing")}));
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("表ソ.LZH"))), QByteArray("bbb"));
}

TEST_F(Batch, ABareFileNameIsQueuedAsItsFullPath)
{
    const QString memo = file(QStringLiteral("memo.txt"), "m");
    const BatchResult r =
        batch({QStringLiteral("--out"), out, QStringLiteral("memo.txt")}, RENZOKU_SYSTEM_DIR_BUILD, in);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), engine::EntryHeaderLine(memo));
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("memo.LZH"))), QByteArray("m"));
}

struct ModeCase {
    const char *name;
    QStringList args;    // before --out and the file
    const char *archive; // what the file a.txt is packed into
};

class BatchModes : public Batch, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BatchModes, NameTheArchiveAsTheRunButtonsDo)
{
    const QString a = file(QStringLiteral("a.txt"), "mode");
    const BatchResult r = batch(GetParam().args + QStringList{QStringLiteral("--out"), out, a});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromUtf8(GetParam().archive)});
    EXPECT_EQ(lhasaData(QDir(out).filePath(QString::fromUtf8(GetParam().archive))), QByteArray("mode"));
}

INSTANTIATE_TEST_SUITE_P(Modes, BatchModes,
                         ::testing::Values(ModeCase{"defaultIsKolvex", {}, "a.LZH"},
                                           ModeCase{"kolvex", {"--mode", "kolvex"}, "a.LZH"},
                                           ModeCase{"filen", {"--mode", "filen"}, "a.txt.LZH"},
                                           ModeCase{"normal", {"--mode", "normal", "--name", "Week"}, "Week.LZH"},
                                           ModeCase{"gnuForms", {"--mode=normal", "--name=Week"}, "Week.LZH"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Batch, RunsAJobListFileWithoutTouchingIt)
{
    writeProfile(true);
    const QString a = file(QStringLiteral("a.txt"), "one"), b = file(QStringLiteral("b.txt"), "two");
    const QString job = root.filePath(QStringLiteral("JOB.RZF"));
    ASSERT_TRUE(writeFile(job, platform::encodeLines({in, out, QStringLiteral("bundle"), a, b})));
    const QByteArray before = readFile(job);
    const QDateTime modified = QFileInfo(job).lastModified();

    const BatchResult r = batch({QStringLiteral("--mode"), QStringLiteral("normal"), job});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.last(), QStringLiteral("renzoku-batch: 2 packed, 0 failed, 0 missing"));
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("BUNDLE.LZH"))), QByteArray("onetwo"));
    EXPECT_EQ(readFile(job), before);
    EXPECT_EQ(QFileInfo(job).lastModified(), modified);

    // --name and --out override the file.
    const QString other = root.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    EXPECT_EQ(batch({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--name"), QStringLiteral("x"),
                     QStringLiteral("--out"), other, job})
                  .exitCode,
              0);
    EXPECT_TRUE(lhasaTestsOk(QDir(other).filePath(QStringLiteral("X.LZH"))));
}

TEST_F(Batch, WithoutTheLibraryEveryEntryFails)
{
    QTemporaryDir empty;
    const QString a = file(QStringLiteral("a.txt"));
    const BatchResult r = batch({QStringLiteral("--out"), out, a}, QFile::encodeName(empty.path()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.mid(2), (QStringList{QStringLiteral("　圧縮できませんでした"), QStringLiteral("全て終了しました"),
                                         QStringLiteral("renzoku-batch: 0 packed, 1 failed, 0 missing")}));
}

TEST_F(Batch, AStoppedRunExitsWithTwo)
{
    QString why;
    if (!mountTmpfs(out, "size=64k", MS_RDONLY, &why)) {
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        return; // it ran in a user namespace
    }
    const QString a = file(QStringLiteral("a.txt")), b = file(QStringLiteral("b.txt"));
    const BatchResult r = batch({QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--out"), out, a, b});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.mid(2),
              (QStringList{QStringLiteral("　圧縮ﾌｧｲﾙ格納先が書き込みできません"),
                           QStringLiteral("　圧縮できませんでした"), QStringLiteral("中断しました"),
                           QStringLiteral("renzoku-batch: 0 packed, 1 failed, 0 missing, 1 not run (stopped)")}));
    // Two at once: b starts unless a's stop is known by then; what ran is logged in order.
    const BatchResult two = batch({QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--out"), out, a, b});
    EXPECT_EQ(two.exitCode, 2);
    const QStringList failed{QStringLiteral("　圧縮中です"), QStringLiteral("　圧縮ﾌｧｲﾙ格納先が書き込みできません"),
                             QStringLiteral("　圧縮できませんでした")};
    QStringList expected = QStringList{engine::EntryHeaderLine(a)} + failed;
    const bool bRan = two.out.contains(engine::EntryHeaderLine(b));
    if (bRan)
        expected += QStringList{engine::EntryHeaderLine(b)} + failed;
    expected << QStringLiteral("中断しました")
             << (bRan ? QStringLiteral("renzoku-batch: 0 packed, 2 failed, 0 missing, 0 not run (stopped)")
                      : QStringLiteral("renzoku-batch: 0 packed, 1 failed, 0 missing, 1 not run (stopped)"));
    EXPECT_EQ(two.out, expected);
}

TEST_F(Batch, AllCoresPrintTheLogOfOneAtATime)
{
    QStringList files;
    for (int i = 0; i < 24; ++i)
        files << file(QStringLiteral("p%1.txt").arg(i),
                      QStringLiteral("line %1\n").arg(i).toUtf8().repeated(300 * i + 1));
    files.insert(5, QDir(in).filePath(QStringLiteral("gone")));
    const QString one = root.filePath(QStringLiteral("one")), all = root.filePath(QStringLiteral("all"));
    QDir().mkpath(one);
    QDir().mkpath(all);
    const BatchResult sequential =
        batch(QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--out"), one} + files);
    const BatchResult parallel = batch(QStringList{QStringLiteral("--out"), all} + files); // default: every core
    EXPECT_EQ(sequential.exitCode, 1);
    EXPECT_EQ(parallel.exitCode, 1);
    EXPECT_EQ(parallel.out, sequential.out);
    EXPECT_EQ(sequential.out.last(), QStringLiteral("renzoku-batch: 24 packed, 0 failed, 1 missing"));
    const QStringList archives = QDir(one).entryList(QDir::Files);
    EXPECT_EQ(QDir(all).entryList(QDir::Files), archives);
    for (const QString &a : archives)
        EXPECT_EQ(readFile(QDir(all).filePath(a)), readFile(QDir(one).filePath(a))) << a.toStdString();
}

TEST_F(Batch, ALowLimitOnOpenFilesPacksFewerAtOnceAndLosesNoEntry)
{
    // ulimit -n 24 left room for about eight entries at once: fifteen failed some with
    // "Too many open files", which one at a time packs.
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << file(QStringLiteral("n%1.txt").arg(i), QByteArray("descriptor ").repeated(20000 + i));
    const QString out = root.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    BatchLaunch launch;
    launch.args = QStringList{QStringLiteral("--profile"), profile, QStringLiteral("--jobs"), QStringLiteral("15"),
                              QStringLiteral("--out"),     out} +
                  files;
    launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    launch.env.insert(QStringLiteral("RENZOKU_PROFILE"), root.filePath(QStringLiteral("unused.ini")));
    launch.childSetup = [] {
        const rlimit limit{24, 24};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    const BatchResult r = runBatch(launch);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(r.out.size() - 1), QStringLiteral("renzoku-batch: 40 packed, 0 failed, 0 missing"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 40);
}

TEST_F(Batch, SigintStopsTheRunBeforeTheNextFile)
{
    // The signal is sent once the first header is on stdout (the handler is in place by
    // then); it lands while the large first file or one of the many small ones is packed,
    // and the run stops before the next.
    QByteArray noise;
    quint32 x = 99;
    for (int i = 0; i < (8 << 20); ++i) {
        x = x * 1664525u + 1013904223u;
        noise.append(char(x >> 24));
    }
    QStringList args{QStringLiteral("--profile"), profile, QStringLiteral("--out"), out,
                     file(QStringLiteral("big.bin"), noise)};
    for (int i = 0; i < 40; ++i)
        args << file(QStringLiteral("s%1.txt").arg(i));
    const QStringList lines = runSignalled(args, SIGINT);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("中断しました"));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("not run (stopped)"))) << lines.last().toStdString();
}

// A signal during a long list of missing entries stops it at once: missing entries are
// tested for the stop too. The signal goes when the first line is on stdout; the run cannot
// get far before it, since nobody reads its output meanwhile and the pipe holds a few
// thousand lines.
struct SignalCase {
    const char *name;
    int signal;
    int jobs;
};

class BatchSignal : public Batch, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(BatchSignal, StopsAtAMissingEntry)
{
    constexpr int kMissing = 20000;
    const QString job = missingEntriesJob(kMissing);
    const QStringList out = runSignalled(
        {QStringLiteral("--profile"), profile, QStringLiteral("--jobs"), QString::number(GetParam().jobs), job},
        GetParam().signal);
    ASSERT_GE(out.size(), 2);
    EXPECT_EQ(out.at(out.size() - 2), QStringLiteral("中断しました"));
    const int missing = int(out.count(QStringLiteral("　存在しません")));
    EXPECT_LT(missing, kMissing / 2);
    EXPECT_EQ(out.last(), QStringLiteral("renzoku-batch: 1 packed, 0 failed, %1 missing, %2 not run (stopped)")
                              .arg(missing)
                              .arg(kMissing - missing));
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignal,
                         ::testing::Values(SignalCase{"SIGTERM_jobs1", SIGTERM, 1},
                                           SignalCase{"SIGTERM_jobs4", SIGTERM, 4},
                                           SignalCase{"SIGINT_jobs4", SIGINT, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

// With its stdout unread, the run soon waits on a full pipe among its missing entries, so
// it is still running when the signals come.
struct SecondSignalCase {
    const char *name;
    bool ignoredAtStart; // as under nohup
};

class BatchSecondSignal : public Batch, public ::testing::WithParamInterface<SecondSignalCase> {};

TEST_P(BatchSecondSignal, EndsTheRunAtOnceUnlessTheSignalIsIgnored)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    p.setProcessEnvironment(env);
    if (GetParam().ignoredAtStart)
        p.setChildProcessModifier([] { std::signal(SIGINT, SIG_IGN); });
    p.start(QStringLiteral(RENZOKU_BIN_DIR "/renzoku-batch"),
            {QStringLiteral("--profile"), profile, missingEntriesJob(20000)});
    ASSERT_TRUE(p.waitForStarted());
    while (!p.canReadLine() && p.state() == QProcess::Running)
        p.waitForReadyRead(1000);
    QThread::msleep(200); // the pipe fills
    ::kill(pid_t(p.processId()), SIGINT);
    QThread::msleep(100);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (GetParam().ignoredAtStart) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("renzoku-batch: 1 packed, 0 failed, 20000 missing"));
    } else {
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(lines.contains(QStringLiteral("中断しました")));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSecondSignal,
                         ::testing::Values(SecondSignalCase{"caught", false}, SecondSignalCase{"ignored", true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct UsageCase {
    const char *name;
    // "%a" is an existing file, "%j" a job-list file whose archive name would leave the
    // destination (so it has none), "%o" the destination.
    QStringList args;
};

class BatchUsage : public Batch, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BatchUsage, IsRefusedWith64AndNothingIsWritten)
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString job = root.filePath(QStringLiteral("J.RZF"));
    ASSERT_TRUE(writeFile(job, platform::encodeLines({in, out, QStringLiteral("../outside"), a})));
    QStringList args;
    for (QString arg : GetParam().args)
        args << arg.replace(QStringLiteral("%a"), a)
                    .replace(QStringLiteral("%j"), job)
                    .replace(QStringLiteral("%o"), out);
    const BatchResult r = batch(args);
    EXPECT_EQ(r.exitCode, 64);
    // One line saying what is wrong, then where to read more; not the whole help.
    const QStringList err = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(err.first().startsWith(QStringLiteral("renzoku-batch: "))) << r.err.toStdString();
    EXPECT_EQ(err.last(), QStringLiteral("Try 'renzoku-batch --help'."));
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUsage,
    ::testing::Values(UsageCase{"nothingNamed", {}}, UsageCase{"unknownMode", {"--mode", "fast", "%j"}},
                      UsageCase{"unknownOption", {"--fast", "%j"}}, UsageCase{"filesWithoutOut", {"%a"}},
                      UsageCase{"normalWithoutName", {"--mode", "normal", "%j"}},
                      UsageCase{"jobListAmongFiles", {"--out", "%o", "%a", "%j"}},
                      UsageCase{"nameWithSpace", {"--mode", "normal", "--name", "a b", "%j"}},
                      UsageCase{"outNotAFolder", {"--out", "%a", "%a"}}, UsageCase{"missingValue", {"%j", "--out"}},
                      UsageCase{"unknownModeGnuForm", {"--mode=fast", "%j"}},
                      UsageCase{"unknownOptionWithValue", {"--fast=1", "%j"}},
                      UsageCase{"helpWithAValue", {"--help=x"}},
                      UsageCase{"nameLeavingTheFolder", {"--mode", "normal", "--name", "../x", "%j"}},
                      UsageCase{"nameWithSlash", {"--mode", "normal", "--name", "a/b", "%j"}},
                      UsageCase{"nameWithYen", {"--mode", "normal", "--name", "a\\b", "%j"}},
                      UsageCase{"nameTooLong", {"--mode=normal", "--name", std::string(252, 'n').c_str(), "%j"}},
                      UsageCase{"emptyName", {"--mode", "normal", "--name=", "%j"}},
                      UsageCase{"nameDot", {"--mode", "normal", "--name", ".", "%j"}},
                      UsageCase{"nameDotDot", {"--mode", "normal", "--name", "..", "%j"}},
                      UsageCase{"nameWithAControlCharacter", {"--mode", "normal", "--name", "a\x01b", "%j"}},
                      UsageCase{"nameWithATab", {"--mode", "normal", "--name", "a\tb", "%j"}},
                      UsageCase{"noJobs", {"--jobs", "0", "%j"}}, UsageCase{"jobsNotANumber", {"--jobs=all", "%j"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Batch, HelpAndVersion)
{
    const BatchResult help = batch({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.value(0).startsWith(QStringLiteral("usage: renzoku-batch")));
    const BatchResult version = batch({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    library.CheckLibrary();
    EXPECT_EQ(version.out, QStringList{QStringLiteral("renzoku-batch %1 (archiver library %2)")
                                           .arg(QStringLiteral(RENZOKU_VERSION))
                                           .arg(library.LibraryVersion() / 100.0, 0, 'f', 2)});
}

} // namespace
