// The l, v, t, x and e commands on real files, and extraction that never leaves its folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "command/extract.h"
#include "command/list.h"
#include "format_test_util.h"
#include "unlha_errors.h"

namespace unlha {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

Options optionsFor(char command, const std::string &archive, const std::string &target = ".",
                   std::vector<std::string> files = {})
{
    Options o;
    o.command = command;
    o.archive = archive;
    o.targetDir = target;
    o.files = std::move(files);
    return o;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive = dir / "a.lzh";
        test::writeFile(archive, test::storedArchive({
                                     {"top.txt", test::bytesOf("top\n"), 2},
                                     {"sub/inner.txt", test::bytesOf("inner\n"), 1},
                                     {"sub/deeper/表ソ.txt", test::bytesOf("deep\n"), 0},
                                 }));
    }
    test::TempDir dir;
    std::string archive;
    test::CapturedOutput out;
};

TEST_F(Commands, ExtractKeepsFoldersModesAndTimes)
{
    std::string target = dir / "x/made/for/it"; // missing folders are created
    ASSERT_EQ(runExtract(optionsFor('x', archive, target), out), 0) << out.all();
    EXPECT_EQ(test::readFile(target + "/top.txt"), test::bytesOf("top\n"));
    EXPECT_EQ(test::readFile(target + "/sub/inner.txt"), test::bytesOf("inner\n"));
    EXPECT_EQ(test::readFile(target + "/sub/deeper/表ソ.txt"), test::bytesOf("deep\n"));
    struct stat st;
    ASSERT_EQ(stat((target + "/sub/inner.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Only the members themselves: no temporary files left beside them.
    int entries = 0;
    for (auto &e : fs::recursive_directory_iterator(target))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 3);
}

TEST_F(Commands, ExtractIntoOneFolderAndByPattern)
{
    std::string target = dir / "e";
    ASSERT_EQ(runExtract(optionsFor('e', archive, target, {"*.txt"}), out), 0) << out.all();
    EXPECT_TRUE(fs::exists(target + "/inner.txt"));
    EXPECT_TRUE(fs::exists(target + "/表ソ.txt"));
    EXPECT_FALSE(fs::exists(target + "/sub"));
    std::string some = dir / "some";
    ASSERT_EQ(runExtract(optionsFor('x', archive, some, {"sub/*"}), out), 0) << out.all();
    EXPECT_FALSE(fs::exists(some + "/top.txt"));
    EXPECT_TRUE(fs::exists(some + "/sub/inner.txt"));
    EXPECT_EQ(runExtract(optionsFor('x', archive, dir / "none", {"nothing*"}), out), UNLHA_ERROR_NOTHING);
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(Commands, ReportsProgressPerFile)
{
    struct Recorder : test::CapturedOutput {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        void progress(std::uint64_t done, std::uint64_t total) override { calls.emplace_back(done, total); }
    } rec;
    ASSERT_EQ(runExtract(optionsFor('t', archive, ".", {"top.txt"}), rec), 0);
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls.front(), std::make_pair(std::uint64_t(0), std::uint64_t(4)));
    EXPECT_EQ(rec.calls.back(), std::make_pair(std::uint64_t(4), std::uint64_t(4)));
    for (const auto &[done, total] : rec.calls)
        EXPECT_LE(done, total);
}

TEST_F(Commands, ListShortAndLong)
{
    ASSERT_EQ(runList(optionsFor('l', archive), out), 0);
    std::string text = out.all();
    for (const char *name : {"top.txt", "sub/inner.txt", "sub/deeper/表ソ.txt", "3 files"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    }
    test::CapturedOutput v;
    ASSERT_EQ(runList(optionsFor('v', archive, ".", {"top*"}), v), 0);
    EXPECT_NE(v.all().find("-lh0-"), std::string::npos) << v.all();
    EXPECT_NE(v.all().find("-rw-r--r--"), std::string::npos) << v.all();
    EXPECT_NE(v.all().find("1 file"), std::string::npos);
    EXPECT_EQ(v.all().find("inner"), std::string::npos);
}

TEST_F(Commands, ResultCodesOfBadArchives)
{
    std::string text = dir / "text.lzh", damaged = dir / "damaged.lzh";
    test::writeFile(text, test::bytesOf("just words, no archive at all........"));
    Bytes a = test::readFile(archive);
    a.resize(a.size() - 3); // cut into the last member's data
    test::writeFile(damaged, a);
    for (char cmd : {'l', 't', 'x'}) {
        test::CapturedOutput o;
        auto run = [&](const std::string &path) {
            Options opt = optionsFor(cmd, path, dir / "out");
            return cmd == 'l' ? runList(opt, o) : runExtract(opt, o);
        };
        EXPECT_EQ(run(dir / "missing.lzh"), UNLHA_ERROR_NO_ARCHIVE) << cmd;
        EXPECT_EQ(run(text), UNLHA_ERROR_NOT_ARCHIVE) << cmd;
        EXPECT_EQ(run(damaged), UNLHA_ERROR_DAMAGED) << cmd;
        EXPECT_FALSE(o.errors.empty());
    }
    // A target that cannot be a folder.
    test::CapturedOutput o;
    EXPECT_EQ(runExtract(optionsFor('x', archive, text), o), UNLHA_ERROR_EXTRACT_WRITE);
    // The members before the damage were still extracted.
    EXPECT_TRUE(fs::exists(dir / "out/top.txt"));
    EXPECT_TRUE(fs::exists(dir / "out/sub/inner.txt"));
}

TEST_F(Commands, TestFindsCrcErrorsAndExtractLeavesNoFile)
{
    Bytes a = test::readFile(archive);
    a[a.size() - 3] ^= 0x04; // inside the last member's data
    test::writeFile(archive, a);
    EXPECT_EQ(runExtract(optionsFor('t', archive), out), UNLHA_ERROR_CRC);
    EXPECT_NE(out.all().find("top.txt  OK"), std::string::npos) << out.all();
    std::string target = dir / "x";
    EXPECT_EQ(runExtract(optionsFor('x', archive, target), out), UNLHA_ERROR_CRC);
    EXPECT_TRUE(fs::exists(target + "/top.txt"));
    EXPECT_FALSE(fs::exists(target + "/sub/deeper/表ソ.txt"));
    for (auto &e : fs::recursive_directory_iterator(target)) {
        EXPECT_EQ(e.path().filename().string().find(".unlha-"), std::string::npos) << e.path();
    }
}

// An archive holding one hostile member, then a harmless one.
struct Hostile {
    const char *what;
    Bytes header; // of the hostile member; its data is "evil"
};

class UnsafeNames : public ::testing::TestWithParam<Hostile> {};

TEST_P(UnsafeNames, AreRefusedAndNothingLeavesTheTarget)
{
    test::TempDir dir;
    const Bytes evil = test::bytesOf("evil");
    Bytes a = GetParam().header;
    if (a[7] != 0)
        a.insert(a.end(), evil.begin(), evil.end()); // its packed size: data or none
    Bytes rest = test::storedArchive({{"fine.txt", test::bytesOf("fine"), 2}});
    a.insert(a.end(), rest.begin(), rest.end());
    test::writeFile(dir / "a.lzh", a);
    // A link inside the target leading out of it, and a linked file name.
    fs::create_directories(dir.path() / "target");
    fs::create_directories(dir.path() / "outside");
    fs::create_symlink(dir.path() / "outside", dir.path() / "target/link");
    test::writeFile(dir / "outside/file", test::bytesOf("untouched"));
    fs::create_symlink(dir.path() / "outside/file", dir.path() / "target/linked");

    for (char cmd : {'x', 'e'}) {
        test::CapturedOutput out;
        int code = runExtract(optionsFor(cmd, dir / "a.lzh", dir / "target"), out);
        bool flatOk = cmd == 'e' && std::string(GetParam().what).find("through") != std::string::npos;
        if (flatOk) { // 'e' drops the folders, and with them the link
            EXPECT_EQ(code, 0) << out.all();
            fs::remove(dir.path() / "target/evil");
        } else {
            EXPECT_EQ(code, UNLHA_ERROR_UNSAFE_PATH) << cmd << "\n" << out.all();
            EXPECT_NE(out.all().find("refused"), std::string::npos) << out.all();
        }
        EXPECT_TRUE(fs::exists(dir.path() / "target/fine.txt")) << cmd;
        // Nothing was written outside the target, nor through its links.
        std::vector<std::string> outside;
        for (auto &e : fs::recursive_directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("evil"))
                outside.push_back(e.path().string());
        EXPECT_TRUE(outside.empty()) << cmd << " " << outside[0];
        EXPECT_EQ(test::readFile(dir / "outside/file"), test::bytesOf("untouched"));
        EXPECT_TRUE(fs::is_symlink(dir.path() / "target/linked"));
        fs::remove(dir.path() / "target/fine.txt");
    }
}

std::uint16_t evilCrc()
{
    const Bytes e = test::bytesOf("evil");
    return crc16(0, e.data(), e.size());
}

// Absolute and drive paths land below the target without their prefix, with a warning each
// and the warning code; nothing is written at the absolute place.
TEST(ExtractNames, AbsolutePathsAreWrittenBelowTheTarget)
{
    test::TempDir dir;
    const Bytes evil = test::bytesOf("evil");
    Bytes a = test::rawLevel2("-lh0-", 4, 4, evilCrc(),
                              {{0x01, test::bytesOf("evil")}, {0x02, test::bytesOf("\xFFtmp\xFF")}});
    a.insert(a.end(), evil.begin(), evil.end());
    Bytes b = test::rawLevel0("-lh0-", 4, 4, evilCrc(), "C:\\evil0");
    b.insert(b.end(), evil.begin(), evil.end());
    a.insert(a.end(), b.begin(), b.end());
    a.push_back(0);
    test::writeFile(dir / "a.lzh", a);
    test::CapturedOutput out;
    EXPECT_EQ(runExtract(optionsFor('x', dir / "a.lzh", dir / "target"), out), 2) << out.all();
    EXPECT_EQ(test::readFile(dir / "target/tmp/evil"), evil);
    EXPECT_EQ(test::readFile(dir / "target/evil0"), evil);
    EXPECT_NE(out.all().find("warning: /tmp/evil: written as tmp/evil"), std::string::npos) << out.all();
    EXPECT_NE(out.all().find("warning: C:\\evil0: written as evil0"), std::string::npos) << out.all();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeNames,
    ::testing::Values(
        Hostile{"dotdot", test::rawLevel2("-lh0-", 4, 4, evilCrc(),
                                          {{0x01, test::bytesOf("evil")}, {0x02, test::bytesOf("..\xFF")}})},
        Hostile{"deep_dotdot", test::rawLevel0("-lh0-", 4, 4, evilCrc(), "a\\..\\..\\evil")},
        Hostile{"absolute_dotdot", test::rawLevel2("-lh0-", 4, 4, evilCrc(),
                                                   {{0x01, test::bytesOf("evil")},
                                                    {0x02, test::bytesOf("\xFF"
                                                                         "..\xFF")}})},
        Hostile{"drive_dotdot_level0", test::rawLevel0("-lh0-", 4, 4, evilCrc(), "C:\\..\\evil")},
        Hostile{"through_link", test::rawLevel2("-lh0-", 4, 4, evilCrc(),
                                                {{0x01, test::bytesOf("evil")}, {0x02, test::bytesOf("link\xFF")}})},
        Hostile{"stored_symlink",
                test::rawLevel2("-lhd-", 0, 0, 0, {{0x01, test::bytesOf("evil|outside")}, {0x50, {0xFF, 0xA1}}})},
        Hostile{"onto_link", test::rawLevel2("-lh0-", 4, 4, evilCrc(), {{0x01, test::bytesOf("linked")}})}),
    [](const auto &info) { return std::string(info.param.what); });

} // namespace
} // namespace unlha
