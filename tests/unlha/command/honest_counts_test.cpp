// Writers count what they leave out and print what they did: the archive named among its own
// files, two files for one member name, non-UTF-8 names taken as Shift-JIS, a name header
// level 0 cannot hold, and d reporting deletions only once they are committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

TEST(HonestCounts, TheArchiveIsNotStoredInItself)
{
    TempDir dir;
    const std::string arc = dir / "W.LZH";
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    ASSERT_EQ(run("a " + arc + " " + (dir / "a.txt")), 0);
    const std::string before = readFile(arc);
    RecordingOutput out;
    EXPECT_EQ(run("a " + arc + " " + arc, &out), 1) << out.errors;
    EXPECT_NE(out.lines.find("not stored in itself"), std::string::npos);
    EXPECT_EQ(readFile(arc), before);
    EXPECT_EQ(run("a " + arc + " " + arc + " " + (dir / "b.txt")), 1);
    EXPECT_EQ(memberNames(arc), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(HonestCounts, TwoFilesForOneMemberNameLeaveOneOut)
{
    TempDir dir;
    // Neither UTF-8 nor Shift-JIS: both become U+FFFD.txt.
    writeFile(dir / "\xff.txt", "one");
    writeFile(dir / "\xfe.txt", "two");
    const std::string arc = dir / "x.lzh";
    RecordingOutput out;
    EXPECT_EQ(run("a " + arc + " " + (dir / "\xff.txt") + " " + (dir / "\xfe.txt"), &out), 1) << out.errors;
    EXPECT_NE(out.lines.find("named twice, stored once: \xef\xbf\xbd.txt"), std::string::npos) << out.lines;
    EXPECT_EQ(readArchive(arc), (std::map<std::string, std::string>{{"\xef\xbf\xbd.txt", "one"}}));
}

TEST(HonestCounts, NonUtf8NamesAreTakenAsShiftJis)
{
    TempDir dir;
    fs::create_directories(dir / "\x8e\x91\x97\xbf");          // 資料 in Shift-JIS
    writeFile(dir / "\x8e\x91\x97\xbf/\x95\x5c.txt", "table"); // 表.txt: its trail byte is '\'
    const std::string arc = dir / "x.lzh";
    ASSERT_EQ(run("a -r -x " + arc + " " + (dir / "\x8e\x91\x97\xbf")), 0);
    const std::string member = (dir / "資料/表.txt").substr(1);
    EXPECT_EQ(readArchive(arc), (std::map<std::string, std::string>{{member, "table"}}));
    ASSERT_EQ(run("x " + arc + " " + dir.path() + "/out/"), 0);
    EXPECT_EQ(filesBelow(dir / "out"), (std::map<std::string, std::string>{{member, "table"}}));
}

TEST(HonestCounts, LevelZeroSaysWhichNameItStored)
{
    TempDir dir;
    writeFile(dir / "café.txt", "c");
    const std::string arc = dir / "x.lzh";
    RecordingOutput out;
    ASSERT_EQ(run("a -h0 " + arc + " " + (dir / "café.txt"), &out), 0) << out.errors;
    EXPECT_NE(out.lines.find("warning: café.txt: Shift-JIS cannot hold this name"), std::string::npos) << out.lines;
    EXPECT_NE(out.lines.find("stored caf_~2E5B.txt ("), std::string::npos) << out.lines;
    EXPECT_EQ(out.lines.find("stored café.txt"), std::string::npos) << out.lines;
    EXPECT_EQ(memberNames(arc), std::vector<std::string>{"caf_~2E5B.txt"});
    // Levels 1 and 2 keep it (UTF-16 beside the Shift-JIS name): no warning.
    RecordingOutput level2;
    ASSERT_EQ(run("a " + (dir / "y.lzh") + " " + (dir / "café.txt"), &level2), 0);
    EXPECT_EQ(level2.lines.find("warning"), std::string::npos);
    EXPECT_NE(level2.lines.find("stored café.txt ("), std::string::npos);
}

// A result code as a child's exit status: 0, 6 for UNLHA_ERROR_CANNOT_WRITE, 254 when the
// child could not run the line, else 1.
int exitFor(int code)
{
    return code == 0 ? 0 : code == UNLHA_ERROR_CANNOT_WRITE ? 6 : code == -2 ? 254 : 1;
}

// Runs the line as user nobody (root writes everywhere) and returns its code and messages;
// code -2 when nobody cannot reach the folder at all.
int runAsNobody(const std::string &line, const std::string &folder, std::string &lines)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int code = -2;
        if (setgid(65534) == 0 && setuid(65534) == 0 && access(folder.c_str(), R_OK | X_OK) == 0) {
            RecordingOutput out;
            code = run(line, &out);
            if (write(fds[1], out.lines.data(), out.lines.size()) < 0)
                code = -1;
        }
        _exit(exitFor(code));
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        lines.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HonestCounts, DeleteReportsOnlyWhatWasCommitted)
{
    TempDir dir;
    fs::create_directories(dir / "ro");
    writeFile(dir / "ro/a.txt", "a");
    writeFile(dir / "ro/b.txt", "b");
    const std::string arc = dir / "ro/x.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "ro/a.txt") + " " + (dir / "ro/b.txt")), 0);
    const std::string before = readFile(arc);
    fs::permissions(dir / "ro", fs::perms(0555));
    fs::permissions(dir.path(), fs::perms(0755));
    std::string lines;
    RecordingOutput out;
    const int code =
        isRoot() ? runAsNobody("d " + arc + " a.txt", dir / "ro", lines) : exitFor(run("d " + arc + " a.txt", &out));
    lines += out.lines;
    if (code == 254)
        GTEST_SKIP() << "user nobody cannot reach the temporary folder";
    EXPECT_EQ(code, 6) << lines; // UNLHA_ERROR_CANNOT_WRITE
    EXPECT_EQ(lines.find("deleted"), std::string::npos) << lines;
    EXPECT_EQ(readFile(arc), before);
    fs::permissions(dir / "ro", fs::perms(0755));
    RecordingOutput done;
    EXPECT_EQ(run("d " + arc + " a.txt", &done), 0);
    EXPECT_EQ(done.lines, "deleted a.txt\n");
}

} // namespace
} // namespace unlha::test
