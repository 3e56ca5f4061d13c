// Saving a log or a job-list file keeps the file what it is: a writable file in a folder
// that refuses new files is overwritten in place, hard links and the owner stay, and a
// file that does not fit leaves the old contents whole. Real files; a folder the saving
// user cannot write is made by running the save as "nobody" when the tests run as root.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <acl/libacl.h>
#include <linux/capability.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/file_replace.h"
#include "queue/job_list_file.h"
#include "queue/log_file.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "user_namespace.h"

using namespace renzoku;
using namespace renzoku::queue;
using renzoku::testing::join;
using renzoku::testing::readFile;
using renzoku::testing::ScriptedPrompts;
using renzoku::testing::writeFile;

namespace {

constexpr uid_t kNobody = 65534;

// Runs `save` as a user the folder refuses: "nobody" in a child when we are root (root
// writes anywhere), else ourselves. The root of a user namespace, which has no "nobody" to
// become, drops its capabilities instead: then the folder's mode holds for it too. Returns
// what `save` returned, -1 when it could not run.
int runRefused(const std::function<int()> &save)
{
    if (geteuid() != 0)
        return save();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct none[2]{};
            if (::syscall(SYS_capset, &header, none) != 0)
                ::_exit(100);
        }
        ::_exit(save());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -1;
    return WEXITSTATUS(status);
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

class SaveInPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755); // "nobody" must reach the folder
        locked = join(dir.path(), QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        log.AddExec(QStringLiteral("[ /home/ann/memo.txt ]"));
        log.AddExec(QStringLiteral("　圧縮正常終了しました"));
    }
    void TearDown() override
    {
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        for (const QString &m : mounts)
            umount2(QFile::encodeName(m).constData(), MNT_DETACH);
    }
    // A file anyone may write, in a folder nobody but root may change.
    QString writableFileInLockedFolder(const QString &name, const QByteArray &old)
    {
        const QString path = join(locked, name);
        EXPECT_TRUE(writeFile(path, old));
        ::chmod(QFile::encodeName(path).constData(), 0666);
        ::chmod(QFile::encodeName(locked).constData(), 0555);
        return path;
    }
    QTemporaryDir dir;
    QString locked;
    QStringList mounts;
    RunLog log;
};

const QByteArray kLogBytes =
    "[ /home/ann/memo.txt "
    "]\r\n\x81\x40\x88\xB3\x8F\x6B\x90\xB3\x8F\xED\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\r\n";

TEST_F(SaveInPlace, ALogIsSavedOverAWritableFileInALockedFolder)
{
    const QString path = writableFileInLockedFolder(QStringLiteral("RUN.LOG"), QByteArray(500, 'o'));
    const ino_t before = inodeOf(path);
    const int result = runRefused([&] {
        ScriptedPrompts prompts;
        prompts.yesNoAnswers = {true};
        return LogSave(log, path, prompts) && prompts.messages.isEmpty() ? 0 : 1;
    });
    ASSERT_NE(result, -1) << "could not run as nobody";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), kLogBytes); // shorter than before: the rest is cut
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("RUN.LOG")});
}

TEST_F(SaveInPlace, AJobListIsSavedOverAWritableFileInALockedFolder)
{
    const QString path = writableFileInLockedFolder(QStringLiteral("JOB.RZF"), "/\r\n/\r\n\r\n");
    const int result = runRefused([&] {
        JobSession session;
        FolderPanes panes(QStringLiteral("/src"), QStringLiteral("/dst"));
        session.JobFileName = path;
        session.ArchiveName = QStringLiteral("WEEK");
        session.queue.append(QStringLiteral("/src/a.txt"));
        ScriptedPrompts prompts;
        prompts.yesNoAnswers = {true};
        return JobSave(session, panes, prompts) ? 0 : 1;
    });
    ASSERT_NE(result, -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), QByteArray("/src\r\n/dst\r\nWEEK\r\n/src/a.txt\r\n"));
}

TEST_F(SaveInPlace, AFileThatCannotBeWrittenInALockedFolderFailsAsDesigned)
{
    const QString path = writableFileInLockedFolder(QStringLiteral("RUN.LOG"), "old\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    const int result = runRefused([&] {
        ScriptedPrompts prompts;
        prompts.yesNoAnswers = {true};
        const bool saved = LogSave(log, path, prompts);
        return !saved && prompts.messages == QStringList{QStringLiteral("セーブできませんでした")} ? 0 : 1;
    });
    ASSERT_NE(result, -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), QByteArray("old\r\n"));
}

TEST_F(SaveInPlace, ANewFileInALockedFolderFailsAsDesigned)
{
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    const QString path = join(locked, QStringLiteral("NEW.LOG"));
    const int result = runRefused([&] {
        ScriptedPrompts prompts;
        return !LogSave(log, path, prompts) && prompts.messages == QStringList{QStringLiteral("セーブできませんでした")}
                   ? 0
                   : 1;
    });
    ASSERT_NE(result, -1);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SaveInPlace, HardLinksStayOneFile)
{
    const QString path = join(dir.path(), QStringLiteral("RUN.LOG"));
    const QString other = join(dir.path(), QStringLiteral("COPY.LOG"));
    ASSERT_TRUE(writeFile(path, "old\r\n"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    platform::ReplaceRoute route{};
    QString error;
    ASSERT_TRUE(platform::replaceFile(path, kLogBytes, &error, &route)) << error.toStdString();
    EXPECT_EQ(route, platform::ReplaceRoute::InPlace);
    EXPECT_EQ(readFile(other), kLogBytes);
    EXPECT_EQ(inodeOf(path), inodeOf(other));
}

TEST_F(SaveInPlace, TheAtomicRouteKeepsModeOwnerAndFollowsALink)
{
    const QString path = join(dir.path(), QStringLiteral("JOB.RZF"));
    const QString link = join(dir.path(), QStringLiteral("LINK.RZF"));
    ASSERT_TRUE(writeFile(path, "old\r\n"));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(QFile::link(path, link));
    platform::ReplaceRoute route{};
    QString error;
    ASSERT_TRUE(platform::replaceFile(link, "new\r\n", &error, &route)) << error.toStdString();
    EXPECT_EQ(route, platform::ReplaceRoute::Atomic);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(path), QByteArray("new\r\n"));
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, root ? kNobody : geteuid());
}

// The old file's ACL (its text form) and an extended attribute; empty when it has none.
struct Attributes {
    QString acl;
    QByteArray xattr;
    bool operator==(const Attributes &o) const { return acl == o.acl && xattr == o.xattr; }
};

Attributes attributesOf(const QString &path)
{
    Attributes a;
    const QByteArray name = QFile::encodeName(path);
    if (acl_t acl = acl_get_file(name.constData(), ACL_TYPE_ACCESS)) {
        if (char *text = acl_to_any_text(acl, nullptr, ',', 0)) {
            a.acl = QString::fromUtf8(text);
            acl_free(text);
        }
        acl_free(acl);
    }
    char value[256];
    const ssize_t n = ::getxattr(name.constData(), "user.renzoku", value, sizeof value);
    if (n >= 0)
        a.xattr = QByteArray(value, int(n));
    return a;
}

struct Kept {
    const char *name;
    bool acl;   // an ACL with a named user and a mask wider than the group's entry
    bool xattr; // the attribute user.renzoku
};

class SaveKeepsAttributes : public SaveInPlace, public ::testing::WithParamInterface<Kept> {};

// Saving atomically gives the new file the old one's ACL and extended attributes, so the
// group's permission is not widened to the ACL's mask; a job-list file and a log alike.
TEST_P(SaveKeepsAttributes, OnTheAtomicRoute)
{
    for (const bool jobList : {true, false}) {
        SCOPED_TRACE(jobList ? "job-list file" : "log file");
        const QString path = join(dir.path(), jobList ? QStringLiteral("KEEP.RZF") : QStringLiteral("KEEP.LOG"));
        QFile::remove(path);
        ASSERT_TRUE(writeFile(path, "old\r\n"));
        ::chmod(QFile::encodeName(path).constData(), 0640);
        const QByteArray name = QFile::encodeName(path);
        if (GetParam().acl) {
            acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
            ASSERT_NE(acl, nullptr);
            const int set = acl_set_file(name.constData(), ACL_TYPE_ACCESS, acl);
            acl_free(acl);
            if (set != 0)
                GTEST_SKIP() << "the file system of the temporary folder keeps no ACL: " << std::strerror(errno);
        }
        if (GetParam().xattr && ::setxattr(name.constData(), "user.renzoku", "kept", 4, 0) != 0)
            GTEST_SKIP() << "the file system of the temporary folder keeps no extended attribute: "
                         << std::strerror(errno);
        const Attributes before = attributesOf(path);
        const mode_t modeBefore = statOf(path).st_mode & 07777;
        const ino_t inode = inodeOf(path);

        ScriptedPrompts prompts;
        prompts.yesNoAnswers = {true};
        if (jobList) {
            JobSession session;
            session.JobFileName = path;
            session.queue.append(QStringLiteral("/home/ann/memo.txt"));
            FolderPanes panes(QStringLiteral("/"), QStringLiteral("/"));
            ASSERT_TRUE(JobSave(session, panes, prompts));
        } else {
            ASSERT_TRUE(LogSave(log, path, prompts));
        }
        EXPECT_NE(readFile(path), QByteArray("old\r\n"));
        EXPECT_NE(inodeOf(path), inode); // the atomic route: a new file
        EXPECT_EQ(attributesOf(path), before)
            << attributesOf(path).acl.toStdString() << " / " << before.acl.toStdString();
        EXPECT_EQ(statOf(path).st_mode & 07777, modeBefore);
        if (GetParam().acl) {
            EXPECT_TRUE(before.acl.contains(QStringLiteral("group::r--"))) << before.acl.toStdString();
        }
        if (GetParam().xattr) {
            EXPECT_EQ(before.xattr, QByteArray("kept"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveKeepsAttributes,
                         ::testing::Values(Kept{"acl", true, false}, Kept{"xattr", false, true},
                                           Kept{"aclAndXattr", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// In place and out of room: the space is reserved first, so the old contents stay whole.
TEST_F(SaveInPlace, InPlaceOnAFullDiskLeavesTheOldFileWhole)
{
    if (geteuid() != 0 && renzoku::testing::rerunInUserNamespace())
        return; // the test's result came from there
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    const QString small = join(dir.path(), QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    if (mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "mount failed: " << std::strerror(errno);
    mounts << small;
    const QString path = join(small, QStringLiteral("RUN.LOG"));
    ASSERT_TRUE(writeFile(path, "old\r\n"));
    ::chmod(QFile::encodeName(path).constData(), 0666);
    {
        QFile filler(join(small, QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {}
    }
    ::chmod(QFile::encodeName(small).constData(), 0555);
    for (int i = 0; i < 400; ++i)
        log.AddExec(QStringLiteral("[ /a/long/folder/name/for/the/entry/number/%1.txt ]").arg(i));
    const int result = runRefused([&] {
        ScriptedPrompts prompts;
        prompts.yesNoAnswers = {true};
        return !LogSave(log, path, prompts) && prompts.messages == QStringList{QStringLiteral("セーブできませんでした")}
                   ? 0
                   : 1;
    });
    ASSERT_NE(result, -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), QByteArray("old\r\n"));
}

} // namespace
