// Names Shift-JIS cannot hold: the Shift-JIS field gets '_' and a stable suffix, unique for each
// name, so readers that ignore the Unicode name headers (lhasa, 7-Zip) write every member as a
// file of its own; our reader gets the exact names back.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sys/stat.h>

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

// Two names of two Hangul syllables (never in Shift-JIS) whose fallbacks with extension `ext`
// are the same bytes: the same '_' and, by chance, the same 16-bit suffix.
std::pair<std::string, std::string> collidingNames(const std::string &ext)
{
    auto syllable = [](char32_t c) {
        return std::string{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    };
    std::map<std::string, std::string> seen;
    for (char32_t a = 0xAC00; a < 0xAD00; ++a)
        for (char32_t b = 0xAC00; b < 0xAD00; ++b) {
            const std::string name = syllable(a) + syllable(b) + ext;
            auto [it, fresh] = seen.emplace(cp932FallbackName(name).bytes, name);
            if (!fresh)
                return {it->second, name};
        }
    ADD_FAILURE() << "no two names share a fallback";
    return {};
}

std::string lowerCase(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(FallbackNames, CollidingFallbacksStayApartInOneArchive)
{
    const auto [file1, file2] = collidingNames(".txt");
    const auto [dir1, dir2] = collidingNames("");
    ASSERT_EQ(cp932FallbackName(file1).bytes, cp932FallbackName(file2).bytes);
    // A plain name equal to a fallback but for the case of its hex digits.
    const std::string lookAlike = lowerCase(cp932FallbackName(file1).bytes);
    struct Case {
        const char *what;
        std::vector<std::string> first, appended; // member paths below the folder, in order
    };
    const std::vector<Case> cases = {
        {"two names, one run", {file1, file2}, {}},
        {"two names, appended", {file1}, {file2}},
        {"a plain name after the fallback", {file1, lookAlike}, {}},
        {"the fallback appended to a plain name", {lookAlike}, {file1, file2}},
        {"two folders, one run", {dir1 + "/a.txt", dir2 + "/a.txt", dir1 + "/b.txt"}, {}},
        {"two folders, appended", {dir1 + "/a.txt"}, {dir2 + "/a.txt", dir1 + "/b.txt"}},
    };
    for (const Case &c : cases) {
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
            TempDir dir;
            const std::string archive = dir / "names.lzh";
            std::map<std::string, std::string> expected;
            for (const auto *run_ : {&c.first, &c.appended}) {
                if (run_->empty())
                    continue;
                std::string files;
                for (const std::string &name : *run_) {
                    const std::string content = "content " + std::to_string(expected.size()) + "\n";
                    ::mkdir((dir / "src").c_str(), 0755);
                    if (name.find('/') != std::string::npos)
                        ::mkdir((dir / ("src/" + name.substr(0, name.find('/')))).c_str(), 0755);
                    writeFile(dir / ("src/" + name), content);
                    expected[name] = content;
                    files += " " + (dir / ("src/" + name));
                }
                RecordingOutput out;
                ASSERT_EQ(run("a -x -h" + std::to_string(level) + " " + archive + files, &out), 0) << out.errors;
            }
            const std::string base = dir.path().substr(1) + "/src/";
            std::map<std::string, std::string> ours = readArchive(archive);
            ASSERT_EQ(ours.size(), expected.size());
            for (const auto &[name, content] : expected)
                EXPECT_EQ(ours[base + name], content) << name;
            for (const char *tool : {"lhasa", "7zz"}) {
                int status = -1;
                const std::map<std::string, std::string> theirs = extractWith(tool, archive, &status);
                EXPECT_EQ(status, 0) << tool;
                std::set<std::string> names, contents;
                for (const auto &[name, bytes] : theirs) {
                    names.insert(lowerCase(name)); // as DOS and Windows readers compare
                    contents.insert(bytes);
                }
                EXPECT_EQ(theirs.size(), expected.size()) << tool;
                EXPECT_EQ(names.size(), expected.size()) << tool;
                EXPECT_EQ(contents.size(), expected.size()) << tool;
                if (c.first[0] == lookAlike) {
                    EXPECT_EQ(theirs.count(base + lookAlike), 1u) << tool << ": a plain name never changes";
                }
            }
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
