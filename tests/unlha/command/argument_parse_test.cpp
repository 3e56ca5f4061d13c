// The command-line parser shared by the unlha command and Unlha(), the wildcards, and the
// result codes and their texts.
#include <cerrno>
#include <climits>
#include <gtest/gtest.h>

#include "command/argument_parse.h"
#include "command/execute.h"
#include "command/wildcard.h"
#include "unlha_errors.h"

namespace unlha {
namespace {

TEST(SplitCommandLine, SplitsOnBlanksAndHonoursQuotes)
{
    struct Case {
        const char *line;
        std::vector<std::string> args;
    } cases[] = {
        {"u -+ -a1 a.lzh b.txt", {"u", "-+", "-a1", "a.lzh", "b.txt"}},
        {" u  -a1\ta.lzh ", {"u", "-a1", "a.lzh"}}, // an empty Lzh_Opt leaves a leading blank
        {"a \"my dir/x y.lzh\" f", {"a", "my dir/x y.lzh", "f"}},
        {"a x\"y z\"w", {"a", "xy zw"}},
        {"a \"\" f", {"a", "", "f"}},
        {"", {}},
        // Inside quotes a doubled quote is one quote of the argument.
        {"a \"say \"\"hi\"\".txt\"", {"a", "say \"hi\".txt"}},
        {"a \"a\"\"b\"", {"a", "a\"b"}},
        {"a \"\"\"\"", {"a", "\""}},
        {"a \"\"\"\"\"\" x", {"a", "\"\"", "x"}},
        {"a \"end\"\"\"", {"a", "end\""}},
        {"a \"C:\\TEMP\\\" x", {"a", "C:\\TEMP\\", "x"}}, // a backslash is never an escape
        {"a x\\\"y z\"", {"a", "x\\y z"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args;
        EXPECT_TRUE(splitCommandLine(c.line, args)) << c.line;
        EXPECT_EQ(args, c.args) << c.line;
    }
    std::vector<std::string> args;
    EXPECT_FALSE(splitCommandLine("a \"open", args));
    EXPECT_FALSE(splitCommandLine("a \"open\"\"", args)); // the doubled quote does not close it
}

TEST(ParseCommandLine, TheProgramsLine)
{
    ParsedCommandLine p = parseCommandLine(
        "u -+ -a1 -w/scratch/ -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS /out/MEMO.LZH /doc/MEMO.TXT");
    ASSERT_EQ(p.code, 0) << p.message;
    const Options &o = p.options;
    EXPECT_EQ(o.command, 'u');
    EXPECT_TRUE(o.includeHidden);
    EXPECT_EQ(o.workDir, "/scratch/");
    EXPECT_EQ(o.excludes, (std::vector<std::string>{"386SPART.PAR", "WIN386.SWP", "PAGEFILE.SYS"}));
    EXPECT_EQ(o.archive, "/out/MEMO.LZH");
    EXPECT_EQ(o.files, std::vector<std::string>{"/doc/MEMO.TXT"});
    EXPECT_FALSE(o.method.has_value());
    EXPECT_EQ(o.headerLevel, 2);
    EXPECT_EQ(o.level, 5);
    EXPECT_EQ(o.threads, 0u); // one per core
}

TEST(ParseCommandLine, EverySwitch)
{
    ParsedCommandLine p = parseCommandLine("A -o7 -h1 -l9 -T3 -jU -r -x -a1 -a0 -w -jx*.bak arc.lzh -- -f g");
    ASSERT_EQ(p.code, 0) << p.message;
    const Options &o = p.options;
    EXPECT_EQ(o.command, 'a');
    EXPECT_EQ(o.method, Method::Lh7);
    EXPECT_EQ(o.headerLevel, 1);
    EXPECT_EQ(o.level, 9);
    EXPECT_EQ(o.threads, 3u);
    EXPECT_TRUE(o.utf8Names && o.recurse && o.keepPaths);
    EXPECT_FALSE(o.includeHidden); // the last of -a1 -a0 counts
    EXPECT_EQ(o.workDir, "");
    EXPECT_EQ(o.excludes, std::vector<std::string>{"*.bak"});
    EXPECT_EQ(o.files, (std::vector<std::string>{"-f", "g"}));

    EXPECT_EQ(parseCommandLine("a -z -o6 x f").options.method, Method::Lh6);
    EXPECT_EQ(parseCommandLine("a -o5 -z x f").options.method, Method::Lh0);
    EXPECT_EQ(parseCommandLine("x arc.lzh out/ m*").options.targetDir, "out/");
    EXPECT_EQ(parseCommandLine("x arc.lzh").options.targetDir, ".");
    EXPECT_EQ(parseCommandLine("a -T1 x f").options.threads, 1u);
    EXPECT_EQ(parseCommandLine("a -t16 x f").options.threads, 16u);
    // -T sets the decoding threads of the reading commands too; listing and deleting have none.
    for (const char *line : {"t -T1 x", "x -T4 x out/", "e -T2 x", "p -T8 x"})
        EXPECT_EQ(parseCommandLine(line).code, 0) << line;
    EXPECT_EQ(parseCommandLine("x -T3 x").options.threads, 3u);
    for (const char *line : {"l -T2 x", "v -T2 x", "d -T2 x f"})
        EXPECT_EQ(parseCommandLine(line).code, UNLHA_ERROR_COMMAND) << line;
}

TEST(ParseCommandLine, RefusedLines)
{
    const char *lines[] = {
        "",            // no command
        "q arc.lzh f", // unknown command
        "ua arc.lzh f",
        "a -y arc.lzh f", // unknown switches
        "a -o4 arc.lzh f",
        "a -h3 arc.lzh f",
        "a -l0 arc.lzh f",
        "a -jx arc.lzh f", // -jx without a pattern
        "a -a2 arc.lzh f",
        "a -rx arc.lzh f",
        "a -T arc.lzh f", // -T without a count, a zero or a non-number
        "a -T0 arc.lzh f",
        "a -T2x arc.lzh f",
        "a -T99999 arc.lzh f",
        "a",             // no archive
        "u arc.lzh",     // nothing to add
        "d arc.lzh",     // nothing to delete
        "a \"arc.lzh f", // open quote
    };
    for (const char *line : lines) {
        ParsedCommandLine p = parseCommandLine(line);
        EXPECT_EQ(p.code, UNLHA_ERROR_COMMAND) << line;
        EXPECT_FALSE(p.message.empty()) << line;
    }
}

TEST(Wildcard, StarAndQuestionMarkMatchCharactersIgnoringAsciiCase)
{
    struct Case {
        const char *pattern, *text;
        bool match;
    } cases[] = {
        {"PAGEFILE.SYS", "pagefile.sys", true},
        {"PAGEFILE.SYS", "PAGEFILE.SY", false},
        {"*.txt", "a.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"?.txt", "表.txt", true}, // one character, three bytes
        {"??.txt", "表.txt", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"**x", "yyx", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(ErrorText, EveryCodeHasItsText)
{
    EXPECT_STREQ(unlha_error_text(0), "done");
    EXPECT_STREQ(unlha_error_text(3), "files left out");
    EXPECT_STREQ(unlha_error_text(UNLHA_ERROR_DISK_FULL), "disk full");
    // The same code as a signed 16-bit value, as Unlha() returns it.
    EXPECT_STREQ(unlha_error_text(static_cast<int16_t>(UNLHA_ERROR_CANNOT_WRITE)),
                 "archive destination cannot be written");
    for (int code = UNLHA_ERROR_UNKNOWN + 1; code <= UNLHA_ERROR_HEADER; ++code)
        EXPECT_STRNE(unlha_error_text(code), "unknown error") << std::hex << code;
    EXPECT_STREQ(unlha_error_text(UNLHA_ERROR_UNKNOWN), "unknown error");
    // Codes it does not know, in the range of result codes and outside it.
    for (int code : {0x801F, 0xFFFF, 0x10000, -0x8001, INT_MIN, INT_MAX})
        EXPECT_STREQ(unlha_error_text(code), "unknown result code") << std::hex << code;
}

TEST(WriteErrorCode, SystemErrorsGiveTheirResultCodes)
{
    // EDQUOT needs quotas and EFBIG a file-size limit: the conditions the result-code table
    // cannot set up, checked here by their errno.
    struct Case {
        int err, code;
    } cases[] = {
        {ENOSPC, UNLHA_ERROR_DISK_FULL},    {EDQUOT, UNLHA_ERROR_DISK_FULL},     {EFBIG, UNLHA_ERROR_DISK_FULL},
        {EACCES, UNLHA_ERROR_CANNOT_WRITE}, {EPERM, UNLHA_ERROR_CANNOT_WRITE},   {EROFS, UNLHA_ERROR_CANNOT_WRITE},
        {ENOENT, UNLHA_ERROR_CANNOT_WRITE}, {ENOTDIR, UNLHA_ERROR_CANNOT_WRITE}, {ENOMEM, UNLHA_ERROR_NO_MEMORY},
        {EIO, UNLHA_ERROR_UNKNOWN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(writeErrorCode(c.err), c.code) << c.err;
}

} // namespace
} // namespace unlha
