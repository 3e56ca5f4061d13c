// A save that runs out of disk space leaves the old file whole (files are replaced by
// rename only once the new one is written). Needs a small tmpfs: root, or a user namespace.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

#include "queue/job_list_file.h"
#include "queue/log_file.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "user_namespace.h"

using namespace renzoku::queue;
using renzoku::testing::join;
using renzoku::testing::readFile;
using renzoku::testing::ScriptedPrompts;
using renzoku::testing::writeFile;

namespace {

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (geteuid() != 0 && renzoku::testing::rerunInUserNamespace()) {
            ranInNamespace = true; // the test's result came from there
            return;
        }
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to mount a tmpfs";
        if (mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=16k") != 0)
            GTEST_SKIP() << "mount failed: " << std::strerror(errno);
        mounted = true;
        prompts.yesNoAnswers = {true};
    }
    void TearDown() override
    {
        if (mounted)
            umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QTemporaryDir dir;
    bool mounted = false;
    bool ranInNamespace = false;
    ScriptedPrompts prompts;
};

TEST_F(FullDisk, AJobListFileThatDoesNotFitSaysSoAndLeavesTheOldOne)
{
    if (ranInNamespace)
        return;
    JobSession session;
    FolderPanes panes(QStringLiteral("/"), QStringLiteral("/"));
    session.JobFileName = join(dir.path(), QStringLiteral("JOB.RZF"));
    ASSERT_TRUE(writeFile(session.JobFileName, "/\r\n/\r\nGOOD\r\n/a\r\n"));
    for (int i = 0; i < 2000; ++i)
        session.queue.append(QStringLiteral("/a/long/folder/name/for/the/entry/number/%1.txt").arg(i));
    EXPECT_FALSE(JobSave(session, panes, prompts));
    EXPECT_EQ(readFile(session.JobFileName), QByteArray("/\r\n/\r\nGOOD\r\n/a\r\n"));
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("セーブできませんでした")});
}

TEST_F(FullDisk, ALogThatDoesNotFitSaysSoAndLeavesTheOldOne)
{
    if (ranInNamespace)
        return;
    RunLog log;
    for (int i = 0; i < 2000; ++i)
        log.AddExec(QStringLiteral("[ /a/long/folder/name/number/%1.txt ]").arg(i));
    const QString file = join(dir.path(), QStringLiteral("RUN.LOG"));
    ASSERT_TRUE(writeFile(file, "old\r\n"));
    EXPECT_FALSE(LogSave(log, file, prompts));
    EXPECT_EQ(readFile(file), QByteArray("old\r\n"));
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("セーブできませんでした")});
}

} // namespace
