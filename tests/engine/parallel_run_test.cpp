// A run that packs several entries at once: its log, queue and archives against the same
// run one entry at a time, also when it is cancelled or the disk is full; the busy check
// with the run's own calls under way.
#include "engine_fixture.h"

using namespace renzoku;
using namespace renzoku::testing;
using engine::RunMode;

namespace {

constexpr int kJobs = 4;

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

// What a run left: its log, the queue, and every file of the destination with its bytes.
struct Outcome {
    QStringList log;
    QStringList queue;
    QMap<QString, QByteArray> archives;
    int packed = 0, leftOut = 0, failed = 0, missing = 0;
    bool interrupted = false;
    QStringList shown; // the window's events

    bool operator==(const Outcome &o) const
    {
        return log == o.log && queue == o.queue && archives == o.archives && packed == o.packed &&
               leftOut == o.leftOut && failed == o.failed && missing == o.missing && interrupted == o.interrupted &&
               shown == o.shown;
    }
};

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << "log:\n"
        << o.log.join(QLatin1Char('\n')).toStdString() << "\nqueue: " << o.queue.join(QLatin1Char(' ')).toStdString()
        << "\narchives: " << o.archives.keys().join(QLatin1Char(' ')).toStdString() << "\npacked " << o.packed
        << " left out " << o.leftOut << " failed " << o.failed << " missing " << o.missing
        << (o.interrupted ? " interrupted" : "") << "\nwindow: " << o.shown.join(QLatin1Char(' ')).toStdString();
}

class ParallelRun : public EngineTest {
protected:
    // Runs `entries` with `jobs` into a fresh destination folder `name`.
    Outcome runInto(const QString &name, const QStringList &entries, RunMode mode, int jobs)
    {
        const QString dest = root.filePath(name);
        EXPECT_TRUE(QDir().mkpath(dest));
        session.queue.clear();
        queueUp(entries);
        panes = std::make_unique<queue::FolderPanes>(in, dest);
        window.events.clear();
        window.pumps = 0;
        const engine::RunSummary s = run(mode, jobs);
        return outcomeOf(dest, s);
    }
    Outcome outcomeOf(const QString &dest, const engine::RunSummary &s)
    {
        Outcome o;
        o.log = logLines();
        o.queue = session.queue.entries();
        for (const QString &f : QDir(dest).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            o.archives.insert(f, readFile(QDir(dest).filePath(f)));
        o.packed = s.packed;
        o.leftOut = s.leftOut;
        o.failed = s.failed;
        o.missing = s.missing;
        o.interrupted = s.interrupted;
        o.shown = window.events;
        return o;
    }
    // Thirty entries: a large one first (it finishes last), missing and hidden ones, an
    // excluded one (a skip), and names that share an archive.
    QStringList mixedQueue()
    {
        QStringList entries{file(QStringLiteral("big.bin"), noise(3 << 20, 1))};
        for (int i = 0; i < 20; ++i)
            entries << file(QStringLiteral("f%1.txt").arg(i),
                            QStringLiteral("file %1 ").arg(i).toUtf8().repeated(200 * i + 1));
        entries << QDir(in).filePath(QStringLiteral("gone.txt")) << file(QStringLiteral(".hidden"))
                << file(QStringLiteral("pagefile.sys"));
        // Three entries of one archive (f3) in Kolvex mode, two of one in FileN mode.
        entries << file(QStringLiteral("sub/f3.doc"), "doc") << file(QStringLiteral("sub2/f3.doc"), noise(200000, 3))
                << file(QStringLiteral("sub/f4.txt"), "again");
        for (int i = 0; i < 3; ++i)
            entries << file(QStringLiteral("t%1.txt").arg(i), noise(1000 * (i + 1), 10 + i));
        return entries;
    }
};

class ParallelModes : public ParallelRun, public ::testing::WithParamInterface<RunMode> {};

TEST_P(ParallelModes, LogQueueAndArchivesAreThoseOfTheRunOneByOne)
{
    const QStringList entries = mixedQueue();
    const Outcome one = runInto(QStringLiteral("one"), entries, GetParam(), 1);
    const Outcome many = runInto(QStringLiteral("many"), entries, GetParam(), kJobs);
    EXPECT_EQ(many, one);
    EXPECT_EQ(one.packed, 27);
    EXPECT_EQ(one.leftOut, 1); // the excluded file
    EXPECT_EQ(one.missing, 2);
    EXPECT_FALSE(one.interrupted);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(QLatin1Char('\n')).toStdString();
    for (auto it = many.archives.begin(); it != many.archives.end(); ++it)
        EXPECT_TRUE(lhasaTestsOk(root.filePath(QStringLiteral("many/") + it.key()))) << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, ParallelModes, ::testing::Values(RunMode::Kolvex, RunMode::FileN),
                         [](const auto &info) {
                             return std::string(info.param == RunMode::Kolvex ? "Kolvex" : "FileN");
                         });

TEST_F(ParallelRun, ModeNormalStaysOneAtATime)
{
    session.ArchiveName = QStringLiteral("ALL");
    QStringList entries;
    for (int i = 0; i < 6; ++i)
        entries << file(QStringLiteral("n%1.txt").arg(i), noise(20000, quint32(i)));
    const Outcome one = runInto(QStringLiteral("one"), entries, RunMode::Normal, 1);
    session.ArchiveName = QStringLiteral("ALL");
    const Outcome many = runInto(QStringLiteral("many"), entries, RunMode::Normal, kJobs);
    EXPECT_EQ(many, one);
    EXPECT_EQ(one.archives.keys(), QStringList{QStringLiteral("ALL.LZH")});
}

// Many calls end and report progress at the same time, each on a thread of its own, behind
// a large first entry: what they tell reaches the window on the run's thread only, for an
// entry it has been shown, and the large entry's last report comes before its outcome.
TEST_F(ParallelRun, ManyCallsEndingAndReportingAtOnceReachOnlyTheRunThread)
{
    if (!library.hasProgress())
        GTEST_SKIP() << "the library reports no progress";
    const QByteArray large = noise(1 << 20, 299);
    QStringList entries{file(QStringLiteral("large.bin"), large)};
    for (int i = 0; i < 60; ++i)
        entries << file(QStringLiteral("p%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                        noise(3000 + 97 * i, quint32(300 + i)));
    const Qt::HANDLE runThread = QThread::currentThreadId();
    int elsewhere = 0, notShown = 0;
    qsizetype wholeAtLine = -1; // log lines when the large file's last report came
    window.onProgress = [&](const engine::RunProgress &p) {
        elsewhere += QThread::currentThreadId() != runThread ? 1 : 0;
        notShown += window.events.contains(QStringLiteral("show %1").arg(p.entry)) ? 0 : 1;
        if (p.entry == 0 && p.done == quint64(large.size()) && p.total == p.done && wholeAtLine < 0)
            wholeAtLine = logLines().size();
    };
    const Outcome many = runInto(QStringLiteral("many"), entries, RunMode::FileN, kJobs);
    EXPECT_EQ(many.packed, entries.size());
    EXPECT_FALSE(many.interrupted);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(notShown, 0);
    EXPECT_EQ(wholeAtLine, 2); // its header and "　圧縮中です", not yet its outcome
}

// The cancel comes at the same point of both runs: when the fifth existing entry is about
// to start (the run lets events through before each start, as one by one).
TEST_F(ParallelRun, ACancelGivesTheLogAndQueueOfTheRunOneByOne)
{
    QStringList entries;
    for (int i = 0; i < 12; ++i) {
        entries << file(QStringLiteral("c%1.txt").arg(i), noise(i == 1 ? (1 << 20) : 5000, quint32(i)));
        if (i == 2)
            entries << QDir(in).filePath(QStringLiteral("gone%1").arg(i));
    }
    window.onPump = [&](int pump) {
        if (pump == 5)
            session.CancelRequested = true;
    };
    const Outcome one = runInto(QStringLiteral("one"), entries, RunMode::Kolvex, 1);
    const Outcome many = runInto(QStringLiteral("many"), entries, RunMode::Kolvex, kJobs);
    EXPECT_EQ(many, one);
    EXPECT_EQ(one.packed, 4);
    EXPECT_TRUE(one.interrupted);
    EXPECT_EQ(one.queue, QStringList{entries[3]} + entries.mid(5));
    EXPECT_EQ(one.log.last(), QStringLiteral("中断しました"));
}

// The disk is full from the start: the run sees it before the first start and lets one
// entry try first, so the log, the queue and the disk are those of the run one by one.
TEST_F(ParallelRun, AFullDiskStopsTheRunAfterTheRunningEntries)
{
    QString why;
    const QString full = root.filePath(QStringLiteral("full"));
    if (!mountTmpfs(full, "size=64k", 0, &why)) {
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        return; // it ran in a user namespace
    }
    QFile filler(QDir(full).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {}
    filler.close();
    const QByteArray fillerBytes = readFile(filler.fileName());

    QStringList entries;
    for (int i = 0; i < 8; ++i)
        entries << file(QStringLiteral("d%1.txt").arg(i), noise(3000, quint32(i)));
    auto runFull = [&](int jobs) {
        session.queue.clear();
        queueUp(entries);
        panes = std::make_unique<queue::FolderPanes>(in, full);
        const engine::RunSummary s = run(RunMode::Kolvex, jobs);
        return outcomeOf(full, s);
    };
    const Outcome one = runFull(1);
    const Outcome many = runFull(kJobs);

    const QStringList failed{QStringLiteral("　圧縮中です"), QStringLiteral("　圧縮する為のディスクの空きが足りません"),
                             QStringLiteral("　圧縮できませんでした")};
    QStringList expectedOne = QStringList{engine::EntryHeaderLine(entries[0])} + failed;
    EXPECT_EQ(one.log, expectedOne + QStringList{QStringLiteral("中断しました")});
    EXPECT_EQ(many.failed, 1);
    EXPECT_EQ(many.log, one.log);
    EXPECT_EQ(many.queue, entries);
    EXPECT_EQ(many.queue, one.queue);
    EXPECT_EQ(many.archives, one.archives);
    EXPECT_EQ(many.archives.keys(), QStringList{QStringLiteral("filler")});
    EXPECT_EQ(many.archives.value(QStringLiteral("filler")), fillerBytes);
    EXPECT_TRUE(many.interrupted);
}

// The disk fills up in the middle of the run. Which of the entries running together gets
// the last free page is chance; what holds: the log reads as one by one, entry by entry in
// queue order, the run ends interrupted, every entry logged as packed is a whole archive
// and has left the queue, every other one is still queued.
TEST_F(ParallelRun, ADiskThatFillsUpMidRunIsLoggedInQueueOrder)
{
    QString why;
    const QString small = root.filePath(QStringLiteral("small"));
    if (!mountTmpfs(small, "size=48k", 0, &why)) {
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        return; // it ran in a user namespace
    }
    QStringList entries;
    for (int i = 0; i < 30; ++i)
        entries << file(QStringLiteral("m%1.txt").arg(i, 2, 10, QLatin1Char('0')), noise(1500, quint32(100 + i)));
    panes = std::make_unique<queue::FolderPanes>(in, small);
    queueUp(entries);
    const engine::RunSummary s = run(RunMode::Kolvex, kJobs);
    const QStringList log = logLines();

    ASSERT_TRUE(s.interrupted);
    ASSERT_EQ(log.last(), QStringLiteral("中断しました"));
    int line = 0, firstStop = -1; // the first entry the full disk stopped
    QStringList stillQueued;
    for (int i = 0; i < entries.size() && line < log.size() - 1; ++i) {
        ASSERT_EQ(log.value(line), engine::EntryHeaderLine(entries[i])) << "line " << line;
        ASSERT_EQ(log.value(line + 1), QStringLiteral("　圧縮中です"));
        if (log.value(line + 2) == QStringLiteral("　圧縮正常終了しました")) {
            EXPECT_EQ(lhasaData(QDir(small).filePath(QStringLiteral("m%1.LZH").arg(i, 2, 10, QLatin1Char('0')))),
                      readFile(entries[i]));
            line += 3;
            continue;
        }
        ASSERT_EQ(log.value(line + 2), QStringLiteral("　圧縮する為のディスクの空きが足りません"));
        ASSERT_EQ(log.value(line + 3), QStringLiteral("　圧縮できませんでした"));
        if (firstStop < 0)
            firstStop = i;
        stillQueued << entries[i];
        line += 4;
    }
    ASSERT_GE(firstStop, 0);
    EXPECT_EQ(line, log.size() - 1);
    int logged = 0;
    for (const QString &l : log)
        logged += l.startsWith(QStringLiteral("[ ")) ? 1 : 0;
    stillQueued += entries.mid(logged);
    EXPECT_EQ(session.queue.entries(), stillQueued);
    EXPECT_EQ(s.packed + s.failed, logged);
}

// A large first entry meets the full disk while small ones run beside it: from then on no
// entry starts. Those started before are logged after it, at most jobs - 1 of them, in
// queue order; the rest stay queued and are not logged; no temporary file is left.
TEST_F(ParallelRun, AStopVerdictStartsNoFurtherEntry)
{
    QString why;
    const QString small = root.filePath(QStringLiteral("mib"));
    if (!mountTmpfs(small, "size=1m", 0, &why)) {
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        return; // it ran in a user namespace
    }
    QStringList entries{file(QStringLiteral("large.bin"), noise(3 << 20, 7))};
    for (int i = 0; i < 40; ++i)
        entries << file(QStringLiteral("s%1.txt").arg(i, 2, 10, QLatin1Char('0')), noise(800, quint32(200 + i)));
    for (int jobs : {1, kJobs, 16}) {
        SCOPED_TRACE(jobs);
        for (const QString &f : QDir(small).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(small).filePath(f));
        session.queue.clear();
        queueUp(entries);
        panes = std::make_unique<queue::FolderPanes>(in, small);
        const engine::RunSummary s = run(RunMode::Kolvex, jobs);
        const QStringList log = logLines();
        ASSERT_TRUE(s.interrupted);
        ASSERT_EQ(log.value(0), engine::EntryHeaderLine(entries[0]));
        ASSERT_EQ(log.mid(1, 3), (QStringList{QStringLiteral("　圧縮中です"),
                                              QStringLiteral("　圧縮する為のディスクの空きが足りません"),
                                              QStringLiteral("　圧縮できませんでした")}));
        QStringList stillQueued{entries[0]};
        int line = 4, i = 1;
        for (; line < log.size() - 1; ++i) {
            ASSERT_LT(i, entries.size());
            ASSERT_EQ(log.value(line), engine::EntryHeaderLine(entries[i])) << "line " << line;
            ASSERT_EQ(log.value(line + 1), QStringLiteral("　圧縮中です"));
            if (log.value(line + 2) == QStringLiteral("　圧縮正常終了しました")) {
                line += 3;
                continue;
            }
            ASSERT_EQ(log.value(line + 2), QStringLiteral("　圧縮する為のディスクの空きが足りません"));
            stillQueued << entries[i];
            line += 4;
        }
        EXPECT_EQ(log.last(), QStringLiteral("中断しました"));
        EXPECT_LE(i - 1, jobs - 1) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(session.queue.entries(), stillQueued + entries.mid(i));
        EXPECT_EQ(s.packed + s.failed, i);
        const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left.size(), s.packed) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// A destination that cannot be written is found before the first start: one entry is
// started and its lines say so, whatever the number of jobs.
TEST_F(ParallelRun, AnUnwritableDestinationIsToldOnce)
{
    QString why;
    const QString readOnly = root.filePath(QStringLiteral("ro"));
    if (!mountTmpfs(readOnly, "size=64k", MS_RDONLY, &why)) {
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        return; // it ran in a user namespace
    }
    QStringList entries;
    for (int i = 0; i < 10; ++i)
        entries << file(QStringLiteral("w%1.txt").arg(i), noise(2000, quint32(i)));
    const Outcome many = [&] {
        queueUp(entries);
        panes = std::make_unique<queue::FolderPanes>(in, readOnly);
        const engine::RunSummary s = run(RunMode::Kolvex, kJobs);
        return outcomeOf(readOnly, s);
    }();
    EXPECT_EQ(many.log, (QStringList{engine::EntryHeaderLine(entries[0]), QStringLiteral("　圧縮中です"),
                                     QStringLiteral("　圧縮ﾌｧｲﾙ格納先が書き込みできません"),
                                     QStringLiteral("　圧縮できませんでした"), QStringLiteral("中断しました")}));
    EXPECT_EQ(many.queue, entries);
    EXPECT_TRUE(many.archives.isEmpty());
}

// The run's own calls inside the library are no busy library: the runs above meet no
// busy message. Another caller inside it is, for every entry that meets it.
TEST_F(ParallelRun, AnotherCallerInsideTheLibraryMakesItBusy)
{
    const QString other = file(QStringLiteral("other.txt"), QByteArray(100000, 'o'));
    QStringList entries;
    for (int i = 0; i < 6; ++i)
        entries << file(QStringLiteral("b%1.txt").arg(i));
    HeldCaller second(library, other, QDir(work).filePath(QStringLiteral("other.LZH")));
    ASSERT_NE(library.UnLhaGetRunning(), 0);

    queueUp(entries);
    const engine::RunSummary s = run(RunMode::Kolvex, kJobs);
    second.release();

    EXPECT_EQ(prompts.messages, QStringList(6, QStringLiteral("現在UNLHA.DLLは使用中です")));
    QStringList expected;
    for (const QString &e : entries)
        expected += QStringList{engine::EntryHeaderLine(e), QStringLiteral("　圧縮中です"),
                                QStringLiteral("　圧縮できませんでした")};
    expected << QStringLiteral("全て終了しました");
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(s.failed, 6);
    EXPECT_EQ(session.queue.entries(), entries);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

} // namespace
