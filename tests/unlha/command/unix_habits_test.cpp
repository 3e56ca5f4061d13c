// The Unix LHA habits the command meets: p, the archive "-" as standard input, command words
// with modifier letters (and the clashes with our switches refused, naming our spelling), and
// names with control characters printed as '?'.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_test_support.h"
#include "command/argument_parse.h"
#include "command/list.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

const std::string kUnlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
const std::string kData = RENZOKU_TEST_DATA;

TEST(CommandWord, ModifierLettersMeanOurSwitches)
{
    struct Case {
        const char *line;
        char command;
        bool force, quiet;
        std::optional<Method> method;
        int headerLevel;
        const char *target;
    } cases[] = {
        {"xf a.lzh", 'x', true, false, std::nullopt, 2, "."},
        {"xq a.lzh", 'x', false, true, std::nullopt, 2, "."},
        {"xfq a.lzh", 'x', true, true, std::nullopt, 2, "."},
        {"xi a.lzh", 'e', false, false, std::nullopt, 2, "."},
        {"xw=out a.lzh", 'x', false, false, std::nullopt, 2, "out/"},
        {"efw=/scratch/o/ a.lzh", 'e', true, false, std::nullopt, 2, "/scratch/o/"},
        {"x -w=out a.lzh", 'x', false, false, std::nullopt, 2, "out/"},
        {"aq a.lzh f", 'a', false, true, std::nullopt, 2, "."},
        {"ao5 a.lzh f", 'a', false, false, Method::Lh5, 2, "."},
        {"ao6 a.lzh f", 'a', false, false, Method::Lh6, 2, "."},
        {"uo7 a.lzh f", 'u', false, false, Method::Lh7, 2, "."},
        {"a0 a.lzh f", 'a', false, false, std::nullopt, 0, "."},
        {"a1 a.lzh f", 'a', false, false, std::nullopt, 1, "."},
        {"mo71q a.lzh f", 'm', false, true, Method::Lh7, 1, "."},
        {"az a.lzh f", 'a', false, false, Method::Lh0, 2, "."},
        {"lq a.lzh", 'l', false, true, std::nullopt, 2, "."},
        {"pq a.lzh m", 'p', false, true, std::nullopt, 2, "."},
    };
    for (const Case &c : cases) {
        ParsedCommandLine p = parseCommandLine(c.line);
        ASSERT_EQ(p.code, 0) << c.line << ": " << p.message;
        EXPECT_EQ(p.options.command, c.command) << c.line;
        EXPECT_EQ(p.options.force, c.force) << c.line;
        EXPECT_EQ(p.options.quiet, c.quiet) << c.line;
        EXPECT_EQ(p.options.method, c.method) << c.line;
        EXPECT_EQ(p.options.headerLevel, c.headerLevel) << c.line;
        EXPECT_EQ(p.options.targetDir, c.target) << c.line;
    }
}

TEST(CommandWord, ClashesAreRefusedNamingOurSpelling)
{
    struct Case {
        const char *line;
        const char *names; // what the message must point to
    } cases[] = {
        {"ax a.lzh f", "-x"},
        {"ar a.lzh f", "-r"},
        {"aa a.lzh f", "-a1"},
        {"ad a.lzh f", "command m"},
        {"xv a.lzh", "command v"},
        {"ao a.lzh f", "-o5"},
        {"aw=tmp a.lzh f", "-wFOLDER"},
        {"xw a.lzh", "w=FOLDER"},
        {"af a.lzh f", "not used"},
        {"x5 a.lzh", "not used"},
        {"lf a.lzh", "only for x and e"},
        {"xn a.lzh", "unknown modifier"},
        {"x -w=a a.lzh b/", "two extract folders"},
    };
    for (const Case &c : cases) {
        ParsedCommandLine p = parseCommandLine(c.line);
        EXPECT_EQ(p.code, UNLHA_ERROR_COMMAND) << c.line;
        EXPECT_NE(p.message.find(c.names), std::string::npos) << c.line << ": " << p.message;
    }
}

TEST(UnixHabits, PrintAndStandardInput)
{
    TempDir dir;
    const std::string h2 = kData + "/h2_lh7_subdir_jlha.lzh";
    std::string output;
    // p writes the member's bytes and nothing else to standard output.
    ASSERT_EQ(shell(kUnlha + " p " + h2 + " xargs.1 2>/dev/null | cksum", &output), 0);
    std::string expected;
    ASSERT_EQ(shell(kUnlha + " e " + h2 + " " + dir.path() + "/ >/dev/null && cksum < " + (dir / "xargs.1"), &expected),
              0);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(readFile(dir / "xargs.1").size(), 4227u);

    // The archive "-": a pipe and a redirected file, for every read command.
    ASSERT_EQ(shell("cat " + h2 + " | " + kUnlha + " l -", &output), 0);
    EXPECT_NE(output.find("sub/xargs.1"), std::string::npos) << output;
    EXPECT_EQ(shell("cat " + h2 + " | " + kUnlha + " v -", &output), 0);
    EXPECT_EQ(shell(kUnlha + " t - < " + h2, &output), 0) << output;
    ASSERT_EQ(shell("cat " + h2 + " | " + kUnlha + " x - " + dir.path() + "/x/", &output), 0) << output;
    EXPECT_EQ(readFile(dir / "x/sub/xargs.1"), readFile(dir / "xargs.1"));
    ASSERT_EQ(shell("cat " + kData + "/lh1-h0.lzh | " + kUnlha + " p - one.txt", &output), 0);
    EXPECT_EQ(output, "x");
    ASSERT_EQ(shell("cat " + h2 + " | " + kUnlha + " e - " + dir.path() + "/e/", &output), 0) << output;
    EXPECT_TRUE(exists(dir / "e/alice.txt"));
    // Writers never take standard input for an archive.
    EXPECT_EQ(shell("echo | " + kUnlha + " a - " + h2 + " 2>&1", &output), 2);
    // The library has no standard input of its own: "-" is a file name there.
    EXPECT_EQ(run("l -"), UNLHA_ERROR_NO_ARCHIVE);
}

// Standard input that cannot hold an archive is not read to an end that may never come: the
// copy is bounded here (ulimit -f) well above what it takes to tell.
TEST(UnixHabits, EndlessStandardInputWithoutAnArchiveIsRefused)
{
    TempDir dir;
    const std::string run = "(ulimit -f 131072; TMPDIR=" + dir.path() + " " + kUnlha + " t -)";
    for (const std::string &command : {run + " < /dev/zero", "yes | " + run}) {
        std::string output;
        EXPECT_EQ(shell(command, &output), 2) << command;
        EXPECT_NE(output.find("not an LHA archive"), std::string::npos) << command << ": " << output;
    }
}

// What was left out or kept goes to stderr with the count; stdout carries only the command's
// own output (the names extracted or stored, a listing), so it can be piped on.
TEST(UnixHabits, WarningsGoToStandardError)
{
    TempDir dir;
    const std::string h2 = kData + "/h2_lh7_subdir_jlha.lzh";
    writeFile(dir / "keep.txt", "k");
    writeFile(dir / "skip.log", "s");
    const std::string out = dir.path() + "/out/", err = dir / "stderr";
    ASSERT_EQ(shell(kUnlha + " x " + h2 + " " + out + " </dev/null"), 0);
    const struct {
        std::string line;
        const char *warning;
    } cases[] = {
        {"x " + h2 + " " + out, ": exists, not overwritten"},
        {"x '-jxalice*' " + h2 + " " + dir.path() + "/other/", "left out: alice.txt"},
        {"a '-jx*.log' " + (dir / "new.lzh") + " " + (dir / "keep.txt") + " " + (dir / "skip.log"), "left out: "},
    };
    for (const auto &c : cases) {
        std::string output;
        // shell() adds 2>&1 after the command: the group keeps stderr apart.
        EXPECT_EQ(shell("{ " + kUnlha + " " + c.line + " </dev/null 2>" + err + "; }", &output), 1) << c.line;
        const std::string errors = readFile(err);
        EXPECT_NE(errors.find(c.warning), std::string::npos) << c.line << "\n" << errors;
        EXPECT_NE(errors.find("file(s) left out"), std::string::npos) << c.line << "\n" << errors;
        EXPECT_EQ(output.find("left out"), std::string::npos) << c.line << "\n" << output;
        EXPECT_EQ(output.find("not overwritten"), std::string::npos) << c.line << "\n" << output;
    }
}

TEST(UnixHabits, ControlCharactersInNamesPrintAsQuestionMarks)
{
    EXPECT_EQ(printableName("a\x1b[31mb"), "a?[31mb");
    EXPECT_EQ(printableName("c\xc2\x9b"
                            "1m\xc2\x85\x7f"
                            "d"),
              "c?1m??d"); // C1 CSI, NEL; DEL
    EXPECT_EQ(printableName("\xc2\xa0"
                            "caf\xc3\xa9"),
              "\xc2\xa0"
              "caf\xc3\xa9"); // not controls
    TempDir dir;
    const std::string name = "bad\x1b]0;x\x07\xc2\x9b"
                             "2J.txt";
    writeFile(dir / name, "data");
    const std::string archive = dir / "c.lzh";
    RecordingOutput add;
    ASSERT_EQ(run("a " + archive + " " + (dir / name), &add), 0) << add.errors;
    RecordingOutput list, extract;
    ASSERT_EQ(run("v " + archive, &list), 0);
    ASSERT_EQ(run("x " + archive + " " + dir.path() + "/out/", &extract), 0);
    for (const std::string *text : {&add.lines, &list.lines, &extract.lines}) {
        EXPECT_NE(text->find("bad?]0;x??2J.txt"), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x1b'), std::string::npos);
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos);
    }
    EXPECT_EQ(readFile(dir / ("out/" + name)), "data"); // the file itself keeps its name
}

} // namespace
} // namespace unlha::test
