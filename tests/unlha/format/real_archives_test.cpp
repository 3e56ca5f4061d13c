// Archives written by another LHA tool (tests/data, see its README) read with ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

#include "format/archive_file.h"
#include "corpus.h"
#include "format_test_util.h"

namespace unlha {
namespace {

using test::Bytes;

struct RealArchive {
    const char *file;
    ArchiveScan::Status status;
    std::vector<std::pair<std::string, std::string>> members; // path, source file in the corpus (or text)
};

Bytes expected(const std::string &source)
{
    if (source == "alice.txt") {
        Bytes b = test::readFile(renzoku::testing::corpusFile("canterbury/alice29.txt"));
        b.resize(5000);
        return b;
    }
    if (source.starts_with("text:"))
        return test::bytesOf(source.substr(5));
    if (source.starts_with("zeros:"))
        return Bytes(std::stoul(source.substr(6)), 0);
    return test::readFile(renzoku::testing::corpusFile(("canterbury/" + source).c_str()));
}

class RealArchives : public ::testing::TestWithParam<RealArchive> {};

TEST_P(RealArchives, ReadWithTheRightNamesAndData)
{
    const RealArchive &c = GetParam();
    // Without the corpus the members' data is checked by their CRCs alone.
    const bool needsCorpus =
        std::any_of(c.members.begin(), c.members.end(), [](const auto &m) { return !m.second.starts_with("text:"); });
    const renzoku::testing::CorpusCheck &corpus = renzoku::testing::corpusState();
    if (needsCorpus) {
        ASSERT_TRUE(corpus.problem.empty()) << corpus.problem;
    }
    // Levels 0 and 1 keep MS-DOS local time; these archives were made with TZ=UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    OpenedArchive a = openArchive(std::string(RENZOKU_TEST_DATA) + "/" + c.file);
    ASSERT_EQ(a.code, 0) << a.message;
    EXPECT_EQ(a.scan.status, c.status) << a.scan.error;
    ASSERT_EQ(a.scan.members.size(), c.members.size());
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        const MemberHeader &m = a.scan.members[i];
        EXPECT_EQ(m.path, c.members[i].first);
        EXPECT_EQ(m.mtime, 1582979696) << m.path; // 2020-02-29 12:34:56 UTC
        struct Sink : ByteWriter {
            Bytes got;
            void write(const std::uint8_t *b, std::size_t n) override { got.insert(got.end(), b, b + n); }
        } sink;
        MemberDecode d = decodeMember(*a.source, m, sink);
        EXPECT_TRUE(d.crcOk) << m.path;
        if (!corpus.absent || c.members[i].second.starts_with("text:")) {
            EXPECT_EQ(sink.got, expected(c.members[i].second)) << m.path;
        }
    }
    if (needsCorpus && corpus.absent)
        GTEST_SKIP() << "names, times and CRCs checked, the data not compared: "
                     << renzoku::testing::corpusAbsentMessage(RENZOKU_CORPUS);
}

const std::string kJapanese = "text:表とソの名前\n";

INSTANTIATE_TEST_SUITE_P(
    TestData, RealArchives,
    ::testing::Values(
        RealArchive{
            "h0_lh5_jlha.lzh", ArchiveScan::Status::Ok, {{"alice.txt", "alice.txt"}, {"grammar.lsp", "grammar.lsp"}}},
        RealArchive{
            "h1_lh6_jlha.lzh", ArchiveScan::Status::Ok, {{"alice.txt", "alice.txt"}, {"grammar.lsp", "grammar.lsp"}}},
        RealArchive{"h2_lh7_subdir_jlha.lzh",
                    ArchiveScan::Status::Ok,
                    {{"alice.txt", "alice.txt"}, {"sub/xargs.1", "xargs.1"}}},
        RealArchive{"h2_cp932_name_jlha.lzh", ArchiveScan::Status::Ok, {{"表ソ.txt", kJapanese}}},
        RealArchive{"h1_cp932_name_jlha.lzh", ArchiveScan::Status::Ok, {{"表ソ.txt", kJapanese}}},
        RealArchive{"truncated_h2_lh7_jlha.lzh", ArchiveScan::Status::Damaged, {{"alice.txt", "alice.txt"}}},
        RealArchive{"end_mark_then_garbage.lzh",
                    ArchiveScan::Status::Ok,
                    {{"alice.txt", "alice.txt"}, {"sub/xargs.1", "xargs.1"}}},
        RealArchive{"lz4_h0_made.lzh",
                    ArchiveScan::Status::Ok,
                    {{"LARC.TXT", "text:A member stored by LArc's -lz4- method.\n"}}},
        RealArchive{"pm0_h0_made.lzh",
                    ArchiveScan::Status::Ok,
                    {{"PMARC.TXT", "text:A member stored by PMarc's -pm0- method.\n"}}},
        RealArchive{"pm0_h2_made.lzh",
                    ArchiveScan::Status::Ok,
                    {{"PMARC.TXT", "text:A member stored by PMarc's -pm0- method.\n"}}},
        RealArchive{"lz5_zero_window_h0_made.lzh", ArchiveScan::Status::Ok, {{"ZEROS.BIN", "zeros:18"}}},
        RealArchive{"garbage_without_end_mark.lzh",
                    ArchiveScan::Status::Damaged,
                    {{"alice.txt", "alice.txt"}, {"sub/xargs.1", "xargs.1"}}}),
    [](const auto &info) {
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

} // namespace
} // namespace unlha
