// The size of every corpus file's archive at every method and level, compared exactly with
// tests/data/corpus-sizes.csv: a change that moves any of them, smaller or larger, fails
// here until the table is written anew with scripts/corpus-sizes and the moved rows are
// part of the change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive_test_support.h"
#include "corpus.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

struct TableCase {
    const char *method; // as the table names it: lh5, lh6, lh7
    int level;
};

// file name -> bytes, the table's rows of one method and level.
std::map<std::string, std::uintmax_t> tableRows(const TableCase &c)
{
    std::ifstream in(fs::path(RENZOKU_TEST_DATA) / "corpus-sizes.csv");
    std::map<std::string, std::uintmax_t> rows;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "file,method,level,bytes");
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file, method, level, bytes;
        std::getline(fields, file, ',');
        std::getline(fields, method, ',');
        std::getline(fields, level, ',');
        std::getline(fields, bytes);
        if (method == c.method && level == std::to_string(c.level))
            rows[file] = std::stoull(bytes);
    }
    return rows;
}

class CorpusSizeTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(CorpusSizeTable, EveryArchiveHasTheSizeTheTableRecords)
{
    RENZOKU_REQUIRE_CORPUS();
    const TableCase &c = GetParam();
    const auto rows = tableRows(c);
    ASSERT_EQ(rows.size(), renzoku::testing::kCorpusFiles.size()) << "tests/data/corpus-sizes.csv lacks rows";
    TempDir out;
    std::ostringstream moved;
    for (const char *name : renzoku::testing::kCorpusFiles) {
        const fs::path file = renzoku::testing::corpusFile(name);
        const std::string arc = out / (file.filename().string() + ".lzh");
        const std::string switches = std::string(" -o") + (c.method + 2) + " -l" + std::to_string(c.level) + " ";
        ASSERT_EQ(run("a" + switches + arc + " " + file.string()), 0) << name;
        const auto row = rows.find(file.filename().string());
        ASSERT_NE(row, rows.end()) << name;
        const std::uintmax_t size = fs::file_size(arc);
        if (size != row->second)
            moved << "\n  " << row->first << ": " << size << " bytes, the table has " << row->second;
    }
    EXPECT_TRUE(moved.str().empty()) << c.method << " level " << c.level << ":" << moved.str()
                                     << "\n(a change meant to move sizes writes the table anew: scripts/corpus-sizes)";
}

std::vector<TableCase> allCases()
{
    std::vector<TableCase> cases;
    for (const char *method : {"lh5", "lh6", "lh7"})
        for (int level = 1; level <= 9; ++level)
            cases.push_back({method, level});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MethodsAndLevels, CorpusSizeTable, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<TableCase> &info) {
                             return std::string(info.param.method) + "_l" + std::to_string(info.param.level);
                         });

} // namespace
} // namespace unlha::test
