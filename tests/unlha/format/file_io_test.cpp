// Buffered file access: errors carry their errno, the reader stops at its range.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "format/file_io.h"
#include "format_test_util.h"

namespace unlha {
namespace {

TEST(FileIo, ErrorsCarryErrno)
{
    test::TempDir dir;
    try {
        FileHandle::open(dir / "no/such/folder/a.lzh", O_WRONLY | O_CREAT);
        FAIL() << "opened";
    } catch (const IoError &e) {
        EXPECT_EQ(e.err, ENOENT);
    }
    // A full disk, as the kernel reports it for /dev/full.
    FileHandle full = FileHandle::open("/dev/full", O_WRONLY);
    FileWriter w(full.fd());
    std::vector<std::uint8_t> data(1000, 7);
    w.write(data.data(), data.size()); // buffered: no error yet
    try {
        w.flush();
        FAIL() << "flushed";
    } catch (const IoError &e) {
        EXPECT_EQ(e.err, ENOSPC);
    }
}

TEST(FileIo, WriterSeeksBackAndReaderKeepsToItsRange)
{
    test::TempDir dir;
    FileHandle f = FileHandle::open(dir / "f", O_RDWR | O_CREAT, 0644);
    FileWriter w(f.fd(), 0, 16); // a small buffer: writes cross it
    test::Bytes data = test::randomBytes(1000);
    w.write(data.data(), 10);
    w.write(data.data() + 10, 990);
    EXPECT_EQ(w.position(), 1000u);
    w.seek(4);
    const std::uint8_t patch[3] = {1, 2, 3};
    w.write(patch, 3);
    w.seek(1000);
    w.truncateHere();
    std::copy(patch, patch + 3, data.begin() + 4);
    EXPECT_EQ(test::readFile(dir / "f"), data);

    FileReader r(f.fd(), 100, 50, 7);
    test::Bytes got(80);
    EXPECT_EQ(r.read(got.data(), got.size()), 50u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 50, data.begin() + 100));
    EXPECT_EQ(r.read(got.data(), got.size()), 0u);
    FileReader toEnd(f.fd(), 990);
    EXPECT_EQ(toEnd.read(got.data(), got.size()), 10u);
}

} // namespace
} // namespace unlha
