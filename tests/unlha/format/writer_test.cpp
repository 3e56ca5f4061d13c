// Writing members: method choice, stored fall-back, folders, the header filled in after the data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "format/archive_reader.h"
#include "format/member_writer.h"
#include "format_test_util.h"

namespace unlha {
namespace {

using test::Bytes;

struct Written {
    MemberHeader header;
    Bytes archive;
    ArchiveScan scan;
    Bytes extracted;
};

Written writeOne(const test::TempDir &dir, const std::string &source, const std::string &name,
                 const MemberWriteOptions &opt)
{
    Written w;
    std::string archive = dir / "out.lzh";
    {
        FileHandle f = FileHandle::open(archive, O_RDWR | O_CREAT | O_TRUNC, 0644);
        FileWriter out(f.fd());
        w.header = writeMember(out, source, name, opt);
        std::uint8_t mark = 0;
        out.write(&mark, 1);
        out.truncateHere();
        f.close();
    }
    w.archive = test::readFile(archive);
    MemorySource src(w.archive.data(), w.archive.size());
    w.scan = scanArchive(src);
    if (w.scan.members.size() == 1) {
        struct Sink : ByteWriter {
            Bytes &to;
            explicit Sink(Bytes &t)
                : to(t)
            {}
            void write(const std::uint8_t *b, std::size_t n) override { to.insert(to.end(), b, b + n); }
        } sink(w.extracted);
        EXPECT_TRUE(decodeMember(src, w.scan.members[0], sink).crcOk);
    }
    return w;
}

Bytes textOf(std::size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "All work and no play makes Jack a dull boy. " + std::to_string(s.size() % 97) + "\n";
    s.resize(n);
    return test::bytesOf(s);
}

struct WriteCase {
    const char *what;
    Bytes data;
    Method method;
    bool force;
    const char *expectMethod;
};

class MemberWriter : public ::testing::TestWithParam<std::tuple<WriteCase, int>> {};

TEST_P(MemberWriter, WritesAReadableMember)
{
    auto [c, level] = GetParam();
    test::TempDir dir;
    std::string src = dir / "input.dat";
    test::writeFile(src, c.data);
    MemberWriteOptions opt;
    opt.method = c.method;
    opt.forceMethod = c.force;
    opt.headerLevel = level;
    Written w = writeOne(dir, src, "sub/input.dat", opt);
    ASSERT_TRUE(w.scan.ok()) << w.scan.error;
    ASSERT_EQ(w.scan.members.size(), 1u);
    const MemberHeader &m = w.scan.members[0];
    EXPECT_EQ(m.methodId, c.expectMethod);
    EXPECT_EQ(m.path, "sub/input.dat");
    EXPECT_EQ(m.originalSize, c.data.size());
    EXPECT_EQ(m.packedSize, w.header.packedSize);
    EXPECT_EQ(m.headerSize, w.header.headerSize);
    EXPECT_EQ(w.scan.endOffset, w.archive.size() - 1); // header, data, end mark, nothing more
    EXPECT_EQ(w.extracted, c.data);
    struct stat st;
    ASSERT_EQ(stat(src.c_str(), &st), 0);
    EXPECT_EQ(m.mtime, st.st_mtim.tv_sec);
    EXPECT_EQ(m.unixMode, static_cast<std::uint16_t>(st.st_mode));
}

const WriteCase kWrites[] = {
    {"empty", {}, Method::Lh5, false, "-lh0-"},
    {"one byte", {0x41}, Method::Lh5, false, "-lh0-"},
    {"three equal bytes", {7, 7, 7}, Method::Lh7, true, "-lh0-"},
    {"stored on request", textOf(5000), Method::Lh0, false, "-lh0-"},
    {"text lh5", textOf(20000), Method::Lh5, false, "-lh5-"},
    {"text lh6", textOf(20000), Method::Lh6, false, "-lh6-"},
    {"text lh7", textOf(20000), Method::Lh7, false, "-lh7-"},
    {"random falls back to stored", test::randomBytes(70000), Method::Lh5, false, "-lh0-"},
    {"random forced", test::randomBytes(5000), Method::Lh6, true, "-lh6-"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MemberWriter,
                         ::testing::Combine(::testing::ValuesIn(kWrites), ::testing::Values(0, 1, 2)),
                         [](const auto &info) {
                             std::string n = std::string(std::get<0>(info.param).what) + "_L" +
                                             std::to_string(std::get<1>(info.param));
                             for (auto &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(MemberWriterFolders, FolderIsLhd)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    for (int level : {0, 1, 2}) {
        MemberWriteOptions opt;
        opt.headerLevel = level;
        Written w = writeOne(dir, dir / "folder", "a/folder", opt);
        ASSERT_EQ(w.scan.members.size(), 1u);
        const MemberHeader &m = w.scan.members[0];
        EXPECT_TRUE(m.isDirectory());
        EXPECT_EQ(m.path, "a/folder");
        EXPECT_EQ(m.packedSize, 0u);
        EXPECT_EQ(m.originalSize, 0u);
        EXPECT_EQ(m.dosAttributes & 0x10, 0x10);
    }
}

TEST(MemberWriterErrors, MissingSourceIsASourceError)
{
    test::TempDir dir;
    FileHandle f = FileHandle::open(dir / "a.lzh", O_RDWR | O_CREAT, 0644);
    FileWriter out(f.fd());
    try {
        writeMember(out, dir / "missing", "missing", {});
        FAIL() << "no error";
    } catch (const IoError &e) {
        EXPECT_EQ(e.err, ENOENT);
        EXPECT_TRUE(isSourceError(e));
    }
    EXPECT_EQ(out.position(), 0u);
}

TEST(MemberWriterErrors, ArchiveWriteErrorsCarryErrno)
{
    test::TempDir dir;
    std::string src = dir / "in.txt";
    test::writeFile(src, textOf(1000));
    FileHandle ro = FileHandle::open(src, O_RDONLY); // a descriptor that cannot be written
    FileWriter out(ro.fd());
    try {
        writeMember(out, src, "in.txt", {});
        out.flush();
        FAIL() << "no error";
    } catch (const IoError &e) {
        EXPECT_EQ(e.err, EBADF);
        EXPECT_FALSE(isSourceError(e));
    }
}

} // namespace
} // namespace unlha
