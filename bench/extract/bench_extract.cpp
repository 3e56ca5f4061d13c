// bench_extract: what reading archives costs, measured as whole processes, each beside a
// reference run in the same round (the rows take turns; each row's fastest round counts).
//   t7zz:     `unlha t` beside `7zz t -mmt1` on the corpus concatenated six times, packed
//             as one -lh5- and one -lh7- member.
//
//   bench_extract [--only t7zz] [--dir DIR] [--rounds N] [--corpus DIR] [--unlha PATH]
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
            fastest({{s.unlha, "t", archive.string()}, {"7zz", "t", "-mmt1", archive.string()}}, s.rounds);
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

} // namespace

int main(int argc, char **argv)
{
    Setup s;
    fs::path base = fs::temp_directory_path();
    s.corpus = RENZOKU_CORPUS;
    s.unlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
    std::string only = "t7zz";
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
            std::fprintf(stderr, "usage: bench_extract [--only t7zz] [--dir DIR] [--rounds N] "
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
    std::error_code ec;
    fs::remove_all(s.dir, ec);
    return 0;
}
