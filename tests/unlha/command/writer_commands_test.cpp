// What a, u, m and d do to an archive: names, replacement, exclusions, recursion, and how
// the bytes change (append in place, rewrite by rename).
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "command/execute.h"
#include "command/temp_file.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

using Members = std::map<std::string, std::string>;

ino_t inodeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class WriterCommands : public ::testing::Test {
protected:
    TempDir dir;
    std::string arc = dir / "a.lzh";
    std::string file(const std::string &name, const std::string &content)
    {
        writeFile(dir / name, content);
        return dir / name;
    }
};

TEST_F(WriterCommands, AddStoresFileNamesWithoutFolders)
{
    ::mkdir((dir / "sub").c_str(), 0777);
    file("one.txt", sampleData(5000, 1));
    file("sub/two.bin", sampleData(70000, 2));
    file("empty", "");
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + " " + (dir / "sub/two.bin") + " " + (dir / "empty")), 0);
    EXPECT_EQ(readArchive(arc),
              (Members{{"one.txt", sampleData(5000, 1)}, {"two.bin", sampleData(70000, 2)}, {"empty", ""}}));
    EXPECT_EQ(extractWith("lhasa", arc), readArchive(arc));
}

TEST_F(WriterCommands, AppendingKeepsTheOldBytesAndTheFile)
{
    file("one.txt", sampleData(3000, 1));
    file("two.txt", sampleData(3000, 2));
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt")), 0);
    const std::string before = readFile(arc);
    const ino_t inode = inodeOf(arc);
    ASSERT_EQ(run("u " + arc + " " + (dir / "two.txt")), 0);
    const std::string after = readFile(arc);
    // Everything but the old end mark is untouched; the file is the same file.
    EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
    EXPECT_EQ(after.back(), '\0');
    EXPECT_EQ(inodeOf(arc), inode);
    EXPECT_EQ(memberNames(arc), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST_F(WriterCommands, UpdateReplacesOnlyOlderMembers)
{
    file("one.txt", "first version");
    file("two.txt", "unchanged");
    setMtime(dir / "one.txt", 1600000000);
    setMtime(dir / "two.txt", 1600000000);
    ASSERT_EQ(run("u " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    const std::string before = readFile(arc);

    // Same times: nothing to do, and an up-to-date member is no skip.
    EXPECT_EQ(run("u " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    EXPECT_EQ(readFile(arc), before);

    // A newer file replaces its member in place in the order; a rewrite is a new file.
    file("one.txt", "second version");
    setMtime(dir / "one.txt", 1600000100);
    const ino_t inode = inodeOf(arc);
    EXPECT_EQ(run("u " + arc + " " + (dir / "two.txt") + " " + (dir / "one.txt")), 0);
    EXPECT_EQ(memberNames(arc), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(readArchive(arc)["one.txt"], "second version");
    EXPECT_NE(inodeOf(arc), inode);

    // An older file leaves the newer member alone; a replaces whatever the times.
    file("one.txt", "older");
    setMtime(dir / "one.txt", 1500000000);
    EXPECT_EQ(run("u " + arc + " " + (dir / "one.txt")), 0);
    EXPECT_EQ(readArchive(arc)["one.txt"], "second version");
    EXPECT_EQ(run("a " + arc + " " + (dir / "one.txt")), 0);
    EXPECT_EQ(readArchive(arc)["one.txt"], "older");
}

TEST_F(WriterCommands, UpdateAllowsForTwoSecondTimesOfOldLevels)
{
    file("odd.txt", "odd seconds");
    setMtime(dir / "odd.txt", 1600000001);
    ASSERT_EQ(run("u -h0 " + arc + " " + (dir / "odd.txt")), 0);
    const std::string before = readFile(arc);
    EXPECT_EQ(run("u -h0 " + arc + " " + (dir / "odd.txt")), 0);
    EXPECT_EQ(readFile(arc), before);
}

TEST_F(WriterCommands, ExclusionsAndHiddenFilesAreCounted)
{
    file("keep.txt", "k");
    file("PageFile.sys", "p");
    file("x.bak", "b");
    file(".hidden", "h");
    const std::string files =
        " " + (dir / "keep.txt") + " " + (dir / "PageFile.sys") + " " + (dir / "x.bak") + " " + (dir / ".hidden");
    EXPECT_EQ(run("a -jxPAGEFILE.SYS -jx*.BAK " + arc + files), 3); // -a0 is the default
    EXPECT_EQ(memberNames(arc), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(run("a -a1 -jxPAGEFILE.SYS -jx*.BAK " + arc + files), 2);
    EXPECT_EQ(memberNames(arc), (std::vector<std::string>{"keep.txt", ".hidden"}));
    // Nothing left to store: no archive is made.
    EXPECT_EQ(run("a -jx*.txt " + (dir / "new.lzh") + " " + (dir / "keep.txt")), 1);
    EXPECT_FALSE(exists(dir / "new.lzh"));
}

TEST_F(WriterCommands, TheLeftOutCountStopsBelowTheErrorCodes)
{
    ::mkdir((dir / "many").c_str(), 0777);
    for (int i = 0; i < 32768; ++i) {
        int fd = ::open((dir / ("many/x" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_EQ(run("a -r -jxX* " + arc + " " + (dir / "many")), 32767);
}

TEST_F(WriterCommands, RecursionAndFolderNames)
{
    ::mkdir((dir / "tree").c_str(), 0777);
    ::mkdir((dir / "tree/sub").c_str(), 0777);
    ::mkdir((dir / "tree/.git").c_str(), 0777);
    file("tree/a.txt", "a");
    file("tree/sub/b.txt", "b");
    file("tree/.git/c", "c");
    ASSERT_EQ(::symlink("..", (dir / "tree/sub/loop").c_str()), 0); // a folder link is not followed

    EXPECT_EQ(run("a " + arc + " " + (dir / "tree")), UNLHA_ERROR_FILE_READ); // a folder without -r
    EXPECT_FALSE(exists(arc));
    EXPECT_EQ(run("a -r -x " + arc + " " + (dir / "tree")), 1); // .git left out by -a0
    const std::string base = dir.path().substr(1) + "/tree/";
    EXPECT_EQ(memberNames(arc), (std::vector<std::string>{base + "a.txt", base + "sub/b.txt"}));
    EXPECT_EQ(readArchive(arc)[base + "sub/b.txt"], "b");

    const std::string flat = dir / "flat.lzh";
    EXPECT_EQ(run("a -r -a1 " + flat + " " + (dir / "tree")), 0);
    EXPECT_EQ(memberNames(flat), (std::vector<std::string>{"c", "a.txt", "b.txt"}));
}

TEST_F(WriterCommands, MoveDeletesWhatItStored)
{
    file("one.txt", "1");
    file("skip.bak", "2");
    EXPECT_EQ(run("m -jx*.bak " + arc + " " + (dir / "one.txt") + " " + (dir / "skip.bak")), 1);
    EXPECT_EQ(readArchive(arc), (Members{{"one.txt", "1"}}));
    EXPECT_FALSE(exists(dir / "one.txt"));
    EXPECT_TRUE(exists(dir / "skip.bak"));
}

TEST_F(WriterCommands, DeleteRewritesAndTheLastMemberTakesTheArchive)
{
    file("one.txt", "1");
    file("two.txt", "2");
    file("three.dat", "3");
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt") + " " + (dir / "three.dat")), 0);
    const std::string before = readFile(arc);
    EXPECT_EQ(run("d " + arc + " nothing*"), UNLHA_ERROR_NOTHING);
    EXPECT_EQ(readFile(arc), before);
    EXPECT_EQ(run("d " + arc + " *.TXT"), 0);
    EXPECT_EQ(readArchive(arc), (Members{{"three.dat", "3"}}));
    EXPECT_EQ(extractWith("bsdtar", arc), (Members{{"three.dat", "3"}}));
    EXPECT_EQ(run("d " + arc + " three.dat"), 0);
    EXPECT_FALSE(exists(arc));
    EXPECT_EQ(run("d " + arc + " three.dat"), UNLHA_ERROR_NO_ARCHIVE);
}

TEST_F(WriterCommands, RewriteGoesThroughTheWorkFolderAndLeavesNothingThere)
{
    TempDir work;
    file("one.txt", "1");
    file("two.txt", "2");
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    ::chmod(arc.c_str(), 0640);
    EXPECT_EQ(run("d -w" + work.path() + " " + arc + " one.txt"), 0);
    EXPECT_EQ(memberNames(arc), std::vector<std::string>{"two.txt"});
    EXPECT_TRUE(filesBelow(work.path()).empty());
    struct stat st {};
    ::stat(arc.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the archive keeps its permissions
    // A work folder that does not exist is no reason to fail.
    EXPECT_EQ(run("a -w" + (dir / "missing") + " " + arc + " " + (dir / "two.txt")), 0);
    // Only the archive is left in its folder: no temporary file stays behind.
    EXPECT_EQ(filesBelow(dir.path()).size(), 3u);
}

TEST_F(WriterCommands, ProgressRunsFromZeroToTheSizeAndNeverBack)
{
    struct Reports : RecordingOutput {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
        void progress(std::uint64_t done, std::uint64_t total) override { seen.emplace_back(done, total); }
    } out;
    // Random bytes do not shrink: the file is read once to compress and once more to store.
    std::string noise(300000, '\0');
    std::uint32_t x = 1;
    for (char &c : noise)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    file("noise.bin", noise);
    ASSERT_EQ(runCommandLine("a " + arc + " " + (dir / "noise.bin"), out), 0);
    ASSERT_GE(out.seen.size(), 3u);
    EXPECT_EQ(out.seen.front(), std::make_pair(std::uint64_t(0), std::uint64_t(300000)));
    EXPECT_EQ(out.seen.back(), std::make_pair(std::uint64_t(300000), std::uint64_t(300000)));
    for (std::size_t i = 1; i < out.seen.size(); ++i)
        EXPECT_GE(out.seen[i].first, out.seen[i - 1].first) << i;
}

TEST_F(WriterCommands, ARewriteRemovesWhatKilledRewritesLeftBehind)
{
    file("one.txt", "1");
    file("two.txt", "2");
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    ASSERT_EQ(run("a " + (dir / "b.lzh") + " " + (dir / "one.txt")), 0);
    // A rewrite of a.lzh that was killed left its file, named after the archive's inode;
    // b.lzh's leftover and files of other names are not a.lzh's.
    const std::string stale = rewriteTempPath(dir.path(), arc, inodeOf(arc));
    const std::string other = rewriteTempPath(dir.path(), dir / "b.lzh", inodeOf(dir / "b.lzh"));
    const std::string foreign = dir / ".a.lzh.0123456789ab.tmp";
    for (const std::string &p : {stale, other, foreign})
        file(p.substr(dir.path().size() + 1), "partial");
    EXPECT_EQ(run("d " + arc + " one.txt"), 0);
    EXPECT_EQ(memberNames(arc), std::vector<std::string>{"two.txt"});
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(other));
    EXPECT_TRUE(exists(foreign));
    // The rewrite's own file is gone too: the folder holds the archives and the leftovers
    // of others only.
    EXPECT_EQ(filesBelow(dir.path()).size(), 6u);
}

// Two writers creating x.lzh in two folders through one work folder (two cron jobs started
// in $HOME) never share a temporary name: the second does not wait for the first.
TEST_F(WriterCommands, NewArchivesOfOneNameInTwoFoldersDoNotTakeTurns)
{
    ::mkdir((dir / "o1").c_str(), 0777);
    ::mkdir((dir / "o2").c_str(), 0777);
    ::mkdir((dir / "work").c_str(), 0777);
    const std::string one = file("one.txt", sampleData(3000, 1)), two = file("two.txt", sampleData(3000, 2));
    EXPECT_NE(newTempPath(dir / "work", dir / "o1/x.lzh"), newTempPath(dir / "work", dir / "o2/x.lzh"));
    EXPECT_EQ(newTempPath(dir / "work", dir / "o1/x.lzh"), newTempPath(dir / "work", dir / "o2/../o1/x.lzh"));

    // The first writer holds its temporary file while the second one runs from start to end.
    struct HoldAtStart : RecordingOutput {
        std::function<void()> atStart;
        void progress(std::uint64_t done, std::uint64_t) override
        {
            if (done == 0 && atStart)
                std::exchange(atStart, nullptr)();
        }
    } first;
    RecordingOutput second;
    int secondCode = -1;
    first.atStart = [&] { secondCode = run("a -w" + (dir / "work") + " " + (dir / "o2/x.lzh") + " " + two, &second); };
    EXPECT_EQ(run("a -w" + (dir / "work") + " " + (dir / "o1/x.lzh") + " " + one, &first), 0) << first.errors;
    EXPECT_EQ(secondCode, 0) << std::hex << secondCode << " " << second.errors;
    EXPECT_EQ(memberNames(dir / "o1/x.lzh"), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(memberNames(dir / "o2/x.lzh"), std::vector<std::string>{"two.txt"});
    EXPECT_EQ(filesBelow(dir / "work"), Members{});
}

// A new archive is built in one named file per archive that its writers take turns on: a
// killed writer's leftover is taken over, a live writer's is waited for.
TEST_F(WriterCommands, TheNamedFileOfANewArchiveIsTakenInTurns)
{
    const std::string named = newTempPath(dir.path(), arc);
    file(named.substr(dir.path().size() + 1), "left by a killed writer");
    {
        TempFile t = createNamedNewTemp(dir.path(), arc, 100);
        EXPECT_EQ(t.path, named);
        EXPECT_EQ(readFile(named), ""); // taken over and emptied
        // Held: a second writer gives up after its wait.
        try {
            createNamedNewTemp(dir.path(), arc, 50);
            ADD_FAILURE() << "the held file was taken";
        } catch (const IoError &e) {
            EXPECT_EQ(e.err, EWOULDBLOCK);
        }
        const std::string data = "new archive";
        writeAt(t.file.fd(), 0, reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
        EXPECT_TRUE(linkNewArchive(t, arc));
    }
    EXPECT_EQ(readFile(arc), "new archive");
    EXPECT_FALSE(exists(named));
    // A name that exists by now is never replaced; the file is discarded.
    TempFile again = createNamedNewTemp(dir.path(), arc, 100);
    EXPECT_FALSE(linkNewArchive(again, arc));
    EXPECT_EQ(readFile(arc), "new archive");
    EXPECT_FALSE(exists(named));
    EXPECT_EQ(filesBelow(dir.path()), (Members{{"a.lzh", "new archive"}}));
}

TEST_F(WriterCommands, AnArchiveReachedThroughALinkStaysWhereItIs)
{
    file("one.txt", "1");
    file("two.txt", "2");
    ::mkdir((dir / "real").c_str(), 0777);
    ASSERT_EQ(run("a " + (dir / "real/a.lzh") + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    ASSERT_EQ(::symlink("real/a.lzh", arc.c_str()), 0);
    EXPECT_EQ(run("d " + arc + " one.txt"), 0); // a rewrite
    struct stat st {};
    ASSERT_EQ(::lstat(arc.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(memberNames(dir / "real/a.lzh"), std::vector<std::string>{"two.txt"});
    // A link to nothing is not followed to create an archive somewhere.
    ASSERT_EQ(::symlink("nowhere/b.lzh", (dir / "b.lzh").c_str()), 0);
    EXPECT_EQ(run("a " + (dir / "b.lzh") + " " + (dir / "one.txt")), UNLHA_ERROR_CANNOT_WRITE);
}

TEST_F(WriterCommands, MembersOfOtherLevelsAndMethodsSurviveARewrite)
{
    file("zero.txt", sampleData(4000, 3));
    file("one.txt", sampleData(4000, 4));
    file("two.txt", sampleData(4000, 5));
    ASSERT_EQ(run("a -h0 -o6 " + arc + " " + (dir / "zero.txt")), 0);
    ASSERT_EQ(run("a -h1 -o7 " + arc + " " + (dir / "one.txt")), 0);
    ASSERT_EQ(run("a -z " + arc + " " + (dir / "two.txt")), 0);
    ASSERT_EQ(run("d " + arc + " one.txt"), 0);
    const Members expected{{"zero.txt", sampleData(4000, 3)}, {"two.txt", sampleData(4000, 5)}};
    EXPECT_EQ(readArchive(arc), expected);
    for (const char *tool : {"lhasa", "7zz", "bsdtar"})
        EXPECT_EQ(extractWith(tool, arc), expected) << tool;
}

} // namespace
} // namespace unlha::test
