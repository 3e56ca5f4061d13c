// bench_joblist: what a long job list costs renzoku-batch. Job lists of N empty entries
// (each one missing, so the run's own bookkeeping is all that is measured) are run once
// each, beside a list of one entry, the start-up that every run pays; the time and the
// peak memory above that start-up, divided by N, are the cost of one entry. Flat means
// the cost grows in proportion to the list.
//
//   bench_joblist [--entries N,N,...] [--jobs N] [--rounds N]     (default 100000,1000000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../bench_process.h"

namespace fs = std::filesystem;

namespace {

struct Measured {
    double seconds = 1e30;
    long peakKib = 0;
    int status = -1;
};

// One renzoku-batch run with stdout and stderr thrown away: its time, peak resident memory
// and exit status (1: the entries were missing, as meant).
Measured runBatch(const std::vector<std::string> &args)
{
    std::vector<std::string> line{std::string(RENZOKU_BIN_DIR) + "/renzoku-batch"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : line)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measured m;
    pid_t pid;
    const auto start = std::chrono::steady_clock::now();
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        return m;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKib = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

void writeJobList(const fs::path &file, const fs::path &in, const fs::path &out, long entries)
{
    std::ofstream f(file, std::ios::binary);
    f << in.string() << "\r\n" << out.string() << "\r\nN\r\n";
    std::string lines;
    for (long i = 0; i < 4096; ++i)
        lines += "\r\n";
    long left = entries;
    for (; left >= 4096; left -= 4096)
        f << lines;
    for (; left > 0; --left)
        f << "\r\n";
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> sizes{100000, 1000000};
    int rounds = 3;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string o = argv[i];
        if (o == "--entries") {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');)
                sizes.push_back(std::atol(n.c_str()));
        } else if (o == "--jobs") {
            jobs = std::atoi(argv[i + 1]);
        } else if (o == "--rounds") {
            rounds = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: bench_joblist [--entries N,N,...] [--jobs N] [--rounds N]\n");
            return 2;
        }
    }
    if (sizes.empty() || std::any_of(sizes.begin(), sizes.end(), [](long n) { return n < 1; }) || jobs < 1 ||
        rounds < 1) {
        std::fprintf(stderr, "bench_joblist: sizes, jobs and rounds must be at least 1\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("bench_joblist-" + std::to_string(::getpid()));
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "work");
    {
        std::ofstream profile(dir / "RENZOK.INI");
        profile << "[Renzoku Win16]\r\nDir_Tmp=" << (dir / "work").string() << "\r\n";
    }
    std::vector<long> all{1};
    all.insert(all.end(), sizes.begin(), sizes.end());
    std::vector<Measured> best(all.size());
    std::printf("bench_joblist: job lists of empty entries, --jobs %d, %d rounds; load average before: %s\n", jobs,
                rounds, bench::loadAverage().c_str());
    for (std::size_t k = 0; k < all.size(); ++k)
        writeJobList(dir / ("L" + std::to_string(k) + ".RZF"), dir / "in", dir / "out", all[k]);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            const Measured m = runBatch({"--profile", (dir / "RENZOK.INI").string(), "--jobs", std::to_string(jobs),
                                         (dir / ("L" + std::to_string(k) + ".RZF")).string()});
            if (m.status != 1) {
                std::fprintf(stderr, "bench_joblist: renzoku-batch ended with status %d on %ld entries\n", m.status,
                             all[k]);
                fs::remove_all(dir);
                return 1;
            }
            if (m.seconds < best[k].seconds)
                best[k].seconds = m.seconds;
            best[k].peakKib = std::max(best[k].peakKib, m.peakKib);
        }
    }
    std::printf("%-12s %10s %14s %12s %16s\n", "entries", "seconds", "us per entry", "peak MiB", "bytes per entry");
    std::printf("%-12s %10.3f %14s %12.1f %16s   (start-up, the reference)\n", "1", best[0].seconds, "-",
                best[0].peakKib / 1024.0, "-");
    double lowest = 1e30, highest = 0;
    for (std::size_t k = 1; k < all.size(); ++k) {
        const double perEntry = (best[k].seconds - best[0].seconds) / double(all[k]) * 1e6;
        const double bytes = double(best[k].peakKib - best[0].peakKib) * 1024.0 / double(all[k]);
        lowest = std::min(lowest, perEntry);
        highest = std::max(highest, perEntry);
        std::printf("%-12ld %10.3f %14.3f %12.1f %16.1f\n", all[k], best[k].seconds, perEntry, best[k].peakKib / 1024.0,
                    bytes);
    }
    std::printf("time per entry, largest over smallest: %.2fx (flat: within 1.5x); load average after: %s\n",
                highest / lowest, bench::loadAverage().c_str());
    fs::remove_all(dir);
    return 0;
}
