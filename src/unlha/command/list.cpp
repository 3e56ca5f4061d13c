#include "command/list.h"

#include <cstdio>
#include <ctime>

#include "command/wildcard.h"
#include "format/archive_file.h"
#include "unlha_errors.h"

namespace unlha {

bool memberSelected(const std::vector<std::string> &patterns, const MemberHeader &h)
{
    if (patterns.empty())
        return true;
    std::string_view path = h.path;
    std::string_view base = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    for (const auto &p : patterns) {
        if (wildcardMatch(p, path))
            return true;
        if (p.find('/') == std::string::npos && wildcardMatch(p, base))
            return true;
    }
    return false;
}

bool memberExcluded(const std::vector<std::string> &excludes, const MemberHeader &h)
{
    std::string_view path = h.path;
    std::string_view base = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    for (const auto &p : excludes)
        if (wildcardMatch(p, path) || wildcardMatch(p, base))
            return true;
    return false;
}

std::string printableName(std::string_view path)
{
    std::string s;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F) {
            s += '?';
        } else if (c == 0xC2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(path[i + 1]) <= 0x9F) {
            s += '?'; // U+0080..U+009F, the C1 controls: a terminal acts on some of them
            ++i;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

std::string displayName(const MemberHeader &h)
{
    if (h.isLink())
        return printableName(h.path) + " -> " + printableName(*h.linkTarget);
    return printableName(h.path) + (h.isDirectory() ? "/" : "");
}

namespace {

std::string stamp(std::int64_t t)
{
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char buf[32] = "";
    if (localtime_r(&tt, &tm))
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string ratio(std::uint64_t packed, std::uint64_t original)
{
    char buf[16];
    if (original == 0)
        return "  0.0%";
    std::snprintf(buf, sizeof buf, "%5.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return buf;
}

std::string modeText(const MemberHeader &h)
{
    if (!h.unixMode)
        return h.isLink() ? "l---------" : "----------";
    unsigned m = *h.unixMode;
    std::string s = h.isLink() ? "l" : h.isDirectory() || (m & 0170000) == 0040000 ? "d" : "-";
    const char *rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        s += (m & (0400u >> i)) ? rwx[i] : '-';
    return s;
}

} // namespace

int runList(const Options &o, Output &out)
{
    OpenedArchive a = openArchive(o.archive, o.stdinArchive);
    if (a.code) {
        out.error(a.message);
        return a.code;
    }
    const bool verbose = o.command == 'v';
    // The column labels go through the same formats as the rows, so they stay aligned.
    char buf[512];
    auto columns = [&](const char *original, const char *packed, const char *ratio, const char *stamp,
                       const char *method, const char *crc, const char *mode, const char *level, const char *os,
                       const std::string &name) {
        std::string line;
        std::snprintf(buf, sizeof buf, "%12s %12s %6s %-19s ", original, packed, ratio, stamp);
        line = buf;
        if (verbose) {
            std::snprintf(buf, sizeof buf, "%-5s %-4s %-10s %2s %-2s ", method, crc, mode, level, os);
            line += buf;
        }
        return line + name;
    };
    const std::string rule = columns("------------", "------------", "------", "-------------------", "-----", "----",
                                     "----------", "--", "--", "----");
    out.line(columns("Original", "Packed", "Ratio", "Date       Time", "Meth.", "CRC", "Mode", "Lv", "OS", "Name"));
    out.line(rule);
    std::uint64_t totalOriginal = 0, totalPacked = 0;
    int count = 0;
    for (const auto &h : a.scan.members) {
        if (!memberSelected(o.files, h) || memberExcluded(o.excludes, h))
            continue;
        ++count;
        totalOriginal += h.originalSize;
        totalPacked += h.packedSize;
        unsigned char os = static_cast<unsigned char>(h.osId);
        char crc[8], level[8];
        std::snprintf(crc, sizeof crc, "%04X", h.crc);
        std::snprintf(level, sizeof level, "%d", h.level);
        const char osText[2] = {static_cast<char>(os >= 0x21 && os < 0x7F ? os : '-'), 0};
        out.line(columns(std::to_string(h.originalSize).c_str(), std::to_string(h.packedSize).c_str(),
                         ratio(h.packedSize, h.originalSize).c_str(), stamp(h.mtime).c_str(),
                         printableName(h.methodId).c_str(), crc, modeText(h).c_str(), level, osText, displayName(h)));
    }
    out.line(rule);
    std::snprintf(buf, sizeof buf, "%12llu %12llu %6s %d file%s", static_cast<unsigned long long>(totalOriginal),
                  static_cast<unsigned long long>(totalPacked), ratio(totalPacked, totalOriginal).c_str(), count,
                  count == 1 ? "" : "s");
    out.line(buf);
    if (!a.scan.ok()) {
        out.error(o.archive + ": archive damaged: " + a.scan.error);
        return UNLHA_ERROR_DAMAGED;
    }
    if (count == 0 && !o.files.empty()) {
        out.error("no member matches");
        return UNLHA_ERROR_NOTHING;
    }
    return 0;
}

} // namespace unlha
