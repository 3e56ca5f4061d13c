// The compression run end to end: the three modes, missing and hidden entries, skipped
// files, cancel, the archive-name prompt, progress.
#include "engine_fixture.h"

#include <QThread>
#include <sys/resource.h>

#include "engine/thread_wake.h"
#include "ui/text/path_names.h"

using namespace renzoku;
using namespace renzoku::testing;
using engine::RunMode;

namespace {

// Drives whole compression runs over real temporary folders and checks what each leaves behind in
// the log, the queue, the window events and the output folder. A test writes its inputs with
// file(), queues the returned paths with queueUp() and calls run(), which builds a new
// CompressionRun over the fixture's session. Settings, hooks and scripted answers must therefore
// be in place before that call. Finished archives are read back by the external lhasa and unlha
// programs, so the check does not depend on the run's own report.
QStringList packedLines(const QString &entry)
{
    return {QStringLiteral("[ ") + text::ShortenPath(entry) + QStringLiteral(" ]"), QStringLiteral("　圧縮中です"),
            QStringLiteral("　圧縮正常終了しました")};
}

struct ModeCase {
    const char *name;
    RunMode mode;
    bool ucase;
    const char *archiveName;             // mode Normal only
    QMap<QString, QStringList> archives; // archive -> member files, in packing order
};

// EngineTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RunModes : public EngineTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RunModes, PackEveryEntryAndEmptyTheQueue)
{
    const ModeCase &c = GetParam();
    settings.UCase = c.ucase;
    session.ArchiveName = QString::fromUtf8(c.archiveName);
    // The names cover one extension, two dots, no extension and non-ASCII text. In Shift_JIS both
    // 表 and ソ end in the byte 0x5C, a backslash, so code that looked for separators byte by byte
    // would cut that name.
    const QStringList names{QStringLiteral("memo.txt"), QStringLiteral("A.B.TXT"), QStringLiteral("README"),
                            QStringLiteral("表ソ.doc")};
    QStringList entries;
    QMap<QString, QByteArray> data;
    for (const QString &n : names) {
        // Each file holds its own name, so swapped members show up in the comparison: "contents of
        // memo.txt" with its newline is 21 bytes, repeated 50 times to 1050.
        data[n] = QStringLiteral("contents of %1\n").arg(n).toUtf8().repeated(50);
        entries << file(n, data[n]);
    }
    queueUp(entries);

    const engine::RunSummary summary = run(c.mode);

    EXPECT_TRUE(summary.started);
    EXPECT_EQ(summary.packed, 4);
    EXPECT_FALSE(summary.interrupted);
    // Three lines for each of the four entries plus the closing line make 13, in queue order.
    QStringList expectedLog;
    for (const QString &e : entries)
        expectedLog += packedLines(e);
    expectedLog << QStringLiteral("全て終了しました");
    EXPECT_EQ(logLines(), expectedLog);
    EXPECT_TRUE(session.queue.isEmpty());
    // Nothing is left to pack, so the buttons stay off and the archive name is cleared; with
    // entries left over both go the other way, as MissingHiddenAndFolderEntriesStayQueued checks.
    EXPECT_FALSE(session.runButtonsEnabled());
    EXPECT_EQ(session.ArchiveName, QString());
    // The indexes count up to 3 although every entry leaves the queue, so packing one entry must
    // not shift the position of the next while the run lasts.
    EXPECT_EQ(window.events, (QStringList{"lock", "show 0", "show 1", "show 2", "show 3", "unlock"}));

    // QMap keeps its keys sorted and QDir::Name sorts the listing, so both sides line up whatever
    // the packing order, and a stray extra archive fails the test too.
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList(c.archives.keys()));
    for (auto it = c.archives.begin(); it != c.archives.end(); ++it) {
        const QString archive = QDir(out).filePath(it.key());
        QMap<QString, QByteArray> expected;
        // The map compares names with contents but loses the order. This joins the data in packing
        // order, which is how lhasa prints it, so the last check of the loop also proves the order
        // of the members.
        QByteArray all;
        for (const QString &m : it.value()) {
            expected[m] = data[m];
            all += data[m];
        }
        EXPECT_EQ(unlhaMembers(archive), expected) << it.key().toStdString();
        EXPECT_TRUE(lhasaTestsOk(archive)) << it.key().toStdString();
        EXPECT_EQ(lhasaData(archive), all) << it.key().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunModes,
    ::testing::Values(
        ModeCase{"Kolvex",
                 RunMode::Kolvex,
                 false,
                 "",
                 {{"memo.LZH", {"memo.txt"}},
                  {"A.B.LZH", {"A.B.TXT"}},
                  {"README.LZH", {"README"}},
                  {"表ソ.LZH", {"表ソ.doc"}}}},
        ModeCase{"KolvexUpperCase",
                 RunMode::Kolvex,
                 true,
                 "",
                 {{"MEMO.LZH", {"memo.txt"}},
                  {"A.B.LZH", {"A.B.TXT"}},
                  {"README.LZH", {"README"}},
                  {"表ソ.LZH", {"表ソ.doc"}}}},
        ModeCase{"FileN",
                 RunMode::FileN,
                 false,
                 "",
                 {{"memo.txt.LZH", {"memo.txt"}},
                  {"A.B.TXT.LZH", {"A.B.TXT"}},
                  {"README.LZH", {"README"}},
                  {"表ソ.doc.LZH", {"表ソ.doc"}}}},
        ModeCase{"Normal", RunMode::Normal, false, "Arc", {{"Arc.LZH", {"memo.txt", "A.B.TXT", "README", "表ソ.doc"}}}},
        ModeCase{"NormalUpperCase",
                 RunMode::Normal,
                 true,
                 "ｱｰｶｲﾌﾞarc",
                 {{"ｱｰｶｲﾌﾞARC.LZH", {"memo.txt", "A.B.TXT", "README", "表ソ.doc"}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Both entries map to a.LZH, so the second call must add to the archive that the first one made
// instead of replacing it. The members carry no folder: sub/a.doc comes out as a.doc.
TEST_F(EngineTest, EntriesOfOneNameShareTheirArchive)
{
    const QString a = file(QStringLiteral("a.txt"), "text"), b = file(QStringLiteral("sub/a.doc"), "doc");
    queueUp({a, b});
    run(RunMode::Kolvex);
    EXPECT_TRUE(session.queue.isEmpty());
    EXPECT_EQ(unlhaMembers(QDir(out).filePath(QStringLiteral("a.LZH"))),
              (QMap<QString, QByteArray>{{QStringLiteral("a.txt"), "text"}, {QStringLiteral("a.doc"), "doc"}}));
}

TEST_F(EngineTest, ARelativeEntryGetsANamedArchive)
{
    // As a hand-written job-list file may hold it: found from the current directory.
    file(QStringLiteral("memo.txt"), "relative");
    // The current directory belongs to the whole process, so it is put back straight after the
    // run, before any check.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(in));
    queueUp({QStringLiteral("memo.txt")});
    run(RunMode::Kolvex);
    QDir::setCurrent(previous);
    EXPECT_EQ(logLines().value(0), QStringLiteral("[ memo.txt ]"));
    EXPECT_TRUE(session.queue.isEmpty());
    // Hidden files are listed as well, because an entry whose base name was lost would give an
    // archive called ".LZH", which a plain listing leaves out.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("memo.LZH")});
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("memo.LZH"))), QByteArray("relative"));
}

TEST_F(EngineTest, TheArchiverRunsOnAWorkerWhileEventsFlow)
{
    const QString a = file(QStringLiteral("a.txt"));
    queueUp({a});
    QThread *worker = nullptr;
    bool eventDuringCall = false;
    bool inCall = false;
    struct Window : RecordingWindow {
        std::function<void(const std::function<void()> &)> wrap;
        void runResponsive(const std::function<void()> &work) override { wrap(work); }
    } w;
    w.wrap = [&](const std::function<void()> &work) {
        // Posted before the call: only an event loop running during the call delivers it
        // while the call is still in progress.
        inCall = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { eventDuringCall = inCall; }, Qt::QueuedConnection);
        w.RecordingWindow::runResponsive([&] {
            worker = QThread::currentThread();
            work();
        });
        inCall = false;
    };
    engine::CompressionRun r(session, *panes, w, prompts, settings, library);
    r.Run(RunMode::Kolvex);
    EXPECT_TRUE(eventDuringCall);
    EXPECT_NE(worker, nullptr);
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_TRUE(session.queue.isEmpty());
}

TEST_F(EngineTest, MissingHiddenAndFolderEntriesStayQueued)
{
    const QString gone = QDir(in).filePath(QStringLiteral("gone.txt"));
    const QString hidden = file(QStringLiteral(".hidden"));
    const QString folder = QDir(in).filePath(QStringLiteral("sub"));
    QDir().mkpath(folder);
    const QString memo = file(QStringLiteral("memo.txt"));
    queueUp({gone, hidden, QString(), folder, memo});
    session.ArchiveName = QStringLiteral("KEPT");

    const engine::RunSummary summary = run(RunMode::Kolvex);

    // A folder is there, but it is not a file to pack: its line says what it is.
    QStringList expected(3, QStringLiteral("　存在しません"));
    expected << QStringLiteral("　通常のファイルではありません");
    expected += packedLines(memo);
    expected << QStringLiteral("全て終了しました");
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(summary.missing, 3);
    EXPECT_EQ(summary.notRegular, 1);
    EXPECT_EQ(summary.packed, 1);
    EXPECT_EQ(session.queue.entries(), (QStringList{gone, hidden, QString(), folder}));
    for (int i = 0; i < session.queue.count(); ++i)
        EXPECT_FALSE(session.queue.isSelected(i));
    EXPECT_TRUE(session.runButtonsEnabled());
    EXPECT_EQ(session.ArchiveName, QStringLiteral("KEPT")); // the queue is not empty
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("memo.LZH")});
}

TEST_F(EngineTest, AnExcludedFileIsASkipAndCountsAsPacked)
{
    const QString swap = file(QStringLiteral("pagefile.sys"));
    queueUp({swap});
    const engine::RunSummary summary = run(RunMode::FileN);
    EXPECT_EQ(logLines(),
              (QStringList{QStringLiteral("[ ") + text::ShortenPath(swap) + QStringLiteral(" ]"),
                           QStringLiteral("　圧縮中です"), QStringLiteral("　スキップされたファイルが 1あります"),
                           QStringLiteral("　圧縮正常終了しました"), QStringLiteral("全て終了しました")}));
    EXPECT_TRUE(session.queue.isEmpty());
    // The summary keeps it apart from the packed ones: no archive holds it.
    EXPECT_EQ(summary.packed, 0);
    EXPECT_EQ(summary.leftOut, 1);
}

TEST_F(EngineTest, CancelIsHonouredBeforeTheNextEntry)
{
    const QString a = file(QStringLiteral("a.txt")), b = file(QStringLiteral("b.txt")),
                  c = file(QStringLiteral("c.txt"));
    queueUp({a, b, c});
    window.onPump = [&](int pump) {
        if (pump == 2)
            session.CancelRequested = true; // the click arrives while entry b is about to start
    };
    const engine::RunSummary summary = run(RunMode::Kolvex);
    QStringList expected = packedLines(a);
    expected << QStringLiteral("中断しました");
    EXPECT_EQ(logLines(), expected);
    EXPECT_TRUE(summary.interrupted);
    EXPECT_EQ(session.queue.entries(), (QStringList{b, c}));
    EXPECT_FALSE(session.CancelRequested);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("a.LZH")});
    EXPECT_EQ(window.events.last(), QStringLiteral("unlock"));
}

// A stop is seen before every entry, missing ones too: a long list of missing entries
// ends at once.
TEST_F(EngineTest, CancelIsSeenAtAMissingEntryToo)
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString gone1 = QDir(in).filePath(QStringLiteral("x")), gone2 = QDir(in).filePath(QStringLiteral("y"));
    queueUp({a, gone1, gone2});
    window.duringCall = [&] { session.CancelRequested = true; };
    run(RunMode::Kolvex);
    QStringList expected = packedLines(a);
    expected << QStringLiteral("中断しました");
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(session.queue.entries(), (QStringList{gone1, gone2}));
}

TEST_F(EngineTest, NormalModeWithoutANameAsksAndAnEmptyAnswerChangesNothing)
{
    const QString a = file(QStringLiteral("a.txt"));
    queueUp({a});
    session.log.AddExec(QStringLiteral("previous run"));
    // A refused prompt must leave no trace: no lock or unlock event, the old log line kept and the
    // queue as it was.
    prompts.inputAnswers = {ScriptedPrompts::kCancel};
    const engine::RunSummary summary = run(RunMode::Normal);
    EXPECT_FALSE(summary.started);
    EXPECT_EQ(prompts.inputPrompts, QStringList{QStringLiteral("圧縮ファイル名を入力してください")});
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("previous run")});
    EXPECT_EQ(session.queue.entries(), QStringList{a});
    EXPECT_TRUE(window.events.isEmpty());

    prompts.inputAnswers = {QStringLiteral("bundle")};
    EXPECT_TRUE(run(RunMode::Normal).started);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("bundle.LZH")});
}

// How a worker wakes the run's thread: the wake's function runs on the application's thread
// when it lets events through, once for wakes that came together; also where no descriptor
// is left for the eventfd (it then goes as a queued call, one run per wake).
TEST_F(EngineTest, AWakeFromAnotherThreadRunsOnTheApplicationsThread)
{
    for (const bool descriptorsLeft : {true, false}) {
        SCOPED_TRACE(descriptorsLeft ? "eventfd" : "no descriptor left");
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
        if (!descriptorsLeft) {
            const int lowest = ::dup(0); // every lower descriptor is open
            ASSERT_GE(lowest, 0);
            ::close(lowest);
            rlimit none = old;
            none.rlim_cur = rlim_t(lowest);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        }
        QList<Qt::HANDLE> ranOn;
        auto wake = std::make_unique<engine::ThreadWake>([&] { ranOn << QThread::currentThreadId(); });
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
        std::thread([&] {
            wake->wake();
            wake->wake();
        }).join();
        EXPECT_TRUE(ranOn.isEmpty()); // nothing before events are let through
        for (int i = 0; i < 10 && ranOn.size() < (descriptorsLeft ? 1 : 2); ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(ranOn, QList<Qt::HANDLE>(descriptorsLeft ? 1 : 2, QThread::currentThreadId()));
        wake.reset();
    }
}

TEST_F(EngineTest, ProgressArrivesWhileTheArchiverWorks)
{
    if (!library.hasProgress())
        GTEST_SKIP() << "the library reports no progress";
    QByteArray big;
    quint32 x = 12345;
    for (int i = 0; i < (4 << 20); ++i) {
        x = x * 1103515245u + 12345u;
        big.append(char(x >> 24));
    }
    const QString entry = file(QStringLiteral("big.bin"), big);
    queueUp({QDir(in).filePath(QStringLiteral("gone")), entry});
    run(RunMode::Kolvex);
    ASSERT_FALSE(window.progressSeen.isEmpty());
    const engine::RunProgress last = window.progressSeen.last();
    EXPECT_EQ(last.entry, 1);
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(last.total, quint64(big.size()));
    EXPECT_EQ(last.done, last.total);
    EXPECT_TRUE(window.progressDuringCall.contains(true)); // the event loop ran during Unlha
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("big.LZH"))), big);
}

} // namespace
