// Interoperability: every archive we write extracts byte-identically with lhasa, 7-Zip and
// libarchive (bsdtar), and archives jlha writes read with ours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "command/extract.h"
#include "format/archive_file.h"
#include "format/member_writer.h"
#include "format/names.h"
#include "../format/format_test_util.h"
#include "corpus.h"
#include "run_tool.h"

namespace unlha {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

struct Input {
    const char *what;
    std::string name; // the member name, UTF-8
    Bytes (*make)();
    bool fitsLevel0 = true;  // level-0 paths end at 221 bytes
    bool fromCorpus = false; // read from tests/data/corpus, which a source may leave out
};

Bytes repeats()
{
    // 160 KiB: a 20 KiB block eight times over, matches far beyond the -lh5- window.
    Bytes block = test::randomBytes(20 * 1024, 42), out;
    for (int i = 0; i < 8; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

const Input kInputs[] = {
    {"empty", "empty.bin", [] { return Bytes{}; }},
    {"one_byte", "one.bin", [] { return Bytes{0x41}; }},
    {"zeros_1MiB", "zeros.bin", [] { return Bytes(1 << 20, 0); }},
    {"random_1MiB", "random.bin", [] { return test::randomBytes(1 << 20); }},
    {"text", "alice29.txt", [] { return test::readFile(renzoku::testing::corpusFile("canterbury/alice29.txt")); }, true,
     true},
    {"long_repeats", "repeats.bin", repeats},
    {"japanese_name", "表ソ.txt", [] { return test::bytesOf("表とソ\n"); }},
    {"accented_name", "café.txt", [] { return test::bytesOf("café\n"); }},
    // A 210-byte name makes a level-2 header of exactly 256 bytes, unless it is grown.
    {"header_of_256", std::string(206, 'n') + ".bin", [] { return test::bytesOf("grown header\n"); }},
    // Longer than a level-1 name field holds: the name goes to ext 0x01 there.
    {"name_of_240", std::string(236, 'L') + ".txt", [] { return test::bytesOf("long name\n"); }, false},
};

struct Row {
    const Input *input;
    Method method;
    int level;
    bool utf8;
};

std::vector<Row> rows()
{
    std::vector<Row> r;
    for (const auto &in : kInputs)
        for (Method m : {Method::Lh0, Method::Lh5, Method::Lh6, Method::Lh7})
            for (int level : {0, 1, 2})
                for (bool utf8 : {false, true}) {
                    bool ascii = std::all_of(in.name.begin(), in.name.end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                    if (utf8 && (ascii || level == 0))
                        continue; // -jU only matters for non-ASCII names
                    if (level == 0 && !in.fitsLevel0)
                        continue;
                    r.push_back({&in, m, level, utf8});
                }
    return r;
}

std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    const Row &r = info.param;
    return std::string(r.input->what) + "_" + std::string(methodId(r.method)).substr(1, 3) + "_h" +
           std::to_string(r.level) + (r.utf8 ? "_jU" : "");
}

// All regular files below dir, relative, with their contents.
std::map<std::string, Bytes> filesBelow(const fs::path &dir)
{
    std::map<std::string, Bytes> files;
    if (!fs::exists(dir))
        return files;
    for (auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = test::readFile(e.path());
    return files;
}

bool isAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Extracts `archive` (one member holding `data`, named `name`) with ours, lhasa, 7zz and
// bsdtar, each into its own folder below `dir`, and compares.
void extractEverywhere(const fs::path &dir, const std::string &archive, const Bytes &data, const std::string &name,
                       int level, bool utf8)
{
    // Level 0 can hold CP932 only: a character outside it is stored as '_' (with a suffix).
    const std::string expectedName = level == 0 ? cp932ToUtf8(cp932FallbackName(name).bytes) : name;
    // lhasa and 7-Zip show CP932 bytes raw on Linux: only the content can be held to them.
    const bool rawToolsExact = utf8 || isAscii(name);
    auto check = [&](const std::string &tool, bool exactName) {
        auto files = filesBelow(dir / tool);
        ASSERT_EQ(files.size(), 1u) << tool << " extracted " << files.size() << " files";
        if (exactName) {
            EXPECT_EQ(files.begin()->first, expectedName) << tool;
        }
        EXPECT_TRUE(files.begin()->second == data) << tool << ": content differs";
    };
    for (const char *tool : {"ours", "lhasa", "bsdtar"})
        fs::create_directories(dir / tool);

    Options o;
    o.command = 'x';
    o.archive = archive;
    o.targetDir = (dir / "ours").string();
    test::CapturedOutput out;
    ASSERT_EQ(runExtract(o, out), 0) << out.all();
    check("ours", true);

    auto r = test::runTool({"lhasa", "x", archive}, (dir / "lhasa").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    check("lhasa", rawToolsExact);

    r = test::runTool({"7zz", "x", "-y", "-o" + (dir / "7zz").string(), archive}, dir.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // 7-Zip also warns, with exit status 0, about bytes after the archive or odd headers.
    EXPECT_NE(r.output.find("Everything is Ok"), std::string::npos) << r.output;
    check("7zz", rawToolsExact);

    std::vector<std::string> bsdtar = {"bsdtar", "-xf", archive};
    // Nothing in a level-0 header names its code page: tell libarchive.
    if (level == 0 && !isAscii(name))
        bsdtar = {"bsdtar", "--options", "hdrcharset=CP932", "-xf", archive};
    r = test::runTool(bsdtar, (dir / "bsdtar").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    check("bsdtar", true);
}

// An archive of one member, written by the library.
void writeArchiveOfOne(const std::string &archive, const std::string &src, const std::string &name,
                       const MemberWriteOptions &opt)
{
    FileHandle f = FileHandle::open(archive, O_RDWR | O_CREAT | O_TRUNC, 0644);
    FileWriter w(f.fd());
    writeMember(w, src, name, opt);
    std::uint8_t mark = 0;
    w.write(&mark, 1);
    w.truncateHere();
    f.close();
}

class WrittenByUs : public ::testing::TestWithParam<Row> {};

TEST_P(WrittenByUs, ExtractsIdenticallyEverywhere)
{
    const Row &row = GetParam();
    if (row.input->fromCorpus)
        RENZOKU_REQUIRE_CORPUS();
    test::TempDir dir;
    const Bytes data = row.input->make();
    const std::string src = dir / "source.dat";
    test::writeFile(src, data);
    const std::string archive = dir / "test.lzh";
    MemberWriteOptions opt;
    opt.method = row.method;
    opt.headerLevel = row.level;
    opt.utf8Names = row.utf8;
    writeArchiveOfOne(archive, src, row.input->name, opt);
    extractEverywhere(dir.path(), archive, data, row.input->name, row.level, row.utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenByUs, ::testing::ValuesIn(rows()), rowName);

// Folders: directory entries (-lhd-) and members below them, at every level.
class FoldersWrittenByUs : public ::testing::TestWithParam<int> {};

TEST_P(FoldersWrittenByUs, ExtractEverywhere)
{
    const int level = GetParam();
    test::TempDir dir;
    const std::map<std::string, Bytes> files = {
        {"top/b.txt", test::bytesOf("b\n")},
        {"top/sub/deeper.txt", test::randomBytes(3000, 9)},
    };
    for (const auto &[name, content] : files)
        test::writeFile(dir.path() / "src" / name, content);
    const std::string archive = dir / "folders.lzh";
    {
        FileHandle f = FileHandle::open(archive, O_RDWR | O_CREAT | O_TRUNC, 0644);
        FileWriter w(f.fd());
        MemberWriteOptions opt;
        opt.headerLevel = level;
        for (const char *d : {"top", "top/sub", "top/empty"}) {
            fs::create_directories(dir.path() / "src" / d);
            writeMember(w, (dir.path() / "src" / d).string(), d, opt);
        }
        for (const auto &[name, content] : files)
            writeMember(w, (dir.path() / "src" / name).string(), name, opt);
        std::uint8_t mark = 0;
        w.write(&mark, 1);
        w.truncateHere();
        f.close();
    }
    for (const char *tool : {"ours", "lhasa", "bsdtar"})
        fs::create_directories(dir.path() / tool);
    Options o;
    o.command = 'x';
    o.archive = archive;
    o.targetDir = dir / "ours";
    test::CapturedOutput out;
    ASSERT_EQ(runExtract(o, out), 0) << out.all();
    EXPECT_EQ(test::runTool({"lhasa", "x", archive}, dir / "lhasa").exitCode, 0);
    auto sz = test::runTool({"7zz", "x", "-y", "-o" + (dir / "7zz"), archive}, dir.path().string());
    EXPECT_EQ(sz.exitCode, 0) << sz.output;
    EXPECT_NE(sz.output.find("Everything is Ok"), std::string::npos) << sz.output;
    EXPECT_EQ(test::runTool({"bsdtar", "-xf", archive}, dir / "bsdtar").exitCode, 0);
    for (const char *tool : {"ours", "lhasa", "7zz", "bsdtar"}) {
        EXPECT_TRUE(filesBelow(dir.path() / tool) == files) << tool;
        EXPECT_TRUE(fs::is_directory(dir.path() / tool / "top/empty")) << tool;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, FoldersWrittenByUs, ::testing::Values(0, 1, 2));

// One row set through the real `unlha a` command.
struct CommandRow {
    const Input *input;
    std::vector<std::string> switches;
    int level;
    bool utf8;
};

std::vector<CommandRow> commandRows()
{
    std::vector<CommandRow> r;
    for (const auto &in : kInputs) {
        r.push_back({&in, {}, 2, false});
        r.push_back({&in, {"-o7", "-h1"}, 1, false});
        if (in.fitsLevel0)
            r.push_back({&in, {"-o6", "-h0"}, 0, false});
        if (!isAscii(in.name))
            r.push_back({&in, {"-jU"}, 2, true});
    }
    return r;
}

class WrittenByCommand : public ::testing::TestWithParam<CommandRow> {};

TEST_P(WrittenByCommand, ExtractsIdenticallyEverywhere)
{
    const std::string unlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
    if (access(unlha.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the unlha command is not built";
    const CommandRow &row = GetParam();
    if (row.input->fromCorpus)
        RENZOKU_REQUIRE_CORPUS();
    test::TempDir dir;
    const Bytes data = row.input->make();
    test::writeFile(dir.path() / "in" / row.input->name, data);
    const std::string archive = dir / "test.lzh";
    std::vector<std::string> argv = {unlha, "a"};
    argv.insert(argv.end(), row.switches.begin(), row.switches.end());
    argv.push_back(archive);
    argv.push_back(row.input->name);
    auto r = test::runTool(argv, dir / "in");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    extractEverywhere(dir.path(), archive, data, row.input->name, row.level, row.utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenByCommand, ::testing::ValuesIn(commandRows()),
                         [](const ::testing::TestParamInfo<CommandRow> &info) {
                             std::string n = info.param.input->what;
                             for (const auto &sw : info.param.switches)
                                 n += "_" + sw.substr(1);
                             return n;
                         });

// The other direction: jlha (Debian's `lha`) writes, we read.
struct JlhaRow {
    char method; // '5' '6' '7'
    int level;
};

class WrittenByJlha : public ::testing::TestWithParam<JlhaRow> {};

TEST_P(WrittenByJlha, ReadsWithOurs)
{
    if (!test::toolAvailable("jlha"))
        GTEST_SKIP() << "jlha-utils is not installed";
    RENZOKU_REQUIRE_CORPUS();
    const JlhaRow &row = GetParam();
    test::TempDir dir;
    std::map<std::string, Bytes> files = {
        {"alice29.txt", test::readFile(renzoku::testing::corpusFile("canterbury/alice29.txt"))},
        {"sub/repeats.bin", repeats()},
        {"random.bin", test::randomBytes(100000, 5)},
        {"empty.txt", {}},
    };
    std::vector<std::string> argv = {"jlha", std::string("a") + std::to_string(row.level) + "o" + row.method, "t.lzh"};
    for (const auto &[name, content] : files) {
        test::writeFile(dir.path() / "in" / name, content);
        argv.push_back(name);
    }
    auto r = test::runTool(argv, dir / "in");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    OpenedArchive a = openArchive(dir / "in/t.lzh");
    ASSERT_EQ(a.code, 0) << a.message;
    ASSERT_TRUE(a.scan.ok()) << a.scan.error;
    ASSERT_EQ(a.scan.members.size(), files.size());
    for (const auto &m : a.scan.members)
        EXPECT_EQ(m.level, row.level) << m.path;
    Options o;
    o.command = 'x';
    o.archive = dir / "in/t.lzh";
    o.targetDir = dir / "out";
    test::CapturedOutput out;
    ASSERT_EQ(runExtract(o, out), 0) << out.all();
    auto got = filesBelow(dir.path() / "out");
    ASSERT_EQ(got.size(), files.size());
    for (const auto &[name, content] : files)
        EXPECT_TRUE(got[name] == content) << name;
}

INSTANTIATE_TEST_SUITE_P(Methods, WrittenByJlha,
                         ::testing::Values(JlhaRow{'5', 0}, JlhaRow{'5', 1}, JlhaRow{'5', 2}, JlhaRow{'6', 0},
                                           JlhaRow{'6', 1}, JlhaRow{'6', 2}, JlhaRow{'7', 0}, JlhaRow{'7', 1},
                                           JlhaRow{'7', 2}),
                         [](const auto &info) {
                             return std::string("lh") + info.param.method + "_h" + std::to_string(info.param.level);
                         });

} // namespace
} // namespace unlha

namespace unlha {
namespace {

// Members over a segment carry our segment record, at levels 1 and 2 (level 0 has no ext
// headers): every other reader skips it and extracts them byte for byte, jlha included, and
// ours reads them on one thread and on several alike. LHa for UNIX is not packaged here.
class SegmentRecord : public ::testing::TestWithParam<std::pair<Method, int>> {};

TEST_P(SegmentRecord, ExtractsIdenticallyEverywhere)
{
    const auto [method, level] = GetParam();
    test::TempDir dir;
    // 2.5 segments: text-like runs with copies reaching across the segment ends.
    Bytes data;
    const Bytes block = test::randomBytes(3000, 7);
    while (data.size() < 2 * kSegmentBytes + kSegmentBytes / 2) {
        data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(data.size() % 2000 + 500));
        data.push_back(static_cast<std::uint8_t>(data.size()));
    }
    const std::string src = dir / "source.dat";
    test::writeFile(src, data);
    const std::string archive = dir / "test.lzh";
    MemberWriteOptions opt;
    opt.method = method;
    opt.headerLevel = level;
    writeArchiveOfOne(archive, src, "big.bin", opt);
    OpenedArchive a = openArchive(archive);
    ASSERT_TRUE(a.scan.ok()) << a.scan.error;
    ASSERT_EQ(a.scan.members.size(), 1u);
    EXPECT_EQ(a.scan.members[0].segmentBits.size(), 2u) << "the record is written";
    extractEverywhere(dir.path(), archive, data, "big.bin", level, false);

    Options o;
    o.command = 'x';
    o.archive = archive;
    o.threads = 1;
    o.targetDir = dir / "ours-T1";
    test::CapturedOutput out;
    ASSERT_EQ(runExtract(o, out), 0) << out.all();
    EXPECT_TRUE(filesBelow(dir / "ours-T1")["big.bin"] == data);

    if (!test::toolAvailable("jlha"))
        GTEST_SKIP() << "jlha-utils is not installed";
    fs::create_directories(dir / "jlha");
    const auto r = test::runTool({"jlha", "x", archive}, dir / "jlha");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(filesBelow(dir / "jlha")["big.bin"] == data) << "jlha";
}

INSTANTIATE_TEST_SUITE_P(MethodsAndLevels, SegmentRecord,
                         ::testing::Values(std::pair{Method::Lh5, 2}, std::pair{Method::Lh7, 2},
                                           std::pair{Method::Lh6, 1}),
                         [](const auto &info) {
                             return std::string(methodId(info.param.first)).substr(1, 3) + "_h" +
                                    std::to_string(info.param.second);
                         });

} // namespace
} // namespace unlha
