// The Canterbury and Calgary corpus (tests/data/corpus) is an optional part of the tests: a
// source package may leave the folder out as a whole (its files carry no licence grant).
// Then every test and benchmark that reads it skips with one message naming the folder.
// When the folder is there, all 29 files must be, and readable: a missing or unreadable one
// fails the test loudly instead of being passed over.
//
// In a test:   RENZOKU_REQUIRE_CORPUS();   then read renzoku::testing::corpusFile("canterbury/alice29.txt")
// Elsewhere:   renzoku::testing::checkCorpus(dir) says absent, complete, or what is wrong;
//              a benchmark returns benchCorpusStatus(...) when it is not 0.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace renzoku::testing {

// Every file of the corpus, relative to its folder.
inline constexpr std::array<const char *, 29> kCorpusFiles = {
    "canterbury/alice29.txt",
    "canterbury/asyoulik.txt",
    "canterbury/cp.html",
    "canterbury/fields.c",
    "canterbury/grammar.lsp",
    "canterbury/kennedy.xls",
    "canterbury/lcet10.txt",
    "canterbury/plrabn12.txt",
    "canterbury/ptt5",
    "canterbury/sum",
    "canterbury/xargs.1",
    "calgary/bib",
    "calgary/book1",
    "calgary/book2",
    "calgary/geo",
    "calgary/news",
    "calgary/obj1",
    "calgary/obj2",
    "calgary/paper1",
    "calgary/paper2",
    "calgary/paper3",
    "calgary/paper4",
    "calgary/paper5",
    "calgary/paper6",
    "calgary/pic",
    "calgary/progc",
    "calgary/progl",
    "calgary/progp",
    "calgary/trans",
};

struct CorpusCheck {
    bool absent = false; // the folder is not there at all
    std::string problem; // present but incomplete: what is missing or unreadable (empty: all fine)
};

inline CorpusCheck checkCorpus(const std::filesystem::path &dir)
{
    CorpusCheck c;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
        c.absent = true;
        return c;
    }
    for (const char *name : kCorpusFiles) {
        const std::filesystem::path p = dir / name;
        std::ifstream in(p, std::ios::binary);
        char byte;
        if (!std::filesystem::is_regular_file(p, ec) || !in || !in.read(&byte, 1))
            c.problem += (c.problem.empty() ? "" : ", ") + p.string();
    }
    if (!c.problem.empty())
        c.problem =
            "the corpus folder " + dir.string() + " is there, but these files are missing or unreadable: " + c.problem;
    return c;
}

inline std::string corpusAbsentMessage(const std::filesystem::path &dir)
{
    return "the corpus folder " + dir.string() + " is absent (left out of this source)";
}

// For a benchmark's main on its default folder: 0 when the corpus is complete; otherwise
// says why on stderr and returns the exit status: 77 (skipped) when the folder is absent,
// 1 when it is incomplete.
inline int benchCorpusStatus(const char *program, const std::filesystem::path &dir)
{
    const CorpusCheck c = checkCorpus(dir);
    if (c.absent) {
        std::fprintf(stderr, "%s: %s: nothing measured\n", program, corpusAbsentMessage(dir).c_str());
        return 77;
    }
    if (!c.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, c.problem.c_str());
        return 1;
    }
    return 0;
}

#ifdef RENZOKU_CORPUS
// The folder's state, looked at once per test program.
inline const CorpusCheck &corpusState()
{
    static const CorpusCheck c = checkCorpus(RENZOKU_CORPUS);
    return c;
}

inline std::filesystem::path corpusFile(const char *relative)
{
    return std::filesystem::path(RENZOKU_CORPUS) / relative;
}
#endif

} // namespace renzoku::testing

// In a gtest body (or a function returning void): skips when the corpus folder is absent,
// fails the test when it is incomplete.
#define RENZOKU_REQUIRE_CORPUS()                                                                                       \
    do {                                                                                                               \
        const ::renzoku::testing::CorpusCheck &corpusCheck_ = ::renzoku::testing::corpusState();                       \
        if (corpusCheck_.absent)                                                                                       \
            GTEST_SKIP() << ::renzoku::testing::corpusAbsentMessage(RENZOKU_CORPUS);                                   \
        ASSERT_TRUE(corpusCheck_.problem.empty()) << corpusCheck_.problem;                                             \
    } while (0)
