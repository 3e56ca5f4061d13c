// A reader beside a writer reads a whole archive: the reader opens the archive (and so learns
// its size) at one point of a recorded append, the append goes on to any later point, and
// only then does the reader walk the members. Whatever the two points, it reads the old
// member set or the new one, never damage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "format/archive_reader.h"
#include "format/file_io.h"
#include "recorded_file_calls.h"

namespace unlha::test {
namespace {

using Members = std::map<std::string, std::string>;

// The archive's content after each prefix of the recorded calls (0: before the first).
std::vector<std::string> statesOfTheArchive(const FileCallRecording &rec, const std::string &name)
{
    const int file = rec.initialNames().at(name);
    std::string content = rec.initialContents().at(file);
    std::vector<std::string> states{content};
    for (const FileOp &op : rec.ops())
        if (op.file == file && replay(op, content))
            states.push_back(content);
    return states;
}

// Puts `content` into the open file in place (same inode, as the writer changes it).
void becomes(int fd, const std::string &content)
{
    writeAt(fd, 0, reinterpret_cast<const std::uint8_t *>(content.data()), content.size());
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(content.size())), 0);
}

TEST(ReaderBesideWriter, ReadsTheOldOrTheNewArchiveAtEveryPointOfAnAppend)
{
    TempDir dir;
    writeFile(dir / "one.txt", sampleData(3000, 1));
    writeFile(dir / "two.txt", sampleData(70000, 2)); // more than one buffer of the writer
    writeFile(dir / "three.txt", "x");
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a -h1 " + arc + " " + (dir / "one.txt")), 0);
    const Members oldMembers = readArchive(arc);
    std::vector<std::string> states;
    {
        FileCallRecording rec(dir.path());
        ASSERT_EQ(run("a " + arc + " " + (dir / "two.txt") + " " + (dir / "three.txt")), 0);
        states = statesOfTheArchive(rec, "a.lzh");
    }
    const Members newMembers = readArchive(arc);
    ASSERT_GE(states.size(), 5u);

    const std::string probe = dir / "probe.lzh";
    int newer = 0;
    for (std::size_t opened = 0; opened < states.size(); ++opened) {
        for (std::size_t read = opened; read < states.size(); ++read) {
            SCOPED_TRACE("opened at state " + std::to_string(opened) + ", read at " + std::to_string(read));
            writeFile(probe, states[opened]);
            FileHandle f = FileHandle::open(probe, O_RDWR);
            FileSource src(f.fd()); // the size known at open
            becomes(f.fd(), states[read]);
            const ArchiveScan scan = scanArchive(src);
            ASSERT_TRUE(scan.ok()) << scan.error;
            Members got;
            for (const MemberHeader &h : scan.members) {
                StringWriter w;
                EXPECT_TRUE(decodeMember(src, h, w).crcOk) << h.path;
                got[h.path] = w.data;
            }
            EXPECT_TRUE(got == oldMembers || got == newMembers) << got.size() << " members";
            newer += got == newMembers;
        }
    }
    EXPECT_GT(newer, 0); // the commit was among the states
}

} // namespace
} // namespace unlha::test
