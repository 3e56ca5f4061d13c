// Habits of other LHA writers (tests/data/peer_quirks, made by its make_fixtures.py): MacBinary
// members, self-extractors of every shape, Amiga folder members, stored paths with a leading
// separator or a drive letter, empty names and the OS-9/68k level-2 length. Each row runs the
// unlha command itself and checks the files written (size and hash), the exit status and the
// messages; an oracle that reads the fixture must have written the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive_test_support.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

const std::string kQuirks = std::string(RENZOKU_TEST_DATA) + "/peer_quirks/";
const std::string kUnlha = std::string(RENZOKU_BIN_DIR) + "/unlha";

struct Bytes {
    std::size_t size;
    std::uint64_t hash;
};
// The member texts of make_fixtures.py.
constexpr Bytes kDataFork{300, 0x91548dbbbf489e49ull};     // "Read me first.\r" x 20
constexpr Bytes kMacBinary{896, 0xc853569f5c1adadbull};    // its whole MacBinary file
constexpr Bytes kMacBinaryBad{896, 0x9b97a580bb882fd9ull}; // the same with its CRC broken
constexpr Bytes kDoc{26, 0x25f63bc5561c0b5dull};           // "A member after the quirk.\n"

struct QuirkCase {
    const char *name; // of the row
    const char *file;
    const char *command; // x, t or x with switches
    int exitStatus;
    std::map<std::string, Bytes> files;
    std::vector<std::string> folders;  // besides those holding files
    std::vector<std::string> messages; // each appears in the output, in this order
    const char *oracle;                // "lhasa", "7zz" or nullptr: none reads it as we must
};

std::vector<std::pair<std::size_t, std::uint64_t>> contents(const std::map<std::string, std::string> &files)
{
    std::vector<std::pair<std::size_t, std::uint64_t>> v;
    for (const auto &[name, bytes] : files)
        v.emplace_back(bytes.size(), fnv1a(bytes));
    std::sort(v.begin(), v.end());
    return v;
}

class PeerQuirks : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(PeerQuirks, ExtractAsTheAuthorMeant)
{
    const QuirkCase &c = GetParam();
    TempDir dir;
    const std::string archive = kQuirks + c.file;
    std::string output;
    const int status =
        shell("cd '" + dir.path() + "' && '" + kUnlha + "' " + c.command + " '" + archive + "'", &output);
    EXPECT_EQ(status, c.exitStatus) << output;
    std::size_t at = 0;
    for (const std::string &m : c.messages) {
        const std::size_t found = output.find(m, at);
        EXPECT_NE(found, std::string::npos) << "missing: " << m << "\nin:\n" << output;
        if (found != std::string::npos)
            at = found + m.size();
    }
    const std::map<std::string, std::string> got = filesBelow(dir.path());
    EXPECT_EQ(got.size(), c.files.size()) << output;
    for (const auto &[name, want] : c.files) {
        auto it = got.find(name);
        ASSERT_NE(it, got.end()) << name << "\n" << output;
        EXPECT_EQ(it->second.size(), want.size) << name;
        EXPECT_EQ(fnv1a(it->second), want.hash) << name;
    }
    for (const std::string &folder : c.folders)
        EXPECT_TRUE(fs::is_directory(dir / folder)) << folder << "\n" << output;
    if (c.oracle) {
        int oracleStatus = -1;
        const auto theirs = extractWith(c.oracle, archive, &oracleStatus);
        EXPECT_EQ(contents(theirs), contents(got)) << c.oracle;
    }
}

const std::string kStripped = " (leading separator or drive letter removed)";

INSTANTIATE_TEST_SUITE_P(
    TestData, PeerQuirks,
    ::testing::Values(
        QuirkCase{"macbinary_level1",
                  "mac_macbinary_h1.lzh",
                  "x",
                  0,
                  {{"ReadMe", kDataFork}},
                  {},
                  {"ReadMe (the data fork of its MacBinary file; a resource fork of 300 bytes is not written)"},
                  nullptr},
        QuirkCase{"macbinary_level2",
                  "mac_macbinary_h2.lzh",
                  "x",
                  0,
                  {{"ReadMe", kDataFork}},
                  {},
                  {"ReadMe (the data fork of its MacBinary file; a resource fork of 300 bytes is not written)"},
                  nullptr},
        QuirkCase{
            "macbinary_kept_whole", "mac_macbinary_h2.lzh", "x -jm", 0, {{"ReadMe", kMacBinary}}, {}, {}, "lhasa"},
        QuirkCase{"macbinary_under_os_u", "mac_macbinary_os_u.lzh", "x", 0, {{"ReadMe", kMacBinary}}, {}, {}, "lhasa"},
        QuirkCase{
            "macbinary_bad_crc", "mac_macbinary_bad_crc.lzh", "x", 0, {{"ReadMe", kMacBinaryBad}}, {}, {}, "lhasa"},
        QuirkCase{"amiga_program_before_archive",
                  "amiga_sfx_zero_start.run",
                  "x",
                  0,
                  {{"Docs/Read.txt", kDoc}},
                  {},
                  {},
                  nullptr},
        QuirkCase{"zero_byte_then_text",
                  "zero_then_text.bin",
                  "x",
                  2,
                  {},
                  {},
                  {"zero_then_text.bin: not an LHA archive at offset 0: error 0x8007"},
                  nullptr},
        QuirkCase{"zero_byte_then_text_tested", "zero_then_text.bin", "t", 2, {}, {}, {"not an LHA archive"}, nullptr},
        QuirkCase{"amiga_folder_members",
                  "amiga_folder_members.lzh",
                  "x",
                  0,
                  {{"Docs/Read.txt", kDoc}, {"Pics/a.txt", {8, 0x1167d53992bc1ab9ull}}},
                  {"Docs", "Pics"},
                  {"Docs/\n", "Pics/\n"},
                  "lhasa"},
        QuirkCase{"leading_separators_and_drives",
                  "leading_separators.lzh",
                  "x",
                  1,
                  {{"WIN/A.TXT", {3, 0xe5ad9b1904074ddbull}},
                   {"DOS/B.TXT", {3, 0xffd9941912e7a1b6ull}},
                   {"Volume/docs/c.txt", {2, 0x8a2b407b54ac268ull}},
                   {"top/d.txt", {2, 0x891b607b53c529bull}},
                   {"top/sub/e.txt", {2, 0x88e5407b539763eull}}},
                  {},
                  {"warning: \\WIN\\A.TXT: written as WIN/A.TXT" + kStripped,
                   "warning: C:\\DOS\\B.TXT: written as DOS/B.TXT" + kStripped,
                   "warning: /Volume/docs/c.txt: written as Volume/docs/c.txt" + kStripped,
                   "warning: /top/d.txt: written as top/d.txt" + kStripped,
                   "warning: /top/sub/e.txt: written as top/sub/e.txt" + kStripped},
                  "lhasa"},
        QuirkCase{"empty_member_name",
                  "empty_names.lzh",
                  "x",
                  1,
                  {{"after.txt", kDoc}},
                  {},
                  {"warning: a member without a name (-lhd-, 0 bytes) skipped"},
                  nullptr},
        QuirkCase{"stub_over_64_kib", "sfx_large_stub.exe", "x", 0, {{"inside.txt", kDoc}}, {}, {}, "7zz"},
        QuirkCase{
            "program_as_fake_first_member", "sfx_pms_wrapper.exe", "x", 0, {{"INSIDE.TXT", kDoc}}, {}, {}, "lhasa"},
        QuirkCase{"os9_level2_length_two_short",
                  "os9_level2_short_length.lzh",
                  "x",
                  0,
                  {{"os9.txt", {10, 0x28ce6ff5aeae20ffull}}, {"after.txt", kDoc}},
                  {},
                  {},
                  "lhasa"}),
    [](const auto &info) { return std::string(info.param.name); });

// t reads every fixture that holds an archive, and writers leave the self-extractors unchanged.
TEST(PeerQuirks, TestedAndNeverChangedInPlace)
{
    for (const char *file : {"mac_macbinary_h1.lzh", "amiga_sfx_zero_start.run", "sfx_large_stub.exe",
                             "sfx_pms_wrapper.exe", "os9_level2_short_length.lzh", "leading_separators.lzh"}) {
        std::string output;
        EXPECT_EQ(shell("'" + kUnlha + "' t '" + kQuirks + file + "'", &output), 0) << file << "\n" << output;
    }
    // Nor is a file that starts with 00 and more taken for an empty archive to write over.
    TempDir dir;
    writeFile(dir / "new.txt", "new");
    for (const char *file : {"sfx_pms_wrapper.exe", "amiga_sfx_zero_start.run", "zero_then_text.bin"}) {
        const std::string copy = dir / file;
        fs::copy_file(kQuirks + file, copy);
        RecordingOutput out;
        EXPECT_EQ(run("a " + copy + " " + (dir / "new.txt"), &out), UNLHA_ERROR_NOT_ARCHIVE) << file << out.errors;
        EXPECT_EQ(readFile(copy), readFile(kQuirks + file)) << file;
    }
}

} // namespace
} // namespace unlha::test
