// Replays the seeds of a libFuzzer target as an ordinary test: every file of the folders
// named on the command line goes once through LLVMFuzzerTestOneInput, in name order. A
// fault ends the program as it would end the fuzzer (a trap, a sanitizer report); a folder
// without a file fails, so that a target cannot lose its seeds unnoticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER...\n", argv[0]);
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        std::vector<fs::path> seeds;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(argv[a], ec))
            if (e.is_regular_file())
                seeds.push_back(e.path());
        if (ec || seeds.empty()) {
            std::fprintf(stderr, "%s: no seeds in %s\n", argv[0], argv[a]);
            return 1;
        }
        std::sort(seeds.begin(), seeds.end());
        for (const auto &s : seeds) {
            std::ifstream f(s, std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
            if (!f.eof() && f.fail()) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], s.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", s.filename().c_str(), bytes.size());
            std::fflush(stdout);
            // A copy of exactly the seed's size, so that a read past its end is caught.
            const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), copy.get());
            LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        }
        std::printf("%zu seeds of %s replayed\n", seeds.size(), argv[a]);
    }
    return 0;
}
