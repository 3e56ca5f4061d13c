// The archives the program writes at the default level: one per corpus file, as a user
// packing the files one by one would get them, must stay within the sizes promised for
// each method, and read back exactly. No archive may be larger than another LHA
// archiver's (LHa for UNIX 1.14i, `lha a -oN`, header level 2, bare names) of the same file.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_test_support.h"
#include "corpus.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

struct SizeCase {
    const char *method;
    std::uintmax_t limit; // total bytes of the 29 archives
    int column;           // of the method in kPeer
};

struct PeerSizes {
    const char *file;
    std::uintmax_t bytes[3]; // the other archiver's -lh5-, -lh6-, -lh7- archives
};

const PeerSizes kPeer[] = {
    {"alice29.txt", {58969, 54303, 52857}},   {"asyoulik.txt", {52251, 48945, 48039}},
    {"cp.html", {8396, 8058, 8058}},          {"fields.c", {3176, 3178, 3178}},
    {"grammar.lsp", {1278, 1279, 1279}},      {"kennedy.xls", {199479, 208241, 210583}},
    {"lcet10.txt", {159206, 144523, 138807}}, {"plrabn12.txt", {209578, 194914, 188424}},
    {"ptt5", {52126, 53044, 53728}},          {"sum", {14001, 12958, 12960}},
    {"xargs.1", {1790, 1790, 1790}},          {"bib", {40626, 35204, 33931}},
    {"book1", {338129, 312918, 301758}},      {"book2", {227818, 206596, 198266}},
    {"geo", {68450, 68767, 68404}},           {"news", {154680, 144912, 138785}},
    {"obj1", {10360, 10385, 10385}},          {"obj2", {84920, 81385, 80674}},
    {"paper1", {19666, 18618, 18540}},        {"paper2", {32078, 29779, 29348}},
    {"paper3", {18946, 18175, 18170}},        {"paper4", {5607, 5592, 5592}},
    {"paper5", {5039, 5043, 5043}},           {"paper6", {13858, 13397, 13400}},
    {"pic", {52125, 53043, 53727}},           {"progc", {13928, 13435, 13437}},
    {"progl", {16892, 16307, 16286}},         {"progp", {11542, 11310, 11245}},
    {"trans", {22535, 19080, 18747}},
};

const PeerSizes &peerOf(const std::string &file)
{
    for (const auto &p : kPeer)
        if (file == p.file)
            return p;
    ADD_FAILURE() << "no peer size for " << file;
    return kPeer[0];
}

class CorpusSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CorpusSize, DefaultLevelArchivesStayWithinTheirSize)
{
    RENZOKU_REQUIRE_CORPUS();
    std::vector<fs::path> files;
    for (const char *name : renzoku::testing::kCorpusFiles)
        files.push_back(renzoku::testing::corpusFile(name));
    TempDir out;
    std::uintmax_t total = 0;
    for (const auto &f : files) {
        const std::string arc = out / (f.filename().string() + ".lzh");
        ASSERT_EQ(run(std::string("a ") + GetParam().method + " " + arc + " " + f.string()), 0) << f;
        total += fs::file_size(arc);
        const PeerSizes &peer = peerOf(f.filename().string());
        EXPECT_LE(fs::file_size(arc), peer.bytes[GetParam().column]) << f << " " << GetParam().method;
        const auto members = readArchive(arc);
        ASSERT_EQ(members.size(), 1u) << f;
        EXPECT_TRUE(members.begin()->second == readFile(f.string())) << f;
    }
    EXPECT_LE(total, GetParam().limit) << GetParam().method;
}

INSTANTIATE_TEST_SUITE_P(Methods, CorpusSize,
                         ::testing::Values(SizeCase{"-o5", 1878000, 0}, SizeCase{"-o6", 1777000, 1},
                                           SizeCase{"-o7", 1738000, 2}),
                         [](const auto &info) { return std::string(info.param.method + 2); });

} // namespace
} // namespace unlha::test
