// The recording file layer sees every change a writer makes, in order, with its bytes.
#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "recorded_file_calls.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

std::string kinds(const std::vector<FileOp> &ops)
{
    std::string s;
    for (const FileOp &op : ops)
        s += std::string(s.empty() ? "" : ", ") + kindName(op.kind);
    return s;
}

TEST(RecordedFileCalls, AnAppendIsItsWritesThenTheCommitBetweenTwoSyncs)
{
    TempDir dir;
    writeFile(dir / "one.txt", sampleData(3000, 1));
    writeFile(dir / "two.txt", sampleData(200000, 2)); // more than the writer's 64 KiB buffer
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt")), 0);
    const std::string before = readFile(arc);

    FileCallRecording rec(dir.path());
    EXPECT_EQ(rec.initialContents().at(rec.initialNames().at("a.lzh")), before);
    ASSERT_EQ(run("a " + arc + " " + (dir / "two.txt")), 0);
    const std::vector<FileOp> &ops = rec.ops();
    ASSERT_GE(ops.size(), 6u) << kinds(ops);
    const int file = rec.initialNames().at("a.lzh");
    const std::uint64_t mark = before.size() - 1;
    // the old mark becomes 00 00 first; the commit is the last write, between two syncs
    EXPECT_EQ(ops.front().kind, FileOp::Write);
    EXPECT_EQ(ops.front().offset, mark);
    EXPECT_EQ(ops.front().bytes, std::string(2, '\0'));
    const std::size_t n = ops.size();
    EXPECT_EQ(ops[n - 4].kind, FileOp::Truncate) << kinds(ops);
    EXPECT_EQ(ops[n - 3].kind, FileOp::Sync) << kinds(ops);
    EXPECT_EQ(ops[n - 2].kind, FileOp::Write) << kinds(ops);
    EXPECT_EQ(ops[n - 2].offset, mark);
    EXPECT_EQ(ops[n - 1].kind, FileOp::Sync) << kinds(ops);
    // Replaying the writes gives the file as it is.
    std::string replayed = before;
    for (const FileOp &op : ops) {
        EXPECT_EQ(op.file, file) << kindName(op.kind);
        replay(op, replayed);
    }
    EXPECT_EQ(replayed, readFile(arc));
    EXPECT_EQ(rec.grown(), readFile(arc).size() - before.size());
}

TEST(RecordedFileCalls, ARewriteIsATemporaryFileSyncedRenamedAndTheFolderSynced)
{
    TempDir dir;
    writeFile(dir / "one.txt", "1");
    writeFile(dir / "two.txt", "2");
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "one.txt") + " " + (dir / "two.txt")), 0);
    FileCallRecording rec(dir.path());
    ASSERT_EQ(run("d " + arc + " one.txt"), 0);
    const std::vector<FileOp> &ops = rec.ops();
    ASSERT_GE(ops.size(), 4u) << kinds(ops);
    EXPECT_EQ(ops.front().kind, FileOp::Create);
    EXPECT_EQ(ops[ops.size() - 3].kind, FileOp::Sync) << kinds(ops);
    EXPECT_EQ(ops[ops.size() - 2].kind, FileOp::Rename) << kinds(ops);
    EXPECT_EQ(ops[ops.size() - 2].path, ops.front().path);
    EXPECT_EQ(ops[ops.size() - 2].to, "a.lzh");
    EXPECT_EQ(ops.back().kind, FileOp::SyncFolder);
    EXPECT_EQ(ops.back().path, "");
}

TEST(RecordedFileCalls, ALimitedSpaceFailsAsAFullDisk)
{
    TempDir dir;
    writeFile(dir / "big.bin", sampleData(100000, 3));
    FileCallRecording rec(dir.path());
    rec.limitSpace(10000);
    RecordingOutput out;
    EXPECT_EQ(run("a " + (dir / "a.lzh") + " " + (dir / "big.bin"), &out), UNLHA_ERROR_DISK_FULL) << out.errors;
    EXPECT_FALSE(exists(dir / "a.lzh"));
    EXPECT_EQ(filesBelow(dir.path()).size(), 1u) << "the temporary file is removed";
}

} // namespace
} // namespace unlha::test
