// Every state a crash can leave while a writer command runs (crash_states.h), rebuilt in a
// folder of its own: the archive must read as exactly the old member set or exactly the new
// one, a file `m` deletes may be gone only where the archive holds it, and once the command
// has returned only its result may be left. The calls are recorded through the library's
// own file layer (recorded_file_calls.cpp), on the real file system.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include "archive_test_support.h"
#include "crash_states.h"
#include "format/archive_file.h"
#include "format/archive_reader.h"
#include "recorded_file_calls.h"
#include "unlha_errors.h"

namespace fs = std::filesystem;

namespace unlha::test {
namespace {

using Members = std::map<std::string, std::string>;

// The members with their contents when the archive reads cleanly, CRCs checked; else nothing.
std::optional<Members> cleanMembers(const std::string &archive)
{
    OpenedArchive a = openArchive(archive);
    if (a.code != 0 || !a.scan.ok())
        return std::nullopt;
    Members m;
    for (const MemberHeader &h : a.scan.members) {
        StringWriter w;
        try {
            if (!decodeMember(*a.source, h, w).crcOk || m.count(h.path))
                return std::nullopt;
        } catch (const std::exception &) { // data the decoder cannot follow
            return std::nullopt;
        }
        m[h.path] = std::move(w.data);
    }
    return m;
}

std::string describe(const std::optional<Members> &m)
{
    if (!m)
        return "unreadable or damaged";
    std::string s = "{";
    for (const auto &[name, content] : *m)
        s += " " + name + " (" + std::to_string(content.size()) + " bytes)";
    return s + " }";
}

// The name of a file whose level-2 header would come to 256 bytes, a size the writer pads
// by one byte because a header may not start with a zero byte.
const std::string &nameOfA256ByteHeader()
{
    static const std::string name = [] {
        TempDir dir;
        const std::string probe(10, 'n');
        writeFile(dir / probe, "x");
        if (run("a " + (dir / "p.lzh") + " " + (dir / probe)) != 0)
            return std::string();
        OpenedArchive a = openArchive(dir / "p.lzh");
        const std::uint64_t size = a.scan.members.at(0).headerSize;
        return std::string(10 + 256 - size, 'n');
    }();
    return name;
}

const char kArchive[] = "a.lzh";
const char kLongName[] = "LONG"; // stands for nameOfA256ByteHeader() in the table

std::string fileName(const std::string &f)
{
    return f == kLongName ? nameOfA256ByteHeader() : f;
}

struct Scenario {
    const char *name;
    const char *before;             // the archive's members before, "" = no archive
    const char *switches;           // of both commands
    const char *command;            // a u m d
    std::vector<std::string> files; // the command's file arguments (names in the folder)
    bool changeFirst;               // one.txt gets new content (and a newer time) before the command
    int markInSector = -1;          // where in its 512-byte sector the old end mark lies (-1: anywhere)
    bool padded = false; // bytes after the old end mark (DOS end-of-file padding); every state also read by the tools
};

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

// The folder before the command: the source files and the old archive.
void prepare(const TempDir &dir, const Scenario &s)
{
    writeFile(dir / "one.txt", sampleData(1500, 1));
    writeFile(dir / "two.txt", sampleData(2500, 2));
    writeFile(dir / "new.txt", sampleData(9000, 3));
    writeFile(dir / nameOfA256ByteHeader(), sampleData(6000, 4));
    for (const char *f : {"one.txt", "two.txt", "new.txt"})
        setMtime(dir / f, 1600000000);
    if (*s.before) {
        std::string line = std::string("a ") + s.switches + (s.markInSector >= 0 ? " -z " : " ") + (dir / kArchive);
        for (const std::string &f : {std::string("one.txt"), std::string("two.txt"), std::string("new.txt")})
            if (std::string(s.before).find(f) != std::string::npos)
                line += " " + (dir / f);
        ASSERT_EQ(run(line), 0) << line;
        if (s.markInSector >= 0) { // stored members: a longer two.txt moves the end mark as far
            const std::size_t mark = readFile(dir / kArchive).size() - 1;
            const std::size_t want = static_cast<std::size_t>(s.markInSector);
            ::unlink((dir / kArchive).c_str());
            writeFile(dir / "two.txt", sampleData(2500 + (want + kSector - mark % kSector) % kSector, 2));
            setMtime(dir / "two.txt", 1600000000);
            ASSERT_EQ(run(line), 0) << line;
            ASSERT_EQ((readFile(dir / kArchive).size() - 1) % kSector, want);
        }
    }
    if (s.padded)
        writeFile(dir / kArchive, readFile(dir / kArchive) + std::string(64, '\x1A'));
    if (s.changeFirst) {
        writeFile(dir / "one.txt", sampleData(1700, 5));
        setMtime(dir / "one.txt", 1700000000);
    }
}

std::string commandLine(const TempDir &dir, const Scenario &s)
{
    std::string line = std::string(s.command) + " " + s.switches + " " + (dir / kArchive);
    for (const std::string &f : s.files)
        line += " " + (*s.command == 'd' ? f : dir / fileName(f));
    return line;
}

enum class Ending { Completes, DiskFills };

class CrashStates : public ::testing::TestWithParam<std::tuple<Scenario, Ending>> {};

TEST_P(CrashStates, EachReadsAsTheOldArchiveOrTheNewOne)
{
    const Scenario &s = std::get<0>(GetParam());
    const bool diskFills = std::get<1>(GetParam()) == Ending::DiskFills;
    ASSERT_FALSE(nameOfA256ByteHeader().empty());

    std::uint64_t spaceNeeded = 0;
    if (diskFills) { // how much the command writes, to let the disk fill up halfway
        TempDir probe;
        prepare(probe, s);
        FileCallRecording r(probe.path());
        ASSERT_EQ(run(commandLine(probe, s)), 0);
        spaceNeeded = r.grown();
    }

    TempDir dir;
    prepare(dir, s);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string arc = dir / kArchive;
    const std::optional<Members> oldMembers = *s.before ? cleanMembers(arc) : std::optional<Members>(std::nullopt);
    const std::string oldBytes = *s.before ? readFile(arc) : std::string();
    std::map<std::string, std::string> sources;
    for (const std::string &f : s.files)
        sources[fileName(f)] = readFile(dir / fileName(f));
    ASSERT_EQ(oldMembers.has_value(), *s.before != '\0');
    Members expected = oldMembers.value_or(Members());
    for (const auto &[name, content] : sources) {
        if (*s.command == 'd')
            expected.erase(name);
        else
            expected[name] = content;
    }

    FileCallRecording rec(dir.path());
    if (diskFills)
        rec.limitSpace(spaceNeeded / 2);
    RecordingOutput out;
    const int code = run(commandLine(dir, s), &out);
    if (diskFills) {
        ASSERT_EQ(code, UNLHA_ERROR_DISK_FULL) << out.errors;
        ASSERT_EQ(exists(arc) ? cleanMembers(arc) : std::nullopt, oldMembers);
        if (*s.before) {
            EXPECT_EQ(readFile(arc), oldBytes) << "not byte for byte as it was";
        }
        for (const auto &[name, content] : sources)
            EXPECT_EQ(readFile(dir / name), content) << name;
    } else {
        ASSERT_EQ(code, 0) << out.errors;
        ASSERT_EQ(cleanMembers(arc), std::optional<Members>(expected));
        if (s.files[0] == kLongName) {
            const OpenedArchive a = openArchive(arc);
            EXPECT_EQ(a.scan.members.back().headerSize, 257u) << "a 256-byte header padded by one";
        }
    }
    const std::optional<Members> newMembers = diskFills ? oldMembers : std::optional<Members>(expected);
    const std::vector<FileOp> &ops = rec.ops();
    if (std::getenv("CRASH_STATE_OPS"))
        for (const FileOp &op : ops)
            std::printf("  %s %d %s %s %llu %zu\n", kindName(op.kind), op.file, op.path.c_str(), op.to.c_str(),
                        static_cast<unsigned long long>(op.offset), op.bytes.size());

    TempDir stateDir;
    std::size_t failures = 0, toolChecks = 0, index = 0;
    auto fail = [&](const DiskState &state, const std::string &why) {
        if (++failures > 3)
            return;
        std::string files;
        for (const auto &[name, content] : state)
            files += " " + name + " (" + std::to_string(content.size()) + ")";
        ADD_FAILURE() << why << "\n  files on disk:" << files;
    };
    const std::size_t states =
        forEachCrashState(rec.initialNames(), rec.initialContents(), ops, [&](const DiskState &state, bool finished) {
            fs::remove_all(stateDir.path());
            fs::create_directories(stateDir.path());
            for (const auto &[name, content] : state) {
                fs::create_directories(fs::path(stateDir / name).parent_path());
                writeFile(stateDir / name, content);
            }
            const std::string there = stateDir / kArchive;
            const bool present = state.count(kArchive) != 0;
            const std::optional<Members> now = present ? cleanMembers(there) : std::nullopt;
            const bool isOld = present == oldMembers.has_value() && (!present || now == oldMembers);
            const bool isNew = present == newMembers.has_value() && (!present || now == newMembers);
            if (finished && !isNew)
                fail(state, "after the command returned the archive is not its result: " + describe(now));
            else if (finished && diskFills && present && state.at(kArchive) != oldBytes)
                fail(state, "after the command failed the archive is not byte for byte as it was");
            else if (!isOld && !isNew)
                fail(state, "the archive is neither the old nor the new one: " + describe(now));
            for (const auto &[name, content] : sources) {
                if (*s.command != 'm' || state.count(name))
                    continue;
                if (!now || !now->count(name) || now->at(name) != content)
                    fail(state, name + " is deleted but the archive does not hold it: " + describe(now));
            }
            if (present && now && (index++ % 20 == 0 || s.padded)) {
                for (const char *tool : {"lhasa", "7zz"}) {
                    int status = 0;
                    if (extractWith(tool, there, &status) != *now || status != 0)
                        fail(state, std::string(tool) + " reads the archive otherwise than we do");
                }
                ++toolChecks;
            }
        });
    EXPECT_EQ(failures, 0u) << "of " << states << " states";
    std::printf("%s%s: %zu calls recorded, %zu crash states checked (%zu also with lhasa and 7zz)\n", s.name,
                diskFills ? ", disk full halfway" : "", ops.size(), states, toolChecks);
}

const Scenario scenarios[] = {
    {"NewArchive", "", "", "a", {"one.txt", "two.txt"}, false},
    {"AppendLevel0", "one.txt two.txt", "-h0", "a", {"new.txt"}, false},
    {"AppendLevel1", "one.txt two.txt", "-h1", "a", {"new.txt"}, false},
    {"AppendLevel2", "one.txt two.txt", "-h2", "a", {"new.txt"}, false},
    {"AppendMarkAtSectorEnd", "one.txt two.txt", "", "a", {kLongName}, false, 511},
    // The held bytes end a sector: the new header's signature starts the next one.
    {"AppendAfterPaddingMarkAt510", "one.txt two.txt", "", "a", {"new.txt"}, false, 510, true},
    {"AppendLevel2Header256", "one.txt two.txt", "", "a", {kLongName}, false},
    {"UpdateNewer", "one.txt two.txt", "", "u", {"one.txt", "two.txt"}, true},
    {"MoveAppends", "one.txt two.txt", "", "m", {"new.txt"}, false},
    {"MoveReplaces", "one.txt two.txt", "", "m", {"one.txt"}, true},
    {"Delete", "one.txt two.txt new.txt", "", "d", {"two.txt"}, false},
};

INSTANTIATE_TEST_SUITE_P(Commands, CrashStates,
                         ::testing::Combine(::testing::ValuesIn(scenarios),
                                            ::testing::Values(Ending::Completes, Ending::DiskFills)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, Ending>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) == Ending::DiskFills ? "DiskFull" : "");
                         });

} // namespace
} // namespace unlha::test
