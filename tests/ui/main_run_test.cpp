// Runs from the main window through the real archiver library: each mode, the window
// locked exactly as the run asks and responsive meanwhile, cancel, a close during a run.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <map>
#include <QTimer>
#include <QToolButton>
#include <csignal>

#include "engine/compression_run.h"
#include "modal_answer.h"
#include "platform/file_list.h"
#include "shell/close_on_signal.h"
#include "ui/wrapping_menu_bar.h"
#include "window_fixture.h"

using namespace renzoku;
using renzoku::test::WindowTest;

namespace {

// lhasa, an independent reader, tests the archive ("t") and lists its members ("l").
QStringList lhasaMembers(const QString &archive)
{
    // Returns true only if lhasa ended by itself within 30 seconds with exit code 0; a missing
    // program fails waitForFinished and gives false too. The output is copied before the result is
    // returned, so a caller must look at the result before using it.
    auto run = [&](const char *command, QString *out) {
        QProcess p;
        p.start(QStringLiteral("lhasa"), {QString::fromLatin1(command), archive});
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return ok;
    };
    QString listing;
    // The test comes first, so a damaged archive that could still be listed is reported as failed.
    // The marker is no possible member list here, so it shows up as a mismatch in the caller's
    // comparison.
    if (!run("t", nullptr) || !run("l", &listing))
        return {QStringLiteral("<lhasa failed>")};
    QStringList names;
    // The listing frames its members with two dashed lines. Lines count as members only while
    // exactly one has been seen, which leaves out the column headings before it and the totals
    // after the second.
    int rules = 0;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("----")))
            ++rules;
        else if (rules == 1 && !line.trimmed().isEmpty())
            names.append(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).last());
    }
    // Sorted, so the packing order inside an archive does not matter; expected lists have to be
    // written in sorted order as well.
    names.sort();
    return names;
}

} // namespace

class RunTest : public WindowTest {
protected:
    // Starts the window with the real library and queues the three visible source files through
    // the add-all button. It returns void because the ASSERT_ macros leave a function with a plain
    // return.
    void startWithQueue()
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(window->library().LibraryPresent()) << "libunlha.so in " RENZOKU_SYSTEM_DIR_BUILD;
        QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
        ASSERT_EQ(window->session().queue.count(), 3);
    }
    // Calls `at` once, when the first entry is being packed.
    void onFirstCompressing(std::function<void()> at)
    {
        // The window is the context object, so the connection ends with it. The flag lives inside
        // the mutable lambda: the "compressing" lines of the second and third entry find it set
        // and do nothing.
        QObject::connect(&window->session().log, &queue::RunLog::lineAppended, window.get(),
                         [at, done = false](const QString &line) mutable {
                             if (!done && line == QString::fromUtf8(engine::kLogCompressing)) {
                                 done = true;
                                 at();
                             }
                         });
    }
};

TEST_F(RunTest, EachModeWritesItsArchives)
{
    using Members = std::map<QString, QStringList>; // archive -> what lhasa finds in it
    struct Case {
        int mode;
        Members archives;
    };
    const Case cases[] = {
        {0, {{"A.LZH", {"a.txt"}}, {"B.LZH", {"b.dat"}}, {"C.LZH", {"c"}}}},
        {1, {{QStringLiteral("まとめ.LZH"), {"a.txt", "b.dat", "c"}}}},
        {2, {{"A.TXT.LZH", {"a.txt"}}, {"B.DAT.LZH", {"b.dat"}}, {"C.LZH", {"c"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        for (const QString &f : QDir(dst).entryList(QDir::Files))
            QFile::remove(dst + "/" + f);
        startWithQueue();
        prompts.answers = {QStringLiteral("まとめ")};
        if (c.mode < 2)
            QTest::mouseClick(child<QPushButton>(c.mode == 0 ? "btnUnall_0" : "btnUnall_1"), Qt::LeftButton);
        else
            window->btnUnall_Click(2); // the hidden third button
        Members found;
        for (const QString &archive : QDir(dst).entryList(QDir::Files))
            found[archive] = lhasaMembers(dst + "/" + archive);
        EXPECT_EQ(found, c.archives) << window->session().log.lines().join("\n").toStdString();
        EXPECT_TRUE(window->session().queue.isEmpty());
        EXPECT_EQ(window->session().log.lines().last(), "全て終了しました");
        EXPECT_FALSE(child<QPushButton>("btnUnall_0")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("btnCancel")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("btnUnall_2")->isVisible()); // never shown, a run neither
        EXPECT_TRUE(child("pnlLeft")->isEnabled());
        EXPECT_FALSE(child("progressBar")->isVisible());
        window->close();
        window.reset();
    }
}

TEST_F(RunTest, TheWindowIsLockedExactlyAsTheRunSays)
{
    startWithQueue();
    QStringList disabled;
    bool cancelEnabled = false, progressShown = false, lockedMenuOpened = true;
    QString progressText;
    onFirstCompressing([&]() {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->objectName().isEmpty() && !w->isEnabled() && w->parentWidget() && w->parentWidget()->isEnabled() &&
                w->isVisibleTo(window.get()))
                disabled.append(w->objectName());
        }
        for (QAction *a : window->menuBar()->actions()) {
            if (!a->isEnabled())
                disabled.append(a->objectName() + "(menu)");
        }
        for (const char *item : {"mnuOpen", "mnuSave", "mnuSaveAs", "mnuLogCopy", "mnuLogSave"}) {
            if (!child<QAction>(item)->isEnabled())
                disabled.append(QString::fromLatin1(item) + "(item)");
        }
        cancelEnabled = child<QPushButton>("btnCancel")->isEnabled();
        progressShown = child("progressBar")->isVisible();
        progressText = child<QLabel>("progressText")->text();
        // A locked item of the menu bar answers neither a click nor its access key.
        auto *bar = qobject_cast<ui::WrappingMenuBar *>(window->menuBar());
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(child<QAction>("mnuHelp")).center());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(child<QMenu>("mnuFile")->menuAction()).center());
        QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
        lockedMenuOpened = child<QMenu>("mnuFile")->isVisible();
    });
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    disabled.sort();
    EXPECT_EQ(disabled,
              (QStringList{"btnUnall_0", "btnUnall_1", "mnuAbout(menu)", "mnuDefault(menu)", "mnuExit(menu)",
                           "mnuFile(menu)", "mnuFont(menu)", "mnuHelp(menu)", "mnuLog(menu)", "mnuLogCopy(item)",
                           "mnuLogSave(item)", "mnuMkdir(menu)", "mnuName(menu)", "mnuOpen(item)", "mnuOption(menu)",
                           "mnuSave(item)", "mnuSaveAs(item)", "pnlLeft", "pnlRight"}));
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(progressText, "1 / 3");
    EXPECT_TRUE(desktop.help.isEmpty());
    EXPECT_FALSE(lockedMenuOpened);
    for (QAction *a : window->menuBar()->actions())
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(RunTest, CancelStopsAfterTheEntryBeingPacked)
{
    startWithQueue();
    window->setRunJobs(1);
    // The click arrives through the event loop while the run works.
    onFirstCompressing([&]() {
        QTimer::singleShot(0, window.get(),
                           [this]() { QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton); });
    });
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    EXPECT_EQ(QDir(dst).entryList(QDir::Files), QStringList{"A.LZH"});
    EXPECT_EQ(window->session().queue.entries(), (QStringList{src + "/b.dat", src + "/c"}));
    EXPECT_EQ(window->session().log.lines().last(), "中断しました");
    EXPECT_FALSE(window->session().CancelRequested);
    EXPECT_TRUE(child<QPushButton>("btnUnall_0")->isEnabled());
}

TEST_F(RunTest, CancelInAParallelRunLetsTheRunningEntriesFinish)
{
    startWithQueue();
    window->setRunJobs(2);
    // The click arrives while the first entries are packed: those finish and are logged in
    // queue order, nothing starts after it.
    onFirstCompressing([&]() {
        QTimer::singleShot(0, window.get(),
                           [this]() { QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton); });
    });
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    const QStringList all{src + "/a.txt", src + "/b.dat", src + "/c"};
    const QStringList log = window->session().log.lines();
    const int packed = int(log.count(QString::fromUtf8(engine::kLogPacked)));
    ASSERT_GE(packed, 1);
    QStringList expected;
    for (int i = 0; i < packed; ++i)
        expected << engine::EntryHeaderLine(all[i]) << QString::fromUtf8(engine::kLogCompressing)
                 << QString::fromUtf8(engine::kLogPacked);
    expected << "中断しました";
    EXPECT_EQ(log, expected);
    EXPECT_EQ(window->session().queue.entries(), all.mid(packed));
    EXPECT_EQ(QDir(dst).entryList(QDir::Files), (QStringList{"A.LZH", "B.LZH", "C.LZH"}.mid(0, packed)));
    EXPECT_TRUE(child<QPushButton>("btnUnall_0")->isEnabled());
}

// A stop asked for by the cancel button or by closing the window shows at once, while
// the file is still being packed: the cancel button is done, the bar below the panes says
// the run stops after this file. The run log stays as designed.
TEST_F(RunTest, AStopShowsAtOnceWhileTheFileIsPacked)
{
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "close" : "cancel");
        startWithQueue();
        window->setRunJobs(1); // the log at the click holds the first entry alone
        bool noticeShown = false, cancelEnabled = true;
        QStringList logAtOnce;
        onFirstCompressing([&]() {
            QTimer::singleShot(0, window.get(), [&, byClosing]() {
                if (byClosing)
                    window->close();
                else
                    QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
                noticeShown = child("stopNotice")->isVisible();
                cancelEnabled = child("btnCancel")->isEnabled();
                logAtOnce = window->session().log.lines();
            });
        });
        QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
        EXPECT_TRUE(noticeShown);
        EXPECT_EQ(child<QLabel>("stopNotice")->text(), QStringLiteral("このファイルの後で中断します"));
        EXPECT_FALSE(cancelEnabled);
        EXPECT_EQ(logAtOnce, (QStringList{engine::EntryHeaderLine(src + "/a.txt"), QStringLiteral("　圧縮中です")}));
        EXPECT_EQ(window->session().log.lines().last(), "中断しました");
        EXPECT_FALSE(child("stopNotice")->isVisible());
        if (!byClosing) {
            window->close();
        }
        window.reset();
    }
}

// The bar shows the whole run (entries done of all, and the current file's part), and
// neither the start nor the end of a run moves the panes.
TEST_F(RunTest, OverallProgressAndNoLayoutJump)
{
    startWithQueue();
    // Lets pending layout work finish, so that the height taken next is the settled one to compare
    // with.
    QApplication::processEvents();
    const int clientHeight = child("client")->height();
    QList<int> values;
    QStringList texts;
    int heightDuring = -1;
    QObject::connect(&window->session().log, &queue::RunLog::lineAppended, window.get(), [&](const QString &line) {
        if (line == QString::fromUtf8(engine::kLogCompressing)) {
            auto *bar = child<QProgressBar>("progressBar");
            // Converts the bar's scale into finished entries whatever its maximum is: a bar filled
            // to one third gives 1. The integer division drops any smaller part.
            values << bar->value() * 3 / bar->maximum();
            texts << bar->format();
            // Showing the bar could move the panes only once the posted layout events are handled,
            // so they are handled before measuring.
            QApplication::processEvents();
            heightDuring = child("client")->height();
        }
    });
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    EXPECT_EQ(values, (QList<int>{0, 1, 2}));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("0 / 3 件完了"), QStringLiteral("1 / 3 件完了"),
                                  QStringLiteral("2 / 3 件完了")}));
    EXPECT_EQ(heightDuring, clientHeight);
    QApplication::processEvents();
    EXPECT_EQ(child("client")->height(), clientHeight);
}

TEST_F(RunTest, NormalModeWithoutANameLocksNothing)
{
    startWithQueue();
    window->AddExec("kept");
    // An empty answer means no name was given. The log line added before the click proves that the
    // run neither cleared the log nor wrote to it.
    prompts.answers = {QString()};
    QTest::mouseClick(child<QPushButton>("btnUnall_1"), Qt::LeftButton);
    EXPECT_EQ(window->session().log.lines(), QStringList{"kept"});
    EXPECT_EQ(window->session().queue.count(), 3);
    EXPECT_TRUE(QDir(dst).entryList(QDir::Files).isEmpty());
}

TEST_F(RunTest, ClosingDuringARunWaitsForItsEnd)
{
    startWithQueue();
    window->setRunJobs(1);
    onFirstCompressing([&]() { QTimer::singleShot(0, window.get(), [this]() { window->close(); }); });
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->session().log.lines().last(), "中断しました");
    EXPECT_EQ(QDir(dst).entryList(QDir::Files), QStringList{"A.LZH"});
    EXPECT_EQ(key("OldDir_Out"), dst); // the close ran in full afterwards
}

// SIGTERM (a logout), SIGINT (Ctrl+C) and SIGHUP close the window as its close box does:
// the settings are saved.
TEST_F(RunTest, ATerminationSignalClosesTheWindow)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_TRUE(start());
        profile->write(kProfileSection, QStringLiteral("OldDir_Out"), QStringLiteral("before"));
        const CloseOnSignals closeOnSignals(*window);
        ASSERT_TRUE(closeOnSignals.installed());
        std::raise(sig);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
        EXPECT_EQ(key("OldDir_Out"), dst);
        window.reset();
    }
}

// A signal the program was started to ignore (nohup renzoku) stays ignored, and gets that
// back when the window is done with the signals.
TEST_F(RunTest, AnIgnoredSignalStaysIgnored)
{
    ASSERT_TRUE(start());
    struct sigaction ignore {
    }, before{}, during{}, after{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        const CloseOnSignals closeOnSignals(*window);
        ASSERT_TRUE(closeOnSignals.installed());
        sigaction(SIGHUP, nullptr, &during);
        std::raise(SIGHUP);
        QTest::qWait(50);
        EXPECT_TRUE(window->isVisible());
    }
    sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// During a run the signal stops it after the file being packed, whose archive is finished,
// not left behind under a temporary name (in the work folder here); then the window closes.
TEST_F(RunTest, ATerminationSignalDuringARunStopsItAfterTheFile)
{
    startWithQueue();
    window->setRunJobs(1);
    const CloseOnSignals closeOnSignals(*window);
    ASSERT_TRUE(closeOnSignals.installed());
    onFirstCompressing([] { std::raise(SIGTERM); });
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(window->session().log.lines().last(), "中断しました");
    EXPECT_EQ(QDir(dst).entryList(QDir::Files | QDir::Hidden), QStringList{"A.LZH"});
    EXPECT_EQ(QDir(root).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_EQ(key("OldDir_Out"), dst);
}

// An open dialog is cancelled first; the window closes once its event loop has returned.
TEST_F(RunTest, ATerminationSignalCancelsAnOpenDialogFirst)
{
    ASSERT_TRUE(start());
    const CloseOnSignals closeOnSignals(*window);
    ASSERT_TRUE(closeOnSignals.installed());
    bool dialogOpen = false;
    renzoku::test::answerNextModal([&](QWidget *) {
        dialogOpen = true;
        std::raise(SIGTERM);
    });
    child<QAction>("mnuAbout")->trigger();
    EXPECT_TRUE(dialogOpen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(key("OldDir_Out"), dst);
}

TEST_F(RunTest, WithoutTheLibraryEveryEntryFailsAndStays)
{
    qputenv("RENZOKU_SYSTEM_DIR", QFile::encodeName(root)); // no libunlha.so there
    ASSERT_TRUE(start());
    EXPECT_FALSE(window->library().LibraryPresent());
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    EXPECT_EQ(window->session().queue.count(), 3);
    EXPECT_EQ(window->session().log.lines().count(QString::fromUtf8(engine::kLogNotPacked)), 3);
    EXPECT_EQ(window->session().log.lines().last(), "全て終了しました");
    EXPECT_TRUE(QDir(dst).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// The end of a run re-reads the panes: archives written into the source folder show in
// its file list at once.
TEST_F(RunTest, TheEndOfARunShowsTheNewArchives)
{
    startWithQueue();
    // Source and destination become the same folder, so the archives land where the file list is
    // looking. The names are then read from the list itself, with no refresh requested by the
    // test.
    ASSERT_TRUE(window->setDestinationFolder(src));
    QTest::mouseClick(child<QPushButton>("btnUnall_0"), Qt::LeftButton);
    const QStringList shown = child<platform::FileList>("flbFileIn")->fileNames();
    for (const char *archive : {"A.LZH", "B.LZH", "C.LZH"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(archive))) << archive << " in " << shown.join(' ').toStdString();
}
