#include "command/list.h"

#include <cstdio>
#include <ctime>

#include "command/wildcard.h"
#include "format/archive_file.h"
#include "unlha_errors.h"

namespace unlha {

bool memberSelected(const std::vector<std::string> &patterns, const MemberHeader &h) {
    if (patterns.empty()) return true;
    std::string_view path = h.path;
    std::string_view base = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    for (const auto &p : patterns) {
        if (wildcardMatch(p, path)) return true;
        if (p.find('/') == std::string::npos && wildcardMatch(p, base)) return true;
    }
    return false;
}

std::string printableName(std::string_view path) {
    std::string s;
    for (char c : path) s += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return s;
}

namespace {

std::string stamp(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char buf[32] = "";
    if (localtime_r(&tt, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string ratio(std::uint64_t packed, std::uint64_t original) {
    char buf[16];
    if (original == 0) return "  0.0%";
    std::snprintf(buf, sizeof buf, "%5.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return buf;
}

std::string modeText(const MemberHeader &h) {
    if (!h.unixMode) return "----------";
    unsigned m = *h.unixMode;
    std::string s = h.isDirectory() || (m & 0170000) == 0040000 ? "d" : "-";
    const char *rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) s += (m & (0400u >> i)) ? rwx[i] : '-';
    return s;
}

} // namespace

int runList(const Options &o, Output &out) {
    OpenedArchive a = openArchive(o.archive);
    if (a.code) {
        out.error(a.message);
        return a.code;
    }
    const bool verbose = o.command == 'v';
    const char *rule = verbose
        ? "------------ ------------ ------ ------------------- ----- ---- ---------- -- -- ----"
        : "------------ ------------ ------ ------------------- ----";
    out.line(verbose ? "    Original       Packed  Ratio Date     Time       Method  CRC Mode       Lv OS Name"
                     : "    Original       Packed  Ratio Date     Time       Name");
    out.line(rule);
    std::uint64_t totalOriginal = 0, totalPacked = 0;
    int count = 0;
    char buf[160];
    for (const auto &h : a.scan.members) {
        if (!memberSelected(o.files, h)) continue;
        ++count;
        totalOriginal += h.originalSize;
        totalPacked += h.packedSize;
        std::string name = printableName(h.path) + (h.isDirectory() ? "/" : "");
        std::snprintf(buf, sizeof buf, "%12llu %12llu %s %s", static_cast<unsigned long long>(h.originalSize),
                      static_cast<unsigned long long>(h.packedSize), ratio(h.packedSize, h.originalSize).c_str(),
                      stamp(h.mtime).c_str());
        std::string line = buf;
        if (verbose) {
            unsigned char os = static_cast<unsigned char>(h.osId);
            std::snprintf(buf, sizeof buf, " %s %04X %s %2d %c ", printableName(h.methodId).c_str(), h.crc,
                          modeText(h).c_str(), h.level, os >= 0x21 && os < 0x7F ? os : '-');
            line += buf;
            line += ' ';
        } else {
            line += ' ';
        }
        out.line(line + name);
    }
    out.line(rule);
    std::snprintf(buf, sizeof buf, "%12llu %12llu %s %d file%s", static_cast<unsigned long long>(totalOriginal),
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
