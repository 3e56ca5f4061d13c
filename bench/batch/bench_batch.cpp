// bench_batch: what packing many queue entries at once gains. The corpus is copied 35 times
// into one folder (the first 1000 files are taken), and renzoku-batch packs them in Kolvex
// mode, one archive per file, once with --jobs 1 and once with --jobs N (default: every
// core). The runs take turns; the fastest of each counts. Both archive folders must come
// out byte for byte the same.
//
//   bench_batch [--corpus DIR] [--files N] [--jobs N] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../bench_process.h"
#include "corpus.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be read ends the run: two missing archives must not compare equal.
std::string readAll(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "bench_batch: cannot read %s\n", p.c_str());
        std::exit(2);
    }
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs renzoku-batch with `args`, its output thrown away; seconds, or -1 unless every file
// was packed.
double runBatch(const std::vector<std::string> &args)
{
    std::vector<std::string> line{std::string(RENZOKU_BIN_DIR) + "/renzoku-batch"};
    line.insert(line.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    const bool ok = bench::runQuietly(line);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? s : -1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string corpus = RENZOKU_CORPUS;
    bool corpusGiven = false;
    int files = 1000, rounds = 3;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const char *const usage = "usage: bench_batch [--corpus DIR] [--files N] [--jobs N] [--rounds N]\n";
    for (int i = 1; i < argc; i += 2) {
        const std::string o = argv[i];
        if (o == "--help" || o == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (i + 1 == argc) {
            std::fputs(usage, stderr);
            return 2;
        }
        if (o == "--corpus") {
            corpus = argv[i + 1];
            corpusGiven = true;
        } else if (o == "--files")
            files = std::atoi(argv[i + 1]);
        else if (o == "--jobs")
            jobs = std::atoi(argv[i + 1]);
        else if (o == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!corpusGiven)
        if (int status = renzoku::testing::benchCorpusStatus("bench_batch", corpus))
            return status;
    std::vector<fs::path> sources;
    for (const auto &e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() != ".md")
            sources.push_back(e.path());
    std::sort(sources.begin(), sources.end());
    if (sources.empty() || files < 1 || jobs < 1 || rounds < 1) {
        std::fprintf(stderr, "bench_batch: no corpus files in %s\n", corpus.c_str());
        return 2;
    }

    const fs::path dir = fs::temp_directory_path() / ("bench_batch-" + std::to_string(::getpid()));
    fs::create_directories(dir / "in");
    std::vector<std::string> names;
    std::uintmax_t bytes = 0;
    for (int copy = 0; static_cast<int>(names.size()) < files; ++copy) {
        for (const fs::path &s : sources) {
            if (static_cast<int>(names.size()) == files)
                break;
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "c%02d_", copy);
            const fs::path to = dir / "in" / (prefix + s.filename().string());
            fs::copy_file(s, to);
            bytes += fs::file_size(to);
            names.push_back(to.string());
        }
    }
    {
        std::ofstream profile(dir / "RENZOK.INI");
        profile << "[Renzoku Win16]\r\nDir_Tmp=" << (dir / "work").string() << "\r\n";
    }
    fs::create_directories(dir / "work");

    std::printf("bench_batch: %d files, %.1f MB, Kolvex mode, %d rounds; load average before: %s\n", files, bytes / 1e6,
                rounds, bench::loadAverage().c_str());
    const int counts[2] = {1, jobs};
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const fs::path out = dir / ("out" + std::to_string(k));
            fs::remove_all(out);
            fs::create_directories(out);
            std::vector<std::string> args{
                "--profile", (dir / "RENZOK.INI").string(), "--jobs", std::to_string(counts[k]), "--out", out.string()};
            args.insert(args.end(), names.begin(), names.end());
            const double s = runBatch(args);
            if (s < 0) {
                std::fprintf(stderr, "bench_batch: renzoku-batch --jobs %d failed\n", counts[k]);
                fs::remove_all(dir);
                return 1;
            }
            best[k] = std::min(best[k], s);
        }
    }
    // The same archives either way.
    std::size_t archives = 0, differ = 0;
    for (const auto &e : fs::directory_iterator(dir / "out0")) {
        ++archives;
        if (readAll(e.path()) != readAll(dir / "out1" / e.path().filename()))
            ++differ;
    }
    std::printf("%-14s %10s %10s %10s\n", "", "seconds", "files/s", "MB/s");
    for (int k = 0; k < 2; ++k)
        std::printf("--jobs %-7d %10.2f %10.0f %10.1f\n", counts[k], best[k], files / best[k], bytes / 1e6 / best[k]);
    std::printf("speed-up: %.2fx with %d jobs; %zu archives, %zu differ; load average after: %s\n", best[0] / best[1],
                jobs, archives, differ, bench::loadAverage().c_str());
    fs::remove_all(dir);
    return differ == 0 ? 0 : 1;
}
