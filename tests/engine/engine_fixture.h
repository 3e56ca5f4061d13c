// A compression run on real temporary folders through the real archiver library, and
// the LHA readers that check what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../queue/scripted_prompts.h"
#include "../queue/test_files.h"
#include "user_namespace.h"
#include "archiver/library.h"
#include "engine/compression_run.h"
#include "queue/job_session.h"
#include "queue/panes.h"
#include "shell/settings.h"

namespace renzoku::testing {

// The run's hooks, recorded; `onPump` lets a test act where the window lets events through.
class RecordingWindow : public engine::RunWindow {
public:
    QStringList events;
    int pumps = 0;
    bool inArchiverCall = false;
    QList<engine::RunProgress> progressSeen;
    QList<bool> progressDuringCall;
    std::function<void(int pump)> onPump;
    std::function<void()> duringCall;
    std::function<void(const engine::RunProgress &)> onProgress;

    void lockForRun() override { events << QStringLiteral("lock"); }
    void unlockAfterRun() override { events << QStringLiteral("unlock"); }
    void showQueueEntry(int index) override { events << QStringLiteral("show %1").arg(index); }
    void pumpEvents() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
        engine::RunWindow::pumpEvents();
    }
    void runResponsive(const std::function<void()> &work) override
    {
        inArchiverCall = true;
        if (duringCall)
            duringCall();
        engine::RunWindow::runResponsive(work);
        inArchiverCall = false;
    }
    void progress(const engine::RunProgress &p) override
    {
        progressSeen << p;
        progressDuringCall << inArchiverCall;
        if (onProgress)
            onProgress(p);
    }
};

// Another caller of the library in this process: a thread inside Unlha, held in the
// progress callback at the start of its file from construction until release().
class HeldCaller {
public:
    HeldCaller(const archiver::Library &library, const QString &file, const QString &archive)
        : m_library(library),
          m_line(engine::LzhCommandLine(QStringLiteral("u"), QString(), archive, file).toUtf8())
    {
        m_library.UnlhaSetProgressCallback(&HeldCaller::hold, this);
        m_thread = std::thread([this] {
            char buffer[256];
            m_library.Unlha(m_line, buffer, int(sizeof buffer));
        });
        m_entered.get_future().wait();
    }
    ~HeldCaller() { release(); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
        m_library.UnlhaSetProgressCallback(nullptr, nullptr);
    }

private:
    static void hold(std::uint64_t, std::uint64_t, void *user)
    {
        auto *h = static_cast<HeldCaller *>(user);
        if (!h->m_signalled.exchange(true))
            h->m_entered.set_value();
        h->m_released.wait();
    }
    const archiver::Library &m_library;
    QByteArray m_line;
    std::promise<void> m_entered;
    std::promise<void> m_release;
    std::shared_future<void> m_released{m_release.get_future().share()};
    std::atomic<bool> m_signalled{false};
    std::thread m_thread;
};

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "engine_test";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives for the whole test program
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        in = root.filePath(QStringLiteral("in"));
        out = root.filePath(QStringLiteral("out"));
        work = root.filePath(QStringLiteral("work"));
        for (const QString &d : {in, out, work})
            ASSERT_TRUE(QDir().mkpath(d));
        settings.Lzh_Opt = QStringLiteral("u -+ -a1");
        settings.Dir_Tmp = work;
        settings.UCase = false;
        qputenv("RENZOKU_SYSTEM_DIR", RENZOKU_SYSTEM_DIR_BUILD);
        library.CheckLibrary();
        ASSERT_TRUE(library.LibraryPresent()) << "libunlha.so not built in " << RENZOKU_SYSTEM_DIR_BUILD;
        panes = std::make_unique<queue::FolderPanes>(in, out);
    }

    void TearDown() override
    {
        for (const QString &m : mounts)
            umount2(QFile::encodeName(m).constData(), MNT_DETACH);
        // Qt removes a tree through decoded names, which misses a name that is not UTF-8 (the
        // tests of any file name make them) and leaves the folder behind: remove it by its bytes.
        std::error_code ec;
        std::filesystem::remove_all(QFile::encodeName(root.path()).toStdString(), ec);
    }

    QString file(const QString &name, const QByteArray &bytes = QByteArray("renzoku\n"))
    {
        const QString path = QDir(in).filePath(name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    void queueUp(const QStringList &entries)
    {
        for (const QString &e : entries)
            session.queue.append(e);
    }

    engine::RunSummary run(engine::RunMode mode, int jobs = 1)
    {
        engine::CompressionRun r(session, *panes, window, prompts, settings, library);
        r.setJobs(jobs);
        return r.Run(mode);
    }

    // A small tmpfs at `path` (root, or root of a user namespace); false with the reason when
    // it cannot be had, false with no reason when the test ran in a user namespace instead
    // (the caller then returns without skipping: the namespace's result is the test's).
    bool mountTmpfs(const QString &path, const char *options, unsigned long flags, QString *why)
    {
        if (geteuid() != 0) {
            if (renzoku::testing::rerunInUserNamespace())
                return false;
            *why = QStringLiteral("needs root to mount a tmpfs");
            return false;
        }
        QDir().mkpath(path);
        if (mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags, options) != 0) {
            *why = QStringLiteral("mount failed: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        mounts << path;
        return true;
    }

    QStringList logLines() const { return session.log.lines(); }

    QTemporaryDir root;
    QString in, out, work;
    QStringList mounts;
    Settings settings;
    archiver::Library library;
    queue::JobSession session;
    std::unique_ptr<queue::FolderPanes> panes;
    RecordingWindow window;
    ScriptedPrompts prompts;
};

// Runs a reader and collects its standard output; nullopt unless it exits with 0. Spawned
// directly rather than through QProcess, so that the ThreadSanitizer build can follow it.
inline std::optional<QByteArray> toolOutput(const QString &program, const QStringList &args)
{
    QList<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString &a : args)
        encoded << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &e : encoded)
        argv.push_back(e.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            bytes.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return bytes;
}

// What lhasa reads from an archive: every member's data in archive order, and whether
// its CRC test passes.
inline QByteArray lhasaData(const QString &archive)
{
    return toolOutput(QStringLiteral("lhasa"), {QStringLiteral("pq"), archive}).value_or(QByteArray("<lhasa failed>"));
}

inline bool lhasaTestsOk(const QString &archive)
{
    return toolOutput(QStringLiteral("lhasa"), {QStringLiteral("tq"), archive}).has_value();
}

// Our own reader: the members extracted with their names, name -> data.
inline QMap<QString, QByteArray> unlhaMembers(const QString &archive)
{
    QTemporaryDir into;
    QMap<QString, QByteArray> members;
    if (!toolOutput(QStringLiteral(RENZOKU_BIN_DIR "/unlha"),
                    {QStringLiteral("x"), archive, into.path() + QLatin1Char('/')})) {
        members.insert(QStringLiteral("<unlha failed>"), QByteArray());
        return members;
    }
    for (const QString &name : QDir(into.path()).entryList(QDir::Files | QDir::Hidden))
        members.insert(name, readFile(QDir(into.path()).filePath(name)));
    return members;
}

} // namespace renzoku::testing
