// Every result code, each from a condition made real, and the archive unchanged after each
// failure: full disk, read-only file system, missing folder, files that vanish or cannot be
// read, foreign and damaged archives, a lock held by another writer.
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "command/execute.h"
#include "unlha_errors.h"
#include "user_namespace.h"

namespace unlha::test {
namespace {

// One case: a prepared condition, the command line that meets it and what must hold after.
struct Scenario {
    Scenario() = default;
    Scenario(std::string l, int c, std::string u = {})
        : line(std::move(l)),
          code(c),
          unchanged(std::move(u))
    {}
    std::string line;
    int code = 0;
    std::string unchanged;                                  // an archive that must keep every byte
    bool readable = true;                                   // ... and read cleanly (not so for a damaged one)
    std::string absent;                                     // a file that must not exist afterwards
    bool asNobody = false;                                  // run without root's power to ignore permissions
    std::function<void(RecordingOutput &)> onFirstProgress; // acts while the command runs
    int atFileStart = 1;                                    // ... at the start of this file (1: the first)
    std::string skip;                                       // why the case cannot run here
    std::shared_ptr<void> keep;                             // mounts and descriptors that must outlive the command
};

struct Row {
    const char *name;
    std::function<Scenario(TempDir &)> prepare;
};

std::string makeArchive(TempDir &dir, const std::string &name, int members)
{
    std::string line = "a " + (dir / name);
    for (int i = 0; i < members; ++i) {
        std::string f = dir / ("m" + std::to_string(i) + ".txt");
        writeFile(f, sampleData(2000 + 500 * i, i));
        line += " " + f;
    }
    if (run(line) != 0)
        throw std::runtime_error("cannot make " + name);
    return dir / name;
}

// Fills a file system until about `room` bytes are left.
void fillUp(const std::string &dir, std::size_t room)
{
    std::string filler = dir + "/filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {}
    struct stat st {};
    ::fstat(fd, &st);
    (void)!::ftruncate(fd, std::max<off_t>(0, st.st_size - static_cast<off_t>(room)));
    ::close(fd);
}

class ProgressHook : public RecordingOutput {
public:
    std::function<void(RecordingOutput &)> hook;
    int atStart = 1; // the hook acts at the start of this file
    void progress(std::uint64_t done, std::uint64_t) override
    {
        if (done == 0 && hook && --atStart == 0)
            std::exchange(hook, nullptr)(*this);
    }
};

constexpr int kNobodyCannotReach = -2;
const char kNeedsRoot[] = "needs root to mount a tmpfs";

// A 1 MiB tmpfs that the scenario keeps mounted, or none where it cannot be mounted (not
// root): then s.skip says why.
std::shared_ptr<SmallFileSystem> mountFor(Scenario &s)
{
    auto fs = std::make_shared<SmallFileSystem>(1 << 20);
    s.keep = fs;
    if (fs->mounted())
        return fs;
    s.skip = kNeedsRoot;
    return nullptr;
}

// Runs the line as user nobody in a child process (root reads and writes everything).
// Gives kNobodyCannotReach when nobody cannot even reach `folder` (a private TMPDIR).
int runAsNobody(const std::string &line, const std::string &folder)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = -1;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            code = ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0 ? run(line) : kNobodyCannotReach;
        (void)!::write(fds[1], &code, sizeof code);
        ::_exit(0);
    }
    ::close(fds[1]);
    int code = -1;
    (void)!::read(fds[0], &code, sizeof code);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return code;
}

const Row rows[] = {
    {"Done",
     [](TempDir &d) {
         writeFile(d / "f.txt", "x");
         return Scenario{"u " + (d / "new.lzh") + " " + (d / "f.txt"), 0};
     }},
    {"LeftOutCountsExcludedAndHidden",
     [](TempDir &d) {
         writeFile(d / "WIN386.SWP", "x");
         writeFile(d / ".profile", "x");
         writeFile(d / "f.txt", "x");
         return Scenario{"u -a0 -jxwin386.swp " + (d / "new.lzh") + " " + (d / "WIN386.SWP") + " " + (d / ".profile") +
                             " " + (d / "f.txt"),
                         2};
     }},
    {"BadCommandLine",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 2);
         return Scenario{"u -q " + arc + " " + (d / "m0.txt"), UNLHA_ERROR_COMMAND, arc};
     }},
    {"FileNotFound",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 2);
         writeFile(d / "new.txt", "n");
         return Scenario{"a " + arc + " " + (d / "new.txt") + " " + (d / "missing.txt"), UNLHA_ERROR_FILE_NOT_FOUND,
                         arc};
     }},
    {"FileVanishesWhileAppending",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 2);
         writeFile(d / "first.txt", sampleData(50000, 7));
         writeFile(d / "second.txt", "s");
         Scenario s{"a " + arc + " " + (d / "first.txt") + " " + (d / "second.txt"), UNLHA_ERROR_FILE_NOT_FOUND, arc};
         std::string second = d / "second.txt";
         s.onFirstProgress = [second](RecordingOutput &) { ::unlink(second.c_str()); };
         return s;
     }},
    {"FileVanishesWhileCreating",
     [](TempDir &d) {
         writeFile(d / "first.txt", sampleData(50000, 7));
         writeFile(d / "second.txt", "s");
         Scenario s{"a " + (d / "new.lzh") + " " + (d / "first.txt") + " " + (d / "second.txt"),
                    UNLHA_ERROR_FILE_NOT_FOUND};
         s.absent = d / "new.lzh";
         std::string second = d / "second.txt";
         s.onFirstProgress = [second](RecordingOutput &) { ::unlink(second.c_str()); };
         return s;
     }},
    {"FileVanishesWhileRewriting",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 2);
         writeFile(d / "m0.txt", sampleData(50000, 9)); // replaces m0.txt: a rewrite
         writeFile(d / "second.txt", "s");
         Scenario s{"a " + arc + " " + (d / "m0.txt") + " " + (d / "second.txt"), UNLHA_ERROR_FILE_NOT_FOUND, arc};
         std::string second = d / "second.txt";
         s.onFirstProgress = [second](RecordingOutput &) { ::unlink(second.c_str()); };
         return s;
     }},
    {"MoveKeepsAFileWrittenAfterItWasStored",
     [](TempDir &d) {
         writeFile(d / "app.log", sampleData(50000, 7));
         writeFile(d / "second.txt", "s");
         Scenario s{"m " + (d / "new.lzh") + " " + (d / "app.log") + " " + (d / "second.txt"), UNLHA_ERROR_FILE_READ};
         s.absent = d / "second.txt"; // stored and unchanged: deleted
         const std::string log = d / "app.log";
         s.onFirstProgress = [log](RecordingOutput &) { writeFile(log, readFile(log) + "a line meanwhile\n"); };
         s.atFileStart = 2; // app.log has been read
         return s;
     }},
    {"FileUnreadable",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 2);
         ::chmod(d.path().c_str(), 0777);
         ::chmod(arc.c_str(), 0666);
         writeFile(d / "secret.txt", "s");
         ::chmod((d / "secret.txt").c_str(), 0);
         Scenario s{"a " + arc + " " + (d / "secret.txt"), UNLHA_ERROR_FILE_READ, arc};
         s.asNobody = isRoot();
         return s;
     }},
    {"NotAFile",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 1);
         ::mkfifo((d / "fifo").c_str(), 0666);
         return Scenario{"a " + arc + " " + (d / "fifo"), UNLHA_ERROR_FILE_READ, arc};
     }},
    {"DiskFullWhileAppending",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         std::string arc = makeArchive(d, "a.lzh", 3);
         run("a " + (*fs / "a.lzh") + " " + (d / "m0.txt") + " " + (d / "m1.txt"));
         writeFile(d / "big.bin", incompressible(300000));
         fillUp(fs->path(), 64 * 1024);
         s.line = "a " + (*fs / "a.lzh") + " " + (d / "big.bin");
         s.code = UNLHA_ERROR_DISK_FULL;
         s.unchanged = *fs / "a.lzh";
         return s;
     }},
    {"DiskFullAfterBytesBeyondTheEndMark",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         makeArchive(d, "x.lzh", 2);
         run("a " + (*fs / "a.lzh") + " " + (d / "m0.txt") + " " + (d / "m1.txt"));
         // Another tool's padding after the end mark: every reader ignores it, and a failed
         // append puts it back too.
         writeFile(*fs / "a.lzh", readFile(*fs / "a.lzh") + incompressible(100));
         writeFile(d / "big.bin", incompressible(300000));
         fillUp(fs->path(), 64 * 1024);
         s.line = "a " + (*fs / "a.lzh") + " " + (d / "big.bin");
         s.code = UNLHA_ERROR_DISK_FULL;
         s.unchanged = *fs / "a.lzh";
         return s;
     }},
    {"DiskFullWhileRewriting",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         writeFile(d / "m0.txt", incompressible(200000));
         writeFile(d / "m1.txt", "small");
         run("a " + (*fs / "a.lzh") + " " + (d / "m0.txt") + " " + (d / "m1.txt"));
         fillUp(fs->path(), 100 * 1024); // less than a second copy of the archive needs
         s.line = "d " + (*fs / "a.lzh") + " m1.txt";
         s.code = UNLHA_ERROR_DISK_FULL;
         s.unchanged = *fs / "a.lzh";
         return s;
     }},
    {"DiskFullWhileCreating",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         writeFile(d / "big.bin", incompressible(300000));
         fillUp(fs->path(), 64 * 1024);
         s.line = "a " + (*fs / "new.lzh") + " " + (d / "big.bin");
         s.code = UNLHA_ERROR_DISK_FULL;
         s.absent = *fs / "new.lzh";
         return s;
     }},
    {"ReadOnlyFileSystem",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         makeArchive(d, "x.lzh", 1);
         run("a " + (*fs / "a.lzh") + " " + (d / "m0.txt"));
         writeFile(d / "new.txt", "n");
         if (!fs->remountReadOnly())
             return s.skip = "cannot remount read-only", s;
         s.line = "a " + (*fs / "a.lzh") + " " + (d / "new.txt");
         s.code = UNLHA_ERROR_CANNOT_WRITE;
         s.unchanged = *fs / "a.lzh";
         return s;
     }},
    {"ReadOnlyFileSystemNewArchive",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         writeFile(d / "new.txt", "n");
         if (!fs->remountReadOnly())
             return s.skip = "cannot remount read-only", s;
         s.line = "a " + (*fs / "a.lzh") + " " + (d / "new.txt");
         s.code = UNLHA_ERROR_CANNOT_WRITE;
         s.absent = *fs / "a.lzh";
         return s;
     }},
    {"NoSuchFolder",
     [](TempDir &d) {
         writeFile(d / "f.txt", "x");
         Scenario s{"u " + (d / "missing/a.lzh") + " " + (d / "f.txt"), UNLHA_ERROR_CANNOT_WRITE};
         s.absent = d / "missing";
         return s;
     }},
    {"NotAnArchive",
     [](TempDir &d) {
         writeFile(d / "a.lzh", "This is a text file, not an archive.\n");
         writeFile(d / "f.txt", "x");
         Scenario s{"u " + (d / "a.lzh") + " " + (d / "f.txt"), UNLHA_ERROR_NOT_ARCHIVE, d / "a.lzh"};
         s.readable = false;
         return s;
     }},
    {"Damaged",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 3);
         std::string bytes = readFile(arc);
         writeFile(arc, bytes.substr(0, bytes.size() - 100)); // the last member cut short
         writeFile(d / "f.txt", "x");
         Scenario s{"u " + arc + " " + (d / "f.txt"), UNLHA_ERROR_DAMAGED, arc};
         s.readable = false;
         return s;
     }},
    {"LockedByAnotherWriter",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 1);
         writeFile(d / "f.txt", "x");
         int fd = ::open(arc.c_str(), O_RDONLY);
         ::flock(fd, LOCK_EX); // another open file: excluded like another process
         Scenario s{"u " + arc + " " + (d / "f.txt"), UNLHA_ERROR_LOCKED, arc};
         s.keep = std::shared_ptr<void>(nullptr, [fd](auto) { ::close(fd); });
         return s;
     }},
    {"ArchiveUnreadable",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 1);
         ::chmod(d.path().c_str(), 0777);
         ::chmod(arc.c_str(), 0);
         Scenario s{"l " + arc, UNLHA_ERROR_ARCHIVE_READ}; // a reader: nothing to compare
         s.asNobody = isRoot();
         return s;
     }},
    {"ArchiveMissing",
     [](TempDir &d) {
         Scenario s{"d " + (d / "a.lzh") + " x", UNLHA_ERROR_NO_ARCHIVE};
         s.absent = d / "a.lzh";
         return s;
     }},
    {"NothingMatched",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 2);
         return Scenario{"d " + arc + " *.doc", UNLHA_ERROR_NOTHING, arc};
     }},
    {"CrcError",
     [](TempDir &d) {
         writeFile(d / "f.txt", "stored as it is");
         std::string arc = d / "a.lzh";
         run("a -z " + arc + " " + (d / "f.txt"));
         std::string bytes = readFile(arc);
         bytes[bytes.size() - 2] ^= 0x01; // the last data byte of the only member (-lh0-)
         writeFile(arc, bytes);
         Scenario s{"t " + arc, UNLHA_ERROR_CRC, arc};
         s.readable = false;
         return s;
     }},
    {"NameTooLongForLevel0",
     [](TempDir &d) {
         std::string arc = makeArchive(d, "a.lzh", 1);
         std::string deep = d.path();
         for (int i = 0; i < 6; ++i) {
             deep += "/" + std::string(40, 'd');
             ::mkdir(deep.c_str(), 0777);
         }
         writeFile(deep + "/f.txt", "x");
         return Scenario{"a -h0 -x " + arc + " " + deep + "/f.txt", UNLHA_ERROR_HEADER, arc};
     }},
    {"StoredFileCannotBeDeleted",
     [](TempDir &d) {
         Scenario s;
         const auto fs = mountFor(s);
         if (!fs)
             return s;
         writeFile(*fs / "f.txt", "stays");
         if (!fs->remountReadOnly())
             return s.skip = "cannot remount read-only", s;
         s.line = "m " + (d / "a.lzh") + " " + (*fs / "f.txt");
         s.code = UNLHA_ERROR_DELETE_SOURCE;
         return s;
     }},
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class ResultCode : public ::testing::TestWithParam<Row> {};

TEST_P(ResultCode, ComesFromItsCondition)
{
    TempDir dir;
    Scenario s = GetParam().prepare(dir);
    if (s.skip == kNeedsRoot && renzoku::testing::rerunInUserNamespace())
        return;
    if (!s.skip.empty())
        GTEST_SKIP() << s.skip;
    const std::string before = s.unchanged.empty() ? std::string() : readFile(s.unchanged);
    int code;
    ProgressHook out;
    if (s.asNobody) {
        code = runAsNobody(s.line, dir.path());
        if (code == kNobodyCannotReach)
            GTEST_SKIP() << "user nobody cannot reach " << dir.path();
    } else {
        out.hook = s.onFirstProgress;
        out.atStart = s.atFileStart;
        code = runCommandLine(s.line, out);
    }
    EXPECT_EQ(code, s.code) << std::hex << "got 0x" << code << "\n" << out.lines << out.errors;
    if (s.code >= 0x8000 && !s.asNobody) {
        EXPECT_FALSE(out.errors.empty()) << "no message";
    }
    if (!s.unchanged.empty()) {
        EXPECT_EQ(readFile(s.unchanged), before) << "archive changed";
        if (s.readable)
            readArchive(s.unchanged);
    }
    if (!s.absent.empty()) {
        EXPECT_FALSE(exists(s.absent));
    }
    // Failures leave no temporary file beside the archive.
    if (s.code >= 0x8000 && !s.unchanged.empty()) {
        const std::string folder = s.unchanged.substr(0, s.unchanged.rfind('/'));
        // Names only: a file left unreadable on purpose stays so for an ordinary user.
        for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResultCode, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &i) { return std::string(i.param.name); });

} // namespace
} // namespace unlha::test
