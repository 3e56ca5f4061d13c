// `m` deletes only the file it stored: another program that swaps a file in at the source's
// path (log rotation), or appends to the source, after the command's last read of it and
// before the delete, finds its file kept. The change is made at the archive's first sync,
// which comes after every source has been read, through the recorded file layer.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "recorded_file_calls.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

enum class Change { None, Swap, Append };
enum class Archive { New, Append, Rewrite };

struct Row {
    const char *name;
    Archive archive;
    Change change;
};

const Row rows[] = {
    {"NewArchiveUntouchedIsDeleted", Archive::New, Change::None},
    {"NewArchiveSwappedIsKept", Archive::New, Change::Swap},
    {"NewArchiveAppendedIsKept", Archive::New, Change::Append},
    {"AppendUntouchedIsDeleted", Archive::Append, Change::None},
    {"AppendSwappedIsKept", Archive::Append, Change::Swap},
    {"RewriteAppendedIsKept", Archive::Rewrite, Change::Append},
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class MoveDeletes : public ::testing::TestWithParam<Row> {};

TEST_P(MoveDeletes, OnlyWhatItStored)
{
    const Row &row = GetParam();
    TempDir dir;
    const std::string arc = dir / "a.lzh", log = dir / "app.log";
    const std::string stored = sampleData(5000, 1);
    if (row.archive != Archive::New) {
        writeFile(dir / "old.txt", "old");
        writeFile(log, "an older app.log");
        ASSERT_EQ(run("a " + arc + " " + (dir / "old.txt") + (row.archive == Archive::Rewrite ? " " + log : "")), 0);
    }
    writeFile(log, stored);

    FileCallRecording rec(dir.path());
    bool changed = false;
    rec.onChange([&](const FileOp &op) {
        if (op.kind != FileOp::Sync || changed)
            return;
        changed = true;
        if (row.change == Change::Swap) {
            std::filesystem::rename(log, log + ".1");
            writeFile(log, "the first line of a new log\n");
        } else if (row.change == Change::Append) {
            std::ofstream(log, std::ios::app) << "a line written meanwhile\n";
        }
    });
    RecordingOutput out;
    const int code = run("m " + arc + " " + log, &out);
    ASSERT_TRUE(changed) << "no sync after the last read";

    EXPECT_EQ(readArchive(arc).at("app.log"), stored);
    if (row.change == Change::None) {
        EXPECT_EQ(code, 0) << out.errors;
        EXPECT_FALSE(exists(log));
        return;
    }
    EXPECT_EQ(code, UNLHA_ERROR_FILE_READ) << std::hex << code << "\n" << out.errors;
    EXPECT_NE(out.errors.find(log + ": changed after it was stored: kept"), std::string::npos) << out.errors;
    ASSERT_TRUE(exists(log));
    if (row.change == Change::Swap) {
        EXPECT_EQ(readFile(log), "the first line of a new log\n");
        EXPECT_EQ(readFile(log + ".1"), stored);
    } else {
        EXPECT_EQ(readFile(log), stored + "a line written meanwhile\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MoveDeletes, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &i) { return std::string(i.param.name); });

} // namespace
} // namespace unlha::test
