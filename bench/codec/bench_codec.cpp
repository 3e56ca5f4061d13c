// Compresses every corpus file on its own and one large input (the corpus repeated to at
// least 32 MiB) with our LHA methods at levels 5 and 9, and with zlib at levels 6 and 9 in
// the same run. Every row is measured in a fresh child process so that its peak memory
// (ru_maxrss) is its own.
//
// usage: bench_codec [CORPUS_DIR] [--rows zlib-6,lh5-l5,lh7-l9,...] [--repeat N] [--corpus-only] [--per-file] [--gib]
//                    [--threads N] [--parallel [MIB9]]
//   --per-file: also each corpus file's compression speed by row, on one thread unless
//     --threads says otherwise, with the level 9 / level 5 time ratio of every method that
//     has both rows, per file and on 20 MiB of random data
//   --threads: compressing threads of the LHA rows (default: one per core)
//   --repeat: runs per row, the fastest counts (default 3)
//   --gib adds streaming rows: 1 GiB compressed to a temporary file and decoded, at level 5.
//   --parallel: only the segmented encoder against one stream: 1 GiB at -lh5- level 5 and
//     MIB9 MiB (default 32) at -lh5- level 9, each as one stream without segments, then in
//     segments on 1, 2 and all threads, one fresh process per row.

#include "codec/codec.h"
#include "codec/lh_encoder.h"
#include "corpus.h"

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kMemberOverhead = 45; // estimated header bytes of one member
constexpr std::uint64_t kEndMark = 1;

struct MemReader : unlha::ByteReader {
    explicit MemReader(const Bytes &d)
        : d(d)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        const std::size_t k = std::min(n, d.size() - pos);
        std::memcpy(buf, d.data() + pos, k);
        pos += k;
        return k;
    }
    const Bytes &d;
    std::size_t pos = 0;
};

struct MemWriter : unlha::ByteWriter {
    void write(const std::uint8_t *buf, std::size_t n) override { d.insert(d.end(), buf, buf + n); }
    Bytes d;
};

struct NullWriter : unlha::ByteWriter {
    void write(const std::uint8_t *, std::size_t n) override { bytes += n; }
    std::uint64_t bytes = 0;
};

// The corpus repeated until `total` bytes, produced on the fly.
struct RepeatReader : unlha::ByteReader {
    RepeatReader(const Bytes &src, std::uint64_t total)
        : src(src),
          left(total)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>({n, left, src.size() - pos}));
        std::memcpy(buf, src.data() + pos, k);
        pos = (pos + k) % src.size();
        left -= k;
        return k;
    }
    const Bytes &src;
    std::uint64_t left;
    std::size_t pos = 0;
};

struct FileWriter : unlha::ByteWriter {
    explicit FileWriter(std::FILE *f)
        : f(f)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override { std::fwrite(buf, 1, n, f); }
    std::FILE *f;
};
struct FileReader : unlha::ByteReader {
    explicit FileReader(std::FILE *f)
        : f(f)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override { return std::fread(buf, 1, n, f); }
    std::FILE *f;
};

// A corpus file that cannot be read ends the run: measuring empty bytes would be a lie.
Bytes readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    Bytes b;
    if (f)
        b.assign(std::istreambuf_iterator<char>(f), {});
    if (!f.good() && !f.eof()) {
        std::fprintf(stderr, "bench_codec: cannot read %s\n", p.c_str());
        std::exit(1);
    }
    return b;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// What a child reports back.
struct Figures {
    std::uint64_t inBytes = 0;
    std::uint64_t packed = 0;  // sum over files (each at most its size: stored if not smaller)
    std::uint64_t archive = 0; // estimated archive bytes
    double compSec = 0;
    double decompSec = 0;
    long hwmKiB = 0; // peak resident size of the process itself (VmHWM), when measured
    bool ok = true;
    static constexpr std::size_t kMaxFiles = 64;
    double fileSec[kMaxFiles] = {}; // compression time of each input (the first kMaxFiles)
};

// Peak resident memory of this process: unlike ru_maxrss it starts afresh at exec.
long peakResidentKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Codec {
    std::string name;
    bool zlib;
    unlha::Method method;
    int level;
};

// Raw deflate, streaming through 64 KiB buffers as an archiver would.
Bytes zlibCompress(const Bytes &in, int level)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out;
    std::uint8_t buf[65536];
    s.next_in = const_cast<Bytef *>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    int rc;
    do {
        s.next_out = buf;
        s.avail_out = sizeof buf;
        rc = deflate(&s, Z_FINISH);
        out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
    } while (rc != Z_STREAM_END);
    deflateEnd(&s);
    return out;
}

std::uint64_t zlibDecompress(const Bytes &in, Bytes &scratch)
{
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef *>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    std::uint64_t total = 0;
    int rc;
    do {
        s.next_out = scratch.data();
        s.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&s, Z_NO_FLUSH);
        total += scratch.size() - s.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
    } while (rc != Z_STREAM_END);
    inflateEnd(&s);
    return total;
}

int gRepeat = 3;
unsigned gThreads = 0; // as EncodeOptions::threads

// The `read` row: the inputs read from memory through a 64 KiB buffer, as a decoder reads its
// packed bytes; what decoding is measured against.
Figures measureRead(const std::vector<Bytes> &files)
{
    Figures f;
    Bytes buf(64 * 1024);
    const auto t0 = Clock::now();
    std::uint64_t sum = 0;
    for (const Bytes &file : files) {
        MemReader r(file);
        while (const std::size_t got = r.read(buf.data(), buf.size())) {
            sum += buf[got - 1];
            f.inBytes += got;
        }
    }
    f.decompSec = seconds(t0, Clock::now());
    f.packed = f.inBytes;
    f.archive = f.inBytes;
    f.compSec = 0;
    f.ok = sum != ~std::uint64_t{0}; // keeps the reads
    return f;
}

Figures measureOnce(const Codec &c, const std::vector<Bytes> &files)
{
    if (c.name == "read")
        return measureRead(files);
    Figures f;
    std::vector<Bytes> packed(files.size());
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto fileStart = Clock::now();
        if (c.zlib) {
            packed[i] = zlibCompress(files[i], c.level);
        } else {
            MemReader r(files[i]);
            MemWriter w;
            unlha::EncodeOptions o;
            o.level = c.level;
            o.sizeHint = files[i].size(); // as the archiver passes it
            o.threads = gThreads;
            unlha::encode(c.method, r, w, o);
            packed[i] = std::move(w.d);
        }
        if (i < Figures::kMaxFiles)
            f.fileSec[i] = seconds(fileStart, Clock::now());
    }
    auto t1 = Clock::now();
    // What each decoded file must check against, worked out before the clock runs: the
    // check is not part of decoding (the zlib rows compare sizes only).
    std::vector<std::uint16_t> wantCrc(files.size());
    for (std::size_t i = 0; i < files.size() && !c.zlib; ++i)
        wantCrc[i] = unlha::crc16(0, files[i].data(), files[i].size());
    Bytes scratch(256 * 1024);
    auto t1d = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (c.zlib) {
            f.ok &= zlibDecompress(packed[i], scratch) == files[i].size();
        } else {
            MemReader r(packed[i]);
            NullWriter w;
            const auto dr = unlha::decode(c.method, r, packed[i].size(), files[i].size(), w);
            f.ok &= dr.crc == wantCrc[i] && dr.outputBytes == files[i].size();
        }
    }
    auto t2 = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        f.inBytes += files[i].size();
        const std::uint64_t p = std::min<std::uint64_t>(packed[i].size(), files[i].size());
        f.packed += p;
        f.archive += p + kMemberOverhead + kEndMark;
    }
    f.compSec = seconds(t0, t1);
    f.decompSec = seconds(t1d, t2);
    return f;
}

// `total` bytes of the corpus repeated through the encoder into a temporary file, then decoded
// from it. `threads`: as EncodeOptions::threads, or -1 for the encoder as one stream, without
// segments (the reference the segments' size is compared with).
Figures measureStream(const Codec &c, const Bytes &corpus, std::uint64_t total, int threads)
{
    Figures f;
    std::FILE *tmp = std::tmpfile();
    RepeatReader r(corpus, total);
    FileWriter w(tmp);
    unlha::EncodeOptions o;
    o.level = c.level;
    o.threads = threads > 0 ? static_cast<unsigned>(threads) : 0;
    auto t0 = Clock::now();
    unlha::EncodeResult er;
    if (threads < 0) {
        unlha::lh::LhEncoder enc(c.method, r, w, o);
        er = enc.run();
    } else {
        er = unlha::encode(c.method, r, w, o);
    }
    std::fflush(tmp);
    auto t1 = Clock::now();
    std::rewind(tmp);
    FileReader fr(tmp);
    NullWriter nw;
    const auto dr = unlha::decode(c.method, fr, er.outputBytes, total, nw);
    auto t2 = Clock::now();
    std::fclose(tmp);
    f.ok = dr.crc == er.crc && nw.bytes == total;
    f.inBytes = total;
    f.packed = er.outputBytes;
    f.archive = er.outputBytes + kMemberOverhead + kEndMark;
    f.compSec = seconds(t0, t1);
    f.decompSec = seconds(t1, t2);
    return f;
}

unlha::Method methodOf(char digit)
{
    return digit == '5' ? unlha::Method::Lh5 : digit == '6' ? unlha::Method::Lh6 : unlha::Method::Lh7;
}

// Runs this program again as `--stream-child METHOD LEVEL THREADS MIB`: a fresh process
// that holds only the corpus, so that its peak memory (VmHWM) is the codec's plus the corpus.
bool streamInChild(const char *self, const std::string &corpusDir, char method, int level, int threads,
                   std::uint64_t mib, Figures &f)
{
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        const std::string m(1, method), l = std::to_string(level), t = std::to_string(threads), n = std::to_string(mib);
        execl("/proc/self/exe", self, corpusDir.c_str(), "--stream-child", m.c_str(), l.c_str(), t.c_str(), n.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    const bool got = read(fd[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The segmented encoder on 1, 2 and all threads beside the encoder as one stream.
void parallelRows(const char *self, const std::string &corpusDir, std::uint64_t mib9)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("segments against one stream; %d cores; load average before: %s\n", cores, loadAverage().c_str());
    std::printf("%-8s %-8s %7s %14s %10s %9s %7s %9s %9s\n", "input", "codec", "threads", "packed", "vs stream",
                "comp MB/s", "x T1", "peak MiB", "limit");
    const struct {
        int level;
        std::uint64_t mib;
    } sets[] = {{5, 1024}, {9, mib9}};
    for (const auto &set : sets) {
        std::vector<int> counts{-1, 1, 2, cores};
        if (cores <= 2)
            counts.pop_back();
        double oneThreadSec = 0;
        std::uint64_t streamBytes = 0;
        for (const int t : counts) {
            Figures f;
            char input[16];
            std::snprintf(input, sizeof input, set.mib == 1024 ? "1GiB" : "%lluMiB",
                          static_cast<unsigned long long>(set.mib));
            const std::string codec = "lh5-l" + std::to_string(set.level);
            if (!streamInChild(self, corpusDir, '5', set.level, t, set.mib, f) || !f.ok) {
                std::printf("%-8s %-8s %7d failed\n", input, codec.c_str(), t);
                continue;
            }
            if (t < 0)
                streamBytes = f.packed;
            if (t == 1)
                oneThreadSec = f.compSec;
            char vsStream[16] = "-", speedup[16] = "-", limit[16] = "-";
            if (t > 0 && streamBytes)
                std::snprintf(vsStream, sizeof vsStream, "%+.3f%%",
                              100.0 * (static_cast<double>(f.packed) / static_cast<double>(streamBytes) - 1));
            if (t > 0 && oneThreadSec > 0)
                std::snprintf(speedup, sizeof speedup, "%.2fx", oneThreadSec / f.compSec);
            if (t > 0)
                std::snprintf(limit, sizeof limit, "%d", 64 + 16 * t);
            std::printf("%-8s %-8s %7s %14llu %10s %9.2f %7s %9.1f %9s\n", input, codec.c_str(),
                        t < 0 ? "stream" : std::to_string(t).c_str(), static_cast<unsigned long long>(f.packed),
                        vsStream, static_cast<double>(f.inBytes) / 1e6 / f.compSec, speedup, f.hwmKiB / 1024.0, limit);
            std::fflush(stdout);
        }
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::printf("stream: the encoder as one stream without segments; peak MiB: the process's VmHWM (the\n"
                "6 MB corpus it repeats from included); limit: 64 MiB + 16 MiB per thread.\n");
}

// Runs fn in a child; returns its figures and its peak resident memory in KiB.
template <typename Fn>
bool inChild(Fn fn, Figures &out, long &maxRssKiB)
{
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Figures f = fn();
        if (write(fd[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f))
            _exit(2);
        _exit(0);
    }
    close(fd[1]);
    const bool got = read(fd[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    close(fd[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    maxRssKiB = ru.ru_maxrss;
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `zlib6`: zlib level 6's figures on the same input in the same run (null: none), for the
// compression speed over deflate's and the decompression speed over inflate's.
void printRow(const std::string &set, const Codec &c, const Figures &f, long rss, long baseRss, const Figures *zlib6)
{
    const double mb = static_cast<double>(f.inBytes) / 1e6;
    char vsZlib[16] = "-", vsInflate[16] = "-", comp[16] = "-";
    if (f.compSec > 0)
        std::snprintf(comp, sizeof comp, "%.2f", mb / f.compSec);
    if (zlib6 && f.compSec > 0)
        std::snprintf(vsZlib, sizeof vsZlib, "%.2fx", zlib6->compSec / f.compSec);
    if (zlib6)
        std::snprintf(vsInflate, sizeof vsInflate, "%.2fx", zlib6->decompSec / f.decompSec);
    std::printf("%-8s %-10s %14llu %14llu %7.3f %9s %8s %9.2f %9s %9.1f %9.1f %s\n", set.c_str(), c.name.c_str(),
                static_cast<unsigned long long>(f.packed), static_cast<unsigned long long>(f.archive),
                static_cast<double>(f.packed) / static_cast<double>(f.inBytes), comp, vsZlib, mb / f.decompSec,
                vsInflate, rss / 1024.0, (rss - baseRss) / 1024.0, f.ok ? "" : "MISMATCH");
    std::fflush(stdout);
}

// Index of the row named `name` in `names`, or -1.
int rowOf(const std::vector<std::string> &names, const std::string &name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// The methods that have both a level 5 and a level 9 row: the pairs whose time ratio is
// printed.
std::vector<std::pair<int, int>> ratioPairs(const std::vector<std::string> &names)
{
    std::vector<std::pair<int, int>> pairs;
    for (const char m : {'5', '6', '7'}) {
        const int l5 = rowOf(names, std::string("lh") + m + "-l5");
        const int l9 = rowOf(names, std::string("lh") + m + "-l9");
        if (l5 >= 0 && l9 >= 0)
            pairs.push_back({l5, l9});
    }
    return pairs;
}

// Where the time goes: each input's compression speed (fastest run) by row, then for every
// method with both levels the time of level 9 over level 5's, and the largest ratio.
// `sec[k][i]`: row k's time for input i (0: failed).
void printPerFile(const std::vector<std::string> &names, const std::vector<std::pair<std::string, double>> &inputs,
                  const std::vector<std::vector<double>> &sec)
{
    const auto pairs = ratioPairs(names);
    std::printf("%-14s %9s", "file", "bytes");
    for (const auto &n : names)
        std::printf(" %10s", n.c_str());
    for (const auto &[l5, l9] : pairs)
        std::printf(" %9s", (names[static_cast<std::size_t>(l5)].substr(0, 3) + " l9/l5").c_str());
    std::printf("   (MB/s; time ratio)\n");
    std::vector<double> worst(pairs.size(), 0);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::printf("%-14s %9.0f", inputs[i].first.c_str(), inputs[i].second);
        for (std::size_t k = 0; k < names.size(); ++k)
            std::printf(" %10.2f", sec[k][i] > 0 ? inputs[i].second / 1e6 / sec[k][i] : 0.0);
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const double a = sec[static_cast<std::size_t>(pairs[p].first)][i];
            const double b = sec[static_cast<std::size_t>(pairs[p].second)][i];
            const double r = a > 0 && b > 0 ? b / a : 0.0;
            worst[p] = std::max(worst[p], r);
            std::printf(" %9.2f", r);
        }
        std::printf("\n");
    }
    if (!pairs.empty()) {
        std::printf("%-14s %9s", "largest ratio", "");
        for (std::size_t k = 0; k < names.size(); ++k)
            std::printf(" %10s", "");
        for (const double w : worst)
            std::printf(" %9.2f", w);
        std::printf("\n");
    }
}

// Bytes that do not compress, the same in every run.
Bytes randomBytes(std::size_t n)
{
    Bytes b(n);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto &v : b) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = static_cast<std::uint8_t>(x >> 32);
    }
    return b;
}

// The level 5 and level 9 rows of `rows` on 20 MiB of random data, as printPerFile() does
// for the corpus files.
void printRandomRatios(const std::vector<const Codec *> &rows)
{
    std::vector<std::string> names;
    std::vector<const Codec *> pairRows;
    for (const auto *c : rows)
        names.push_back(c->name);
    std::vector<std::string> used;
    for (const auto &[l5, l9] : ratioPairs(names)) {
        for (const int k : {l5, l9}) {
            pairRows.push_back(rows[static_cast<std::size_t>(k)]);
            used.push_back(names[static_cast<std::size_t>(k)]);
        }
    }
    if (pairRows.empty())
        return;
    const std::vector<Bytes> data{randomBytes(std::size_t{20} << 20)};
    std::vector<std::vector<double>> sec(pairRows.size(), std::vector<double>(1, 0.0));
    for (int r = 0; r < gRepeat; ++r)
        for (std::size_t k = 0; k < pairRows.size(); ++k) {
            Figures f;
            long rss = 0;
            if (inChild([&] { return measureOnce(*pairRows[k], data); }, f, rss) && f.ok)
                sec[k][0] = sec[k][0] > 0 ? std::min(sec[k][0], f.compSec) : f.compSec;
        }
    printPerFile(used, {{"random", static_cast<double>(data[0].size())}}, sec);
}

} // namespace

constexpr const char *kUsage =
    "usage: bench_codec [CORPUS_DIR] [--rows zlib-6,lh5-l5,lh7-l9,...] [--repeat N] [--corpus-only]\n"
    "                   [--per-file] [--threads N] [--gib] [--parallel [MIB9]]\n"
    "Our LHA codecs beside zlib on the corpus files (default tests/data/corpus); see bench/README.md.\n";

int main(int argc, char **argv)
{
    fs::path corpusDir = RENZOKU_CORPUS;
    bool corpusGiven = false;
    std::string only;
    bool gib = false;
    bool corpusOnly = false;
    bool perFile = false;
    bool parallel = false;
    int threads = -1; // not given
    std::uint64_t mib9 = 32;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            only = "," + std::string(argv[++i]) + ",";
        else if (a == "--repeat" && i + 1 < argc)
            gRepeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--corpus-only")
            corpusOnly = true;
        else if (a == "--per-file")
            perFile = true;
        else if (a == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (a == "--gib")
            gib = true;
        else if (a == "--stream-child")
            i += 4;
        else if (a == "--parallel") {
            parallel = true;
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])))
                mib9 = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a.starts_with("-")) {
            std::fprintf(stderr, "bench_codec: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            corpusDir = a;
            corpusGiven = true;
        }
    }
    if (!corpusGiven)
        if (int status = renzoku::testing::benchCorpusStatus("bench_codec", corpusDir))
            return status;

    // The per-file figures compare levels on one thread, where each is what it costs.
    gThreads = threads >= 0 ? static_cast<unsigned>(threads) : perFile ? 1u : 0u;

    std::vector<fs::path> paths;
    char **streamChild = nullptr; // METHOD LEVEL THREADS MIB
    for (int i = 1; i + 4 < argc; ++i)
        if (std::string(argv[i]) == "--stream-child")
            streamChild = argv + i + 1;
    for (const auto &sub : {"canterbury", "calgary"})
        if (fs::is_directory(corpusDir / sub))
            for (const auto &e : fs::directory_iterator(corpusDir / sub))
                if (e.is_regular_file())
                    paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "bench_codec: no corpus files under %s\n", corpusDir.c_str());
        return 1;
    }
    std::vector<Bytes> files;
    Bytes corpus;
    for (const auto &p : paths) {
        files.push_back(readFile(p));
        corpus.insert(corpus.end(), files.back().begin(), files.back().end());
    }
    if (streamChild) {
        files.clear();
        files.shrink_to_fit();
        const Codec c{"", false, methodOf(streamChild[0][0]), std::atoi(streamChild[1])};
        Figures f =
            measureStream(c, corpus, std::strtoull(streamChild[3], nullptr, 10) << 20, std::atoi(streamChild[2]));
        f.hwmKiB = peakResidentKiB();
        return write(1, &f, sizeof f) == static_cast<ssize_t>(sizeof f) ? 0 : 1;
    }
    if (parallel) {
        parallelRows(argv[0], corpusDir.string(), mib9);
        return 0;
    }
    Bytes large;
    while (large.size() < (std::size_t{32} << 20))
        large.insert(large.end(), corpus.begin(), corpus.end());
    const std::vector<Bytes> largeSet{large};

    std::vector<Codec> codecs = {
        {"read", false, unlha::Method::Lh0, 0},   {"zlib-6", true, unlha::Method::Lh0, 6},
        {"zlib-9", true, unlha::Method::Lh0, 9},  {"lh5-l5", false, unlha::Method::Lh5, 5},
        {"lh6-l5", false, unlha::Method::Lh6, 5}, {"lh7-l5", false, unlha::Method::Lh7, 5},
        {"lh5-l9", false, unlha::Method::Lh5, 9}, {"lh6-l9", false, unlha::Method::Lh6, 9},
        {"lh7-l9", false, unlha::Method::Lh7, 9},
    };

    // Other levels can be asked for by name: lh5-l7, zlib-1, ...
    for (std::size_t at = 1; at < only.size();) {
        const std::size_t comma = only.find(',', at);
        const std::string name = only.substr(at, comma - at);
        at = comma + 1;
        if (std::none_of(codecs.begin(), codecs.end(), [&](const Codec &c) { return c.name == name; })) {
            int lv = 0;
            char m = 0;
            if (std::sscanf(name.c_str(), "lh%c-l%d", &m, &lv) == 2 && m >= '5' && m <= '7' && lv >= 1 && lv <= 9)
                codecs.push_back({name, false,
                                  m == '5'   ? unlha::Method::Lh5
                                  : m == '6' ? unlha::Method::Lh6
                                             : unlha::Method::Lh7,
                                  lv});
            else if (std::sscanf(name.c_str(), "zlib-%d", &lv) == 1 && lv >= 1 && lv <= 9)
                codecs.push_back({name, true, unlha::Method::Lh0, lv});
        }
    }

    // Memory of the process with the inputs loaded and nothing compressed yet.
    Figures dummy;
    long baseRss = 0;
    inChild([] { return Figures{}; }, dummy, baseRss);

    std::printf("corpus: %zu files, %zu bytes; large input: %zu bytes (corpus x %zu)\n", files.size(), corpus.size(),
                large.size(), large.size() / corpus.size());
    std::printf("speed: fastest of %d runs per row, the rows taking turns;\n"
                "/zlib-6: compression speed over zlib level 6 on the same input; /inflate: decompression\n"
                "speed over zlib level 6's; read: the input read from memory through a 64 KiB buffer\n",
                gRepeat);
    std::printf("LHA rows on %s\n",
                gThreads == 0 ? "one thread per core" : (std::to_string(gThreads) + " thread(s)").c_str());
    std::printf("archive = packed + %llu header bytes + %llu end mark per file (estimate)\n",
                static_cast<unsigned long long>(kMemberOverhead), static_cast<unsigned long long>(kEndMark));
    std::printf("%-8s %-10s %14s %14s %7s %9s %8s %9s %9s %9s %9s\n", "input", "codec", "packed", "archive", "ratio",
                "comp MB/s", "/zlib-6", "dec MB/s", "/inflate", "rss MiB", "+codec");
    for (const auto *set : {"corpus", "large"}) {
        if (corpusOnly && std::string(set) == "large")
            continue;
        const auto &data = std::string(set) == "corpus" ? files : largeSet;
        std::vector<const Codec *> rows;
        for (const auto &c : codecs)
            if (only.empty() || only.find("," + c.name + ",") != std::string::npos)
                rows.push_back(&c);
        // The runs of the rows take turns, so that a busy spell of the machine slows every
        // row alike instead of the one that happened to be running.
        std::vector<Figures> best(rows.size());
        std::vector<long> rss(rows.size(), 0);
        std::vector<bool> failed(rows.size(), false);
        for (int r = 0; r < gRepeat; ++r) {
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const Codec &c = *rows[k];
                if (failed[k])
                    continue;
                Figures f;
                long childRss = 0;
                if (!inChild([&] { return measureOnce(c, data); }, f, childRss)) {
                    failed[k] = true;
                    continue;
                }
                rss[k] = std::max(rss[k], childRss);
                if (r == 0) {
                    best[k] = f;
                } else {
                    best[k].compSec = std::min(best[k].compSec, f.compSec);
                    for (std::size_t i = 0; i < Figures::kMaxFiles; ++i)
                        best[k].fileSec[i] = std::min(best[k].fileSec[i], f.fileSec[i]);
                    best[k].decompSec = std::min(best[k].decompSec, f.decompSec);
                    best[k].ok &= f.ok;
                }
            }
        }
        const Figures *zlib6 = nullptr;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (!failed[k] && rows[k]->name == "zlib-6")
                zlib6 = &best[k];
        if (perFile && std::string(set) == "corpus") {
            std::vector<std::string> names;
            for (const auto *c : rows)
                names.push_back(c->name);
            std::vector<std::pair<std::string, double>> perFileRows;
            for (std::size_t i = 0; i < files.size() && i < Figures::kMaxFiles; ++i)
                perFileRows.push_back({paths[i].filename().string(), static_cast<double>(files[i].size())});
            std::vector<std::vector<double>> sec(rows.size());
            for (std::size_t k = 0; k < rows.size(); ++k)
                for (std::size_t i = 0; i < perFileRows.size(); ++i)
                    sec[k].push_back(failed[k] ? 0.0 : best[k].fileSec[i]);
            printPerFile(names, perFileRows, sec);
            printRandomRatios(rows);
        }
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (failed[k])
                std::printf("%-8s %-10s failed\n", set, rows[k]->name.c_str());
            else
                printRow(set, *rows[k], best[k], rss[k], baseRss, zlib6);
        }
    }
    if (gib) {
        // A fresh process per row that holds nothing but the corpus (to repeat from), so that
        // its peak memory is the codec's plus 6 MB of source data.
        for (const char method : {'5', '6', '7'}) {
            Figures f;
            const Codec c{std::string("lh") + method + "-l5", false, methodOf(method), 5};
            if (streamInChild(argv[0], corpusDir.string(), method, 5, 0, 1024, f))
                printRow("1GiB", c, f, f.hwmKiB, 0, nullptr);
            else
                std::printf("1GiB     %-10s failed\n", c.name.c_str());
        }
    }
    std::printf("rss MiB: peak resident size of the children that ran the row (inputs included);\n"
                "+codec: the same minus a child that only holds the inputs.\n");
    if (gib)
        std::printf("1GiB rows: a fresh process holding only the corpus, streaming 1 GiB through the\n"
                    "encoder (one thread per core) into a temporary file and back through the decoder; rss is\n"
                    "its VmHWM (all of it).\n");
    return 0;
}
