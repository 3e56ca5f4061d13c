// bench_extract: what reading archives costs, measured as whole processes, each beside a
// reference run in the same round (the rows take turns; each row's fastest round counts).
//   t7zz:     `unlha t -T1` beside `7zz t -mmt1` on the corpus concatenated six times, packed
//             as one -lh5- and one -lh7- member.
//   segments: one member of 1 GiB (the corpus repeated), `t` and `x` with -T1 beside one
//             thread per core (the segment record); x writes into DIR.
//
//   bench_extract [--only t7zz,segments] [--dir DIR] [--rounds N] [--corpus DIR] [--unlha PATH]
//   DIR: where the archives go (default: the temporary folder), so the disk can be chosen.
#include "../bench_process.h"
#include "corpus.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

// Runs every command of `rows` once per round, in turn; returns each row's fastest run
// (negative when any run failed).
std::vector<double> fastest(const std::vector<std::vector<std::string>> &rows, int rounds)
{
    std::vector<double> best(rows.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const double s = timed(rows[k]);
            best[k] = s < 0 || best[k] < 0 ? -1 : std::min(best[k], s);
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
    fs::remove(data);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::string all = "-T" + std::to_string(cores);
    const std::string out = (s.dir / "out").string() + "/";
    std::printf("one member of 1 GiB (the corpus repeated), %llu bytes packed with its segment record;\n"
                "fastest of %d rounds; x writes into %s; load average before: %s\n",
                static_cast<unsigned long long>(fs::file_size(archive)), s.rounds, out.c_str(),
                bench::loadAverage().c_str());
    const auto best = fastest({{s.unlha, "t", "-T1", archive.string()},
                               {s.unlha, "t", all, archive.string()},
                               {s.unlha, "x", "-f", "-T1", archive.string(), out},
                               {s.unlha, "x", "-f", all, archive.string(), out}},
                              s.rounds);
    std::printf("%-10s %12s %12s %10s\n", "command", "-T1 s", (all + " s").c_str(), "speed-up");
    for (const int k : {0, 2}) {
        const char *name = k == 0 ? "t" : "x";
        if (best[k] < 0 || best[k + 1] < 0)
            std::printf("%-10s failed\n", name);
        else
            std::printf("%-10s %12.3f %12.3f %9.2fx\n", name, best[k], best[k + 1], best[k] / best[k + 1]);
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
}

} // namespace

int main(int argc, char **argv)
{
    Setup s;
    fs::path base = fs::temp_directory_path();
    s.corpus = RENZOKU_CORPUS;
    s.unlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
    std::string only = "t7zz,segments";
    for (int i = 1; i + 1 < argc; i += 2) {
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
            std::fprintf(stderr, "usage: bench_extract [--only t7zz,segments] [--dir DIR] [--rounds N] "
                                 "[--corpus DIR] [--unlha PATH]\n");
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
    std::error_code ec;
    fs::remove_all(s.dir, ec);
    return 0;
}
