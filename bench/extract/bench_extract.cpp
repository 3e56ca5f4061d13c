// bench_extract: what reading archives costs, measured as whole processes, each beside a
// reference run in the same round (the rows take turns; each row's fastest round counts).
//   t7zz:     `unlha t -T1` beside `7zz t -mmt1` on the corpus concatenated six times, packed
//             as one -lh5- and one -lh7- member.
//   segments: one member of 1 GiB (the corpus repeated), `t` and `x` with -T1 beside one
//             thread per core (the segment record); x writes into DIR.
//   members:  1000 members of 5 KiB to 1 MiB (slices of the corpus, about 200 MB), `t` and `x`
//             with -T1 beside the default (one thread per core), and -T1 beside -T2 pinned to two
//             cores; 7-Zip's `t` and `x` of the same archive as a reference.
//
//   bench_extract [--only t7zz,segments,members] [--dir DIR] [--rounds N] [--corpus DIR] [--unlha PATH]
//   DIR: where the archives go (default: the temporary folder), so the disk can be chosen.
#include "../bench_process.h"
#include "corpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Setup {
    fs::path dir;    // this run's folder
    fs::path corpus; // the corpus folder
    std::string unlha;
    int rounds = 5;
};

// Seconds of one run of args, or a negative value when it failed.
double timed(const std::vector<std::string> &args)
{
    const auto t0 = Clock::now();
    const bool ok = bench::runQuietly(args);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return ok ? s : -1;
}

// Runs every command of `rows` once per round, in turn, each after before(k) (not timed);
// returns each row's fastest run (negative when any run failed).
std::vector<double> fastest(const std::vector<std::vector<std::string>> &rows, int rounds,
                            const std::function<void(std::size_t)> &before = {})
{
    std::vector<double> best(rows.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (before)
                before(k);
            const double s = timed(rows[k]);
            best[k] = s < 0 || best[k] < 0 ? -1 : std::min(best[k], s);
        }
    return best;
}

// Writes all of `data` at `fd` in pieces of `piece` bytes; false on an error.
bool writeAll(int fd, const char *data, std::size_t n, std::size_t piece)
{
    for (std::size_t at = 0; at < n;) {
        const ssize_t k = ::pwrite(fd, data + at, std::min(piece, n - at), static_cast<off_t>(at));
        if (k <= 0)
            return false;
        at += static_cast<std::size_t>(k);
    }
    return true;
}

// What the file system alone takes for what x does with its output, no decoding: each file
// made without a name (O_TMPFILE; where the file system lacks it, under a temporary name),
// written in pieces of `piece` bytes and given its name (linkat; rename), in a new folder, by
// `threads` threads taking the files in turn. Seconds, or negative on an error.
double filesAloneOnce(const fs::path &folder, const std::vector<std::pair<std::string, std::string>> &files,
                      unsigned threads, std::size_t piece)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    std::atomic<bool> ok{true};
    const auto t0 = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::size_t i = t; i < files.size(); i += threads) {
                const std::string tmp = ".bench-" + files[i].first;
                const char *const name = files[i].first.c_str();
                int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
                const bool unnamed = fd >= 0;
                if (!unnamed)
                    fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                bool done = fd >= 0 && writeAll(fd, files[i].second.data(), files[i].second.size(), piece);
                if (done && unnamed)
                    done = ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), dir, name,
                                    AT_SYMLINK_FOLLOW) == 0;
                if (fd >= 0)
                    ::close(fd);
                if (done && !unnamed)
                    done = ::renameat(dir, tmp.c_str(), dir, name) == 0;
                if (!done)
                    ok = false;
            }
        });
    for (std::thread &t : pool)
        t.join();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(dir);
    fs::remove_all(folder, ec);
    return ok ? s : -1;
}

// The fastest of `rounds` runs of filesAloneOnce(), or negative when one failed.
double filesAlone(const fs::path &folder, const std::vector<std::pair<std::string, std::string>> &files,
                  unsigned threads, std::size_t piece, int rounds)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t = filesAloneOnce(folder, files, threads, piece);
        if (t < 0)
            return -1;
        best = std::min(best, t);
    }
    return best;
}

bool writeConcatenatedCorpus(const Setup &s, const fs::path &out, int times)
{
    std::ofstream f(out, std::ios::binary);
    for (int t = 0; t < times; ++t)
        for (const char *name : renzoku::testing::kCorpusFiles) {
            std::ifstream in(s.corpus / name, std::ios::binary);
            f << in.rdbuf();
        }
    return static_cast<bool>(f);
}

// `unlha t` and `7zz t` of one member holding the corpus six times, -lh5- and -lh7-.
void testAgainst7zz(const Setup &s)
{
    const fs::path data = s.dir / "corpus6";
    if (!writeConcatenatedCorpus(s, data, 6)) {
        std::printf("t7zz: cannot write %s\n", data.c_str());
        return;
    }
    std::printf("t of one member: the corpus concatenated six times (%llu bytes), one thread each;\n"
                "fastest of %d rounds; load average before: %s\n",
                static_cast<unsigned long long>(fs::file_size(data)), s.rounds, bench::loadAverage().c_str());
    std::printf("%-8s %12s %12s %12s %10s\n", "method", "packed", "unlha t s", "7zz t s", "unlha/7zz");
    for (const char *method : {"-o5", "-o7"}) {
        const fs::path archive = s.dir / (std::string("corpus6") + method + ".lzh");
        if (!bench::runQuietly({s.unlha, "a", method, archive.string(), data.string()})) {
            std::printf("%-8s unlha a failed\n", method);
            continue;
        }
        const auto best =
            fastest({{s.unlha, "t", "-T1", archive.string()}, {"7zz", "t", "-mmt1", archive.string()}}, s.rounds);
        const char *name = method[2] == '5' ? "-lh5-" : "-lh7-";
        if (best[0] < 0 || best[1] < 0) {
            std::printf("%-8s %12llu %12s %12s\n", name, static_cast<unsigned long long>(fs::file_size(archive)),
                        best[0] < 0 ? "failed" : "", best[1] < 0 ? "failed (7zz missing?)" : "");
            continue;
        }
        std::printf("%-8s %12llu %12.4f %12.4f %10.3f\n", name, static_cast<unsigned long long>(fs::file_size(archive)),
                    best[0], best[1], best[0] / best[1]);
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
}

// A 1 GiB member (the corpus repeated), read with -T1 and with one thread per core.
void segments(const Setup &s)
{
    const fs::path data = s.dir / "gib";
    {
        const fs::path corpus = s.dir / "corpus1";
        if (!writeConcatenatedCorpus(s, corpus, 1)) {
            std::printf("segments: cannot write %s\n", corpus.c_str());
            return;
        }
        std::ifstream in(corpus, std::ios::binary);
        const std::string one((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(data, std::ios::binary);
        for (std::uint64_t n = 0; n < (std::uint64_t{1} << 30);) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(one.size(), (1ull << 30) - n));
            out.write(one.data(), static_cast<std::streamsize>(k));
            n += k;
        }
        if (!out) {
            std::printf("segments: cannot write %s\n", data.c_str());
            return;
        }
        fs::remove(corpus);
    }
    const fs::path archive = s.dir / "gib.lzh";
    if (!bench::runQuietly({s.unlha, "a", archive.string(), data.string()})) {
        std::printf("segments: unlha a failed\n");
        return;
    }
    std::vector<std::pair<std::string, std::string>> file(1);
    {
        std::ifstream in(data, std::ios::binary);
        file[0] = {"gib", std::string(std::istreambuf_iterator<char>(in), {})};
    }
    fs::remove(data);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::string all = "-T" + std::to_string(cores);
    // x extracts into an empty folder, as an archive mostly is: replacing a file on a disk
    // makes the rename wait for the new file's writeback, which is the disk's time, not ours.
    const fs::path out = s.dir / "out";
    std::printf("one member of 1 GiB (the corpus repeated), %llu bytes packed with its segment record;\n"
                "fastest of %d rounds; x writes into %s/, emptied before each run; load average before: %s\n",
                static_cast<unsigned long long>(fs::file_size(archive)), s.rounds, out.c_str(),
                bench::loadAverage().c_str());
    const auto best = fastest({{s.unlha, "t", "-T1", archive.string()},
                               {s.unlha, "t", all, archive.string()},
                               {s.unlha, "x", "-T1", archive.string(), out.string() + "/"},
                               {s.unlha, "x", all, archive.string(), out.string() + "/"}},
                              s.rounds, [&](std::size_t) {
                                  std::error_code ec;
                                  fs::remove_all(out, ec);
                              });
    // Linux writes one file one call at a time: what x of this member cannot go below.
    const double alone = filesAlone(s.dir / "alone", file, 1, 128 * 1024, s.rounds);
    std::printf("%-10s %12s %12s %10s\n", "command", "-T1 s", (all + " s").c_str(), "speed-up");
    for (const int k : {0, 2}) {
        const char *name = k == 0 ? "t" : "x";
        if (best[k] < 0 || best[k + 1] < 0)
            std::printf("%-10s failed\n", name);
        else
            std::printf("%-10s %12.3f %12.3f %9.2fx\n", name, best[k], best[k + 1], best[k] / best[k + 1]);
    }
    if (alone < 0)
        std::printf("writing the 1 GiB file alone failed\n");
    else
        std::printf("writing the 1 GiB file alone (no decoding; 128 KiB writes, one thread, as x's are): %.3f s,\n"
                    "so x with %s is at most %.2fx faster than with -T1 on this file system\n",
                    alone, all.c_str(), best[2] > 0 ? best[2] / alone : 0.0);
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
}

// While it lives, this process and the children it starts run on the first `n` of the cores
// it may use (fewer when it may use fewer).
class PinnedToCores {
public:
    explicit PinnedToCores(int n)
    {
        ok_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
        if (!ok_)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&set) < n; ++cpu)
            if (CPU_ISSET(cpu, &before_))
                CPU_SET(cpu, &set);
        ok_ = CPU_COUNT(&set) == n && sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~PinnedToCores() { sched_setaffinity(0, sizeof before_, &before_); }
    PinnedToCores(const PinnedToCores &) = delete;
    PinnedToCores &operator=(const PinnedToCores &) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t before_;
    bool ok_ = false;
};

// 1000 members of many sizes, read with -T1 and with several threads: one per core, and two
// on two cores.
void members(const Setup &s)
{
    const fs::path corpus = s.dir / "corpus1";
    if (!writeConcatenatedCorpus(s, corpus, 1)) {
        std::printf("members: cannot write %s\n", corpus.c_str());
        return;
    }
    std::string text;
    {
        std::ifstream in(corpus, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(corpus);
    // Sizes spread evenly on a logarithmic scale from 5 KiB to 1 MiB (none is segmented),
    // in a shuffled order; each member is a slice of the corpus from its own offset on.
    constexpr int kMembers = 1000;
    const fs::path files = s.dir / "members";
    fs::create_directories(files);
    std::vector<std::string> add{s.unlha, "a", (s.dir / "members.lzh").string()};
    std::vector<std::pair<std::string, std::string>> written; // each member's name and bytes
    std::uint64_t total = 0;
    for (int i = 0; i < kMembers; ++i) {
        const int rank = i * 389 % kMembers;
        const auto size = static_cast<std::size_t>(5120.0 * std::pow(1048576.0 / 5120.0, (rank + 0.5) / kMembers));
        const std::size_t from = static_cast<std::size_t>(i) * 7919 % text.size();
        std::string bytes;
        while (bytes.size() < size)
            bytes += text.substr(bytes.empty() ? from : 0, size - bytes.size());
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.txt", i);
        std::ofstream(files / name, std::ios::binary) << bytes;
        add.push_back((files / name).string());
        total += size;
        written.emplace_back(name, std::move(bytes));
    }
    if (!bench::runQuietly(add)) {
        std::printf("members: unlha a failed\n");
        return;
    }
    fs::remove_all(files);
    const std::string archive = (s.dir / "members.lzh").string();
    // x extracts into an empty folder, as an archive mostly is (replacing 1000 files on a disk
    // makes each rename start the new file's writeback).
    const fs::path outDir = s.dir / "members-out";
    const fs::path outDir7 = s.dir / "members-out7";
    const std::string out = outDir.string() + "/";
    const std::string out7 = "-o" + outDir7.string();
    const auto empty = [&](std::size_t) {
        std::error_code ec;
        fs::remove_all(outDir, ec);
        fs::remove_all(outDir7, ec);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d members of 5 KiB to 1 MiB (slices of the corpus), %llu bytes, %llu packed;\n"
                "fastest of %d rounds; x writes into %s, emptied before each run; load average before: %s\n",
                kMembers, static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(fs::file_size(archive)), s.rounds, out.c_str(),
                bench::loadAverage().c_str());
    const auto best = fastest({{s.unlha, "t", "-T1", archive},
                               {s.unlha, "t", archive}, // the default: one thread per core
                               {s.unlha, "x", "-T1", archive, out},
                               {s.unlha, "x", archive, out},
                               {"7zz", "t", archive},
                               {"7zz", "x", "-y", out7, archive}},
                              s.rounds, empty);
    std::vector<double> two(4, -1);
    bool pinned = false;
    if (cores >= 2) {
        PinnedToCores pin(2);
        pinned = pin.ok();
        if (pinned)
            two = fastest({{s.unlha, "t", "-T1", archive},
                           {s.unlha, "t", "-T2", archive},
                           {s.unlha, "x", "-T1", archive, out},
                           {s.unlha, "x", "-T2", archive, out}},
                          s.rounds, empty);
    }
    std::printf("%-8s %-12s %10s %10s %10s %8s %10s\n", "command", "cores", "-T1 s", "-Tn s", "speed-up", "target",
                "7zz s");
    auto row = [](const char *name, const std::string &where, double one, double many, const char *target,
                  double reference) {
        if (one < 0 || many < 0) {
            std::printf("%-8s %-12s failed\n", name, where.c_str());
            return;
        }
        char ref[32] = "";
        if (reference > 0)
            std::snprintf(ref, sizeof ref, "%10.3f", reference);
        else if (reference < 0)
            std::snprintf(ref, sizeof ref, "%10s", "failed");
        std::printf("%-8s %-12s %10.3f %10.3f %9.2fx %8s %s\n", name, where.c_str(), one, many, one / many, target,
                    ref);
    };
    const std::string everyCore = std::to_string(cores) + " (default)";
    row("t", everyCore, best[0], best[1], ">= 8x", best[4]);
    row("x", everyCore, best[2], best[3], ">= 8x", best[5]);
    if (pinned) {
        row("t", "2 (-T2)", two[0], two[1], ">= 1.8x", 0);
        row("x", "2 (-T2)", two[2], two[3], ">= 1.8x", 0);
    } else {
        std::printf("two cores: cannot pin this process to two cores\n");
    }
    // Every file is created and renamed in one folder, and Linux changes a folder one call at a
    // time: what x of these members cannot go below.
    const std::vector<double> alone{filesAlone(s.dir / "alone", written, 1, 256 * 1024, s.rounds),
                                    filesAlone(s.dir / "alone", written, cores, 256 * 1024, s.rounds)};
    if (alone[0] < 0 || alone[1] < 0)
        std::printf("the files alone: failed\n");
    else
        std::printf("the same files alone (no decoding: made, written in 256 KiB pieces and named, as x does):\n"
                    "one thread %.3f s, %u threads %.3f s, so x by default is at most %.2fx faster than with -T1\n"
                    "in this folder\n",
                    alone[0], cores, alone[1], best[2] > 0 ? best[2] / alone[1] : 0.0);
    std::printf("targets: 8x on 15 cores, 1.8x on 2; 7zz: 7-Zip's t and x of the same archive, its defaults;\n"
                "load average after: %s\n",
                bench::loadAverage().c_str());
}

} // namespace

int main(int argc, char **argv)
{
    Setup s;
    fs::path base = fs::temp_directory_path();
    s.corpus = RENZOKU_CORPUS;
    s.unlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
    std::string only = "t7zz,segments,members";
    const char *const usage =
        "usage: bench_extract [--only t7zz,segments,members] [--dir DIR] [--rounds N] [--corpus DIR] [--unlha PATH]\n";
    for (int i = 1; i < argc; i += 2) {
        if (const int status = bench::helpOrMissingValue(argc, argv, i, usage); status >= 0)
            return status;
        const std::string o = argv[i];
        if (o == "--dir")
            base = argv[i + 1];
        else if (o == "--rounds")
            s.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (o == "--corpus")
            s.corpus = argv[i + 1];
        else if (o == "--unlha")
            s.unlha = argv[i + 1];
        else if (o == "--only")
            only = argv[i + 1];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (int status = renzoku::testing::benchCorpusStatus("bench_extract", s.corpus))
        return status;
    s.dir = base / ("bench_extract-" + std::to_string(::getpid()));
    fs::create_directories(s.dir);
    if (only.find("t7zz") != std::string::npos)
        testAgainst7zz(s);
    if (only.find("segments") != std::string::npos)
        segments(s);
    if (only.find("members") != std::string::npos)
        members(s);
    std::error_code ec;
    fs::remove_all(s.dir, ec);
    return 0;
}
