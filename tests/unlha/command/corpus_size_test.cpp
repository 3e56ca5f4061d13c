// The archives the program writes at the default level: one per corpus file, as a user
// packing the files one by one would get them, must stay within the sizes promised for
// each method, and read back exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_test_support.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

struct SizeCase {
    const char *method;
    std::uintmax_t limit;   // total bytes of the 29 archives
};

class CorpusSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CorpusSize, DefaultLevelArchivesStayWithinTheirSize) {
    std::vector<fs::path> files;
    for (const char *set : {"canterbury", "calgary"})
        for (const auto &e : fs::directory_iterator(fs::path(RENZOKU_CORPUS) / set))
            if (e.is_regular_file() && e.path().filename() != "README.md")
                files.push_back(e.path());
    ASSERT_EQ(files.size(), 29u);
    TempDir out;
    std::uintmax_t total = 0;
    for (const auto &f : files) {
        const std::string arc = out / (f.filename().string() + ".lzh");
        ASSERT_EQ(run(std::string("a ") + GetParam().method + " " + arc + " " + f.string()), 0) << f;
        total += fs::file_size(arc);
        const auto members = readArchive(arc);
        ASSERT_EQ(members.size(), 1u) << f;
        EXPECT_TRUE(members.begin()->second == readFile(f.string())) << f;
    }
    EXPECT_LE(total, GetParam().limit) << GetParam().method;
}

INSTANTIATE_TEST_SUITE_P(Methods, CorpusSize,
                         ::testing::Values(SizeCase{"-o5", 1878000}, SizeCase{"-o6", 1777000},
                                           SizeCase{"-o7", 1738000}),
                         [](const auto &info) { return std::string(info.param.method + 2); });

} // namespace
} // namespace unlha::test
