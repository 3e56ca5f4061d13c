// How the run names archives and entries: the archive path rules and the header line.
#include <gtest/gtest.h>

#include "engine/compression_run.h"
#include "queue/panes.h"

using namespace renzoku;
using engine::RunMode;

namespace {

struct PathCase {
    RunMode mode;
    bool ucase;
    const char *folder; // the destination directory list's path
    const char *entry;  // or, for mode Normal, the archive name
    const char *archive;
};

class ArchivePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ArchivePath, IsTheOutputFolderTheNameAndLzh)
{
    const PathCase &c = GetParam();
    const QString folder = queue::WithSeparator(QString::fromUtf8(c.folder));
    const QString entry = QString::fromUtf8(c.entry);
    const QString archive = c.mode == RunMode::Normal ? engine::SingleArchivePath(folder, entry, c.ucase)
                                                      : engine::ArchivePathForEntry(c.mode, folder, entry, c.ucase);
    EXPECT_EQ(archive, QString::fromUtf8(c.archive));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ArchivePath,
    ::testing::Values(PathCase{RunMode::Kolvex, false, "/out", "/doc/A.B.TXT", "/out/A.B.LZH"},
                      PathCase{RunMode::Kolvex, false, "/out", "/doc/README", "/out/README.LZH"},
                      PathCase{RunMode::FileN, false, "/out", "/doc/MEMO.TXT", "/out/MEMO.TXT.LZH"},
                      PathCase{RunMode::Kolvex, false, "/", "/doc/MEMO.TXT", "/MEMO.LZH"},
                      PathCase{RunMode::Kolvex, true, "/Out/sub", "/doc/memo.txt", "/Out/sub/MEMO.LZH"},
                      PathCase{RunMode::FileN, true, "/out/", "/doc/ａｂｃ表ソ.txt", "/out/ａｂｃ表ソ.TXT.LZH"},
                      PathCase{RunMode::Kolvex, false, "/out", "/doc/表\\ソ.txt", "/out/表\\ソ.LZH"},
                      // A relative entry is named as its full path would be.
                      PathCase{RunMode::Kolvex, false, "/out", "memo.txt", "/out/memo.LZH"},
                      PathCase{RunMode::FileN, true, "/out", "sub/../memo.txt", "/out/MEMO.TXT.LZH"},
                      PathCase{RunMode::Normal, true, "/out", "weekly.v2", "/out/WEEKLY.V2.LZH"},
                      PathCase{RunMode::Normal, false, "/out", "Weekly", "/out/Weekly.LZH"}));

TEST(EntryHeaderLine, IsTheShortenedPathInBrackets)
{
    EXPECT_EQ(engine::EntryHeaderLine(QStringLiteral("/home/ann/docs/2024/report.txt")),
              QStringLiteral("[ /home/.../2024/report.txt ]"));
    EXPECT_EQ(engine::EntryHeaderLine(QStringLiteral("/a/b.txt")), QStringLiteral("[ /a/b.txt ]"));
}

} // namespace
