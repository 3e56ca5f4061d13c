// Extraction never loses the user's files: an existing file is kept unless -f or an answer on
// a terminal says otherwise, and what is kept is counted. Read commands refuse switches they
// do not use, and an archive that is not a regular file is refused at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "command/argument_parse.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

struct TerminalRun {
    int status = -1;
    std::string screen;
};

// Runs the unlha command with a terminal (a pty) as its standard input and output, giving the
// next of `answers` each time a question appears.
TerminalRun runOnTerminal(const std::string &cwd, const std::vector<std::string> &args,
                          const std::vector<std::string> &answers)
{
    const std::string bin = std::string(RENZOKU_BIN_DIR) + "/unlha";
    std::vector<char *> argv{const_cast<char *>(bin.c_str())};
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    TerminalRun r;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return r;
    if (pid == 0) {
        if (chdir(cwd.c_str()) == 0)
            execv(bin.c_str(), argv.data());
        _exit(127);
    }
    std::size_t asked = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) { // no hang: a silent child is killed
            kill(pid, SIGKILL);
            break;
        }
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break; // EIO once the child has gone
        r.screen.append(buf, static_cast<std::size_t>(n));
        std::size_t questions = 0;
        for (std::size_t at = r.screen.find("overwrite?"); at != std::string::npos;
             at = r.screen.find("overwrite?", at + 1))
            ++questions;
        while (asked < questions && asked < answers.size()) {
            const std::string line = answers[asked++] + "\n";
            if (write(master, line.data(), line.size()) < 0)
                break;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Overwrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "src/a");
        fs::create_directories(dir / "src/b");
        writeFile(dir / "src/a/x.txt", "new A");
        writeFile(dir / "src/b/x.txt", "new B");
        writeFile(dir / "src/y.txt", "new Y");
        ASSERT_EQ(run("a -x " + archive + " " + (dir / "src/a/x.txt") + " " + (dir / "src/b/x.txt") + " " +
                      (dir / "src/y.txt")),
                  0);
        fs::create_directories(dir / "out");
    }
    // The member names keep the source folders (without the leading '/').
    std::string member(const std::string &rel) const { return (dir / "src/").substr(1) + rel; }
    TempDir dir;
    const std::string archive = dir / "t.lzh";
};

TEST_F(Overwrite, AnExistingFileIsKeptUnlessDashFReplacesIt)
{
    struct Case {
        const char *name;
        const char *command;                       // e or x, with switches
        std::map<std::string, std::string> before; // files in out/ before (name -> content)
        bool readOnly;                             // the files before are read-only
        int code;
        std::map<std::string, std::string> after; // out/x.txt and out/y.txt afterwards
        int kept;                                 // "exists, not overwritten" lines
    } cases[] = {
        {"exists", "e", {{"y.txt", "old"}}, false, 2, {{"x.txt", "new A"}, {"y.txt", "old"}}, 2},
        {"read-only", "e", {{"y.txt", "old"}}, true, 2, {{"x.txt", "new A"}, {"y.txt", "old"}}, 2},
        {"same name twice", "e", {}, false, 1, {{"x.txt", "new A"}, {"y.txt", "new Y"}}, 1},
        {"-f", "e -f", {{"y.txt", "old"}}, false, 0, {{"x.txt", "new B"}, {"y.txt", "new Y"}}, 0},
        {"-f read-only", "e -f", {{"y.txt", "old"}}, true, 0, {{"x.txt", "new B"}, {"y.txt", "new Y"}}, 0},
        {"quiet keeps", "eq", {{"y.txt", "old"}}, false, 2, {{"x.txt", "new A"}, {"y.txt", "old"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        for (const auto &[name, content] : c.before) {
            fs::create_directories(dir / "out");
            writeFile(dir / ("out/" + name), content);
            if (c.readOnly)
                fs::permissions(dir / ("out/" + name), fs::perms(0444));
        }
        RecordingOutput out;
        EXPECT_EQ(run(std::string(c.command) + " " + archive + " " + dir.path() + "/out/", &out), c.code)
            << out.lines << out.errors;
        EXPECT_EQ(filesBelow(dir / "out"), c.after);
        std::size_t kept = 0;
        for (std::size_t at = out.lines.find("exists, not overwritten"); at != std::string::npos;
             at = out.lines.find("exists, not overwritten", at + 1))
            ++kept;
        EXPECT_EQ(kept, static_cast<std::size_t>(c.kept)) << out.lines;
    }
    // x keeps the folders: nothing collides there, but a second run finds every file.
    fs::remove_all(dir / "out");
    EXPECT_EQ(run("x " + archive + " " + dir.path() + "/out/"), 0);
    EXPECT_EQ(run("x " + archive + " " + dir.path() + "/out/"), 3);
}

TEST_F(Overwrite, OnATerminalTheUserIsAsked)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> answers;
        int status;
        std::string x, y; // out/x.txt, out/y.txt afterwards
        int questions;
    } cases[] = {
        // Both x.txt members and y.txt meet an existing file each.
        {"no, yes, no", {"e"}, {"n", "y", "n"}, 1, "new B", "old", 3},
        {"yes", {"e"}, {"y", "y", "y"}, 0, "new B", "new Y", 3},
        {"all", {"e"}, {"a"}, 0, "new B", "new Y", 1},
        {"skip all", {"e"}, {"s"}, 1, "old", "old", 1},
        {"-f asks nothing", {"e", "-f"}, {}, 0, "new B", "new Y", 0},
        {"quiet asks nothing", {"eq"}, {}, 1, "old", "old", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir / "out");
        writeFile(dir / "out/x.txt", "old");
        writeFile(dir / "out/y.txt", "old");
        std::vector<std::string> args = c.args;
        args.push_back(archive);
        args.push_back(dir.path() + "/out/");
        TerminalRun r = runOnTerminal(dir.path(), args, c.answers);
        EXPECT_EQ(r.status, c.status) << r.screen;
        EXPECT_EQ(readFile(dir / "out/x.txt"), c.x) << r.screen;
        EXPECT_EQ(readFile(dir / "out/y.txt"), c.y) << r.screen;
        std::size_t questions = 0;
        for (std::size_t at = r.screen.find("overwrite?"); at != std::string::npos;
             at = r.screen.find("overwrite?", at + 1))
            ++questions;
        EXPECT_EQ(questions, static_cast<std::size_t>(c.questions)) << r.screen;
    }
}

TEST_F(Overwrite, ExcludedMembersAreLeftOutAndCounted)
{
    RecordingOutput out;
    // y.txt left out, the second x.txt kept: two.
    EXPECT_EQ(run("e -jxy.txt " + archive + " " + dir.path() + "/out/", &out), 2) << out.errors;
    EXPECT_EQ(filesBelow(dir / "out"), (std::map<std::string, std::string>{{"x.txt", "new A"}}));
    EXPECT_NE(out.lines.find("left out: " + member("y.txt")), std::string::npos) << out.lines;
    EXPECT_EQ(run("t -jx*.txt " + archive), 3);
    RecordingOutput list;
    EXPECT_EQ(run("l -jxx.txt " + archive, &list), 0);
    EXPECT_EQ(list.lines.find("x.txt"), std::string::npos);
    EXPECT_NE(list.lines.find("y.txt"), std::string::npos);
}

// Extraction never opens up permissions: a folder that exists keeps its mode and time unless
// -f; what is created gets its stored mode less the umask, -f or not; set-uid, set-gid and
// sticky bits are never restored.
TEST(ExtractPermissions, NeverWiderThanTheUmaskAndExistingFoldersKeepTheirs)
{
    TempDir dir;
    // Empty folders are stored as folder entries: e (0777) and sticky (01777).
    fs::create_directories(dir / "src/d/e");
    fs::create_directories(dir / "src/d/sticky");
    writeFile(dir / "src/d/open.txt", "rw for all");
    writeFile(dir / "src/d/suid", "a program");
    ASSERT_EQ(::chmod((dir / "src/d/open.txt").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "src/d/suid").c_str(), 06755), 0);
    ASSERT_EQ(::chmod((dir / "src/d/sticky").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((dir / "src/d/e").c_str(), 0777), 0);
    const std::int64_t stored = 1200000000, before = 1000000000;
    setMtime(dir / "src/d/e", stored);
    const std::string archive = dir / "p.lzh";
    ASSERT_EQ(run("a -r -x " + archive + " " + (dir / "src/d")), 0);
    const std::string d = (dir / "src/d").substr(1); // member names start so

    struct Case {
        const char *name;
        mode_t umask;
        bool folderExists; // out/<d>/e is there before: 0700, an old time
        const char *command;
        mode_t folder, file, suid, sticky; // modes of e, open.txt, suid, sticky afterwards
        std::int64_t folderTime;
    } cases[] = {
        {"new, umask 022", 022, false, "x", 0755, 0644, 0755, 0755, stored},
        {"new, umask 077", 077, false, "x", 0700, 0600, 0700, 0700, stored},
        {"new, -f, umask 077", 077, false, "x -f", 0700, 0600, 0700, 0700, stored},
        {"existing folder kept", 022, true, "x", 0700, 0644, 0755, 0755, before},
        {"existing folder, -f, umask 027", 027, true, "x -f", 0750, 0640, 0750, 0750, stored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / "out", f = out + "/" + d;
        fs::remove_all(out);
        if (c.folderExists) {
            fs::create_directories(f + "/e");
            ASSERT_EQ(::chmod((f + "/e").c_str(), 0700), 0);
            setMtime(f + "/e", before);
        }
        const mode_t saved = ::umask(c.umask);
        RecordingOutput o;
        const int code = run(std::string(c.command) + " " + archive + " " + out + "/", &o);
        ::umask(saved);
        EXPECT_EQ(code, 0) << o.errors;
        auto statOf = [](const std::string &path) {
            struct stat st {};
            EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
            return st;
        };
        EXPECT_EQ(statOf(f + "/e").st_mode & 07777, c.folder);
        EXPECT_EQ(statOf(f + "/e").st_mtime, c.folderTime);
        EXPECT_EQ(statOf(f + "/open.txt").st_mode & 07777, c.file);
        EXPECT_EQ(statOf(f + "/suid").st_mode & 07777, c.suid);
        EXPECT_EQ(statOf(f + "/sticky").st_mode & 07777, c.sticky);
    }
}

TEST(ReadCommands, RefuseSwitchesTheyDoNotUse)
{
    const char *refused[] = {"l -o7 a.lzh",  "x -h0 a.lzh",        "t -z a.lzh",     "e -r a.lzh", "v -jU a.lzh",
                             "l -w a.lzh",   "x -w/scratch a.lzh", "x -l9 a.lzh",    "l -f a.lzh", "t -f a.lzh",
                             "a -f a.lzh b", "d -z a.lzh b",       "d -jxb a.lzh b", "x -a1 a.lzh"};
    for (const char *line : refused) {
        ParsedCommandLine p = parseCommandLine(line);
        EXPECT_EQ(p.code, UNLHA_ERROR_COMMAND) << line;
        EXPECT_NE(p.message.find("is not used by"), std::string::npos) << line << ": " << p.message;
    }
    EXPECT_NE(parseCommandLine("x -w/scratch a.lzh").message.find("-w=FOLDER"), std::string::npos);
    for (const char *line : {"x -f -jx*.c a.lzh", "l -jx*.c a.lzh", "d -w/scratch a.lzh b", "t -jx*.c a.lzh"})
        EXPECT_EQ(parseCommandLine(line).code, 0) << line;
}

TEST(ReadCommands, RefuseAnArchiveThatIsNoRegularFile)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    for (const std::string &archive : {dir / "fifo", std::string("/dev/null"), dir / "folder"}) {
        for (const char *cmd : {"l", "v", "t", "x", "e"}) {
            RecordingOutput out;
            EXPECT_EQ(run(std::string(cmd) + " " + archive + " " + dir.path() + "/out/", &out), UNLHA_ERROR_NOT_ARCHIVE)
                << cmd << " " << archive;
            EXPECT_NE(out.errors.find("not a regular file"), std::string::npos) << out.errors;
        }
    }
    EXPECT_FALSE(exists(dir / "out"));
}

} // namespace
} // namespace unlha::test
