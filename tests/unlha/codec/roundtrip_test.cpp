// Every encodable method at every level over a table of inputs decodes back to the input,
// with the CRC of the input, and never references data outside the window.
#include "fax_rows.h"
#include "memory_io.h"
#include "worker_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace unlha;
using unlha::test::compress;
using unlha::test::decompress;

using Input = std::vector<std::uint8_t>;

Input randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Input d(n);
    for (auto &b : d)
        b = static_cast<std::uint8_t>(rng());
    return d;
}

Input text(std::size_t n)
{
    static const char *words[] = {"the ", "quick ",   "brown ",  "fox ", "jumps ", "over ", "lazy ", "dog ",
                                  "and ", "archive ", "window ", "\n",   "of ",    "LHA ",  "table "};
    std::mt19937 rng(3);
    Input d;
    while (d.size() < n) {
        const char *w = words[rng() % std::size(words)];
        d.insert(d.end(), w, w + std::strlen(w));
    }
    d.resize(n);
    return d;
}

// A random block repeated at exactly `distance`, so that matches sit at the window edge.
Input repeatAt(std::size_t distance, std::size_t total)
{
    Input base = randomBytes(distance, 11);
    Input d;
    while (d.size() < total)
        d.insert(d.end(), base.begin(), base.end());
    d.resize(total);
    return d;
}

// Stretches that repeat at each short period in turn, so that the decoder copies matches
// with every kind of overlap (one byte, under 8, 8 to 15, 16 and more).
Input shortPeriods()
{
    Input d;
    unsigned seed = 20;
    for (const std::size_t period : {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 31}) {
        const Input base = randomBytes(period, seed++);
        for (std::size_t k = 0; k < 3000; ++k)
            d.push_back(base[k % period]);
    }
    return d;
}

struct Case {
    std::string name;
    Input data;
};

const std::vector<Case> &inputs()
{
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        c.push_back({"empty", {}});
        c.push_back({"one_byte", {0x41}});
        c.push_back({"three_same", {7, 7, 7}});
        c.push_back({"run_of_zeros", Input(300000, 0)});
        c.push_back({"random", randomBytes(100000, 1)});
        c.push_back({"text", text(200000)});
        Input longRep = randomBytes(70000, 5);
        longRep.insert(longRep.end(), longRep.begin(), longRep.end());
        c.push_back({"long_repeat_over_64k", longRep});
        c.push_back({"distance_8192", repeatAt(8192, 40000)});
        c.push_back({"distance_32768", repeatAt(32768, 120000)});
        c.push_back({"distance_65536", repeatAt(65536, 200000)});
        Input mixed = text(50000);
        Input r = randomBytes(30000, 9);
        mixed.insert(mixed.end(), r.begin(), r.end());
        mixed.insert(mixed.end(), 5000, 0x20);
        c.push_back({"mixed", mixed});
        c.push_back({"short_periods", shortPeriods()});
        return c;
    }();
    return cases;
}

struct Param {
    Method method;
    int level;
    std::size_t input;
};

void PrintTo(const Param &p, std::ostream *os)
{
    *os << methodId(p.method) << " -l" << p.level << " " << inputs()[p.input].name;
}

class RoundTrip : public ::testing::TestWithParam<Param> {};

TEST_P(RoundTrip, DecodesToTheInput)
{
    const auto [m, level, idx] = GetParam();
    const Input &in = inputs()[idx].data;
    EncodeResult er;
    const Input packed = compress(m, in, level, &er);
    EXPECT_FALSE(er.gaveUp);
    EXPECT_EQ(er.inputBytes, in.size());
    EXPECT_EQ(er.outputBytes, packed.size());
    EXPECT_EQ(er.crc, crc16(0, in.data(), in.size()));
    DecodeResult dr;
    const Input out = decompress(m, packed, in.size(), &dr);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_TRUE(out == in);
    EXPECT_EQ(dr.crc, er.crc);
    if (m != Method::Lh0 && in.size() > 1000) {
        EXPECT_LT(packed.size(), in.size() + in.size() / 50 + 64);
    }
}

std::vector<Param> allParams()
{
    std::vector<Param> p;
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7})
        for (int level = 1; level <= 9; ++level)
            for (std::size_t i = 0; i < inputs().size(); ++i)
                p.push_back({m, level, i});
    for (std::size_t i = 0; i < inputs().size(); ++i)
        p.push_back({Method::Lh0, 5, i});
    return p;
}

INSTANTIATE_TEST_SUITE_P(AllMethods, RoundTrip, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param> &i) {
                             return std::string(methodId(i.param.method).substr(1, 3)) + "_l" +
                                    std::to_string(i.param.level) + "_" + inputs()[i.param.input].name;
                         });

TEST(Encode, CompressesRedundantData)
{
    const Input zeros(1 << 20, 0);
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7}) {
        EXPECT_LT(compress(m, zeros).size(), 2000u);
        EXPECT_LT(compress(m, text(200000)).size(), 200000u / 3);
    }
}

TEST(Encode, GivesUpAboveTheLimit)
{
    const Input noise = randomBytes(300000, 2);
    for (Method m : {Method::Lh0, Method::Lh5, Method::Lh7}) {
        test::MemoryReader r(noise);
        test::MemoryWriter w;
        EncodeOptions o;
        o.giveUpAbove = noise.size() / 2;
        const EncodeResult er = encode(m, r, w, o);
        EXPECT_TRUE(er.gaveUp);
        // It stopped soon after passing the limit instead of compressing everything.
        EXPECT_LT(w.data.size(), noise.size() / 2 + 70000);
    }
}

TEST(Encode, ReportsProgressUpToTheInputSize)
{
    const Input in = text(1 << 20);
    for (int level : {1, 5, 9}) {
        test::MemoryReader r(in);
        test::MemoryWriter w;
        EncodeOptions o;
        o.level = level;
        std::vector<std::uint64_t> seen;
        o.progress = [&](std::uint64_t n) { seen.push_back(n); };
        encode(Method::Lh5, r, w, o);
        ASSERT_GE(seen.size(), 2u) << level;
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), in.size());
    }
}

// The archiver passes the file's size as a hint for table sizes; a file that grew since
// must still come out whole (the smaller tables only lose candidates).
TEST(Encode, AHintBelowTheTrueSizeStillRoundTrips)
{
    Input in = text(250000);
    const Input rep = randomBytes(40000, 3);
    for (int k = 0; k < 3; ++k)
        in.insert(in.end(), rep.begin(), rep.end());
    const struct {
        Method method;
        int level;
    } cases[] = {{Method::Lh5, 1}, {Method::Lh5, 5}, {Method::Lh5, 9}, {Method::Lh6, 5}, {Method::Lh7, 5}};
    for (const auto &c : cases) {
        test::MemoryReader r(in, 7919);
        test::MemoryWriter w;
        EncodeOptions o;
        o.level = c.level;
        o.sizeHint = 100;
        const EncodeResult er = encode(c.method, r, w, o);
        EXPECT_EQ(er.inputBytes, in.size());
        EXPECT_LT(w.data.size(), in.size() / 2) << methodId(c.method) << " -l" << c.level;
        EXPECT_TRUE(test::decompress(c.method, w.data, in.size()) == in) << methodId(c.method) << " -l" << c.level;
    }
}

// A member of several segments: text, noise and a run across segment boundaries.
Input severalSegments()
{
    Input d = text(1500000);
    const Input noise = randomBytes(300000, 4);
    d.insert(d.end(), noise.begin(), noise.end());
    d.insert(d.end(), 400000, 0);
    const Input more = text(500000);
    d.insert(d.end(), more.begin(), more.end());
    return d;
}

// The segments are compressed side by side; the archive must be the same whatever the
// number of threads and however the input arrives, and decode back.
TEST(Encode, TheOutputDoesNotDependOnTheThreadCount)
{
    const Input in = severalSegments();
    const Input forNine = text(1200000);
    // Runs become common and rare again within segments: the parse changes with them.
    Input image = test::faxRows(2500000, 3);
    image.insert(image.begin() + 1400000, in.begin(), in.begin() + 600000);
    const struct {
        Method method;
        int level;
        const Input &data;
    } cases[] = {{Method::Lh5, 1, in},      {Method::Lh5, 5, in},    {Method::Lh6, 5, in},   {Method::Lh7, 5, in},
                 {Method::Lh7, 9, forNine}, {Method::Lh5, 5, image}, {Method::Lh7, 9, image}};
    const auto caller = std::this_thread::get_id();
    for (const auto &c : cases) {
        Input first;
        for (unsigned threads : {1u, 2u, 8u}) {
            test::MemoryReader r(c.data, 7919);
            test::MemoryWriter w;
            EncodeOptions o;
            o.level = c.level;
            o.threads = threads;
            o.sizeHint = c.data.size();
            std::vector<std::uint64_t> seen;
            bool onCaller = true;
            o.progress = [&](std::uint64_t n) {
                seen.push_back(n);
                onCaller &= std::this_thread::get_id() == caller;
            };
            const EncodeResult er = encode(c.method, r, w, o);
            const std::string what = std::string(methodId(c.method)) + " -l" + std::to_string(c.level) + " " +
                                     std::to_string(threads) + " threads";
            EXPECT_FALSE(er.gaveUp) << what;
            EXPECT_EQ(er.inputBytes, c.data.size()) << what;
            EXPECT_EQ(er.crc, crc16(0, c.data.data(), c.data.size())) << what;
            EXPECT_EQ(er.outputBytes, w.data.size()) << what;
            EXPECT_TRUE(onCaller) << what;
            ASSERT_FALSE(seen.empty()) << what;
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << what;
            EXPECT_EQ(seen.back(), c.data.size()) << what;
            if (threads == 1) {
                first = w.data;
                EXPECT_TRUE(decompress(c.method, w.data, c.data.size()) == c.data) << what;
            } else {
                EXPECT_TRUE(w.data == first) << what;
            }
        }
    }
}

// Threads of this process, as the system counts them.
unsigned processThreads()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
        if (key == "Threads:") {
            unsigned n = 0;
            status >> n;
            return n;
        }
    return 0;
}

// A reader that waits at `meetAt` bytes until every member packed beside it is there too,
// then notes how many threads the process holds.
struct MeetingReader : ByteReader {
    MeetingReader(const Input &d, std::size_t meetAt, std::latch &all)
        : inner(d, 65536),
          meetAt(meetAt),
          all(all)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        if (!met && inner.pos >= meetAt) {
            met = true;
            all.arrive_and_wait();
        }
        if (met)
            seen = std::max(seen, processThreads());
        return inner.read(buf, n);
    }
    test::MemoryReader inner;
    std::size_t meetAt;
    std::latch &all;
    bool met = false;
    unsigned seen = 0;
};

// Members packed side by side, each asking for eight threads, share the cores: beyond each
// member's first worker, no more compress than the process has cores (or than one member
// asked for). The output is still the same.
TEST(Encode, MembersPackedAtOnceShareTheCores)
{
    constexpr unsigned kMembers = 3;
    constexpr unsigned kThreads = 8;
    const unsigned limit = std::max(kThreads, std::max(1u, std::thread::hardware_concurrency()));
    const unsigned before = processThreads();
    ASSERT_GT(before, 0u) << "no thread count in /proc/self/status";
    // By the meeting, each member has queued more segments than it asks threads for.
    const Input in = text(12u << 20);
    std::latch all(kMembers);
    std::vector<std::unique_ptr<MeetingReader>> readers;
    std::vector<test::MemoryWriter> out(kMembers);
    std::vector<std::thread> members;
    for (unsigned k = 0; k < kMembers; ++k)
        readers.push_back(std::make_unique<MeetingReader>(in, (kThreads + 2u) << 20, all));
    for (unsigned k = 0; k < kMembers; ++k)
        members.emplace_back([&, k] {
            EncodeOptions o;
            o.level = 1;
            o.threads = kThreads;
            encode(Method::Lh5, *readers[k], out[k], o);
        });
    for (auto &t : members)
        t.join();
    unsigned most = 0;
    for (const auto &r : readers)
        most = std::max(most, r->seen);
    // The threads of the members themselves do not compress.
    const unsigned workers = most - before - kMembers;
    EXPECT_LE(workers, limit + kMembers - 1);
    EXPECT_GE(workers, kMembers);
    // Every slot is given back, or the next members would get one worker each.
    EXPECT_EQ(lh::workerSlotsTaken(), 0u);
    EXPECT_TRUE(out[1].data == out[0].data);
    EXPECT_TRUE(out[2].data == out[0].data);
    EXPECT_TRUE(decompress(Method::Lh5, out[0].data, in.size()) == in);
}

// A reader that fails after `failAt` bytes, as a file whose disk goes away.
struct FailingReader : ByteReader {
    FailingReader(const Input &d, std::size_t failAt)
        : inner(d, 65536),
          failAt(failAt)
    {}
    std::size_t read(std::uint8_t *buf, std::size_t n) override
    {
        if (inner.pos >= failAt)
            throw std::runtime_error("read failed");
        return inner.read(buf, n);
    }
    test::MemoryReader inner;
    std::size_t failAt;
};

// With segments on worker threads, a read error still reaches the caller (after the
// workers have stopped), and data that does not compress is given up on.
TEST(Encode, SegmentsStopOnAReadErrorAndOnIncompressibleData)
{
    const Input in = severalSegments();
    for (unsigned threads : {1u, 4u}) {
        FailingReader r(in, 2500000);
        test::MemoryWriter w;
        EncodeOptions o;
        o.threads = threads;
        EXPECT_THROW(encode(Method::Lh5, r, w, o), std::runtime_error) << threads;

        const Input noise = randomBytes(3u << 20, 8);
        test::MemoryReader nr(noise);
        test::MemoryWriter nw;
        o.giveUpAbove = noise.size();
        const EncodeResult er = encode(Method::Lh5, nr, nw, o);
        EXPECT_TRUE(er.gaveUp) << threads;
    }
}

// A run of one byte costs next to nothing a token, whatever its length and wherever it
// ends, and the optimal parse never writes more than level 5.
TEST(Encode, RunsOfOneByteCostAlmostNothing)
{
    const Input zeros(20u << 20, 0);
    Input textThenRun = text(30000);
    textThenRun.insert(textThenRun.end(), 1 + 256 * 3000, 'x');
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7}) {
        const std::size_t five = compress(m, zeros, 5).size();
        const std::size_t nine = compress(m, zeros, 9).size();
        EXPECT_LE(five, 2000u) << methodId(m);
        EXPECT_LE(nine, five) << methodId(m);
        const Input packed = compress(m, textThenRun, 5);
        EXPECT_LE(packed.size(), compress(m, text(30000), 5).size() + 200) << methodId(m);
        EXPECT_TRUE(decompress(m, packed, textThenRun.size()) == textThenRun) << methodId(m);
    }
}

TEST(Encode, RefusesMethodsItCannotWrite)
{
    const Input in{1, 2, 3};
    for (Method m : {Method::Lh1, Method::Lh4, Method::Lhd, Method::Lzs, Method::Lz5}) {
        test::MemoryReader r(in);
        test::MemoryWriter w;
        EXPECT_THROW(encode(m, r, w), std::invalid_argument);
    }
}

} // namespace
