// bench_call: the cost of one archiver call as the program makes them, a new archive per
// file, measured as whole processes.
//   1. `unlha a` of a small file into a folder that holds 20,000 other files, beside the
//      same into an empty folder: the cost must not grow with the folder.
//   2. `unlha a` of a tiny file into a new archive, beside `cp` of the file and `sync -d` of
//      the copy (the least a durable copy costs), on the same disk.
// The rows take turns in every round; each row's median round counts.
//
//   bench_call [--dir DIR] [--calls N] [--rounds N] [--files N] [--unlha PATH]
//   DIR: where the folders go (default: the temporary folder), so the disk can be chosen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <fstream>
#include <vector>

#include "../bench_process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    fs::path base = fs::temp_directory_path();
    std::string unlha = std::string(RENZOKU_BIN_DIR) + "/unlha";
    int calls = 50, rounds = 7, files = 20000;
    const char *const usage = "usage: bench_call [--dir DIR] [--calls N] [--rounds N] [--files N] [--unlha PATH]\n";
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
        if (o == "--dir")
            base = argv[i + 1];
        else if (o == "--calls")
            calls = std::atoi(argv[i + 1]);
        else if (o == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (o == "--files")
            files = std::atoi(argv[i + 1]);
        else if (o == "--unlha")
            unlha = argv[i + 1];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (calls < 1 || rounds < 1 || files < 0)
        return 2;
    const fs::path dir = base / ("bench_call-" + std::to_string(::getpid()));
    const fs::path empty = dir / "empty", crowded = dir / "crowded";
    fs::create_directories(empty);
    fs::create_directories(crowded);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%05d.TXT", i);
        std::ofstream(crowded / name) << "x";
    }
    const fs::path small = dir / "MEMO.TXT", tiny = dir / "TINY.TXT";
    {
        std::ofstream s(small);
        for (int i = 0; i < 400; ++i)
            s << "line " << i << " of a small text file\n";
        std::ofstream(tiny) << "tiny\n";
    }

    // One row: `calls` processes (or pairs of them), each making a new file in `into`;
    // milliseconds per call. What they made is removed afterwards, untimed.
    auto row = [&](const fs::path &into, const fs::path &source, bool copy) {
        std::vector<fs::path> made;
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) {
            const fs::path target = into / ((copy ? "COPY" : "ARC") + std::to_string(i) + (copy ? ".TXT" : ".LZH"));
            made.push_back(target);
            const bool ok = copy ? bench::runQuietly({"cp", source.string(), target.string()}) &&
                                       bench::runQuietly({"sync", "-d", target.string()})
                                 : bench::runQuietly({unlha, "a", target.string(), source.string()});
            if (!ok) {
                std::fprintf(stderr, "bench_call: a call failed\n");
                std::exit(1);
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / calls;
        for (const fs::path &p : made)
            fs::remove(p);
        return ms;
    };

    std::printf("bench_call: %d calls a row, %d rounds, %d files in the crowded folder, under %s\n", calls, rounds,
                files, base.c_str());
    std::printf("load average before: %s\n", bench::loadAverage().c_str());
    std::vector<double> inEmpty, inCrowded, tinyArchive, tinyCopy;
    for (int r = 0; r < rounds; ++r) {
        inEmpty.push_back(row(empty, small, false));
        inCrowded.push_back(row(crowded, small, false));
        tinyArchive.push_back(row(empty, tiny, false));
        tinyCopy.push_back(row(empty, tiny, true));
    }
    const double e = median(inEmpty), c = median(inCrowded), a = median(tinyArchive), k = median(tinyCopy);
    std::printf("%-44s %9s\n", "", "ms/call");
    std::printf("%-44s %9.3f\n", "unlha a, small file, empty folder", e);
    std::printf("%-44s %9.3f   %.2fx the empty folder\n",
                ("unlha a, small file, folder of " + std::to_string(files) + " files").c_str(), c, c / e);
    std::printf("%-44s %9.3f   %.2fx cp + sync -d\n", "unlha a, tiny file, new archive", a, a / k);
    std::printf("%-44s %9.3f\n", "cp + sync -d, tiny file", k);
    std::printf("load average after: %s\n", bench::loadAverage().c_str());
    fs::remove_all(dir);
    return 0;
}
