// Limits and signals give result codes, not deaths, and leave no temporary file: output that
// cannot be written (> /dev/full), a file-size limit (ulimit -f, SIGXFSZ), and SIGINT, SIGTERM
// or SIGHUP in the middle of a command.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "command/execute.h"
#include "command/temp_registry.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

const std::string kUnlha = std::string(RENZOKU_BIN_DIR) + "/unlha";

// Names below `dir` that are temporary files of ours.
std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &[name, content] : filesBelow(dir)) {
        const std::string base = name.substr(name.rfind('/') + 1);
        if (base.rfind(".unlha-", 0) == 0 || base.find(".tmp") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

TEST(OutputThatCannotBeWritten, EndsWithTheWriteError)
{
    TempDir dir;
    writeFile(dir / "big.txt", sampleData(300000, 4));
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "big.txt")), 0);
    for (const char *cmd : {"l", "v", "t", "p", "x"}) {
        SCOPED_TRACE(cmd);
        std::string err;
        // shell() sends stderr to the output it returns; only stdout goes to /dev/full
        const int status =
            shell("(" + kUnlha + " " + cmd + " " + arc + (*cmd == 'x' ? " " + dir.path() + "/x/" : "") + " >/dev/full)",
                  &err);
        EXPECT_EQ(status, 2) << err;
        EXPECT_NE(err.find("standard output: write: No space left on device"), std::string::npos) << err;
        EXPECT_NE(err.find("error 0x8005: disk full"), std::string::npos) << err;
        EXPECT_EQ(err.find("internal"), std::string::npos) << err;
    }
}

// SIGXFSZ is ignored: the write fails with EFBIG, which is a full disk.
TEST(FileSizeLimit, IsAFullDiskAndLeavesNoTemporaryFile)
{
    TempDir dir;
    writeFile(dir / "big.bin", incompressible(400000));
    ASSERT_EQ(run("a " + (dir / "full.lzh") + " " + (dir / "big.bin")), 0);
    struct Case {
        const char *name;
        std::string line;
        const char *code;
    } cases[] = {
        {"new archive", "a " + (dir / "new.lzh") + " " + (dir / "big.bin"), "0x8005"},
        {"extract", "x " + (dir / "full.lzh") + " " + dir.path() + "/out/", "0x800E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        // 64 blocks: 32 or 64 KiB, as the shell counts them
        EXPECT_EQ(shell("ulimit -f 64 && exec " + kUnlha + " " + c.line, &err), 2) << err;
        EXPECT_NE(err.find("File too large"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("error ") + c.code), std::string::npos) << err;
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    }
    EXPECT_FALSE(exists(dir / "new.lzh"));
}

// A signal that arrives while the command writes: the progress report of the first file
// raises it, when the command's temporary file exists.
class SignalAtFirstProgress : public RecordingOutput {
public:
    explicit SignalAtFirstProgress(int s)
        : sig(s)
    {}
    void progress(std::uint64_t, std::uint64_t) override { ::raise(sig); }
    int sig;
};

struct SignalRow {
    const char *name;
    const char *command; // with ARC, FILE and OUT standing for the paths
    int sig;
};

const SignalRow signalRows[] = {
    {"ExtractSigterm", "x ARC OUT", SIGTERM},
    {"ExtractSigint", "e ARC OUT", SIGINT},
    {"NewArchiveSighup", "a -T1 NEW FILE", SIGHUP},
    {"RewriteSigterm", "a -T1 ARC FILE", SIGTERM},
};

void PrintTo(const SignalRow &row, std::ostream *os)
{
    *os << row.name;
}

class SignalDuringCommand : public ::testing::TestWithParam<SignalRow> {};

TEST_P(SignalDuringCommand, RemovesItsTemporaryFileAndEndsWithTheSignal)
{
    const SignalRow &row = GetParam();
    TempDir dir;
    writeFile(dir / "big.txt", sampleData(200000, 5));
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + " " + (dir / "big.txt")), 0);
    const std::string before = readFile(arc);
    std::string line = row.command;
    for (const auto &[word, path] : {std::pair<std::string, std::string>{"ARC", arc},
                                     {"NEW", dir / "new.lzh"},
                                     {"FILE", dir / "big.txt"},
                                     {"OUT", dir.path() + "/out/"}})
        if (const std::size_t at = line.find(word); at != std::string::npos)
            line.replace(at, word.size(), path);

    const pid_t pid = ::fork();
    if (pid == 0) {
        removeTempsOnSignals();
        SignalAtFirstProgress out(row.sig);
        runCommandLine(line, out);
        ::_exit(0); // not reached: the signal ended the command
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), row.sig);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(readFile(arc), before);
    EXPECT_FALSE(exists(dir / "new.lzh"));
}

INSTANTIATE_TEST_SUITE_P(Table, SignalDuringCommand, ::testing::ValuesIn(signalRows),
                         [](const ::testing::TestParamInfo<SignalRow> &i) { return std::string(i.param.name); });

// SIGTERM that arrives while x makes a member's file on its way, sent from inside openat or
// linkat the moment the file exists (a preloaded library): into an empty folder (files without
// a name) and with -f over files that are there (a temporary name before the rename). Nothing
// is left, with one thread and with several (where another thread handles the signal).
// Several at once (a second one taken by another thread while the first is handled) change
// nothing.
TEST(SignalWhileATemporaryIsCreated, RemovesItAllTheSame)
{
    TempDir dir;
    std::string names;
    for (int i = 0; i < 40; ++i) {
        const std::string name = dir / ("f" + std::to_string(i) + ".txt");
        writeFile(name, sampleData(5000, i + 1));
        names += " " + name;
    }
    const std::string arc = dir / "a.lzh";
    ASSERT_EQ(run("a " + arc + names), 0);
    for (const bool over : {false, true})
        for (const char *kills : {"1", "3"})
            for (const char *threads : {"-T1", "-T8"}) {
                const std::string out = dir.path() + "/out" + threads + "x" + kills + (over ? "over" : "") + "/";
                if (over) {
                    ASSERT_EQ(run("x " + arc + " " + out), 0);
                }
                std::string output;
                const int status =
                    shell(std::string("RENZOKU_KILLS=") + kills +
                              " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" RENZOKU_KILL_AT_TEMPORARY " " +
                              kUnlha + " x " + (over ? "-f " : "") + threads + " " + arc + " " + out,
                          &output);
                // A program whose own calls come before preloaded ones gets no signal: nothing to see.
                if (status == 0)
                    GTEST_SKIP() << "the preloaded openat and linkat are not called in this build";
                EXPECT_EQ(status, 128 + SIGTERM) << threads << " " << kills << " " << over << ": " << output;
                EXPECT_EQ(temporaries(out), std::vector<std::string>{}) << threads << " " << kills << " " << over;
            }
}

} // namespace
} // namespace unlha::test
