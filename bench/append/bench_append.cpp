// bench_append: what the program's all-in-one mode costs. It calls `u` once per file on the
// same archive; that must cost about what one call with every file costs, because a new
// member is appended in place, never by copying the archive.
//
//   bench_append [FILES [KIB]]      defaults: 1000 files of 1024 KiB
//
// Prints both ways side by side (time, bytes handed to write(2), archive size), and the time
// of the first and the last tenth of the single calls: equal times mean the cost of a call
// does not grow with the archive.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "command/execute.h"

namespace fs = std::filesystem;

namespace {

struct Quiet : unlha::Output {
    void line(std::string_view) override {}
    void error(std::string_view t) override { std::fprintf(stderr, "%.*s\n", int(t.size()), t.data()); }
};

// Bytes this process has handed to write(2) and friends so far (/proc/self/io, "wchar").
unsigned long long bytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

// Text-like data that compresses to roughly 40 %, different in every file.
std::string fileContent(std::size_t size, unsigned seed)
{
    static const char *words[] = {"archive ", "member ", "header ", "level ", "method ", "crc ", "\n"};
    std::string s;
    s.reserve(size + 16);
    std::uint32_t x = seed * 2654435761u + 7;
    while (s.size() < size) {
        x = x * 1664525u + 1013904223u;
        if ((x >> 29) < 5)
            s += words[(x >> 16) % 7];
        else
            s.push_back(static_cast<char>('a' + (x >> 8) % 26));
    }
    s.resize(size);
    return s;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Run {
    double time = 0;
    unsigned long long written = 0;
    std::uintmax_t archiveBytes = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::size_t kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    if (count < 1 || kib < 1) {
        std::fprintf(stderr, "usage: bench_append [FILES [KIB]]\n");
        return 2;
    }
    fs::path dir = fs::temp_directory_path() / ("bench_append-" + std::to_string(::getpid()));
    fs::create_directories(dir / "files");
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        files.push_back((dir / "files" / ("F" + std::to_string(i) + ".TXT")).string());
        std::ofstream(files.back(), std::ios::binary) << fileContent(kib * 1024, i);
    }
    std::printf("%d files of %zu KiB in %s\n", count, kib, dir.c_str());
    Quiet out;
    using Clock = std::chrono::steady_clock;

    // One call per file, as the program makes them.
    Run perFile;
    const std::string a1 = (dir / "PERFILE.LZH").string();
    const int tenth = std::max(1, count / 10);
    double firstTenth = 0, lastTenth = 0;
    unsigned long long w0 = bytesWritten();
    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto c0 = Clock::now();
        int code = unlha::runCommandLine("u -+ -a1 -w" + dir.string() + " " + a1 + " " + files[i], out);
        if (code != 0) {
            std::fprintf(stderr, "call %d failed: 0x%04X\n", i, code);
            return 1;
        }
        double t = seconds(Clock::now() - c0);
        if (i < tenth)
            firstTenth += t;
        if (i >= count - tenth)
            lastTenth += t;
    }
    perFile.time = seconds(Clock::now() - t0);
    perFile.written = bytesWritten() - w0;
    perFile.archiveBytes = fs::file_size(a1);

    // One call with every file.
    Run together;
    const std::string a2 = (dir / "TOGETHER.LZH").string();
    std::string line = "u -+ -a1 -w" + dir.string() + " " + a2;
    for (const std::string &f : files)
        line += " " + f;
    w0 = bytesWritten();
    t0 = Clock::now();
    if (int code = unlha::runCommandLine(line, out); code != 0) {
        std::fprintf(stderr, "the single call failed: 0x%04X\n", code);
        return 1;
    }
    together.time = seconds(Clock::now() - t0);
    together.written = bytesWritten() - w0;
    together.archiveBytes = fs::file_size(a2);

    const double input = double(count) * double(kib) * 1024.0;
    std::printf("\n%-28s %14s %14s\n", "", "one call/file", "one call");
    std::printf("%-28s %14d %14d\n", "calls", count, 1);
    std::printf("%-28s %14.2f %14.2f\n", "time (s)", perFile.time, together.time);
    std::printf("%-28s %14.1f %14.1f\n", "input MB/s", input / 1e6 / perFile.time, input / 1e6 / together.time);
    std::printf("%-28s %14llu %14llu\n", "bytes written", perFile.written, together.written);
    std::printf("%-28s %14ju %14ju\n", "archive bytes", perFile.archiveBytes, together.archiveBytes);
    std::printf("\nper-file calls, first %d: %.3f s, last %d: %.3f s (ratio %.2f)\n", tenth, firstTenth, tenth,
                lastTenth, lastTenth / firstTenth);
    std::printf("time ratio one call/file : one call = %.2f\n", perFile.time / together.time);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
