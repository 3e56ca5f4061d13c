// Header encoding and decoding for levels 0, 1 and 2, and the header facts readers depend on.
#include <gtest/gtest.h>

#include <algorithm>

#include "format/member_header.h"
#include "format_test_util.h"

namespace unlha {
namespace {

using test::Bytes;

MemberHeader sample(std::string path, std::string method = "-lh5-")
{
    MemberHeader h;
    h.methodId = std::move(method);
    h.path = std::move(path);
    h.packedSize = 1234;
    h.originalSize = 5678;
    h.crc = 0xBEEF;
    h.mtime = 1600000000; // even: level 0 keeps DOS time in 2-second steps
    h.unixMode = 0100640;
    return h;
}

HeaderParse decodeAll(const Bytes &b)
{
    return decodeHeader(b.data(), b.size());
}

// The ext headers of an encoded level-1 or level-2 header, in order.
std::vector<std::uint8_t> extTypes(const Bytes &b, int level)
{
    std::vector<std::uint8_t> types;
    std::size_t pos = level == 2 ? 24 : static_cast<std::size_t>(b[0]);
    std::size_t size = b[pos] | (b[pos + 1] << 8);
    pos += 2;
    while (size != 0 && pos + size <= b.size()) {
        types.push_back(b[pos]);
        std::size_t next = b[pos + size - 2] | (b[pos + size - 1] << 8);
        pos += size;
        size = next;
    }
    return types;
}

struct RoundTripCase {
    const char *what;
    std::string path;
    std::string method;
    bool withMode;
    bool utf8;
};

class HeaderRoundTrip : public ::testing::TestWithParam<std::tuple<int, RoundTripCase>> {};

TEST_P(HeaderRoundTrip, DecodesWhatWasEncoded)
{
    auto [level, c] = GetParam();
    MemberHeader h = sample(c.path, c.method);
    if (h.isDirectory())
        h.packedSize = h.originalSize = h.crc = 0;
    if (!c.withMode)
        h.unixMode.reset();
    HeaderWriteOptions o;
    o.level = level;
    o.utf8Names = c.utf8;
    if (level == 0 && c.utf8) { // level 0 cannot mark a name as UTF-8
        EXPECT_THROW(encodeHeader(h, o), HeaderError);
        return;
    }
    Bytes b = encodeHeader(h, o);
    HeaderParse r = decodeAll(b);
    ASSERT_EQ(r.status, HeaderParse::Status::Ok) << r.error;
    const MemberHeader &d = r.header;
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.methodId, c.method);
    EXPECT_EQ(d.packedSize, h.packedSize);
    EXPECT_EQ(d.originalSize, h.originalSize);
    EXPECT_EQ(d.crc, h.crc);
    EXPECT_EQ(d.mtime, h.mtime);
    EXPECT_EQ(d.level, level);
    EXPECT_EQ(d.headerSize, b.size());
    EXPECT_EQ(d.unixMode, h.unixMode);
    EXPECT_FALSE(d.absolutePath);
    if (level > 0) {
        EXPECT_EQ(d.codePage, c.utf8 ? 65001u : 932u);
    }

    // Every byte counts: a flipped byte never decodes as the same, valid header.
    for (std::size_t i = 0; i < b.size(); ++i) {
        Bytes f = b;
        f[i] ^= 0x01;
        HeaderParse rf = decodeAll(f);
        // Byte 26 is the type of ext 0x00: changed, the header simply has no CRC to check,
        // which readers accept at level 2.
        if (rf.status == HeaderParse::Status::Ok && level == 2 && i != 26) {
            ADD_FAILURE() << "flipped byte " << i << " still decodes";
        }
        if (rf.status == HeaderParse::Status::Ok && level < 2) { // only bytes outside sum/CRC can pass
            EXPECT_TRUE(rf.header.path != d.path || rf.header.packedSize != d.packedSize || i < 2) << i;
        }
    }
    // A header cut short anywhere asks for more or fails; it never decodes.
    for (std::size_t n = 0; n < b.size(); ++n) {
        EXPECT_NE(decodeHeader(b.data(), n).status, HeaderParse::Status::Ok) << n;
    }
}

const RoundTripCase kRoundTrips[] = {
    {"plain", "readme.txt", "-lh5-", true, false},
    {"nested", "src/deep/dir/main.c", "-lh7-", true, false},
    {"no mode", "a.bin", "-lh0-", false, false},
    {"directory", "top/sub", "-lhd-", true, false},
    {"unknown method", "x.pm2", "-pm2-", true, false},
    {"cp932 folders", "表/ソ/ﾃｽﾄ.txt", "-lh6-", true, false},
    {"utf-8 names", "表/ソ/café.txt", "-lh5-", true, true},
};

INSTANTIATE_TEST_SUITE_P(Levels, HeaderRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kRoundTrips)),
                         [](const auto &info) {
                             std::string n =
                                 "L" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).what;
                             for (auto &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(HeaderFacts, Level2LengthIsNeverAMultipleOf256)
{
    // Sweep name lengths across several multiples of 256, with and without folders and mode.
    int grown = 0;
    for (int withDir = 0; withDir < 2; ++withDir) {
        for (std::size_t n = 1; n < 1100; ++n) {
            MemberHeader h = sample((withDir ? "dir/" : "") + std::string(n, 'a'));
            if (n % 3 == 0)
                h.unixMode.reset();
            Bytes b = encodeHeader(h, {});
            ASSERT_NE(b.size() % 256, 0u) << n;
            HeaderParse r = decodeAll(b);
            ASSERT_EQ(r.status, HeaderParse::Status::Ok) << n << " " << r.error;
            ASSERT_EQ(r.header.headerSize, b.size());
            // The header ends where its ext chain ends: nothing is padded after the chain.
            if (b.size() % 256 == 1)
                ++grown;
        }
    }
    EXPECT_GT(grown, 0); // the sweep did meet the lengths that needed the extra byte
}

TEST(HeaderFacts, Byte19Is0x20AndOsIdIsU)
{
    for (int level : {1, 2}) {
        HeaderWriteOptions o;
        o.level = level;
        MemberHeader h = sample("name.txt");
        h.dosAttributes = 0x21; // a read-only file: the attribute goes to ext 0x40, not byte 19
        Bytes b = encodeHeader(h, o);
        EXPECT_EQ(b[19], 0x20) << level;
        std::size_t osAt = level == 2 ? 23 : 24 + b[21];
        EXPECT_EQ(b[osAt], 'U') << level;
        HeaderParse r = decodeAll(b);
        ASSERT_EQ(r.status, HeaderParse::Status::Ok);
        EXPECT_EQ(r.header.dosAttributes, 0x21);
        EXPECT_EQ(r.header.osId, 'U');
    }
}

TEST(HeaderFacts, ExtHeader0x00IsAlwaysWrittenFirst)
{
    for (int level : {1, 2}) {
        for (const char *path : {"a", "dir/b.txt", "表.txt", "é"}) {
            HeaderWriteOptions o;
            o.level = level;
            MemberHeader h = sample(path);
            h.unixMode.reset();
            auto types = extTypes(encodeHeader(h, o), level);
            ASSERT_FALSE(types.empty());
            EXPECT_EQ(types[0], 0x00) << level << " " << path;
        }
    }
}

TEST(HeaderFacts, ExtHeadersPerLevel)
{
    MemberHeader h = sample("dir/é.txt");
    auto l2 = extTypes(encodeHeader(h, {}), 2);
    EXPECT_EQ(l2, (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0x46, 0x44, 0x50}));
    HeaderWriteOptions o1;
    o1.level = 1;
    auto l1 = extTypes(encodeHeader(h, o1), 1);
    EXPECT_EQ(l1, (std::vector<std::uint8_t>{0x00, 0x02, 0x46, 0x44, 0x50, 0x54}));
    HeaderWriteOptions u;
    u.utf8Names = true; // UTF-8 holds every name: no UTF-16 copy
    EXPECT_EQ(extTypes(encodeHeader(h, u), 2), (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0x46, 0x50}));
}

TEST(HeaderFacts, LengthDependsOnlyOnNameAndSizeClass)
{
    for (int level : {0, 1, 2}) {
        HeaderWriteOptions o;
        o.level = level;
        MemberHeader a = sample("some/file.dat");
        MemberHeader b = a;
        b.packedSize = 0xFFFF0000u;
        b.originalSize = 0;
        b.crc = 0;
        b.mtime = 0;
        b.methodId = "-lh0-";
        EXPECT_EQ(encodeHeader(a, o).size(), encodeHeader(b, o).size()) << level;
    }
    HeaderWriteOptions large;
    large.largeSizes = true;
    MemberHeader a = sample("f"), b = sample("f");
    b.packedSize = 5ull << 32;
    b.originalSize = 6ull << 32;
    EXPECT_EQ(encodeHeader(a, large).size(), encodeHeader(b, large).size());
}

TEST(HeaderFacts, SizesOf4GiBAndMore)
{
    MemberHeader h = sample("big.bin");
    h.packedSize = (5ull << 32) + 17;
    h.originalSize = (7ull << 32) + 3;
    HeaderParse r = decodeAll(encodeHeader(h, {}));
    ASSERT_EQ(r.status, HeaderParse::Status::Ok);
    EXPECT_EQ(r.header.packedSize, h.packedSize);
    EXPECT_EQ(r.header.originalSize, h.originalSize);
    for (int level : {0, 1}) {
        HeaderWriteOptions o;
        o.level = level;
        EXPECT_THROW(encodeHeader(h, o), HeaderError) << level;
    }
}

TEST(HeaderFacts, RefusesWhatALevelCannotHold)
{
    HeaderWriteOptions l0;
    l0.level = 0;
    EXPECT_NO_THROW(encodeHeader(sample(std::string(221, 'n')), l0));
    EXPECT_THROW(encodeHeader(sample(std::string(222, 'n')), l0), HeaderError);
    // Long level-1 names move to ext 0x01 instead.
    HeaderWriteOptions l1;
    l1.level = 1;
    Bytes b = encodeHeader(sample(std::string(300, 'n')), l1);
    EXPECT_EQ(b[21], 0);
    HeaderParse r = decodeAll(b);
    ASSERT_EQ(r.status, HeaderParse::Status::Ok);
    EXPECT_EQ(r.header.path, std::string(300, 'n'));
    EXPECT_THROW(encodeHeader(sample(std::string(70000, 'n')), {}), HeaderError);
    EXPECT_THROW(encodeHeader(sample(""), {}), HeaderError);
}

TEST(HeaderDecode, SkipsUnknownExtHeadersAndReadsLevel3)
{
    std::vector<test::RawExt> exts = {
        {0x7E, test::bytesOf("unknown")},
        {0x01, test::bytesOf("name.txt")},
        {0x3F, test::bytesOf("a comment")},
        {0x02, test::bytesOf("d1\xFF"
                             "d2\xFF")},
        {0x54, {0x10, 0x20, 0x30, 0x40}}, // ignored at level 2: the base time counts
    };
    for (int level : {2, 3}) {
        Bytes b = level == 2 ? test::rawLevel2("-lh5-", 10, 20, 0x1234, exts)
                             : test::rawLevel3("-lh5-", 10, 20, 0x1234, exts);
        HeaderParse r = decodeAll(b);
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << level << r.error;
        EXPECT_EQ(r.header.path, "d1/d2/name.txt");
        EXPECT_EQ(r.header.packedSize, 10u);
        EXPECT_EQ(r.header.headerSize, b.size());
        EXPECT_EQ(r.header.level, level);
    }
}

// The segment record goes into levels 1 and 2 and comes back; written void, it keeps its
// size and reads as none; one that is not version 1 over 1 MiB segments is not read.
TEST(HeaderDecode, SegmentRecord)
{
    for (int level : {0, 1, 2}) {
        MemberHeader h = sample("big.bin");
        h.level = level;
        h.segmentBits = {8000123, 7999, 1};
        HeaderWriteOptions opt;
        opt.level = level;
        const Bytes b = encodeHeader(h, opt);
        HeaderParse r = decodeAll(b);
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << level << r.error;
        EXPECT_EQ(r.header.segmentBits, level ? h.segmentBits : std::vector<std::uint32_t>{}) << level;
        if (level == 0)
            continue;
        const auto types = extTypes(b, level);
        EXPECT_NE(std::find(types.begin(), types.end(), kSegmentRecordExt), types.end()) << level;
        h.segmentRecordVoid = true;
        const Bytes v = encodeHeader(h, opt);
        EXPECT_EQ(v.size(), b.size()) << level;
        r = decodeAll(v);
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << level << r.error;
        EXPECT_TRUE(r.header.segmentBits.empty()) << level;
    }
    const std::vector<Bytes> unread = {
        {1, 20, 1, 2, 3},    // not whole entries
        {1, 21, 1, 2, 3, 4}, // other segments
        {2, 20, 1, 2, 3, 4}, // another version
        {1, 20},             // no entry
    };
    for (const Bytes &data : unread) {
        const Bytes b =
            test::rawLevel2("-lh5-", 10, 20, 0x1234, {{0x01, test::bytesOf("n")}, {kSegmentRecordExt, data}});
        HeaderParse r = decodeAll(b);
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << r.error;
        EXPECT_TRUE(r.header.segmentBits.empty());
    }
}

TEST(HeaderDecode, HonoursUtf16AndCodePageHeaders)
{
    struct Case {
        const char *what;
        std::vector<test::RawExt> exts;
        std::string path;
    } cases[] = {
        {"no code page: CP932",
         {{0x01, test::bytesOf("\x95\x5C.txt")}, {0x02, test::bytesOf("\x83\x5C\xFF")}},
         "ソ/表.txt"},
        {"65001", {{0x01, test::bytesOf("é.txt")}, {0x46, {0xE9, 0xFD, 0, 0}}}, "é.txt"},
        {"1252", {{0x01, test::bytesOf("\xE9.txt")}, {0x46, {0xE4, 0x04, 0, 0}}}, "é.txt"},
        {"0x44 over 0x01", {{0x01, test::bytesOf("_.txt")}, {0x44, {0xE9, 0, '.', 0, 't', 0}}}, "é.t"},
        {"0x45 folders",
         {{0x01, test::bytesOf("f")},
          {0x02, test::bytesOf("_\xFF")},
          {0x45, {0x68, 0x88, 0xFF, 0xFF, 0x3D, 0xD8, 0x00, 0xDE, 0xFF, 0xFF}}},
         "表/😀/f"},
        {"leading 0xFF: absolute", {{0x01, test::bytesOf("f")}, {0x02, test::bytesOf("\xFFtmp\xFF")}}, "tmp/f"},
        {"dot-dot kept for the extractor", {{0x01, test::bytesOf("f")}, {0x02, test::bytesOf("..\xFF")}}, "../f"},
    };
    for (const auto &c : cases) {
        HeaderParse r = decodeAll(test::rawLevel2("-lh0-", 0, 0, 0, c.exts));
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << c.what << r.error;
        EXPECT_EQ(r.header.path, c.path) << c.what;
        EXPECT_EQ(r.header.absolutePath, std::string(c.what).find("absolute") != std::string::npos) << c.what;
    }
}

TEST(HeaderDecode, Level0PathsSplitPerCp932Character)
{
    struct {
        std::string raw, path, prefix;
        bool emptyName = false;
    } cases[] = {
        {"\x95\x5C\\\x83\x5C.txt", "表/ソ.txt", ""},
        {"DIR\\SUB\\F.TXT", "DIR/SUB/F.TXT", ""},
        {"\\ROOT.TXT", "ROOT.TXT", "\\"},
        {"C:\\WIN\\X", "WIN/X", "C:\\"},
        {"C:NAME.TXT", "NAME.TXT", "C:"},
        {"\\\\\\TWO.TXT", "TWO.TXT", "\\"},
        {"/Volume/docs/a", "Volume/docs/a", "/"},
        {"\xFF"
         "docs\xFF"
         "b",
         "docs/b", "/"},
        {"unix/style", "unix/style", ""},
        {"name\0comment", "name", ""},
        {"FOLDER\\", "FOLDER", "", true},
        {"\x95\x5C", "表", ""}, // a trail byte 0x5C ends no folder
        {"", "", "", true},
    };
    for (const auto &c : cases) {
        HeaderParse r = decodeAll(test::rawLevel0("-lh0-", 0, 0, 0, c.raw));
        ASSERT_EQ(r.status, HeaderParse::Status::Ok) << c.path << r.error;
        EXPECT_EQ(r.header.path, c.path);
        EXPECT_EQ(r.header.storedPrefix, c.prefix) << c.path;
        EXPECT_EQ(r.header.absolutePath, !c.prefix.empty()) << c.path;
        EXPECT_EQ(r.header.emptyName, c.emptyName) << c.path;
    }
}

// An OS-9/68k port leaves the chain's final zero size out of the level-2 total: accepted
// exactly when the chain ends two bytes past it; other wrong totals stay refused.
TEST(HeaderDecode, Level2TotalTwoShort)
{
    const Bytes ok = test::rawLevel2("-lh0-", 0, 0, 0, {{0x01, test::bytesOf("f")}}, false);
    for (int shortBy : {1, 2, 3, 4}) {
        Bytes b = ok;
        b[0] = static_cast<std::uint8_t>(b[0] - shortBy);
        HeaderParse r = decodeAll(b);
        if (shortBy == 2) {
            ASSERT_EQ(r.status, HeaderParse::Status::Ok) << r.error;
            EXPECT_EQ(r.header.headerSize, ok.size());
            EXPECT_EQ(r.header.path, "f");
        } else {
            EXPECT_EQ(r.status, HeaderParse::Status::Bad) << shortBy;
        }
    }
}

TEST(HeaderDecode, RejectsBrokenChains)
{
    Bytes ok = test::rawLevel2("-lh0-", 0, 0, 0, {{0x01, test::bytesOf("f")}}, false);
    ASSERT_EQ(decodeAll(ok).status, HeaderParse::Status::Ok);
    Bytes tooShort = ok;
    tooShort[24] = 2; // an ext header smaller than its own type and size fields
    EXPECT_EQ(decodeAll(tooShort).status, HeaderParse::Status::Bad);
    Bytes pastEnd = ok;
    pastEnd[24] = 200;
    EXPECT_EQ(decodeAll(pastEnd).status, HeaderParse::Status::Bad);
    Bytes level9 = ok;
    level9[20] = 9;
    EXPECT_EQ(decodeAll(level9).status, HeaderParse::Status::Bad);
    Bytes noMethod = ok;
    noMethod[2] = 'x';
    EXPECT_EQ(decodeAll(noMethod).status, HeaderParse::Status::Bad);
    EXPECT_EQ(decodeAll(Bytes{0x00, 0x12}).status, HeaderParse::Status::EndMark);
}

TEST(DosTime, RoundTripsAndClamps)
{
    for (std::int64_t t : {315532800ll + 86400, 1262322000ll, 1600000000ll, 4102444800ll}) {
        EXPECT_EQ(dosToUnixTime(unixToDosTime(t)), t);
    }
    EXPECT_EQ(unixToDosTime(0), unixToDosTime(-5)); // before 1980: the earliest DOS time
    EXPECT_EQ(dosToUnixTime(0), 0);
}

} // namespace
} // namespace unlha
