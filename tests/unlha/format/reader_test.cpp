// The archive walk: offsets, the end mark, and damaged input of every kind.
#include <cerrno>
#include <gtest/gtest.h>

#include "format/archive_reader.h"
#include "format/file_io.h"
#include "format_test_util.h"

namespace unlha {
namespace {

using test::Bytes;

ArchiveScan scan(const Bytes &b)
{
    MemorySource src(b.data(), b.size());
    return scanArchive(src);
}

const std::vector<test::StoredMember> kMembers = {
    {"first.txt", test::bytesOf("the first member\n"), 2},
    {"dir/second.bin", test::randomBytes(300), 1},
    {"表/third", test::bytesOf("x"), 0},
};

TEST(ArchiveReader, WalksMembersAndFindsTheEndMark)
{
    Bytes a = test::storedArchive(kMembers);
    ArchiveScan s = scan(a);
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.members.size(), 3u);
    EXPECT_EQ(s.members[0].headerOffset, 0u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.members[i].path, kMembers[i].path);
        EXPECT_EQ(s.members[i].level, kMembers[i].level);
        EXPECT_EQ(s.members[i].packedSize, kMembers[i].data.size());
        if (i > 0) {
            EXPECT_EQ(s.members[i].headerOffset, s.members[i - 1].endOffset());
        }
    }
    EXPECT_TRUE(s.hasEndMark);
    EXPECT_EQ(s.endOffset, a.size() - 1);
    EXPECT_EQ(s.members[2].endOffset(), s.endOffset);

    MemorySource src(a.data(), a.size());
    for (std::size_t i = 0; i < 3; ++i) {
        struct Sink : ByteWriter {
            Bytes got;
            void write(const std::uint8_t *b, std::size_t n) override { got.insert(got.end(), b, b + n); }
        } sink;
        MemberDecode d = decodeMember(src, s.members[i], sink);
        EXPECT_TRUE(d.crcOk);
        EXPECT_EQ(sink.got, kMembers[i].data);
    }
}

TEST(ArchiveReader, WhatFollowsTheLastMemberMakesTheArchiveOkOrDamaged)
{
    Bytes a = test::storedArchive(kMembers);
    Bytes noMark(a.begin(), a.end() - 1);
    struct Case {
        const char *what;
        Bytes bytes;
        ArchiveScan::Status status;
        std::size_t members;
    } cases[] = {
        {"empty file", {}, ArchiveScan::Status::Ok, 0},
        {"only an end mark", {0}, ArchiveScan::Status::Ok, 0},
        {"no end mark", noMark, ArchiveScan::Status::Ok, 3},
        {"garbage after the end mark",
         [&] {
             Bytes b = a;
             auto g = test::randomBytes(100);
             b.insert(b.end(), g.begin(), g.end());
             return b;
         }(),
         ArchiveScan::Status::Ok, 3},
        {"another member after the end mark",
         [&] {
             Bytes b = a;
             b.insert(b.end(), a.begin(), a.end());
             return b;
         }(),
         ArchiveScan::Status::Ok, 3},
        {"garbage without end mark",
         [&] {
             Bytes b = noMark;
             auto g = test::randomBytes(100, 7);
             g[0] |= 1;
             b.insert(b.end(), g.begin(), g.end());
             return b;
         }(),
         ArchiveScan::Status::Damaged, 3},
        {"one non-zero byte after the data",
         [&] {
             Bytes b = noMark;
             b.push_back(0x41);
             return b;
         }(),
         ArchiveScan::Status::Damaged, 3},
        {"a text file", test::bytesOf("This is not an archive, just some words of text.\n"),
         ArchiveScan::Status::NotArchive, 0},
        {"a short binary file", Bytes{1, 2, 3}, ArchiveScan::Status::NotArchive, 0},
        {"an end mark and a sector of zeros", Bytes(512, 0), ArchiveScan::Status::Ok, 0},
        {"more zeros than a sector", Bytes(513, 0), ArchiveScan::Status::NotArchive, 0},
        {"00 then text",
         [] {
             Bytes b = {0};
             const Bytes text = test::bytesOf(" this starts with a zero byte");
             b.insert(b.end(), text.begin(), text.end());
             return b;
         }(),
         ArchiveScan::Status::NotArchive, 0},
        {"00 then an archive",
         [&] {
             Bytes b = {0, 0, 3, 0xF3};
             b.insert(b.end(), a.begin(), a.end());
             return b;
         }(),
         ArchiveScan::Status::Ok, 3},
    };
    for (const auto &c : cases) {
        ArchiveScan s = scan(c.bytes);
        EXPECT_EQ(s.status, c.status) << c.what << ": " << s.error;
        EXPECT_EQ(s.members.size(), c.members) << c.what;
        if (c.status != ArchiveScan::Status::Ok) {
            EXPECT_FALSE(s.error.empty()) << c.what;
        }
    }
    EXPECT_EQ(scan(noMark).endOffset, noMark.size());
    EXPECT_FALSE(scan(noMark).hasEndMark);
}

// A program before the archive: found after a stub of any size up to the bound, a header
// across the reader's 1 MiB blocks included; past the bound the file is no archive.
TEST(ArchiveReader, FindsTheArchiveAfterAStubUpToTheBound)
{
    const Bytes a = test::storedArchive(kMembers);
    for (std::uint64_t stub : {std::uint64_t(100), std::uint64_t(70000), std::uint64_t((1 << 20) - 3),
                               std::uint64_t((1 << 20) + 5), kSelfExtractScan - 1, kSelfExtractScan}) {
        Bytes b(stub, 'M');
        b.insert(b.end(), a.begin(), a.end());
        ArchiveScan s = scan(b);
        if (stub < kSelfExtractScan) {
            ASSERT_TRUE(s.ok()) << stub << ": " << s.error;
            EXPECT_EQ(s.archiveOffset, stub);
            EXPECT_EQ(s.members.size(), 3u) << stub;
        } else {
            EXPECT_EQ(s.status, ArchiveScan::Status::NotArchive) << stub;
        }
    }
}

TEST(ArchiveReader, TruncatedAtEveryByte)
{
    Bytes a = test::storedArchive(kMembers);
    ArchiveScan full = scan(a);
    for (std::size_t cut = 0; cut < a.size(); ++cut) {
        Bytes b(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(cut));
        ArchiveScan s = scan(b);
        // Members that end at or before the cut survive; a cut inside one is damage.
        std::size_t complete = 0;
        bool atBoundary = cut == 0;
        for (const auto &m : full.members) {
            if (m.endOffset() <= cut)
                ++complete;
            if (m.endOffset() == cut)
                atBoundary = true;
        }
        ASSERT_EQ(s.members.size(), complete) << cut;
        if (cut > 0 && cut < 7) // too short to show a method id: not taken for an archive
            ASSERT_NE(s.status, ArchiveScan::Status::Ok) << cut;
        else
            ASSERT_EQ(s.status, atBoundary ? ArchiveScan::Status::Ok : ArchiveScan::Status::Damaged) << cut;
        for (const auto &m : s.members) {
            ASSERT_LE(m.endOffset(), cut);
        }
    }
}

TEST(ArchiveReader, FlippedBytesNeverEscapeTheFile)
{
    Bytes a = test::storedArchive(kMembers);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes b = a;
            b[i] ^= mask;
            ArchiveScan s = scan(b);
            for (const auto &m : s.members) {
                ASSERT_LE(m.endOffset(), b.size()) << i;
            }
            if (!s.ok()) {
                ASSERT_FALSE(s.error.empty());
            }
        }
    }
}

TEST(ArchiveReader, SizesPointingOutsideTheFile)
{
    for (std::uint32_t packed : {100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Bytes h = test::rawLevel2("-lh5-", packed, 10, 0, {{0x01, test::bytesOf("f")}});
        h.insert(h.end(), 20, 0x55);
        ArchiveScan s = scan(h);
        EXPECT_EQ(s.status, ArchiveScan::Status::Damaged) << packed;
        EXPECT_TRUE(s.members.empty());
        EXPECT_NE(s.error.find("truncated"), std::string::npos) << s.error;
    }
    // 64-bit sizes cannot overflow the offset arithmetic.
    Bytes big64(16, 0xFF);
    Bytes h = test::rawLevel2("-lh5-", 1, 1, 0, {{0x01, test::bytesOf("f")}, {0x42, big64}});
    h.push_back(0);
    EXPECT_EQ(scan(h).status, ArchiveScan::Status::Damaged);
}

TEST(ArchiveReader, ReportsBadDataCrc)
{
    Bytes a = test::storedArchive({{"f", test::bytesOf("some data"), 2}});
    ArchiveScan s = scan(a);
    ASSERT_TRUE(s.ok());
    a[s.members[0].dataOffset() + 2] ^= 0x20;
    MemorySource src(a.data(), a.size());
    struct Null : ByteWriter {
        void write(const std::uint8_t *, std::size_t) override {}
    } sink;
    EXPECT_FALSE(decodeMember(src, s.members[0], sink).crcOk);
    MemberHeader unknown = s.members[0];
    unknown.methodId = "-pm2-";
    EXPECT_FALSE(decodeMember(src, unknown, sink).methodSupported);
}

} // namespace
} // namespace unlha

namespace unlha {
namespace {

// A level-1 header followed by `count` empty ext headers, and the end mark.
Bytes longExtChain(std::size_t count)
{
    Bytes a = {25 + 1, 0};
    for (char c : std::string("-lh0-"))
        a.push_back(static_cast<std::uint8_t>(c));
    test::put32(a, static_cast<std::uint32_t>(3 * count)); // skip size: the chain, no data
    test::put32(a, 0);
    test::put32(a, 0);
    a.push_back(0x20);
    a.push_back(1);
    a.push_back(1);
    a.push_back('f');
    test::put16(a, 0);
    a.push_back('U');
    unsigned sum = 0;
    test::put16(a, 3);
    for (std::size_t i = 2; i < a.size(); ++i)
        sum += a[i];
    a[1] = static_cast<std::uint8_t>(sum);
    for (std::size_t i = 0; i < count; ++i) {
        a.push_back(0x7E);
        test::put16(a, i + 1 < count ? 3 : 0);
    }
    a.push_back(0);
    return a;
}

// Counts what the reader reads; gives up (throws) past `limit` bytes.
class CountingSource : public MemorySource {
public:
    CountingSource(const Bytes &b, std::uint64_t limit)
        : MemorySource(b.data(), b.size()),
          limit_(limit)
    {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t *buf, std::size_t n) override
    {
        ++reads;
        bytes += n;
        if (bytes > limit_)
            throw IoError(EIO, "the reader keeps reading");
        return MemorySource::readAt(offset, buf, n);
    }
    std::uint64_t reads = 0, bytes = 0;

private:
    std::uint64_t limit_;
};

TEST(ArchiveReader, LongExtChainsStayCheap)
{
    // The header grows as the reader learns of more ext headers: it must read it again in a
    // few passes of growing size, not once per ext header. 200000 of them (600 KB) take at
    // most four times their size in reads, and a hundredfold chain no more than a hundredfold
    // reading (times two) of the short one in the same run.
    std::uint64_t shortBytes = 0, shortSize = 0;
    for (std::size_t count : {2000u, 200000u}) {
        SCOPED_TRACE(std::to_string(count) + " ext headers");
        const Bytes a = longExtChain(count);
        CountingSource src(a, 16 * a.size());
        ArchiveScan s;
        try {
            s = scanArchive(src);
        } catch (const IoError &e) {
            FAIL() << e.what() << " after " << src.reads << " reads of " << src.bytes << " bytes";
        }
        ASSERT_TRUE(s.ok()) << s.error;
        ASSERT_EQ(s.members.size(), 1u);
        EXPECT_EQ(s.members[0].path, "f");
        EXPECT_EQ(s.members[0].packedSize, 0u);
        EXPECT_LE(src.bytes, 4 * a.size());
        EXPECT_LE(src.reads, 16u);
        if (count == 2000) {
            shortBytes = src.bytes;
            shortSize = a.size();
        } else {
            EXPECT_LE(src.bytes * shortSize, 2 * shortBytes * a.size());
        }
    }
}

} // namespace
} // namespace unlha
