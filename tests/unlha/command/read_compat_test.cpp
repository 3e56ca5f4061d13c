// Archives written by other LHA archivers (tests/data, see its README), read, listed and
// extracted by the commands: -lh1-, level-0 names with 0xFF folder separators, folder entries,
// symbolic-link entries, -lz4- and self-extracting files; and the folder entries we write.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "archive_test_support.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

const std::string kData = RENZOKU_TEST_DATA;

// The tree the peer archives were made from is described by size and hash (fnv1a), so the
// test needs nothing outside the tree.
struct FileFact {
    std::size_t size;
    std::uint64_t hash;
};
const std::map<std::string, FileFact> kPeerFiles = {
    {"docs/alice29.txt", {152089, 0xfdc9aa73646ec76eull}}, // canterbury/alice29.txt
    {"docs/fields.c", {11150, 0xd8948679ed3ef661ull}},     // canterbury/fields.c
    {"docs/資料/paper1", {53161, 0x9cd2a4c3a804d8c4ull}},  // calgary/paper1
    {"表ソ予定.txt", {4227, 0x3f55a092dcbb9cfdull}},       // canterbury/xargs.1
    {"one.txt", {1, 0xaf63f54c86021707ull}},               // "x"
};

struct PeerCase {
    const char *file;
    int code;                         // of x
    std::vector<std::string> files;   // regular files expected
    std::vector<std::string> folders; // folders expected (the empty one included)
    bool link;                        // holds link.c -> docs/fields.c
};

class PeerArchives : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerArchives, ExtractToTheTreeTheyWereMadeFrom)
{
    const PeerCase &c = GetParam();
    TempDir dir;
    const std::string archive = kData + "/" + c.file;
    RecordingOutput out;
    EXPECT_EQ(run("x " + archive + " " + dir.path() + "/", &out), c.code) << out.lines << out.errors;

    std::map<std::string, std::string> got = filesBelow(dir.path());
    ASSERT_EQ(got.size(), c.files.size()) << out.lines << out.errors;
    for (const std::string &name : c.files) {
        ASSERT_TRUE(got.count(name)) << name;
        EXPECT_EQ(got[name].size(), kPeerFiles.at(name).size) << name;
        EXPECT_EQ(fnv1a(got[name]), kPeerFiles.at(name).hash) << name;
    }
    std::vector<std::string> folders;
    for (const auto &e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_directory())
            folders.push_back(fs::relative(e.path(), dir.path()).generic_string());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, c.folders);

    // Folders get their stored mode and time (set after the files written into them).
    struct stat st;
    ASSERT_EQ(stat((dir / "docs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_mtime, 0x6B27ED55); // as stored, 2026-12-20 14:59:33 UTC
    ASSERT_EQ(stat((dir / "docs/fields.c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    EXPECT_FALSE(fs::is_symlink(dir / "link.c"));
    EXPECT_FALSE(fs::exists(dir / "link.c"));
    if (c.link) {
        EXPECT_NE(out.errors.find("link.c: refused: a symbolic link to docs/fields.c, not created"), std::string::npos)
            << out.errors;
    }

    // Listings show the link as a link, never as a folder; t tests every member.
    RecordingOutput list;
    EXPECT_EQ(run("v " + archive, &list), 0) << list.errors;
    EXPECT_EQ(list.lines.find("link.c/"), std::string::npos);
    if (c.link) {
        EXPECT_NE(list.lines.find("-lhd- 0000 lrwxrwxrwx"), std::string::npos) << list.lines;
        EXPECT_NE(list.lines.find(" U  link.c -> docs/fields.c\n"), std::string::npos) << list.lines;
        EXPECT_NE(list.lines.find(" U  empty/\n"), std::string::npos) << list.lines;
    }
    EXPECT_EQ(run("t " + archive), 0);
}

const std::vector<std::string> kLh1Files = {"docs/alice29.txt", "docs/fields.c", "docs/資料/paper1", "one.txt",
                                            "表ソ予定.txt"};
const std::vector<std::string> kLh5Files = {"docs/alice29.txt", "docs/fields.c", "docs/資料/paper1", "表ソ予定.txt"};
const std::vector<std::string> kLh1Folders = {"docs", "docs/資料"};
const std::vector<std::string> kLh5Folders = {"docs", "docs/資料", "empty"};

INSTANTIATE_TEST_SUITE_P(
    TestData, PeerArchives,
    ::testing::Values(PeerCase{"lh1-h0.lzh", 0, kLh1Files, kLh1Folders, false},
                      PeerCase{"lh1-h1.lzh", 0, kLh1Files, kLh1Folders, false},
                      PeerCase{"lh1-h2.lzh", 0, kLh1Files, kLh1Folders, false},
                      PeerCase{"lh5-dirs-h0.lzh", UNLHA_ERROR_UNSAFE_PATH, kLh5Files, kLh5Folders, true},
                      PeerCase{"lh5-dirs-h1.lzh", UNLHA_ERROR_UNSAFE_PATH, kLh5Files, kLh5Folders, true},
                      PeerCase{"lh5-dirs-h2.lzh", UNLHA_ERROR_UNSAFE_PATH, kLh5Files, kLh5Folders, true}),
    [](const auto &info) {
        std::string n = info.param.file;
        n = n.substr(0, n.find('.'));
        for (char &ch : n)
            if (ch == '-')
                ch = '_';
        return n;
    });

TEST(PeerArchivesDamaged, CutOrFlippedLh1DataIsReportedNeverCreated)
{
    TempDir dir;
    const std::string whole = readFile(kData + "/lh1-h2.lzh");
    // Cut inside alice29.txt's data; then one flipped byte in it, which the CRC must catch.
    std::string flipped = whole;
    flipped[30000] = static_cast<char>(flipped[30000] ^ 0x10);
    for (const std::string &bytes : {whole.substr(0, 30000), flipped}) {
        writeFile(dir / "bad.lzh", bytes);
        RecordingOutput out;
        const int code = run("x " + (dir / "bad.lzh") + " " + dir.path() + "/out/", &out);
        EXPECT_TRUE(code == UNLHA_ERROR_DAMAGED || code == UNLHA_ERROR_CRC) << std::hex << code << out.errors;
        EXPECT_NE(out.errors.find("docs/alice29.txt"), std::string::npos) << out.errors;
        EXPECT_FALSE(exists(dir / "out/docs/alice29.txt"));
        fs::remove_all(dir / "out");
    }
}

TEST(SelfExtracting, ReadAfterTheProgramNeverChanged)
{
    TempDir dir;
    const std::string sfx = dir / "setup.exe";
    fs::copy_file(kData + "/sfx_mz_stub_h2_lh7.exe", sfx);
    const std::string before = readFile(sfx);
    RecordingOutput list;
    EXPECT_EQ(run("l " + sfx, &list), 0) << list.errors;
    EXPECT_NE(list.lines.find("sub/xargs.1"), std::string::npos);
    EXPECT_EQ(run("t " + sfx), 0);
    EXPECT_EQ(run("e " + sfx + " " + dir.path() + "/out/"), 0);
    EXPECT_EQ(readFile(dir / "out/alice.txt").size(), 5000u);
    EXPECT_EQ(readFile(dir / "out/xargs.1").size(), 4227u);

    writeFile(dir / "new.txt", "new");
    for (const std::string &line : {"a " + sfx + " " + (dir / "new.txt"), "d " + sfx + " alice.txt"}) {
        RecordingOutput out;
        EXPECT_EQ(run(line, &out), UNLHA_ERROR_NOT_ARCHIVE) << line;
        EXPECT_NE(out.errors.find("self-extracting"), std::string::npos) << out.errors;
    }
    EXPECT_EQ(readFile(sfx), before);

    // The program alone, with its decoy header whose checksum fails: no archive.
    writeFile(dir / "stub.exe", before.substr(0, 512));
    EXPECT_EQ(run("l " + (dir / "stub.exe")), UNLHA_ERROR_NOT_ARCHIVE);
}

TEST(FolderEntries, EmptyFoldersAreStoredAndComeBack)
{
    TempDir dir;
    fs::create_directories(dir / "tree/a/empty");
    fs::create_directories(dir / "tree/b");
    writeFile(dir / "tree/a/f.txt", "f");
    fs::permissions(dir / "tree/a/empty", fs::perms(0750));
    setMtime(dir / "tree/a/empty", 1500000000);
    const std::string archive = dir / "x.lzh";
    ASSERT_EQ(run("a -r -x " + archive + " " + (dir / "tree")), 0);
    std::vector<std::string> names = memberNames(archive);
    const std::string base = (dir / "tree").substr(1); // member names drop the leading '/'
    EXPECT_EQ(names, (std::vector<std::string>{base + "/a/empty", base + "/a/f.txt", base + "/b"}));

    ASSERT_EQ(run("x " + archive + " " + dir.path() + "/out/"), 0);
    const std::string back = dir / ("out/" + base);
    EXPECT_TRUE(fs::is_directory(back + "/a/empty"));
    EXPECT_TRUE(fs::is_directory(back + "/b"));
    struct stat st;
    ASSERT_EQ(stat((back + "/a/empty").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtime, 1500000000);
    // Another reader creates it too.
    int status = -1;
    extractWith("lhasa", archive, &status);
    EXPECT_EQ(status, 0);

    // m takes the empty folder away with the files it stored.
    fs::create_directories(dir / "moved/gone");
    ASSERT_EQ(run("m -r -x " + (dir / "m.lzh") + " " + (dir / "moved")), 0);
    EXPECT_FALSE(fs::exists(dir / "moved/gone"));
    EXPECT_EQ(memberNames(dir / "m.lzh"), std::vector<std::string>{(dir / "moved/gone").substr(1)});
}

} // namespace
} // namespace unlha::test
