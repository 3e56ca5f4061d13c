// libunlha.so as the program meets it: loaded at run time from the system directory, called
// with the program's own command line, from more than one thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "archive_test_support.h"
#include "unlha.h"
#include "unlha_errors.h"
#include "unlha_version.h"

namespace unlha::test {
namespace {

// The library's functions, looked up by name as the program does.
struct Library {
    void *handle = nullptr;
    decltype(&::Unlha) unlha = nullptr;
    decltype(&::UnlhaGetVersion) getVersion = nullptr;
    decltype(&::UnLhaGetRunning) getRunning = nullptr;
    decltype(&::UnLhaSetBackGroundMode) setBackground = nullptr;
    decltype(&::UnlhaSetProgressCallback) setProgress = nullptr;
    decltype(&::unlha_error_text) errorText = nullptr;

    Library()
    {
        handle = dlopen((std::string(RENZOKU_SYSTEM_DIR_BUILD) + "/libunlha.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        unlha = reinterpret_cast<decltype(unlha)>(dlsym(handle, "Unlha"));
        getVersion = reinterpret_cast<decltype(getVersion)>(dlsym(handle, "UnlhaGetVersion"));
        getRunning = reinterpret_cast<decltype(getRunning)>(dlsym(handle, "UnLhaGetRunning"));
        setBackground = reinterpret_cast<decltype(setBackground)>(dlsym(handle, "UnLhaSetBackGroundMode"));
        setProgress = reinterpret_cast<decltype(setProgress)>(dlsym(handle, "UnlhaSetProgressCallback"));
        errorText = reinterpret_cast<decltype(errorText)>(dlsym(handle, "unlha_error_text"));
    }
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    bool complete() const { return unlha && getVersion && getRunning && setBackground && setProgress && errorText; }
    int call(const std::string &line, std::string *text = nullptr) const
    {
        char buf[8192];
        int code = static_cast<std::uint16_t>(unlha(line.c_str(), buf, sizeof buf));
        if (text)
            *text = buf;
        return code;
    }
};

class LibraryApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        ASSERT_TRUE(lib.complete());
    }
    Library lib;
    TempDir dir;
};

// The line the program builds for one queue entry with its default switches.
std::string programLine(const std::string &work, const std::string &archive, const std::string &entry)
{
    return "u -+ -a1 -w" + work + " -jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS " + archive + " " + entry;
}

TEST_F(LibraryApi, TheProgramsCommandLinePacksAFile)
{
    TempDir work, out, doc;
    writeFile(doc / "MEMO.TXT", sampleData(30000, 4));
    ASSERT_EQ(lib.call(programLine(work.path(), out / "MEMO.LZH", doc / "MEMO.TXT")), 0);
    const std::map<std::string, std::string> expected{{"MEMO.TXT", sampleData(30000, 4)}};
    EXPECT_EQ(readArchive(out / "MEMO.LZH"), expected);
    EXPECT_EQ(extractWith("lhasa", out / "MEMO.LZH"), expected);
    // The all-in-one mode calls it again per file on the same archive, the work folder
    // given with a trailing separator.
    writeFile(doc / "PAGEFILE.SYS", "paging");
    writeFile(doc / "B.TXT", "b");
    EXPECT_EQ(lib.call(programLine(work.path() + "/", out / "MEMO.LZH", doc / "B.TXT")), 0);
    EXPECT_EQ(lib.call(programLine(work.path() + "/", out / "MEMO.LZH", doc / "PAGEFILE.SYS")), 1);
    EXPECT_EQ(memberNames(out / "MEMO.LZH"), (std::vector<std::string>{"MEMO.TXT", "B.TXT"}));
    EXPECT_TRUE(filesBelow(work.path()).empty());
}

TEST_F(LibraryApi, ExportsOnlyItsCFunctions)
{
    std::string symbols;
    ASSERT_EQ(shell("nm -D --defined-only '" + std::string(RENZOKU_SYSTEM_DIR_BUILD) + "/libunlha.so'", &symbols), 0);
    std::set<std::string> names;
    std::istringstream lines(symbols);
    for (std::string address, kind, name; lines >> address >> kind >> name;)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Unlha", "UnlhaGetVersion", "UnLhaGetRunning", "UnLhaSetBackGroundMode",
                                            "UnlhaSetProgressCallback", "unlha_error_text"}));
}

TEST_F(LibraryApi, VersionBackgroundModeAndErrorTexts)
{
    EXPECT_EQ(lib.getVersion(), 100);
    const int previous = lib.setBackground(-1);
    EXPECT_EQ(lib.setBackground(previous), -1);
    EXPECT_EQ(lib.getRunning(), 0);
    EXPECT_STREQ(lib.errorText(UNLHA_ERROR_DISK_FULL), "disk full");
    // Errors come back negative, as signed 16-bit values.
    EXPECT_EQ(lib.unlha("q x", nullptr, 0), static_cast<int16_t>(UNLHA_ERROR_COMMAND));
    EXPECT_EQ(lib.unlha(nullptr, nullptr, 0), static_cast<int16_t>(UNLHA_ERROR_COMMAND));
}

TEST_F(LibraryApi, OutputIsCutToTheBufferAndAlwaysTerminated)
{
    writeFile(dir / "表ソ.txt", "x"); // three-byte characters, so a cut can fall inside one
    ASSERT_EQ(lib.call("a " + (dir / "a.lzh") + " " + (dir / "表ソ.txt")), 0);
    std::string full;
    ASSERT_EQ(lib.call("l " + (dir / "a.lzh"), &full), 0);
    ASSERT_GT(full.size(), 20u);
    const std::size_t namePos = full.find("表");
    ASSERT_NE(namePos, std::string::npos);
    for (std::size_t size :
         {std::size_t(1), std::size_t(2), namePos + 2, namePos + 3, full.size(), full.size() + 1, full.size() + 50}) {
        std::vector<char> buf(size + 8, 'X');
        lib.unlha(("l " + (dir / "a.lzh")).c_str(), buf.data(), static_cast<int>(size));
        const std::size_t n = std::strlen(buf.data());
        EXPECT_LT(n, size);
        EXPECT_EQ(std::string(buf.data(), n), full.substr(0, n)) << size;
        EXPECT_GE(n + 3, std::min(size - 1, full.size())) << "cut more than one character";
        EXPECT_EQ(buf[size], 'X') << "wrote past the buffer";
        EXPECT_NE(static_cast<unsigned char>(full[n]) & 0xC0, 0x80u) << "cut inside a character";
    }
    EXPECT_EQ(lib.unlha(("l " + (dir / "a.lzh")).c_str(), nullptr, 0), 0);
}

// A progress callback that holds the worker inside Unlha() until the test has looked.
struct Rendezvous {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    static void callback(std::uint64_t done, std::uint64_t total, void *user)
    {
        auto *r = static_cast<Rendezvous *>(user);
        std::unique_lock<std::mutex> lock(r->m);
        r->reports.emplace_back(done, total);
        r->inside = true;
        r->cv.notify_all();
        r->cv.wait(lock, [r] { return r->release; });
    }
};

TEST_F(LibraryApi, RunningWhileAnotherThreadIsInside)
{
    // Random bytes: the compressor gives up and the file is read again to be stored, which
    // the reports must not show as going back.
    std::string noise(2 << 20, '\0');
    std::mt19937 rng(5);
    for (char &c : noise)
        c = static_cast<char>(rng());
    writeFile(dir / "big.txt", noise);
    Rendezvous r;
    lib.setProgress(&Rendezvous::callback, &r);
    int code = -1;
    std::thread worker([&] { code = lib.call("a " + (dir / "a.lzh") + " " + (dir / "big.txt")); });
    {
        std::unique_lock<std::mutex> lock(r.m);
        r.cv.wait(lock, [&] { return r.inside; });
        EXPECT_NE(lib.getRunning(), 0);
        r.release = true;
        r.cv.notify_all();
    }
    worker.join();
    lib.setProgress(nullptr, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lib.getRunning(), 0);
    // Reports start at 0 and end at the total, never going back.
    ASSERT_GE(r.reports.size(), 2u);
    EXPECT_EQ(r.reports.front(), std::make_pair(std::uint64_t(0), std::uint64_t(2 << 20)));
    EXPECT_EQ(r.reports.back(), std::make_pair(std::uint64_t(2 << 20), std::uint64_t(2 << 20)));
    for (std::size_t i = 1; i < r.reports.size(); ++i)
        EXPECT_GE(r.reports[i].first, r.reports[i - 1].first);
}

TEST_F(LibraryApi, CallsOnDifferentArchivesRunAtOnce)
{
    // Each call waits in its first progress report until both are inside (or time is up).
    struct Meeting {
        std::mutex m;
        std::condition_variable cv;
        int inside = 0;
        bool met = false;
        static void callback(std::uint64_t done, std::uint64_t, void *user)
        {
            if (done != 0)
                return;
            auto *s = static_cast<Meeting *>(user);
            std::unique_lock<std::mutex> lock(s->m);
            if (++s->inside == 2)
                s->met = true;
            s->cv.notify_all();
            s->cv.wait_for(lock, std::chrono::seconds(20), [s] { return s->met; });
        }
    } meeting;
    lib.setProgress(&Meeting::callback, &meeting);
    std::vector<std::thread> threads;
    int codes[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        writeFile(dir / ("g" + std::to_string(i)), sampleData(50000, 10 + i));
        threads.emplace_back([&, i] {
            codes[i] =
                lib.call("a " + (dir / ("g" + std::to_string(i) + ".lzh")) + " " + (dir / ("g" + std::to_string(i))));
        });
    }
    for (std::thread &t : threads)
        t.join();
    lib.setProgress(nullptr, nullptr);
    EXPECT_TRUE(meeting.met) << "the second call did not start while the first was inside";
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(readArchive(dir / "g1.lzh").size(), 1u);
}

TEST_F(LibraryApi, CallersFromManyThreadsTakeTurns)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 6; ++i) {
        writeFile(dir / ("f" + std::to_string(i)), sampleData(100000, i));
        threads.emplace_back([&, i] {
            if (lib.call("a " + (dir / "a.lzh") + " " + (dir / ("f" + std::to_string(i)))) != 0)
                ++failures;
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readArchive(dir / "a.lzh").size(), 6u);
}

TEST(UnlhaCommand, HelpAndVersion)
{
    const std::string unlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
    std::string output;
    EXPECT_EQ(shell(unlha + " --version", &output), 0);
    EXPECT_EQ(output, "unlha " RENZOKU_VERSION " (libunlha " UNLHA_VERSION_TEXT ")\n");
    EXPECT_EQ(shell(unlha + " --help", &output), 0);
    EXPECT_EQ(output.rfind("usage: unlha COMMAND [SWITCHES] ARCHIVE [FILES...]\n", 0), 0u) << output;
    EXPECT_EQ(shell(unlha, &output), 2);
    EXPECT_NE(output.find("0x8001"), std::string::npos) << output;
}

// The unlha command and Unlha() share parser and executor: same line, same code, same archive.
TEST_F(LibraryApi, TheCommandGivesTheSameCodeAndArchive)
{
    TempDir doc;
    writeFile(doc / "MEMO.TXT", sampleData(20000, 6));
    writeFile(doc / "WIN386.SWP", "swap");
    struct Case {
        const char *name;
        std::string line; // $OUT stands for the archive's folder
        int code;
        int status; // the command's exit status
    } cases[] = {
        {"program", programLine(dir.path(), "$OUT/A.LZH", doc / "MEMO.TXT"), 0, 0},
        {"excluded", programLine(dir.path(), "$OUT/A.LZH", doc / "MEMO.TXT") + " " + (doc / "WIN386.SWP"), 1, 1},
        {"missing", "a -o7 -h1 $OUT/A.LZH " + (doc / "NONE.TXT"), UNLHA_ERROR_FILE_NOT_FOUND, 2},
        {"switch", "a -q $OUT/A.LZH " + (doc / "MEMO.TXT"), UNLHA_ERROR_COMMAND, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir viaLibrary, viaCommand;
        auto withOut = [&c](const std::string &out) {
            std::string line = c.line;
            line.replace(line.find("$OUT"), 4, out);
            return line;
        };
        EXPECT_EQ(lib.call(withOut(viaLibrary.path())), c.code);
        std::string output;
        EXPECT_EQ(shell(std::string(RENZOKU_BIN_DIR) + "/unlha " + withOut(viaCommand.path()), &output), c.status);
        if (c.code >= 0x8000) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", c.code);
            EXPECT_NE(output.find(hex), std::string::npos) << output;
        }
        ASSERT_EQ(exists(viaLibrary / "A.LZH"), exists(viaCommand / "A.LZH"));
        if (exists(viaLibrary / "A.LZH")) {
            EXPECT_EQ(readFile(viaLibrary / "A.LZH"), readFile(viaCommand / "A.LZH"));
        }
    }
}

} // namespace
} // namespace unlha::test
