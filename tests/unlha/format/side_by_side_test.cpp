// t, x, e and p with members decoded side by side: what the user sees is what one thread
// shows, in member order, whichever member a worker finishes first; a command that ends
// early leaves no temporary file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "command/extract.h"
#include "format/file_io.h"
#include "format_test_util.h"
#include "unlha_errors.h"

namespace unlha {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Everything a command says, in one sequence: messages, questions, the first and last
// progress report of each member (those between depend on timing), and the data of p.
struct Transcript : Output {
    std::vector<std::string> events;
    std::string printed;
    std::vector<OverwriteAnswer> answers; // given in turn; none left: no answer
    std::size_t dataLimit = SIZE_MAX;     // p: bytes standard output takes before it is full
    void line(std::string_view t) override { events.push_back("L " + std::string(t)); }
    void error(std::string_view t) override { events.push_back("E " + std::string(t)); }
    void warning(std::string_view t) override { events.push_back("W " + std::string(t)); }
    void data(const std::uint8_t *b, std::size_t n) override
    {
        if (printed.size() + n > dataLimit)
            throw IoError(ENOSPC, "standard output: write");
        printed.append(reinterpret_cast<const char *>(b), n);
    }
    void progress(std::uint64_t done, std::uint64_t total) override
    {
        if (done != 0 && done != total)
            return;
        const std::string e = "P " + std::to_string(done) + "/" + std::to_string(total);
        if (events.empty() || events.back() != e)
            events.push_back(e);
    }
    std::optional<OverwriteAnswer> askOverwrite(std::string_view name) override
    {
        events.push_back("Q " + std::string(name));
        if (answers.empty())
            return std::nullopt;
        const OverwriteAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::string all() const
    {
        std::string s;
        for (const auto &e : events)
            s += e + "\n";
        return s;
    }
};

// Every file below dir (temporary files included) with its content.
std::map<std::string, std::string> tree(const std::string &dir)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(dir))
        return files;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_directory()) {
            files[rel + "/"] = "";
        } else {
            const Bytes b = test::readFile(e.path());
            files[rel] = std::string(b.begin(), b.end());
        }
    }
    return files;
}

// A large member first (its decode ends last), then small ones.
std::vector<test::StoredMember> bigThenSmall(int small)
{
    std::vector<test::StoredMember> m{{"big.bin", test::randomBytes(6 << 20, 7)}};
    for (int i = 0; i < small; ++i)
        m.push_back({"s/f" + std::to_string(i) + ".txt", test::bytesOf("small " + std::to_string(i) + "\n")});
    return m;
}

struct Case {
    const char *name;
    std::vector<test::StoredMember> members;
    char command = 'x';
    bool force = false;
    std::vector<std::string> existing = {}; // files made in the target folder first
    std::vector<OverwriteAnswer> answers = {};
    std::string damage = {};       // the data of the member whose bytes are damaged
    std::string brokenHeader = {}; // the name of the member whose header is damaged
    std::size_t dataLimit = SIZE_MAX;
};

std::vector<Case> cases()
{
    using A = OverwriteAnswer;
    const std::string bad = "a member with damaged data\n";
    auto damaged = bigThenSmall(30);
    damaged.insert(damaged.begin() + 10, {"bad.txt", test::bytesOf(bad)});
    auto meeting = bigThenSmall(5);
    meeting.push_back({"big.bin", test::bytesOf("second copy\n")}); // the same name as one in flight
    meeting.push_back({"S/F1.TXT", test::bytesOf("other letter case\n")});
    meeting.push_back({"big.bin/inner", test::bytesOf("through a file\n")}); // a path through a file
    meeting.push_back({"s", test::bytesOf("a file where a folder is\n")});
    meeting.push_back({"./s/./f2.txt", test::bytesOf("the same file by another path\n")});
    const std::vector<std::string> existing{"s/f3.txt", "s/f7.txt", "s/f9.txt", "s/f15.txt"};
    return {
        {.name = "later members finish first", .members = bigThenSmall(40)},
        {.name = "t", .members = bigThenSmall(40), .command = 't'},
        {.name = "p", .members = bigThenSmall(40), .command = 'p'},
        {.name = "a damaged member in the middle", .members = damaged, .damage = bad},
        {.name = "a damaged member in the middle, t", .members = damaged, .command = 't', .damage = bad},
        {.name = "paths that meet", .members = meeting},
        {.name = "paths that meet, -f", .members = meeting, .force = true},
        {.name = "paths that meet, e", .members = meeting, .command = 'e'},
        {.name = "questions follow the members before them",
         .members = bigThenSmall(20),
         .existing = existing,
         .answers = {A::No, A::Yes, A::All}},
        {.name = "skip all", .members = bigThenSmall(20), .existing = existing, .answers = {A::SkipAll}},
        {.name = "standard output full in the middle",
         .members = bigThenSmall(40),
         .command = 'p',
         .dataLimit = (6 << 20) + 70},
        // Members decode while the walk of the headers goes on: one it cannot read ends the
        // walk as with one thread, before the first member's turn, after a window's worth
        // of members has been taken (folders there opened) or before.
        {.name = "a damaged header after many members", .members = bigThenSmall(200), .brokenHeader = "f180.txt"},
        {.name = "a damaged header after many members, t",
         .members = bigThenSmall(200),
         .command = 't',
         .brokenHeader = "f180.txt"},
        {.name = "a damaged header after many members, -f into folders there",
         .members = bigThenSmall(200),
         .force = true,
         .existing = existing,
         .brokenHeader = "f180.txt"},
        {.name = "a damaged header early, p", .members = bigThenSmall(20), .command = 'p', .brokenHeader = "f2.txt"},
    };
}

class SideBySide : public ::testing::TestWithParam<unsigned> {};

TEST_P(SideBySide, SaysAndWritesWhatOneThreadDoes)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Bytes archive = test::storedArchive(c.members);
        if (!c.damage.empty()) {
            const auto at = std::search(archive.begin(), archive.end(), c.damage.begin(), c.damage.end());
            ASSERT_NE(at, archive.end());
            *at ^= 0x20;
        }
        if (!c.brokenHeader.empty()) {
            const auto at = std::search(archive.begin(), archive.end(), c.brokenHeader.begin(), c.brokenHeader.end());
            ASSERT_NE(at, archive.end());
            *at ^= 0x20; // the header's CRC no longer holds
        }
        test::writeFile(dir / "a.lzh", archive);
        struct Run {
            int code;
            Transcript said;
            std::map<std::string, std::string> files;
        };
        const auto runWith = [&](unsigned threads) {
            const std::string target = dir / ("out" + std::to_string(threads));
            for (const auto &e : c.existing)
                test::writeFile(target + "/" + e, test::bytesOf("was there\n"));
            Options o;
            o.command = c.command;
            o.archive = dir / "a.lzh";
            o.targetDir = target;
            o.force = c.force;
            o.threads = threads;
            Run r;
            r.said.answers = c.answers;
            r.said.dataLimit = c.dataLimit;
            r.code = runExtract(o, r.said);
            r.files = tree(target);
            return r;
        };
        const Run one = runWith(1);
        const Run many = runWith(GetParam());
        EXPECT_EQ(many.code, one.code);
        if (!c.brokenHeader.empty()) {
            EXPECT_NE(one.said.all().find("archive damaged: header CRC error"), std::string::npos) << one.said.all();
        }
        EXPECT_EQ(many.said.all(), one.said.all());
        EXPECT_TRUE(many.said.printed == one.said.printed);
        EXPECT_TRUE(many.files == one.files) << many.files.size() << " files beside " << one.files.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, SideBySide, ::testing::Values(2u, 8u));

// The output failing in a way no member's report covers ends the command at once: the
// members in flight stop and their temporary files go.
TEST(SideBySideEnd, AnEndingCommandLeavesNoTemporaryFile)
{
    struct Thrown {};
    struct Failing : test::CapturedOutput {
        void line(std::string_view t) override
        {
            if (lines.size() == 3)
                throw Thrown{};
            lines.emplace_back(t);
        }
    };
    test::TempDir dir;
    std::vector<test::StoredMember> m;
    for (int i = 0; i < 60; ++i)
        m.push_back({"f" + std::to_string(i), test::randomBytes(256 << 10, i + 1)});
    test::writeFile(dir / "a.lzh", test::storedArchive(m));
    std::map<std::string, std::string> files[2];
    for (unsigned threads : {1u, 8u}) {
        Failing out;
        Options o;
        o.command = 'x';
        o.archive = dir / "a.lzh";
        o.targetDir = dir / ("out" + std::to_string(threads));
        o.threads = threads;
        EXPECT_THROW(runExtract(o, out), Thrown);
        files[threads > 1] = tree(o.targetDir);
    }
    EXPECT_EQ(files[1].size(), 4u); // the fourth file was in place when its line failed
    EXPECT_TRUE(files[1] == files[0]);
    for (const auto &[name, content] : files[1])
        EXPECT_EQ(name.find(".unlha-"), std::string::npos) << name;
}

} // namespace
} // namespace unlha
