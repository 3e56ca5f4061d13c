// Names Shift-JIS cannot hold: the Shift-JIS field gets '_' and a stable suffix, unique for each
// name, so readers that ignore the Unicode name headers (lhasa, 7-Zip) write every member as a
// file of its own; our reader gets the exact names back.
#include <gtest/gtest.h>

#include <set>

#include "archive_test_support.h"
#include "format/names.h"

namespace unlha::test {
namespace {

TEST(FallbackNames, EveryMemberExtractsAsAFileOfItsOwn)
{
    const std::vector<std::string> names = {"가.txt", "나.txt", "café.txt", "cafè.txt", "😀", "😁", "plain.txt"};
    for (int level : {1, 2}) {
        TempDir dir;
        std::string files;
        for (std::size_t i = 0; i < names.size(); ++i) {
            writeFile(dir / names[i], "content " + std::to_string(i) + "\n");
            files += " " + (dir / names[i]);
        }
        const std::string archive = dir / "names.lzh";
        RecordingOutput out;
        ASSERT_EQ(run("a -h" + std::to_string(level) + " " + archive + files, &out), 0) << out.errors;
        EXPECT_NE(out.lines.find(
                      "가.txt: Shift-JIS cannot hold this name; the exact name is stored for Unicode-aware readers "
                      "only, others show _~"),
                  std::string::npos)
            << out.lines;
        EXPECT_EQ(out.lines.find("plain.txt: Shift-JIS"), std::string::npos) << out.lines;

        // Our reader: the exact names.
        std::map<std::string, std::string> ours = readArchive(archive);
        ASSERT_EQ(ours.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(ours[names[i]], "content " + std::to_string(i) + "\n") << names[i];

        // Readers without the Unicode headers: as many files, each with its own content.
        for (const char *tool : {"lhasa", "7zz"}) {
            int status = -1;
            std::map<std::string, std::string> theirs = extractWith(tool, archive, &status);
            EXPECT_EQ(status, 0) << tool;
            std::set<std::string> contents;
            for (const auto &[name, bytes] : theirs)
                contents.insert(bytes);
            EXPECT_EQ(theirs.size(), names.size()) << tool << " level " << level;
            EXPECT_EQ(contents.size(), names.size()) << tool << " level " << level;
            EXPECT_TRUE(theirs.count("plain.txt")) << tool;
        }
    }
}

TEST(FallbackNames, SuffixIsStableAndKeepsTheExtension)
{
    const Cp932Text a = cp932FallbackName("가.txt");
    EXPECT_FALSE(a.exact);
    EXPECT_EQ(a.bytes.size(), std::string("_~0000.txt").size()) << a.bytes;
    EXPECT_EQ(a.bytes.substr(0, 2), "_~");
    EXPECT_EQ(a.bytes.substr(6), ".txt");
    EXPECT_EQ(cp932FallbackName("가.txt").bytes, a.bytes);
    EXPECT_NE(cp932FallbackName("나.txt").bytes, a.bytes);
    EXPECT_EQ(cp932FallbackName("😀").bytes.substr(0, 2), "_~");
    EXPECT_EQ(cp932FallbackName(".😀").bytes.substr(0, 3), "._~"); // a leading dot is no extension
    EXPECT_TRUE(cp932FallbackName("表.txt").exact);
    EXPECT_EQ(cp932FallbackName("表.txt").bytes, "\x95\x5C.txt");
}

} // namespace
} // namespace unlha::test
