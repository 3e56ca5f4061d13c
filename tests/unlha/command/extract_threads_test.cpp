// Reading with several threads changes nothing the user sees: t, x, e and p with -T1, -T2
// and -T8 give the same files (names, bytes, mode bits, times), the same messages, questions
// and data in the same order, and the same result, over a table of archives: many small
// members, a large segmented member among small ones, damaged members in the middle, a
// truncated archive, existing files kept or replaced by the answers, two members of one
// name, refusals (symbolic links in the way, ".."), an unknown method and other tools' members among ours (MacBinary, leading
// separators, no name), -jx, member names given, output that fails in the middle of p, a
// file-size limit.
// A signal or a full disk in the middle of x leaves no temporary file and no partial file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "archive_test_support.h"
#include "user_namespace.h"
#include "command/execute.h"
#include "command/temp_registry.h"
#include "format/archive_file.h"
#include "format/file_io.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

namespace fs = std::filesystem;

const std::string kUnlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
const unsigned kThreadCounts[] = {1, 2, 8};

// What a run hands its Output, in order: messages, questions and the answers given, each
// file's start and end of progress, and where the data of p falls among them. Every call
// must come on the thread that runs the command, as the C interface promises its progress
// callback.
class EventLog : public Output {
public:
    EventLog(std::deque<OverwriteAnswer> answers, std::size_t dataLimit)
        : answers_(std::move(answers)),
          dataLimit_(dataLimit)
    {}
    void line(std::string_view t) override { add("line: ", t); }
    void error(std::string_view t) override { add("error: ", t); }
    void warning(std::string_view t) override { add("warning: ", t); }
    void data(const std::uint8_t *bytes, std::size_t n) override
    {
        checkThread("data");
        const std::size_t room = dataLimit_ - std::min(dataLimit_, data_.size());
        data_.append(reinterpret_cast<const char *>(bytes), std::min(n, room));
        if (events_.empty() || events_.back().rfind("data up to ", 0) != 0)
            events_.emplace_back();
        events_.back() = "data up to " + std::to_string(data_.size());
        if (n > room)
            throw IoError(ENOSPC, "standard output: write");
    }
    void progress(std::uint64_t done, std::uint64_t total) override
    {
        checkThread("progress");
        // A file's start and end; the reports in between come as the decoding goes.
        if (done != 0 && done != total) {
            if (done > total)
                events_.push_back("progress beyond the total: " + std::to_string(done) + " of " +
                                  std::to_string(total));
            return;
        }
        const std::string e = "progress " + std::to_string(done) + " of " + std::to_string(total);
        if (events_.empty() || events_.back() != e)
            events_.push_back(e);
    }
    std::optional<OverwriteAnswer> askOverwrite(std::string_view name) override
    {
        checkThread("askOverwrite");
        std::optional<OverwriteAnswer> a;
        if (!answers_.empty()) {
            a = answers_.front();
            answers_.pop_front();
        }
        static const char *const words[] = {"yes", "no", "all", "skip all"};
        add("overwrite? ", std::string(name) + " -> " + (a ? words[static_cast<int>(*a)] : "nobody to ask"));
        return a;
    }
    const std::vector<std::string> &events() const { return events_; }
    const std::string &dataBytes() const { return data_; }

private:
    void add(const char *kind, std::string_view t)
    {
        checkThread(kind);
        events_.push_back(kind + std::string(t));
    }
    void checkThread(const char *call)
    {
        if (std::this_thread::get_id() != owner_)
            events_.push_back(std::string("called on another thread: ") + call);
    }
    std::thread::id owner_ = std::this_thread::get_id();
    std::deque<OverwriteAnswer> answers_;
    std::size_t dataLimit_;
    std::vector<std::string> events_;
    std::string data_;
};

// Everything below dir, one line per entry: kind, mode bits, time, size and a hash of the
// bytes. A folder's time counts only when it is a stored one (before the test began): a
// folder the command made carries the moment it was made.
std::map<std::string, std::string> tree(const std::string &dir, std::int64_t testStart)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(dir))
        return entries;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        const std::string path = e.path().string();
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        std::ostringstream s;
        s << std::oct << (st.st_mode & 07777) << std::dec;
        if (S_ISDIR(st.st_mode)) {
            s << " folder " << (st.st_mtime < testStart ? std::to_string(st.st_mtime) : "made now");
        } else if (S_ISLNK(st.st_mode)) {
            s << " link to " << fs::read_symlink(e.path()).string();
        } else {
            const std::string bytes = S_ISREG(st.st_mode) ? readFile(path) : std::string();
            s << (S_ISREG(st.st_mode) ? " file " : " other ") << st.st_mtime << " " << bytes.size() << " bytes "
              << std::hex << fnv1a(bytes);
        }
        entries[fs::relative(e.path(), dir).generic_string()] = s.str();
    }
    return entries;
}

// The entries that differ between two trees, a few of them, or "" when they are the same.
std::string treeDifference(const std::map<std::string, std::string> &want,
                           const std::map<std::string, std::string> &got)
{
    std::string diff;
    int shown = 0;
    auto note = [&](const std::string &name, const std::string &a, const std::string &b) {
        if (shown++ < 8)
            diff += "  " + name + ": -T1 " + (a.empty() ? "absent" : a) + ", here " + (b.empty() ? "absent" : b) + "\n";
    };
    for (const auto &[name, what] : want) {
        const auto it = got.find(name);
        if (it == got.end() || it->second != what)
            note(name, what, it == got.end() ? "" : it->second);
    }
    for (const auto &[name, what] : got)
        if (!want.count(name))
            note(name, "", what);
    return shown ? std::to_string(shown) + " entries differ, among them:\n" + diff : "";
}

// The first event where two runs part, with the events around it, or "" when they agree.
std::string logDifference(const std::vector<std::string> &want, const std::vector<std::string> &got)
{
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    if (i == want.size() && i == got.size())
        return "";
    std::string text = "the runs part at event " + std::to_string(i) + " of " + std::to_string(want.size()) + " / " +
                       std::to_string(got.size()) + ":\n";
    for (std::size_t k = i >= 2 ? i - 2 : 0; k < i + 3; ++k)
        text += "  -T1: " + (k < want.size() ? want[k] : "(end)") + "\n  here: " + (k < got.size() ? got[k] : "(end)") +
                "\n";
    return text;
}

std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &[name, content] : filesBelow(dir))
        if (name.substr(name.rfind('/') + 1).rfind(".unlha-", 0) == 0)
            found.push_back(name);
    return found;
}

void flipBytes(const std::string &archive, const MemberHeader &h)
{
    std::string bytes = readFile(archive);
    const std::size_t middle = static_cast<std::size_t>(h.dataOffset() + h.packedSize / 2);
    for (std::size_t k = middle; k < middle + 4; ++k)
        bytes[k] = static_cast<char>(bytes[k] ^ 0x5A);
    writeFile(archive, bytes);
}

void writeMember(const std::string &path, const std::string &bytes, unsigned mode, std::int64_t mtime)
{
    writeFile(path, bytes);
    fs::permissions(path, static_cast<fs::perms>(mode));
    setMtime(path, mtime);
}

// The archives, written once by the unlha command from files with chosen modes and times.
class Archives {
public:
    // many.lzh alone, or every archive.
    explicit Archives(bool all)
    {
        // many.lzh: 300 small members in six folders, some stored (-lh0-), some empty, the
        // name same.txt in every folder, and two empty folders (-lhd- entries).
        const unsigned modes[] = {0644, 0600, 0755, 0640};
        for (int i = 0; i < 300; ++i) {
            const bool same = i % 50 == 7; // i = 7, 57, ..., 257: one in each folder
            const std::string folder = "many/d" + std::to_string(same ? i / 50 : i % 6);
            fs::create_directories(dir / folder);
            const std::string name = same ? "same.txt" : "f" + std::to_string(i) + (i % 9 == 4 ? ".bin" : ".txt");
            const std::size_t size = i % 97 == 3 ? 0 : static_cast<std::size_t>(i * 37 % 3000);
            writeMember(dir / (folder + "/" + name),
                        i % 9 == 4 ? incompressible(size) : sampleData(size, static_cast<unsigned>(i)), modes[i % 4],
                        1580000000 + i * 61);
        }
        for (const char *empty : {"many/empty", "many/d1/deep/empty"}) {
            fs::create_directories(dir / empty);
            fs::permissions(dir / empty, static_cast<fs::perms>(0750));
            setMtime(dir / empty, 1570000000);
        }
        pack("many", "many.lzh");
        if (!all)
            return;

        // large.lzh: members of 1.5 MiB (written in segments, with the segment record)
        // between small ones: three of them, which share the threads side by side.
        fs::create_directories(dir / "large");
        for (int i = 0; i < 10; ++i) {
            writeMember(dir / ("large/a" + std::to_string(i)), sampleData(1000 + i * 300, 50 + i), 0644,
                        1590000000 + i);
            writeMember(dir / ("large/c" + std::to_string(i)), sampleData(700 + i * 200, 70 + i), 0600, 1590000100 + i);
        }
        writeMember(dir / "large/big.txt", sampleData(1572864, 99), 0640, 1600000000);
        writeMember(dir / "large/b1.txt", sampleData(1572864, 98), 0640, 1600000001);
        writeMember(dir / "large/d2.txt", sampleData(1572864, 97), 0640, 1600000002);
        pack("large", "large.lzh");

        // damaged.lzh: many.lzh with bytes flipped in three members' data, two of them in a
        // row; damaged-large.lzh: the large members' last segments damaged.
        fs::copy_file(dir / "many.lzh", dir / "damaged.lzh");
        {
            const std::vector<MemberHeader> m = openArchive(dir / "many.lzh").scan.members;
            for (const std::size_t k : {40, 41, 151}) {
                const std::size_t i = damagedAt(m, k);
                flipBytes(dir / "damaged.lzh", m[i]);
                damaged.push_back(i);
            }
            // truncated.lzh: cut in the middle of member 200's data.
            const MemberHeader &cut = m[200];
            writeFile(dir / "truncated.lzh",
                      readFile(dir / "many.lzh").substr(0, cut.dataOffset() + cut.packedSize / 2));
        }
        fs::copy_file(dir / "large.lzh", dir / "damaged-large.lzh");
        for (const MemberHeader &h : openArchive(dir / "large.lzh").scan.members)
            if (h.originalSize > 1000000) {
                std::string bytes = readFile(dir / "damaged-large.lzh");
                bytes[h.dataOffset() + h.packedSize - 300] ^= 0x21;
                writeFile(dir / "damaged-large.lzh", bytes);
            }

        // twice.lzh: two archives joined, each with a member x.txt (contents differ).
        for (const char *part : {"one", "two"}) {
            fs::create_directories(dir / part);
            writeMember(dir / (std::string(part) + "/x.txt"), std::string("x of ") + part, 0644, 1560000000);
            writeMember(dir / (std::string(part) + "/" + part + ".txt"), part, 0644, 1560000000);
            pack(part, std::string(part) + ".lzh");
        }
        const std::string one = readFile(dir / "one.lzh");
        writeFile(dir / "twice.lzh", one.substr(0, one.size() - 1) + readFile(dir / "two.lzh"));

        // mixed.lzh: the members of many/d0 at header level 0, the fourth with a method no
        // reader knows and the eighth named "../...", followed by other tools' archives: a
        // MacBinary file (twice, under OS m and U), paths with leading separators, a member
        // without a name.
        pack("many/d0", "d0.lzh", "-h0");
        std::string mixed = readFile(dir / "d0.lzh");
        const std::vector<MemberHeader> d0 = openArchive(dir / "d0.lzh").scan.members;
        mixed.replace(d0[3].headerOffset + 2, 5, "-lhx-");
        mixed.replace(d0[7].headerOffset + 22, 3, "..\\");
        for (const std::size_t k : {3, 7}) {
            unsigned sum = 0;
            for (std::size_t i = 2; i < 2u + static_cast<unsigned char>(mixed[d0[k].headerOffset]); ++i)
                sum += static_cast<unsigned char>(mixed[d0[k].headerOffset + i]);
            mixed[d0[k].headerOffset + 1] = static_cast<char>(sum);
        }
        for (const char *other :
             {"mac_macbinary_h2.lzh", "mac_macbinary_os_u.lzh", "leading_separators.lzh", "empty_names.lzh"})
            mixed =
                mixed.substr(0, mixed.size() - 1) + readFile(std::string(RENZOKU_TEST_DATA) + "/peer_quirks/" + other);
        writeFile(dir / "mixed.lzh", mixed);
    }

    // The index of the first member from k on whose data is -lh5- and long enough to damage.
    static std::size_t damagedAt(const std::vector<MemberHeader> &m, std::size_t k)
    {
        while (m[k].methodId != "-lh5-" || m[k].packedSize < 100)
            ++k;
        return k;
    }

    std::string path(const std::string &name) const { return dir / name; }

    TempDir dir;
    std::vector<std::size_t> damaged; // members of damaged.lzh

private:
    void pack(const std::string &folder, const std::string &archive, const std::string &level = "-h2")
    {
        std::string out;
        ASSERT_EQ(
            shell("cd '" + (dir / folder) + "' && " + kUnlha + " a -r -x " + level + " '" + (dir / archive) + "' *",
                  &out),
            0)
            << out;
    }
};

struct Row {
    const char *name;
    const char *line; // ARC: the archive, OUT: the target folder; -T<n> goes after the command
    const char *archive;
    // Files in OUT before the run: member names of many.lzh (with old bytes and times) or
    // x.txt for twice.lzh.
    std::vector<std::string> before;
    std::deque<OverwriteAnswer> answers;
    int code;                            // the result of every run
    const char *says;                    // a text the runs must print
    std::size_t dataLimit = SIZE_MAX;    // p: standard output fails after this many bytes
    bool viaCommand = false;             // run the unlha command (stdout, stderr, exit status)
    const char *shellPrefix = "";        // before the command, in its shell
    std::vector<std::string> links = {}; // symbolic links in OUT before the run, to a folder beside it
};

using A = OverwriteAnswer;

std::string substituted(std::string line, const std::string &arc, const std::string &out, unsigned threads)
{
    line.insert(line.find(' '), " -T" + std::to_string(threads));
    for (const auto &[word, path] : {std::pair<std::string, std::string>{"ARC", arc}, {"OUT", out}})
        if (const std::size_t at = line.find(word); at != std::string::npos)
            line.replace(at, word.size(), path);
    return line;
}

struct RunResult {
    int code = -1;
    std::vector<std::string> events; // in-process: the log; command: stdout, stderr
    std::string data;
    std::map<std::string, std::string> files;
};

TEST(ExtractThreads, EveryThreadCountPrintsAndWritesWhatOneThreadDoes)
{
    const std::int64_t testStart = ::time(nullptr) - 3600;
    Archives arcs(true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Asked in this order (the archive's order of names).
    const std::vector<std::string> existing{"d0/f6.txt", "d1/f1.txt", "d1/f19.txt", "d4/f100.txt", "d5/f299.txt"};
    const std::vector<std::string> x{"x.txt"};
    const int kept = 5, sameNames = 6; // same.txt in every folder: e keeps the first one
    // The header of many.lzh's member 150 cannot be read: one thread reads every header
    // first and says only that; side by side the members before it decode meanwhile.
    const std::string unreadable =
        "export ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" RENZOKU_FAIL_READS_FROM " RENZOKU_FAIL_READS_FROM=" +
        std::to_string(openArchive(arcs.path("many.lzh")).scan.members[150].headerOffset) + " && ";
    // A kernel that links a file by its descriptor only for a privileged process.
    const std::string byPath =
        "export ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" RENZOKU_LINK_BY_PATH_ONLY " && ";
    // A program whose own pread comes before a preloaded one (a sanitizer's) reads it all.
    const bool readsFail = shell("(" + unreadable + "exec " + kUnlha + " t -T1 " + arcs.path("many.lzh") + ")") != 0;
    const Row rows[] = {
        {"many x", "x ARC OUT/", "many.lzh", {}, {}, 0, "d1/deep/empty/"},
        {"many e: one name in several folders",
         "e ARC OUT/",
         "many.lzh",
         {},
         {},
         sameNames - 1,
         "exists, not overwritten"},
        {"many t", "t ARC", "many.lzh", {}, {}, 0, "  OK"},
        {"many p", "p ARC", "many.lzh", {}, {}, 0, "data up to "},
        {"large x", "x ARC OUT/", "large.lzh", {}, {}, 0, "big.txt"},
        {"large t", "t ARC", "large.lzh", {}, {}, 0, "big.txt  OK"},
        {"large p", "p ARC", "large.lzh", {}, {}, 0, "data up to "},
        {"damaged x", "x ARC OUT/", "damaged.lzh", {}, {}, UNLHA_ERROR_CRC, "CRC error"},
        {"damaged e", "e ARC OUT/", "damaged.lzh", {}, {}, UNLHA_ERROR_CRC, "CRC error"},
        {"damaged t", "t ARC", "damaged.lzh", {}, {}, UNLHA_ERROR_CRC, "CRC error"},
        {"damaged p", "p ARC", "damaged.lzh", {}, {}, UNLHA_ERROR_CRC, "CRC error"},
        {"large damaged x", "x ARC OUT/", "damaged-large.lzh", {}, {}, UNLHA_ERROR_CRC, "big.txt: "},
        {"large damaged t", "t ARC", "damaged-large.lzh", {}, {}, UNLHA_ERROR_CRC, "big.txt: "},
        {"truncated x", "x ARC OUT/", "truncated.lzh", {}, {}, UNLHA_ERROR_DAMAGED, "archive damaged"},
        {"truncated t", "t ARC", "truncated.lzh", {}, {}, UNLHA_ERROR_DAMAGED, "archive damaged"},
        {"existing files kept", "x ARC OUT/", "many.lzh", existing, {}, kept, "exists, not overwritten"},
        {"answers yes, no, all", "x ARC OUT/", "many.lzh", existing, {A::Yes, A::No, A::All}, 1, "-> all"},
        {"answers no, skip all", "x ARC OUT/", "many.lzh", existing, {A::No, A::SkipAll}, kept, "-> skip all"},
        {"-f replaces", "x -f ARC OUT/", "many.lzh", existing, {}, 0, "d0/"},
        {"quiet keeps", "xq ARC OUT/", "many.lzh", existing, {}, kept, ""},
        {"one name twice", "x ARC OUT/", "twice.lzh", {}, {}, 1, "x.txt: exists, not overwritten"},
        {"one name twice, answered", "x ARC OUT/", "twice.lzh", x, {A::No, A::Yes}, 1, "-> yes"},
        {"one name twice, -f", "x -f ARC OUT/", "twice.lzh", {}, {}, 0, "two.txt"},
        {"-jx", "x -jx*.bin -jxd3/* ARC OUT/", "many.lzh", {}, {}, 32 + 49, "left out: "}, // .bin files, d3
        {"-jx on t", "t -jxf1* ARC", "damaged.lzh", {}, {}, UNLHA_ERROR_CRC, "left out: "},
        {"names given", "x ARC OUT/ d2/* f1?.txt same.txt", "many.lzh", {}, {}, 0, "f12.txt"},
        {"names given to p", "p ARC d2/*", "damaged.lzh", {}, {}, UNLHA_ERROR_CRC, "data up to "},
        {"mixed x", "x ARC OUT/", "mixed.lzh", {}, {}, UNLHA_ERROR_METHOD, "data fork of its MacBinary"},
        {"mixed e", "e ARC OUT/", "mixed.lzh", {}, {}, UNLHA_ERROR_METHOD, "leading separator"},
        {"mixed x -jm", "x -jm ARC OUT/", "mixed.lzh", {}, {}, UNLHA_ERROR_METHOD, "refused: name with"},
        {"mixed t", "t ARC", "mixed.lzh", {}, {}, UNLHA_ERROR_METHOD, "is not supported"},
        {"mixed p", "p ARC", "mixed.lzh", {}, {}, UNLHA_ERROR_METHOD, "is not supported"},
        {"symbolic links in the way",
         "x ARC OUT/",
         "many.lzh",
         {},
         {},
         UNLHA_ERROR_UNSAFE_PATH,
         "leads through the symbolic link d2",
         SIZE_MAX,
         false,
         "",
         {"d1/f1.txt", "d2"}},
        {"no name matches", "x ARC OUT/ nothing*", "many.lzh", {}, {}, UNLHA_ERROR_NOTHING, "no member matches"},
        // Standard output fails in the middle of p, before the damaged members: nothing
        // after it is printed or reported.
        {"p output fails", "p ARC", "damaged.lzh", {}, {}, UNLHA_ERROR_DISK_FULL, "No space left", 30000},
        {"p output fails in the large member",
         "p ARC",
         "large.lzh",
         {},
         {},
         UNLHA_ERROR_DISK_FULL,
         "No space left",
         1500000},
        {"the command: x", "x ARC OUT/", "damaged.lzh", existing, {}, 2, "CRC error", SIZE_MAX, true},
        {"the command: p", "p ARC", "damaged.lzh", {}, {}, 2, "CRC error", SIZE_MAX, true},
        {"the command: t, a header that cannot be read",
         "t ARC",
         "many.lzh",
         {},
         {},
         2,
         "Input/output error",
         SIZE_MAX,
         true,
         unreadable.c_str()},
        {"the command: x into OUT there, a header that cannot be read",
         "x ARC OUT/",
         "many.lzh",
         existing,
         {},
         2,
         "Input/output error",
         SIZE_MAX,
         true,
         unreadable.c_str()},
        // Few descriptors: a file is written without a name only while few such files are
        // open, the rest under temporary names, new and replacing alike.
        {"the command: x with few descriptors",
         "x ARC OUT/",
         "many.lzh",
         {},
         {},
         0,
         "d1/deep/empty/",
         SIZE_MAX,
         true,
         "ulimit -n 32 && "},
        {"the command: x -f with few descriptors",
         "x -f ARC OUT/",
         "many.lzh",
         existing,
         {},
         0,
         "d0/",
         SIZE_MAX,
         true,
         "ulimit -n 32 && "},
        // Files written without a name are linked in by their path where the kernel refuses
        // the descriptor alone, new and replacing alike.
        {"the command: x, linked by path",
         "x ARC OUT/",
         "many.lzh",
         {},
         {},
         0,
         "d1/deep/empty/",
         SIZE_MAX,
         true,
         byPath.c_str()},
        {"the command: x -f, linked by path",
         "x -f ARC OUT/",
         "many.lzh",
         existing,
         {},
         0,
         "d0/",
         SIZE_MAX,
         true,
         byPath.c_str()},
        // A file-size limit fails the large members only (the command ignores SIGXFSZ): in
        // their first segment, and in the second (which the decoding threads write).
        {"the command: x under ulimit -f",
         "x ARC OUT/",
         "large.lzh",
         {},
         {},
         2,
         "File too large",
         SIZE_MAX,
         true,
         "ulimit -f 64 && "},
        {"the command: x under ulimit -f, in a second segment",
         "x ARC OUT/",
         "large.lzh",
         {},
         {},
         2,
         "big.txt: write: File too large",
         SIZE_MAX,
         true,
         "ulimit -f 1200 && "},
    };
    const std::string out = arcs.dir / "out";
    for (const Row &row : rows) {
        if (row.shellPrefix == unreadable && !readsFail) {
            std::printf("%s: skipped, the preloaded pread is not called in this build\n", row.name);
            continue;
        }
        SCOPED_TRACE(row.name);
        RunResult first;
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE("-T" + std::to_string(threads));
            fs::remove_all(out);
            fs::create_directories(out);
            fs::create_directories(arcs.dir / "elsewhere");
            for (const std::string &name : row.links) {
                fs::create_directories(fs::path(out + "/" + name).parent_path());
                fs::create_symlink(arcs.dir / "elsewhere", out + "/" + name);
            }
            for (const std::string &name : row.before) {
                fs::create_directories(fs::path(out + "/" + name).parent_path());
                writeMember(out + "/" + name, "old " + name, 0604, 1500000000);
            }
            const std::string line = substituted(row.line, arcs.path(row.archive), out, threads);
            RunResult r;
            if (row.viaCommand) {
                const std::string so = arcs.dir / "stdout", se = arcs.dir / "stderr";
                std::string text;
                r.code = shell("(" + std::string(row.shellPrefix) + "exec " + kUnlha + " " + line + " >'" + so +
                                   "' 2>'" + se + "' </dev/null)",
                               &text);
                r.events = {"stdout:\n" + readFile(so), "stderr:\n" + readFile(se)};
                EXPECT_EQ(text, "");
            } else {
                EventLog log(row.answers, row.dataLimit);
                r.code = runCommandLine(line, log);
                r.events = log.events();
                r.data = log.dataBytes();
            }
            r.files = tree(out, testStart);
            EXPECT_EQ(temporaries(out), std::vector<std::string>{});
            if (threads == 1) {
                // The row does what it is there for.
                std::string all;
                for (const std::string &e : r.events)
                    all += e + "\n";
                EXPECT_EQ(r.code, row.code) << all;
                EXPECT_NE(all.find(row.says), std::string::npos) << all;
                first = std::move(r);
                continue;
            }
            EXPECT_EQ(r.code, first.code);
            const std::string log = logDifference(first.events, r.events);
            EXPECT_TRUE(log.empty()) << log;
            EXPECT_TRUE(r.data == first.data) << r.data.size() << " bytes of data, -T1 " << first.data.size();
            const std::string files = treeDifference(first.files, r.files);
            EXPECT_TRUE(files.empty()) << files;
        }
    }
}

// The files of `left` (a tree()), each of which must be the same as in `all`.
int wholeFiles(const std::map<std::string, std::string> &left, const std::map<std::string, std::string> &all)
{
    int files = 0;
    for (const auto &[name, what] : left) {
        if (what.find(" file ") == std::string::npos)
            continue;
        ++files;
        const auto it = all.find(name);
        EXPECT_TRUE(it != all.end() && it->second == what) << name << ": " << what;
    }
    return files;
}

// A signal that arrives in the middle of x, while members are being decoded: the command's
// temporary files go with it, and every file it left under its name is whole.
class SignalAtLine : public Output {
public:
    explicit SignalAtLine(int at)
        : at_(at)
    {}
    void line(std::string_view) override
    {
        if (++lines_ == at_)
            ::raise(SIGTERM);
    }
    void error(std::string_view) override {}

private:
    int at_, lines_ = 0;
};

TEST(ExtractThreads, ASignalInTheMiddleLeavesNoTemporaryAndNoPartialFile)
{
    const std::int64_t testStart = ::time(nullptr) - 3600;
    Archives arcs(false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string whole = arcs.dir / "whole", out = arcs.dir / "out";
    ASSERT_EQ(run("x -T1 " + arcs.path("many.lzh") + " " + whole + "/"), 0);
    const std::map<std::string, std::string> all = tree(whole, testStart);
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("-T" + std::to_string(threads));
        fs::remove_all(out);
        const pid_t pid = ::fork();
        if (pid == 0) {
            removeTempsOnSignals();
            SignalAtLine signal(100);
            runCommandLine("x -T" + std::to_string(threads) + " " + arcs.path("many.lzh") + " " + out + "/", signal);
            ::_exit(0); // not reached: the signal ends the command
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(temporaries(out), std::vector<std::string>{});
        const int files = wholeFiles(tree(out, testStart), all);
        EXPECT_GE(files, 99); // the files reported before the signal
        EXPECT_LT(files, 300);
    }
}

// A disk that fills in the middle of x: each file that is there is whole, no temporary
// file is left, and every thread count places the same files and says the same as one
// thread, though side by side several members are written at once. Of large.lzh, two of the
// three segmented members fit, and the third fails in its second segment, which a decoding
// thread writes; side by side the three do not fit together.
TEST(ExtractThreads, AFullDiskPlacesAndSaysWhatOneThreadDoes)
{
    if (!isRoot() && renzoku::testing::rerunInUserNamespace())
        return;
    const std::int64_t testStart = ::time(nullptr) - 3600;
    Archives arcs(true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const struct {
        const char *archive;
        std::size_t disk;
        int fewest, most; // files placed
        const char *says; // the failing member
    } rows[] = {
        {"many.lzh", 512 << 10, 21, 299, ""},
        {"large.lzh", 4352 << 10, 22, 22, "d2.txt: write: No space left on device"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.archive);
        const std::string whole = arcs.dir / "whole";
        fs::remove_all(whole);
        ASSERT_EQ(run("x -T1 " + arcs.path(row.archive) + " " + whole + "/"), 0);
        const std::map<std::string, std::string> all = tree(whole, testStart);
        RunResult first;
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE("-T" + std::to_string(threads));
            SmallFileSystem disk(row.disk);
            if (!disk.mounted())
                GTEST_SKIP() << "cannot mount a tmpfs";
            EventLog log({}, SIZE_MAX);
            RunResult r;
            r.code = runCommandLine(
                "x -T" + std::to_string(threads) + " " + arcs.path(row.archive) + " " + disk.path() + "/", log);
            r.events = log.events();
            r.files = tree(disk.path(), testStart);
            EXPECT_EQ(temporaries(disk.path()), std::vector<std::string>{});
            const int files = wholeFiles(r.files, all);
            if (threads == 1) {
                EXPECT_EQ(r.code, UNLHA_ERROR_EXTRACT_WRITE);
                std::string said;
                for (const std::string &e : r.events)
                    said += e + "\n";
                EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
                EXPECT_NE(said.find(row.says), std::string::npos) << said;
                EXPECT_GE(files, row.fewest);
                EXPECT_LE(files, row.most);
                first = std::move(r);
                continue;
            }
            EXPECT_EQ(r.code, first.code);
            const std::string said = logDifference(first.events, r.events);
            EXPECT_TRUE(said.empty()) << said;
            const std::string placed = treeDifference(first.files, r.files);
            EXPECT_TRUE(placed.empty()) << placed;
        }
    }
}

} // namespace
} // namespace unlha::test
