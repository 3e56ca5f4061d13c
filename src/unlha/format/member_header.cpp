#include "format/member_header.h"

#include <ctime>
#include <string_view>

#include "format/names.h"

namespace unlha {
namespace {

void put8(std::vector<std::uint8_t> &v, unsigned x)
{
    v.push_back(static_cast<std::uint8_t>(x));
}
void put16(std::vector<std::uint8_t> &v, std::uint64_t x)
{
    put8(v, x & 0xFF);
    put8(v, (x >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t> &v, std::uint64_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, (x >> 16) & 0xFFFF);
}
void put64(std::vector<std::uint8_t> &v, std::uint64_t x)
{
    put32(v, x & 0xFFFFFFFFu);
    put32(v, x >> 32);
}
void putBytes(std::vector<std::uint8_t> &v, std::string_view s)
{
    v.insert(v.end(), s.begin(), s.end());
}
void set16(std::vector<std::uint8_t> &v, std::size_t at, std::uint64_t x)
{
    v[at] = static_cast<std::uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<std::uint8_t>((x >> 8) & 0xFF);
}

std::uint16_t le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t *p)
{
    return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

std::uint16_t headerCrc(const std::uint8_t *data, std::size_t n, std::size_t crcAt)
{
    // The CRC covers the header with its own two bytes taken as zero.
    static const std::uint8_t zero[2] = {0, 0};
    std::uint16_t c = crc16(0, data, crcAt);
    c = crc16(c, zero, 2);
    return crc16(c, data + crcAt + 2, n - crcAt - 2);
}

// The stored forms of a member's path.
struct StoredName {
    std::string name;              // the last component (empty for a directory)
    std::vector<std::string> dirs; // folder components
    bool exactName = true, exactDirs = true;
    std::string utf8Name;
    std::vector<std::string> utf8Dirs;
};

StoredName storedName(const MemberHeader &h, bool utf8)
{
    StoredName s;
    std::vector<std::string> parts = splitPlainPath(h.path, "/");
    if (!h.isDirectory() && !parts.empty()) {
        s.utf8Name = parts.back();
        parts.pop_back();
    }
    s.utf8Dirs = parts;
    auto encode = [utf8](const std::string &text, bool &exact) {
        if (utf8)
            return sanitizeUtf8(text);
        Cp932Text t = cp932FallbackName(text);
        if (!t.exact)
            exact = false;
        return t.bytes;
    };
    s.name = encode(s.utf8Name, s.exactName);
    for (const auto &d : s.utf8Dirs)
        s.dirs.push_back(encode(d, s.exactDirs));
    if (!utf8 && !h.legacyPath.empty()) {
        std::vector<std::string> legacy = splitPlainPath(h.legacyPath, "/");
        if (legacy.size() == s.dirs.size() + (h.isDirectory() ? 0 : 1)) {
            if (!h.isDirectory()) {
                s.name = legacy.back();
                legacy.pop_back();
            }
            s.dirs = legacy;
        }
    }
    return s;
}

struct Ext {
    std::uint8_t type;
    std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> bytesOf(std::string_view s)
{
    return {s.begin(), s.end()};
}

// The ext headers levels 1 and 2 share, after 0x00 and the name.
void commonExts(std::vector<Ext> &exts, const MemberHeader &h, const StoredName &s, bool utf8)
{
    if (!s.dirs.empty()) {
        std::string dir;
        for (const auto &d : s.dirs)
            dir += d + '\xFF';
        exts.push_back({0x02, bytesOf(dir)});
    }
    std::vector<std::uint8_t> cp;
    put32(cp, utf8 ? 65001 : 932);
    exts.push_back({0x46, cp});
    if (!s.exactName)
        exts.push_back({0x44, bytesOf(utf8ToUtf16le(s.utf8Name))});
    if (!s.exactDirs) {
        std::string dir;
        for (const auto &d : s.utf8Dirs)
            dir += utf8ToUtf16le(d) + "\xFF\xFF";
        exts.push_back({0x45, bytesOf(dir)});
    }
    std::uint8_t attr = h.dosAttributes | (h.isDirectory() ? 0x10 : 0);
    if (attr != 0x20) {
        std::vector<std::uint8_t> a;
        put16(a, attr);
        exts.push_back({0x40, a});
    }
    if (h.unixMode) {
        std::vector<std::uint8_t> m;
        put16(m, *h.unixMode);
        exts.push_back({0x50, m});
    }
    if (!h.segmentBits.empty()) {
        std::vector<std::uint8_t> r;
        put8(r, h.segmentRecordVoid ? 0 : 1);
        put8(r, 20); // log2 of kSegmentBytes
        for (const std::uint32_t bits : h.segmentBits)
            put32(r, h.segmentRecordVoid ? 0 : bits);
        exts.push_back({kSegmentRecordExt, r});
    }
}

// Appends the chain: each ext is type, data, size of the next (0 after the last).
void appendChain(std::vector<std::uint8_t> &out, const std::vector<Ext> &exts, std::size_t firstSizeAt,
                 std::size_t *crcAt)
{
    std::size_t sizeAt = firstSizeAt;
    for (const auto &e : exts) {
        set16(out, sizeAt, e.data.size() + 3);
        if (e.type == 0x00 && crcAt)
            *crcAt = out.size() + 1;
        put8(out, e.type);
        out.insert(out.end(), e.data.begin(), e.data.end());
        sizeAt = out.size();
        put16(out, 0);
    }
}

std::size_t chainSize(const std::vector<Ext> &exts)
{
    std::size_t n = 0;
    for (const auto &e : exts)
        n += e.data.size() + 3;
    return n;
}

void checkName(const StoredName &s, const MemberHeader &h)
{
    if (s.name.empty() && !h.isDirectory())
        throw HeaderError("member has no name");
    if (s.name.empty() && s.dirs.empty())
        throw HeaderError("member has no name");
}

std::vector<std::uint8_t> encodeLevel0(const MemberHeader &h, const HeaderWriteOptions &opt)
{
    if (h.packedSize >= kLargeSize || h.originalSize >= kLargeSize)
        throw HeaderError("header level 0 cannot hold a size of 4 GiB or more");
    StoredName s = storedName(h, opt.utf8Names);
    checkName(s, h);
    std::string path;
    for (const auto &d : s.dirs)
        path += d + '\\';
    path += s.name;
    if (opt.utf8Names)
        for (char c : path)
            if (static_cast<unsigned char>(c) >= 0x80)
                throw HeaderError("a UTF-8 name needs header level 1 or 2 (level 0 cannot mark it): " + h.path);
    // Longer paths are refused by libarchive (and 233 is the limit of the format).
    if (path.size() > 221)
        throw HeaderError("path too long for header level 0: " + h.path);
    std::vector<std::uint8_t> out;
    put8(out, 0); // HS, set below
    put8(out, 0); // checksum, set below
    putBytes(out, h.methodId);
    put32(out, h.packedSize);
    put32(out, h.originalSize);
    put32(out, unixToDosTime(h.mtime));
    put8(out, h.dosAttributes | (h.isDirectory() ? 0x10 : 0));
    put8(out, 0);
    put8(out, path.size());
    putBytes(out, path);
    put16(out, h.crc);
    if (h.unixMode) {
        // The Unix extension area: 'U', version, mtime, mode, uid, gid.
        put8(out, 'U');
        put8(out, 0);
        put32(out, h.mtime < 0 ? 0 : static_cast<std::uint64_t>(h.mtime) & 0xFFFFFFFFu);
        put16(out, *h.unixMode);
        put16(out, 0);
        put16(out, 0);
    }
    out[0] = static_cast<std::uint8_t>(out.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
        sum += out[i];
    out[1] = static_cast<std::uint8_t>(sum);
    return out;
}

std::vector<std::uint8_t> encodeLevel1(const MemberHeader &h, const HeaderWriteOptions &opt)
{
    if (h.packedSize >= kLargeSize || h.originalSize >= kLargeSize)
        throw HeaderError("header level 1 cannot hold a size of 4 GiB or more");
    StoredName s = storedName(h, opt.utf8Names);
    checkName(s, h);
    // libarchive refuses a name field over 230 bytes; such names go to ext 0x01.
    bool nameInExt = s.name.size() > 230;
    std::vector<Ext> exts;
    exts.push_back({0x00, {0, 0}});
    if (nameInExt)
        exts.push_back({0x01, bytesOf(s.name)});
    commonExts(exts, h, s, opt.utf8Names);
    std::vector<std::uint8_t> t;
    put32(t, h.mtime < 0 ? 0 : static_cast<std::uint64_t>(h.mtime) & 0xFFFFFFFFu);
    exts.push_back({0x54, t});

    std::size_t n = nameInExt ? 0 : s.name.size();
    std::uint64_t skip = h.packedSize + chainSize(exts);
    if (skip >= kLargeSize)
        throw HeaderError("header level 1 cannot hold a size of 4 GiB or more");
    std::vector<std::uint8_t> out;
    put8(out, 25 + n);
    put8(out, 0);
    putBytes(out, h.methodId);
    put32(out, skip);
    put32(out, h.originalSize);
    put32(out, unixToDosTime(h.mtime));
    put8(out, 0x20);
    put8(out, 1);
    put8(out, n);
    if (!nameInExt)
        putBytes(out, s.name);
    put16(out, h.crc);
    put8(out, static_cast<unsigned char>(h.osId));
    std::size_t firstSizeAt = out.size();
    put16(out, 0);
    std::size_t crcAt = 0;
    appendChain(out, exts, firstSizeAt, &crcAt);
    // The checksum covers the base header, which ends with the first ext size.
    unsigned sum = 0;
    for (std::size_t i = 2; i < firstSizeAt + 2; ++i)
        sum += out[i];
    out[1] = static_cast<std::uint8_t>(sum);
    set16(out, crcAt, headerCrc(out.data(), out.size(), crcAt));
    return out;
}

std::vector<std::uint8_t> encodeLevel2(const MemberHeader &h, const HeaderWriteOptions &opt)
{
    StoredName s = storedName(h, opt.utf8Names);
    checkName(s, h);
    bool large = opt.largeSizes || h.packedSize >= kLargeSize || h.originalSize >= kLargeSize;
    std::vector<Ext> exts;
    exts.push_back({0x00, {0, 0}});
    exts.push_back({0x01, bytesOf(s.name)});
    commonExts(exts, h, s, opt.utf8Names);
    if (large) {
        std::vector<std::uint8_t> sizes;
        put64(sizes, h.packedSize);
        put64(sizes, h.originalSize);
        exts.push_back({0x42, sizes});
    }
    // A total size with a zero low byte starts the header with 0x00, which readers take for
    // the end mark; one more info byte in the 0x00 header avoids it without padding after
    // the chain (7-Zip finds the data where the chain ends).
    if ((26 + chainSize(exts)) % 256 == 0)
        exts[0].data.push_back(0);
    std::size_t total = 26 + chainSize(exts);
    if (total > 0xFFFF)
        throw HeaderError("header too long: " + h.path);

    std::vector<std::uint8_t> out;
    put16(out, total);
    putBytes(out, h.methodId);
    put32(out, h.packedSize & 0xFFFFFFFFu);
    put32(out, h.originalSize & 0xFFFFFFFFu);
    std::int64_t t = h.mtime < 0 ? 0 : h.mtime > 0xFFFFFFFFll ? 0xFFFFFFFFll : h.mtime;
    put32(out, static_cast<std::uint64_t>(t));
    put8(out, 0x20);
    put8(out, 2);
    put16(out, h.crc);
    put8(out, static_cast<unsigned char>(h.osId));
    put16(out, 0);
    std::size_t crcAt = 0;
    appendChain(out, exts, 24, &crcAt);
    set16(out, crcAt, headerCrc(out.data(), out.size(), crcAt));
    return out;
}

// ---- decoding ----

struct ExtFields {
    std::optional<std::string> name, dir, utf16Name, utf16Dir;
    std::optional<std::uint32_t> codePage, unixTime;
    std::optional<std::uint16_t> mode;
    std::optional<std::uint8_t> attr;
    std::optional<std::uint64_t> packed64, original64;
    std::optional<std::int64_t> fileTime;
    std::optional<std::size_t> crcAt;
    std::vector<std::uint32_t> segmentBits;
};

void readExt(ExtFields &f, std::uint8_t type, const std::uint8_t *p, std::size_t n, std::size_t dataAt)
{
    auto text = [p, n] { return std::string(reinterpret_cast<const char *>(p), n); };
    switch (type) {
    case 0x00:
        if (n >= 2)
            f.crcAt = dataAt;
        break;
    case 0x01: f.name = text(); break;
    case 0x02: f.dir = text(); break;
    case 0x40:
        if (n >= 1)
            f.attr = p[0];
        break;
    case 0x41:
        if (n >= 16) {
            std::uint64_t ft = le64(p + 8);
            if (ft >= 116444736000000000ull)
                f.fileTime = static_cast<std::int64_t>((ft - 116444736000000000ull) / 10000000ull);
        }
        break;
    case 0x42:
        if (n >= 16) {
            f.packed64 = le64(p);
            f.original64 = le64(p + 8);
        }
        break;
    case 0x44: f.utf16Name = text(); break;
    case 0x45: f.utf16Dir = text(); break;
    case 0x46:
        if (n >= 4)
            f.codePage = le32(p);
        break;
    case 0x50:
        if (n >= 2)
            f.mode = le16(p);
        break;
    case 0x54:
        if (n >= 4)
            f.unixTime = le32(p);
        break;
    case kSegmentRecordExt:
        // Version 1 over 1 MiB segments; anything else is not ours to read.
        if (n >= 6 && p[0] == 1 && p[1] == 20 && (n - 2) % 4 == 0) {
            f.segmentBits.clear();
            for (std::size_t at = 2; at < n; at += 4)
                f.segmentBits.push_back(le32(p + at));
        }
        break;
    default: break; // other ext headers carry nothing we use
    }
}

// Walks an ext chain that starts at `pos` with first size `size`. Returns false with r set
// (NeedMore or Bad) when it cannot finish; on success `pos` ends after the chain.
bool walkChain(const std::uint8_t *d, std::size_t avail, std::size_t &pos, std::uint64_t size, int sizeWidth,
               std::size_t limit, ExtFields &f, HeaderParse &r)
{
    while (size != 0) {
        if (size < static_cast<std::uint64_t>(1 + sizeWidth)) {
            r.status = HeaderParse::Status::Bad;
            r.error = "extended header too short";
            return false;
        }
        if (size > limit || pos + size > limit) {
            r.status = HeaderParse::Status::Bad;
            r.error = "extended header runs past the header";
            return false;
        }
        if (pos + size > avail) {
            r.status = HeaderParse::Status::NeedMore;
            r.needed = pos + static_cast<std::size_t>(size);
            return false;
        }
        std::size_t n = static_cast<std::size_t>(size);
        readExt(f, d[pos], d + pos + 1, n - 1 - sizeWidth, pos + 1);
        const std::uint8_t *next = d + pos + n - sizeWidth;
        size = sizeWidth == 2 ? le16(next) : le32(next);
        pos += n;
    }
    return true;
}

std::vector<std::string> utf16Parts(const std::string &bytes)
{
    std::vector<std::string> parts;
    std::string current;
    bool sepFirst = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto u = static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (u == 0xFFFF || u == '\\' || u == '/') {
            if (i == 0)
                sepFirst = true;
            if (!current.empty())
                parts.push_back(utf16leToUtf8(current));
            current.clear();
        } else {
            current += bytes[i];
            current += bytes[i + 1];
        }
    }
    if (!current.empty())
        parts.push_back(utf16leToUtf8(current));
    if (sepFirst)
        parts.insert(parts.begin(), std::string()); // marks an absolute path
    return parts;
}

// Unix archivers store a symbolic link as a -lhd- entry named "link|target" (the '|' may
// fall in the folder part). A folder entry whose stored mode says folder keeps its name.
void splitLink(MemberHeader &h)
{
    if (h.methodId != "-lhd-")
        return;
    if (h.unixMode && (*h.unixMode & 0170000) == 0040000)
        return;
    const std::size_t bar = h.path.find('|');
    if (bar == std::string::npos)
        return;
    h.linkTarget = h.path.substr(bar + 1);
    h.path.resize(bar);
    while (!h.path.empty() && h.path.back() == '/')
        h.path.pop_back();
}

std::vector<std::string> byteParts(const std::string &bytes, std::uint32_t codePage, std::string_view seps)
{
    std::vector<std::string> raw = codePage == 65001 ? splitPlainPath(bytes, seps) : splitCp932Path(bytes, seps);
    std::vector<std::string> parts;
    if (!bytes.empty() && seps.find(bytes[0]) != std::string_view::npos)
        parts.emplace_back();
    for (const auto &p : raw)
        parts.push_back(codePageToUtf8(p, codePage));
    return parts;
}

// The separator that starts `bytes` (or, with anywhere, the first one in it) as shown to the
// user: 0xFF, the folder separator of the ext headers, shows as a slash.
std::string separatorText(const std::string &bytes, std::string_view seps, bool utf16, bool anywhere)
{
    const std::size_t step = utf16 ? 2 : 1;
    for (std::size_t i = 0; i + step <= bytes.size(); i += step) {
        const unsigned c = utf16
                               ? static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
                               : static_cast<unsigned char>(bytes[i]);
        const bool sep = utf16 ? c == 0xFFFF || c == '\\' || c == '/' : seps.find(static_cast<char>(c)) != seps.npos;
        if (sep)
            return c == '\\' ? "\\" : "/";
        if (!anywhere)
            break;
    }
    return {};
}

bool isDriveLetter(const std::string &p)
{
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Builds h.path from the stored name pieces. `nameSeparators` split the base name field:
// at level 0 it holds the whole path, and Unix archivers separate its folders with 0xFF.
// Leading separators and a drive letter are removed (and kept in h.storedPrefix).
void assemblePath(MemberHeader &h, const ExtFields &f, const std::string &baseName,
                  std::string_view nameSeparators = "\\/")
{
    std::uint32_t cp = f.codePage.value_or(0);
    std::vector<std::string> parts;
    // The field the path starts with, for the text of a removed prefix.
    std::string firstField;
    bool firstUtf16 = false;
    std::string_view firstSeps = "\xFF\\/";
    if (f.utf16Dir) {
        parts = utf16Parts(*f.utf16Dir);
        firstField = *f.utf16Dir;
        firstUtf16 = true;
    } else if (f.dir) {
        parts = byteParts(*f.dir, cp, "\xFF\\/");
        firstField = *f.dir;
    }
    std::vector<std::string> name;
    std::string nameBytes = f.name ? *f.name : baseName;
    if (auto nul = nameBytes.find('\0'); nul != std::string::npos)
        nameBytes.resize(nul); // Amiga comments
    if (f.utf16Name) {
        name = utf16Parts(*f.utf16Name);
        const std::string &u = *f.utf16Name;
        h.emptyName = u.size() < 2 || !separatorText(u.substr(u.size() - 2), {}, true, false).empty();
    } else {
        name = byteParts(nameBytes, cp, nameSeparators);
        // Empty, or ending in a separator (a trail byte 0x5C of CP932 is no separator).
        h.emptyName = byteParts(nameBytes + "x", cp, nameSeparators).back() == "x";
    }
    if (parts.empty()) {
        firstField = f.utf16Name ? *f.utf16Name : nameBytes;
        firstUtf16 = f.utf16Name.has_value();
        firstSeps = nameSeparators;
    }
    if (!name.empty() && name[0].empty() && !parts.empty())
        name.erase(name.begin());
    parts.insert(parts.end(), name.begin(), name.end());
    h.unicodeName = f.utf16Name.has_value() || f.utf16Dir.has_value();
    h.codePage = cp;
    h.legacyPath = f.dir ? *f.dir + '\xFF' + nameBytes : nameBytes;

    h.path.clear();
    h.storedPrefix.clear();
    bool first = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string p = parts[i];
        if (p.empty()) { // a leading separator
            if (i == 0)
                h.storedPrefix = separatorText(firstField, firstSeps, firstUtf16, false);
            if (i == 0 && h.storedPrefix.empty())
                h.storedPrefix = "/";
            continue;
        }
        if (p == ".")
            continue;
        if (first && isDriveLetter(p)) {
            h.storedPrefix += p.substr(0, 2);
            if (p.size() == 2) { // "C:\DOS": the separator after the drive goes too
                h.storedPrefix += separatorText(firstField, firstSeps, firstUtf16, true);
                continue;
            }
            p.erase(0, 2); // "C:NAME", relative to the drive's current folder
        }
        if (!first)
            h.path += '/';
        h.path += p;
        first = false;
    }
    h.absolutePath = !h.storedPrefix.empty();
    splitLink(h);
}

HeaderParse bad(std::string why)
{
    HeaderParse r;
    r.status = HeaderParse::Status::Bad;
    r.error = std::move(why);
    return r;
}
HeaderParse needMore(std::size_t n)
{
    HeaderParse r;
    r.status = HeaderParse::Status::NeedMore;
    r.needed = n;
    return r;
}

void fillCommon(MemberHeader &h, const std::uint8_t *d)
{
    h.methodId.assign(reinterpret_cast<const char *>(d + 2), 5);
    h.packedSize = le32(d + 7);
    h.originalSize = le32(d + 11);
}

bool checksumOk(const std::uint8_t *d, std::size_t baseLen)
{
    unsigned sum = 0;
    for (std::size_t i = 2; i < baseLen; ++i)
        sum += d[i];
    return static_cast<std::uint8_t>(sum) == d[1];
}

HeaderParse finish(HeaderParse r, const std::uint8_t *d, std::size_t headerLen, const ExtFields &f)
{
    if (f.crcAt && le16(d + *f.crcAt) != headerCrc(d, headerLen, *f.crcAt))
        return bad("header CRC error");
    MemberHeader &h = r.header;
    if (f.attr)
        h.dosAttributes = *f.attr;
    if (f.mode)
        h.unixMode = f.mode;
    h.segmentBits = f.segmentBits;
    h.headerSize = headerLen;
    r.status = HeaderParse::Status::Ok;
    r.verified = h.level < 2 || f.crcAt.has_value();
    return r;
}

HeaderParse decodeLevel0(const std::uint8_t *d, std::size_t avail)
{
    std::size_t len = static_cast<std::size_t>(d[0]) + 2;
    if (avail < len)
        return needMore(len);
    if (!checksumOk(d, len))
        return bad("header checksum error");
    std::size_t n = d[21];
    if (len < 24 + n)
        return bad("header too short for its name");
    HeaderParse r;
    MemberHeader &h = r.header;
    h.level = 0;
    h.osId = 0;
    fillCommon(h, d);
    h.mtime = dosToUnixTime(le32(d + 15));
    h.dosAttributes = d[19];
    h.crc = le16(d + 22 + n);
    std::size_t ext = 24 + n;
    if (len > ext) {
        h.osId = static_cast<char>(d[ext]);
        if (d[ext] == 'U' && len >= ext + 8) {
            h.mtime = le32(d + ext + 2);
            h.unixMode = le16(d + ext + 6);
        }
    }
    ExtFields f;
    assemblePath(h, f, std::string(reinterpret_cast<const char *>(d + 22), n), "\xFF\\/");
    return finish(std::move(r), d, len, f);
}

HeaderParse decodeLevel1(const std::uint8_t *d, std::size_t avail)
{
    std::size_t base = static_cast<std::size_t>(d[0]) + 2;
    std::size_t n = d[21];
    if (base < 27 + n)
        return bad("header too short for its name");
    if (avail < base)
        return needMore(base);
    if (!checksumOk(d, base))
        return bad("header checksum error");
    HeaderParse r;
    MemberHeader &h = r.header;
    h.level = 1;
    fillCommon(h, d);
    std::uint32_t dosTime = le32(d + 15);
    h.crc = le16(d + 22 + n);
    h.osId = static_cast<char>(d[24 + n]);
    ExtFields f;
    std::size_t pos = base;
    if (!walkChain(d, avail, pos, le16(d + base - 2), 2, kMaxHeaderSize, f, r))
        return r;
    std::uint64_t extTotal = pos - base;
    std::uint64_t skip = le32(d + 7);
    if (skip < extTotal)
        return bad("extended headers larger than the member");
    h.packedSize = skip - extTotal;
    h.mtime = f.unixTime ? static_cast<std::int64_t>(*f.unixTime) : f.fileTime ? *f.fileTime : dosToUnixTime(dosTime);
    if (f.original64)
        h.originalSize = *f.original64;
    if (f.mode)
        h.unixMode = f.mode;
    assemblePath(h, f, std::string(reinterpret_cast<const char *>(d + 22), n));
    return finish(std::move(r), d, pos, f);
}

HeaderParse decodeLevel2or3(const std::uint8_t *d, std::size_t avail, int level)
{
    std::size_t total, pos;
    std::uint64_t first;
    int width;
    if (level == 2) {
        total = le16(d);
        if (total < 26)
            return bad("header too short");
        if (avail < 26)
            return needMore(26);
        first = le16(d + 24);
        pos = 26;
        width = 2;
    } else {
        if (le16(d) != 4)
            return bad("unknown level-3 word size");
        if (avail < 32)
            return needMore(32);
        std::uint32_t t = le32(d + 24);
        if (t < 32 || t > kMaxHeaderSize)
            return bad("bad header size");
        total = t;
        first = le32(d + 28);
        pos = 32;
        width = 4;
    }
    if (avail < total)
        return needMore(total);
    HeaderParse r;
    MemberHeader &h = r.header;
    h.level = level;
    fillCommon(h, d);
    h.mtime = le32(d + 15);
    h.crc = le16(d + 21);
    h.osId = static_cast<char>(d[23]);
    ExtFields f;
    const std::size_t chainStart = pos;
    if (!walkChain(d, avail, pos, first, width, total, f, r)) {
        // An OS-9/68k port leaves the chain's final size field (two zero bytes) out of the
        // total: a chain that ends exactly two bytes later, with the data right after it.
        if (r.status == HeaderParse::Status::NeedMore)
            return bad("extended header runs past the header");
        const std::uint64_t failing = pos == chainStart ? first : le16(d + pos - 2);
        if (level != 2 || pos + failing != total + 2)
            return r;
        if (avail < total + 2)
            return needMore(total + 2);
        HeaderParse retry;
        ExtFields g;
        pos = chainStart;
        if (!walkChain(d, avail, pos, first, width, total + 2, g, retry) || pos != total + 2)
            return r;
        f = std::move(g);
        total += 2;
    }
    if (f.packed64)
        h.packedSize = *f.packed64;
    if (f.original64)
        h.originalSize = *f.original64;
    if (f.unixTime && level != 2)
        h.mtime = *f.unixTime;
    if (f.mode)
        h.unixMode = f.mode;
    assemblePath(h, f, std::string());
    return finish(std::move(r), d, total, f);
}

} // namespace

std::vector<std::uint8_t> encodeHeader(const MemberHeader &h, const HeaderWriteOptions &opt)
{
    if (h.methodId.size() != 5)
        throw HeaderError("bad method id: " + h.methodId);
    switch (opt.level) {
    case 0: return encodeLevel0(h, opt);
    case 1: return encodeLevel1(h, opt);
    case 2: return encodeLevel2(h, opt);
    default: throw HeaderError("header level " + std::to_string(opt.level) + " cannot be written");
    }
}

HeaderParse decodeHeader(const std::uint8_t *d, std::size_t avail)
{
    if (avail < 1)
        return needMore(1);
    if (d[0] == 0) {
        HeaderParse r;
        r.status = HeaderParse::Status::EndMark;
        return r;
    }
    if (avail < 22)
        return needMore(22);
    if (d[2] != '-' || d[6] != '-')
        return bad("not an LHA header");
    switch (d[20]) {
    case 0: return decodeLevel0(d, avail);
    case 1: return decodeLevel1(d, avail);
    case 2: return decodeLevel2or3(d, avail, 2);
    case 3: return decodeLevel2or3(d, avail, 3);
    default: return bad("unknown header level " + std::to_string(d[20]));
    }
}

std::uint32_t unixToDosTime(std::int64_t t)
{
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm) || tm.tm_year < 80)
        return (1u << 5 | 1u) << 16; // 1980-01-01
    if (tm.tm_year > 207)
        return 0xFF9FBF7Du; // 2107-12-31 23:59:58
    std::uint32_t date = static_cast<std::uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return date << 16 | time;
}

std::int64_t dosToUnixTime(std::uint32_t dos)
{
    if (dos == 0)
        return 0;
    std::tm tm{};
    tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

} // namespace unlha
