// An append is committed by one two-byte write after its data is on disk: before that write
// every reader must see the old archive, and a writer killed at any instant must leave the
// archive as it was or complete with the change.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "archive_test_support.h"
#include "command/archive_lock.h"
#include "command/execute.h"
#include "command/temp_file.h"
#include "format/archive_file.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

using Members = std::map<std::string, std::string>;

const char *const kTools[] = {"lhasa", "7zz", "bsdtar"};

struct LevelCase {
    const char *name;
    const char *switches;
    bool longName; // a level-2 header of 256 bytes or more: its second byte is not zero
};

void PrintTo(const LevelCase &c, std::ostream *os)
{
    *os << c.name;
}

class PreCommitState : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PreCommitState, ReadsAsTheOldArchiveInEveryReader)
{
    const LevelCase &c = GetParam();
    TempDir dir;
    writeFile(dir / "one.txt", sampleData(3000, 1));
    writeFile(dir / "two.txt", sampleData(5000, 2));
    std::string folder = dir.path();
    if (c.longName) {
        for (int i = 0; i < 3; ++i) {
            folder += "/" + std::string(90, 'f');
            ::mkdir(folder.c_str(), 0777);
        }
    }
    writeFile(folder + "/new.txt", sampleData(20000, 3));
    const std::string arc = dir / "a.lzh";
    const std::string sw = std::string(c.switches) + (c.longName ? " -x " : " ");
    ASSERT_EQ(run("a" + sw + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    const std::string oldBytes = readFile(arc);
    const Members oldMembers = readArchive(arc);
    ASSERT_EQ(run("a" + sw + arc + " " + folder + "/new.txt"), 0);
    const std::string newBytes = readFile(arc);
    ASSERT_EQ(readArchive(arc).size(), 3u);

    // What the disk holds before the commit: the new member with its first two header bytes
    // zero, cut anywhere (a crash may come before all of it is written).
    const std::size_t start = oldBytes.size() - 1; // the old end mark
    if (c.longName) {
        ASSERT_NE(newBytes[start + 1], '\0') << "the header should be 256 bytes or more";
    }
    std::string pending = newBytes;
    pending[start] = pending[start + 1] = '\0';
    const std::size_t cuts[] = {start + 2,           start + 3,      start + 40, (start + newBytes.size()) / 2,
                                newBytes.size() - 1, newBytes.size()};
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(newBytes.size()));
        writeFile(arc, pending.substr(0, cut));
        EXPECT_EQ(readArchive(arc), oldMembers);
        for (const char *tool : kTools) {
            int status = 0;
            EXPECT_EQ(extractWith(tool, arc, &status), oldMembers) << tool;
            EXPECT_EQ(status, 0) << tool;
        }
    }

    // The next writer cleans up whatever lies after the end mark.
    writeFile(arc, pending.substr(0, (start + newBytes.size()) / 2));
    ASSERT_EQ(run("a" + sw + arc + " " + folder + "/new.txt"), 0);
    EXPECT_EQ(readFile(arc), newBytes);
}

const LevelCase levelCases[] = {
    {"Level0", " -h0", false},      {"Level1", " -h1", false},     {"Level2", "", false},
    {"Level2LongHeader", "", true}, {"Level2Stored", " -z", true},
};
INSTANTIATE_TEST_SUITE_P(Levels, PreCommitState, ::testing::ValuesIn(levelCases),
                         [](const ::testing::TestParamInfo<LevelCase> &i) { return std::string(i.param.name); });

// Copies the archive as it lies on disk when the last new file has been written, just before
// the end mark and the commit.
class SnapshotBeforeCommit : public RecordingOutput {
public:
    SnapshotBeforeCommit(std::string archive, std::uint64_t lastSize, std::string copy)
        : archive_(std::move(archive)),
          lastSize_(lastSize),
          copy_(std::move(copy))
    {}
    void progress(std::uint64_t done, std::uint64_t total) override
    {
        if (total == lastSize_ && done == total)
            writeFile(copy_, readFile(archive_));
    }

private:
    std::string archive_;
    std::uint64_t lastSize_;
    std::string copy_;
};

TEST(AppendInProgress, ReadsAsTheOldArchiveUntilTheCommit)
{
    TempDir dir;
    std::string folder = dir.path();
    for (int i = 0; i < 3; ++i) { // long names: level-2 headers of more than 256 bytes
        folder += "/" + std::string(90, 'g');
        ::mkdir(folder.c_str(), 0777);
    }
    writeFile(dir / "old.txt", sampleData(3000, 1));
    writeFile(folder + "/first.txt", sampleData(40000, 2));
    writeFile(folder + "/last.txt", sampleData(30001, 3));
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "old.txt")), 0);
    const Members oldMembers = readArchive(arc);

    SnapshotBeforeCommit out(arc, 30001, dir / "pending.lzh");
    ASSERT_EQ(runCommandLine("a -x " + arc + " " + folder + "/first.txt " + folder + "/last.txt", out), 0);
    ASSERT_TRUE(exists(dir / "pending.lzh"));
    // Both new members were on disk, all but the end mark.
    EXPECT_GE(readFile(dir / "pending.lzh").size() + 1, readFile(arc).size());
    EXPECT_EQ(readArchive(dir / "pending.lzh"), oldMembers);
    for (const char *tool : kTools)
        EXPECT_EQ(extractWith(tool, dir / "pending.lzh"), oldMembers) << tool;
    EXPECT_EQ(readArchive(arc).size(), 3u);
}

// Runs `line` in a child process and kills it after `delay`; returns whether it finished first.
bool runAndKill(const std::string &line, std::chrono::microseconds delay)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(run(line) == 0 ? 0 : 1);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status);
}

struct KillCase {
    const char *name;
    const char *command; // a: append a new member; replace: rewrite with a member replaced
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

class KilledWriter : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledWriter, LeavesTheOldArchiveOrTheNewOne)
{
    const bool replace = std::string(GetParam().command) == "replace";
    TempDir dir;
    writeFile(dir / "one.txt", sampleData(4000, 1));
    writeFile(dir / "big.bin", sampleData(replace ? 4000 : 6 << 20, 2));
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + (replace ? " " + (dir / "big.bin") : "")), 0);
    const std::string oldBytes = readFile(arc);
    const Members oldMembers = readArchive(arc);
    Members newMembers = oldMembers;
    if (replace)
        writeFile(dir / "big.bin", sampleData(6 << 20, 3));
    newMembers["big.bin"] = readFile(dir / "big.bin");
    const std::string line = "a " + arc + " " + (dir / "big.bin");

    // How long an undisturbed run takes, to spread the kills over it.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run(line), 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(readArchive(arc), newMembers);

    std::mt19937 rng(12345);
    int killedBefore = 0, finished = 0;
    for (int i = 0; i < 20; ++i) {
        writeFile(arc, oldBytes);
        const auto delay =
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, duration.count() * 11 / 10)(rng));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        runAndKill(line, delay);
        const Members now = readArchive(arc);
        if (now == oldMembers)
            ++killedBefore;
        else if (now == newMembers)
            ++finished;
        else
            ADD_FAILURE() << "archive is neither the old nor the new one";
        EXPECT_EQ(extractWith("lhasa", arc), now);
        if (i % 5 == 0) {
            EXPECT_EQ(extractWith("bsdtar", arc), now);
        }
    }
    EXPECT_EQ(killedBefore + finished, 20);
    std::printf("kills before the commit: %d, after: %d\n", killedBefore, finished);
    // A killed rewrite leaves at most its own temporary file, and the next rewrite of the
    // archive takes it away: the folder ends with the sources and the archive alone.
    if (replace) {
        writeFile(dir / "big.bin", sampleData(5000, 4));
        ASSERT_EQ(run(line), 0);
        EXPECT_EQ(filesBelow(dir.path()).size(), 3u);
    }
}

TEST(KilledCreator, LeavesNoArchiveOrTheWholeOneAndItsOwnFileAtMost)
{
    TempDir dir;
    writeFile(dir / "big.bin", sampleData(6 << 20, 5));
    const std::string arc = dir / "new.lzh";
    const std::string line = "a " + arc + " " + (dir / "big.bin");
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run(line), 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    const Members whole = readArchive(arc);
    std::mt19937 rng(777);
    int none = 0, made = 0;
    for (int i = 0; i < 12; ++i) {
        ::unlink(arc.c_str());
        const auto delay =
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, duration.count() * 11 / 10)(rng));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        runAndKill(line, delay);
        // Besides the file and the archive, at most the creators' own file is left.
        for (const auto &[name, content] : filesBelow(dir.path()))
            EXPECT_TRUE(name == "big.bin" || name == "new.lzh" ||
                        name == newTempPath(dir.path(), arc).substr(dir.path().size() + 1))
                << name;
        if (!exists(arc)) {
            ++none;
            continue;
        }
        ++made;
        EXPECT_EQ(readArchive(arc), whole);
    }
    std::printf("killed before the link: %d, after: %d\n", none, made);
    // The next creator takes a leftover over: the folder ends with the file and the archive.
    ::unlink(arc.c_str());
    ASSERT_EQ(run(line), 0);
    EXPECT_EQ(filesBelow(dir.path()).size(), 2u);
}

const KillCase killCases[] = {{"Append", "a"}, {"Rewrite", "replace"}};
INSTANTIATE_TEST_SUITE_P(Instants, KilledWriter, ::testing::ValuesIn(killCases),
                         [](const ::testing::TestParamInfo<KillCase> &i) { return std::string(i.param.name); });

TEST(WriterLock, ASecondProcessGivesUpAndChangesNothing)
{
    TempDir dir;
    writeFile(dir / "one.txt", "1");
    writeFile(dir / "two.txt", "2");
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt")), 0);
    const std::string before = readFile(arc);
    {
        LockedArchive held = lockArchive(arc, 0);
        ASSERT_EQ(held.status, LockedArchive::Locked);
        std::string output;
        const int status =
            shell(std::string(RENZOKU_BIN_DIR) + "/unlha a '" + arc + "' '" + (dir / "two.txt") + "'", &output);
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find("0x8009"), std::string::npos) << output;
        EXPECT_EQ(readFile(arc), before);
    }
    // Once the lock is free the same command goes through.
    EXPECT_EQ(shell(std::string(RENZOKU_BIN_DIR) + "/unlha a '" + arc + "' '" + (dir / "two.txt") + "'"), 0);
    EXPECT_EQ(memberNames(arc), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST(WriterLock, WritersStartedTogetherAllGetTheirTurn)
{
    // No archive yet: all of them make one, one wins, the others start over and append.
    TempDir dir;
    const std::string arc = dir / "a.lzh";
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
        const std::string f = dir / ("f" + std::to_string(i) + ".txt");
        writeFile(f, sampleData(20000, i));
        pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(run("a " + arc + " " + f));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readArchive(arc).size(), 6u);
    EXPECT_EQ(extractWith("lhasa", arc).size(), 6u);
    EXPECT_EQ(filesBelow(dir.path()).size(), 7u) << "a temporary file was left behind";
}

TEST(WriterLock, AWaitingWriterFollowsTheArchiveRenamedIntoPlace)
{
    TempDir dir;
    writeFile(dir / "one.txt", "1");
    writeFile(dir / "two.txt", "2");
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    // Holding the lock of a file that is then replaced, as a rewriting writer does: whoever
    // waited for it must lock the new archive, not the old inode.
    LockedArchive first = lockArchive(arc, 0);
    ASSERT_EQ(first.status, LockedArchive::Locked);
    const std::string replacement = readFile(arc);
    writeFile(dir / "new.lzh", replacement);
    int newFd = ::open((dir / "new.lzh").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(newFd, LOCK_EX), 0);
    ASSERT_EQ(::rename((dir / "new.lzh").c_str(), arc.c_str()), 0);
    first.file = FileHandle(); // the old inode is free now, the new one is still held
    EXPECT_EQ(lockArchive(arc, 100).status, LockedArchive::Busy);
    ::close(newFd);
    EXPECT_EQ(lockArchive(arc, 100).status, LockedArchive::Locked);
}

} // namespace
} // namespace unlha::test
