// LzhResult's table, the archiver command line, and LzhExec against the real library:
// absent, busy, and the failures that stop a run.
#include "engine_fixture.h"

#include <QThread>
#include <future>
#include <sys/stat.h>

#include "engine/lzh_result.h"
#include "ui/text/path_names.h"

using namespace renzoku;
using namespace renzoku::testing;
using engine::RunMode;

namespace {

struct ResultCase {
    int code;
    const char *line; // "" when none
    int verdict;
};

class LzhResultTable : public ::testing::TestWithParam<ResultCase> {};

TEST_P(LzhResultTable, GivesTheVerdictAndTheLine)
{
    queue::RunLog log;
    const ResultCase &c = GetParam();
    // The table holds codes as unsigned 16-bit values and the cast gives them their sign: 0x8005
    // is 32773, which becomes -32763. Values up to 32767 stay positive and count skipped files.
    EXPECT_EQ(engine::LzhResult(qint16(c.code), log), c.verdict);
    const QString line = QString::fromUtf8(c.line);
    EXPECT_EQ(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LzhResultTable,
    ::testing::Values(ResultCase{0, "", 0}, ResultCase{1, "　スキップされたファイルが 1あります", 0},
                      ResultCase{3, "　スキップされたファイルが 3あります", 0},
                      ResultCase{32767, "　スキップされたファイルが 32767あります", 0}, ResultCase{0x8000, "", 1},
                      ResultCase{0x8004, "", 1}, ResultCase{0x8005, "　圧縮する為のディスクの空きが足りません", -1},
                      ResultCase{0x8006, "　圧縮ﾌｧｲﾙ格納先が書き込みできません", -1}, ResultCase{0x8007, "", 1},
                      ResultCase{0x801F, "", 1}, ResultCase{0x802B, "", 1}, ResultCase{0x802C, "", 1},
                      ResultCase{0xFFFF, "", 1}));

struct LineCase {
    const char *opt, *tmp, *archive, *entry, *expected;
};

class CommandLineShape : public ::testing::TestWithParam<LineCase> {};

// The parts are the options, the work folder behind -w, the three fixed exclusions, the archive
// and the entry. The options go in as they are, since they may hold several switches; an empty one
// still leaves its blank, so that line starts with a space.
TEST_P(CommandLineShape, JoinsTheFivePartsWithSingleBlanks)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(engine::LzhCommandLine(QString::fromUtf8(c.opt), QString::fromUtf8(c.tmp), QString::fromUtf8(c.archive),
                                     QString::fromUtf8(c.entry)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineShape,
    ::testing::Values(
        LineCase{
            "u -+ -a1", "C:\\TEMP", "C:\\OUT\\MEMO.LZH", "C:\\DOC\\MEMO.TXT",
            "u -+ -a1 -wC:\\TEMP -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS C:\\OUT\\MEMO.LZH C:\\DOC\\MEMO.TXT"},
        LineCase{"u -+ -a1", "C:\\", "C:\\A.LZH", "C:\\A",
                 "u -+ -a1 -wC:\\ -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS C:\\A.LZH C:\\A"},
        LineCase{"", "/tmp", "/o/a.LZH", "/d/a", " -w/tmp -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS /o/a.LZH /d/a"},
        LineCase{"a -z", "/w", "/o/表.LZH", "/d/表ソ.txt",
                 "a -z -w/w -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS /o/表.LZH /d/表ソ.txt"},
        // A file name never splits into more arguments, nor passes for a switch.
        LineCase{"u", "/my work", "/o/my arc.LZH", "/d/a b.txt",
                 "u \"-w/my work\" -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS \"/o/my arc.LZH\" \"/d/a b.txt\""},
        LineCase{"u", "/w", "-r.LZH", "-x", "u -w/w -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS ./-r.LZH ./-x"},
        LineCase{"u", "/w", "/o/t.LZH", "/d/a\tb",
                 "u -w/w -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS /o/t.LZH \"/d/a\tb\""},
        // A double quote is doubled inside quotes, the escape of the archiver's line.
        LineCase{"u", "/w\"q", "/o/a\"b.LZH", "/d/a\"b",
                 "u \"-w/w\"\"q\" -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS "
                 "\"/o/a\"\"b.LZH\" \"/d/a\"\"b\""},
        LineCase{"u", "/w", "/o/q.LZH", "/d/say \"hi\"",
                 "u -w/w -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS /o/q.LZH "
                 "\"/d/say \"\"hi\"\"\""},
        LineCase{"u", "/w", "/o/b.LZH", "/d/a\\\"b",
                 "u -w/w -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS /o/b.LZH "
                 "\"/d/a\\\"\"b\""}));

TEST_F(EngineTest, TheDefaultLinePacksAFile)
{
    const QString entry = file(QStringLiteral("MEMO.TXT"), "memo\r\n");
    const QString archive = QDir(out).filePath(QStringLiteral("MEMO.LZH"));
    // Built without a run around it, so the log holds only what LzhExec itself writes, and that is
    // nothing on success; the header and progress lines come from the run.
    engine::LzhExecutor exec(library, settings, session.log, prompts, window);
    EXPECT_EQ(exec.LzhExec(entry, archive), 0);
    EXPECT_EQ(exec.lastCode(), 0);
    EXPECT_TRUE(session.log.isEmpty());
    EXPECT_EQ(lhasaData(archive), QByteArray("memo\r\n"));
    // u leaves an up-to-date member alone: not a skip.
    EXPECT_EQ(exec.LzhExec(entry, archive), 0);
    EXPECT_EQ(exec.lastCode(), 0);
}

TEST_F(EngineTest, PathsWithBlanksAndLeadingDashesArePackedAsThemselves)
{
    const QString spaced = file(QStringLiteral("my notes.txt"), "spaced");
    const QString tabbed = file(QStringLiteral("-tab\there.txt"), "tabbed");
    // The work folder gets a blank as well, because it travels in the same line as the paths. It
    // must be in the settings before run() is called.
    const QString workDir = root.filePath(QStringLiteral("work dir"));
    QDir().mkpath(workDir);
    settings.Dir_Tmp = workDir;
    queueUp({spaced, tabbed});
    run(RunMode::FileN);
    // The log is printed on failure, as it tells which of the two entries was refused and why.
    EXPECT_EQ(session.queue.count(), 0) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(unlhaMembers(QDir(out).filePath(QStringLiteral("my notes.txt.LZH"))),
              (QMap<QString, QByteArray>{{QStringLiteral("my notes.txt"), "spaced"}}));
    EXPECT_EQ(unlhaMembers(QDir(out).filePath(QStringLiteral("-tab\there.txt.LZH"))),
              (QMap<QString, QByteArray>{{QStringLiteral("-tab\there.txt"), "tabbed"}}));
}

TEST_F(EngineTest, APathHoldingANulFailsWithoutACall)
{
    // A job-list line may hold one; the line would end there and name another file.
    const QString real = file(QStringLiteral("a"));
    queueUp({real + QChar(0) + QStringLiteral("b")});
    engine::LzhExecutor exec(library, settings, session.log, prompts, window);
    EXPECT_EQ(exec.LzhExec(session.queue.entry(0), QDir(out).filePath(QStringLiteral("a.LZH"))), 1);
    EXPECT_EQ(exec.lastCode(), engine::kCodeBadCommandLine);
    EXPECT_TRUE(exec.lastMessage().contains(QStringLiteral("NUL"))) << exec.lastMessage().toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(EngineTest, WithoutTheLibraryEveryEntryFailsAndTheRunGoesOn)
{
    QTemporaryDir empty;
    // The variable is changed for the whole process and read again by CheckLibrary(), so the two
    // belong together in this order. The next test's SetUp() points it back to the built library.
    qputenv("RENZOKU_SYSTEM_DIR", QFile::encodeName(empty.path()));
    library.CheckLibrary();
    ASSERT_FALSE(library.LibraryPresent());
    const QString a = file(QStringLiteral("a.txt")), b = file(QStringLiteral("b.txt"));
    queueUp({a, b});
    const engine::RunSummary summary = run(RunMode::Kolvex);
    const QString failed = QStringLiteral("　圧縮できませんでした");
    // An absent library gives no reason line and no message box, only the general failure for each
    // entry, and the run still reaches its normal closing line.
    EXPECT_EQ(logLines(), (QStringList{engine::EntryHeaderLine(a), QStringLiteral("　圧縮中です"), failed,
                                       engine::EntryHeaderLine(b), QStringLiteral("　圧縮中です"), failed,
                                       QStringLiteral("全て終了しました")}));
    EXPECT_EQ(summary.failed, 2);
    EXPECT_FALSE(summary.interrupted);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(session.queue.entries(), (QStringList{a, b}));
}

TEST_F(EngineTest, ABusyLibraryIsNotCalledAndTheEntryFails)
{
    // A second thread sits inside Unlha, held in the progress callback at the start of its
    // file, until the run has met the busy library.
    const QString other = file(QStringLiteral("other.txt"), QByteArray(100000, 'o'));
    const QString mine = file(QStringLiteral("mine.txt")), also = file(QStringLiteral("also.txt"));
    // The constructor returns only once the other thread is inside the callback, so the library is
    // certain to be busy from here until release().
    HeldCaller second(library, other, QDir(work).filePath(QStringLiteral("other.LZH")));
    // A fatal failure leaves the test at once; the destructor of `second` then frees and joins the
    // thread.
    ASSERT_NE(library.UnLhaGetRunning(), 0);

    queueUp({mine, also});
    const engine::RunSummary summary = run(RunMode::Kolvex);
    // Comes before the checks because other.LZH is complete only when the held call has returned
    // and its thread is joined.
    second.release();

    // Once for every entry that meets the busy library; the run goes on.
    EXPECT_EQ(prompts.messages, QStringList(2, QStringLiteral("現在UNLHA.DLLは使用中です")));
    const QStringList failedLines{QStringLiteral("　圧縮中です"), QStringLiteral("　圧縮できませんでした")};
    EXPECT_EQ(logLines(), QStringList{engine::EntryHeaderLine(mine)} + failedLines +
                              QStringList{engine::EntryHeaderLine(also)} + failedLines +
                              QStringList{QStringLiteral("全て終了しました")});
    EXPECT_EQ(summary.failed, 2);
    EXPECT_FALSE(summary.interrupted);
    EXPECT_EQ(session.queue.entries(), (QStringList{mine, also}));
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("mine.LZH"))));
    // The refused entries must not have disturbed the call that was under way.
    EXPECT_TRUE(lhasaTestsOk(QDir(work).filePath(QStringLiteral("other.LZH"))));
}

// A run that meets a stop code: the entries before stay packed and leave the queue, the
// failing one and every later one stay, and no later entry is logged.
struct StopCase {
    // Selects the branch in breakDestination() and also names the test, so a new case needs a
    // change in both places.
    const char *name;
    const char *reasonLine;
};

class StopVerdict : public EngineTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Makes `out` unusable in the case's way; false with `why` when this machine cannot.
    bool breakDestination(QString *why)
    {
        const std::string name = GetParam().name;
        if (name == "DiskFull")
            return mountTmpfs(out, "size=64k", 0, why);
        if (name == "ReadOnlyDestination")
            return mountTmpfs(out, "size=64k", MS_RDONLY, why);
        return QDir(out).removeRecursively(); // DestinationGone
    }
};

TEST_P(StopVerdict, EndsTheRunWithInterrupted)
{
    const QString small = file(QStringLiteral("small.txt"), "tiny");
    QByteArray noise;
    quint32 x = 7;
    for (int i = 0; i < 512 * 1024; ++i) {
        x = x * 1664525u + 1013904223u;
        noise.append(char(x >> 24));
    }
    const QString big = file(QStringLiteral("big.bin"), noise);
    const QString later = file(QStringLiteral("later.txt"));
    const QString gone = QDir(in).filePath(QStringLiteral("gone"));
    QString why;
    if (!breakDestination(&why)) {
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        return; // it ran in a user namespace
    }
    const bool fullDisk = std::string(GetParam().name) == "DiskFull";
    // On a full disk the small file still fits and is packed; elsewhere it is the first to fail.
    queueUp(fullDisk ? QStringList{small, big, later, gone} : QStringList{big, later, gone});

    const engine::RunSummary summary = run(RunMode::Kolvex);

    QStringList expected;
    if (fullDisk)
        expected += QStringList{engine::EntryHeaderLine(small), QStringLiteral("　圧縮中です"),
                                QStringLiteral("　圧縮正常終了しました")};
    expected += QStringList{engine::EntryHeaderLine(big), QStringLiteral("　圧縮中です"),
                            QString::fromUtf8(GetParam().reasonLine), QStringLiteral("　圧縮できませんでした"),
                            QStringLiteral("中断しました")};
    EXPECT_EQ(logLines(), expected);
    EXPECT_TRUE(summary.interrupted);
    EXPECT_EQ(session.queue.entries(), (QStringList{big, later, gone}));
    EXPECT_FALSE(session.CancelRequested);
    if (fullDisk) {
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("small.LZH")});
        EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("small.LZH"))), QByteArray("tiny"));
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopVerdict,
                         ::testing::Values(StopCase{"DiskFull", "　圧縮する為のディスクの空きが足りません"},
                                           StopCase{"ReadOnlyDestination", "　圧縮ﾌｧｲﾙ格納先が書き込みできません"},
                                           StopCase{"DestinationGone", "　圧縮ﾌｧｲﾙ格納先が書き込みできません"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
