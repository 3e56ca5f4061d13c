// Helpers of the archive format tests: temporary folders, whole-file reads and writes, and
// hand-built headers for cases our writer never produces.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "command/options.h"
#include "format/member_header.h"

namespace unlha::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under TMPDIR, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "unlha-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A file that cannot be read ends the test with its name: never taken as empty bytes.
inline Bytes readFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + p.string());
    Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw std::runtime_error("cannot read " + p.string());
    return b;
}

inline void writeFile(const std::filesystem::path &p, const Bytes &data)
{
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes bytesOf(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// Deterministic pseudo-random bytes (xorshift), so failures reproduce.
inline Bytes randomBytes(std::size_t n, std::uint64_t seed = 0x9E3779B97F4A7C15ull)
{
    Bytes b(n);
    std::uint64_t x = seed;
    for (auto &c : b) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

// Collects what a command prints.
struct CapturedOutput : Output {
    std::vector<std::string> lines, errors;
    void line(std::string_view t) override { lines.emplace_back(t); }
    void error(std::string_view t) override { errors.emplace_back(t); }
    std::string all() const
    {
        std::string s;
        for (const auto &l : lines)
            s += l + "\n";
        for (const auto &l : errors)
            s += "E: " + l + "\n";
        return s;
    }
};

inline void put16(Bytes &v, unsigned x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
inline void put32(Bytes &v, std::uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

struct RawExt {
    std::uint8_t type;
    Bytes data;
};

// A level-2 header built by hand from its ext headers (0x00 with a correct CRC is added
// first unless withCrc is false).
Bytes rawLevel2(std::string_view method, std::uint32_t packed, std::uint32_t original, std::uint16_t crc,
                std::vector<RawExt> exts, bool withCrc = true);
// A level-3 header, likewise.
Bytes rawLevel3(std::string_view method, std::uint32_t packed, std::uint32_t original, std::uint16_t crc,
                std::vector<RawExt> exts);
// A level-0 header with the given raw path bytes.
Bytes rawLevel0(std::string_view method, std::uint32_t packed, std::uint32_t original, std::uint16_t crc,
                std::string_view path);

// An archive of stored (-lh0-) members: header, data, ..., end mark.
struct StoredMember {
    std::string path;
    Bytes data;
    int level = 2;
};
Bytes storedArchive(const std::vector<StoredMember> &members, bool endMark = true);

} // namespace unlha::test
