#include "command/file_selection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <set>

#include "command/list.h"
#include "command/wildcard.h"
#include "format/names.h"
#include "unlha_errors.h"

namespace unlha {

namespace {

std::string lastComponent(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool isHidden(const std::string &name)
{
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

struct Selector {
    const Options &o;
    const struct stat *archive;
    Output &out;
    FileSelection result;
    std::set<std::string> names;

    bool excluded(const std::string &base, const std::string &member) const
    {
        for (const std::string &pattern : o.excludes)
            if (wildcardMatch(pattern, base) || wildcardMatch(pattern, member))
                return true;
        return false;
    }

    bool fail(int code, const std::string &message)
    {
        result.code = code;
        result.message = printableName(message); // it names the file
        return false;
    }

    // One file or folder, named or found; false stops the selection with an error.
    bool take(const std::string &path, const std::string &member, const struct stat &st, bool named)
    {
        const std::string base = lastComponent(path);
        if ((!o.includeHidden && isHidden(base)) || excluded(base, member)) {
            ++result.leftOut;
            out.warning("left out: " + printableName(path));
            return true;
        }
        if (archive && st.st_dev == archive->st_dev && st.st_ino == archive->st_ino) {
            ++result.leftOut; // named or found, it is not in the archive: say so in the code
            out.warning("not stored in itself: " + printableName(path));
            return true;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!o.recurse)
                return fail(UNLHA_ERROR_FILE_READ, path + ": a folder (-r stores its files)");
            return descend(path, member);
        }
        if (!S_ISREG(st.st_mode)) {
            if (named)
                return fail(UNLHA_ERROR_FILE_READ, path + ": not a regular file");
            out.warning("not a regular file, not stored: " + printableName(path));
            return true;
        }
        if (member.empty())
            return fail(UNLHA_ERROR_FILE_READ, path + ": no name to store it under");
        if (!names.insert(member).second) {
            ++result.leftOut;
            out.warning("named twice, stored once: " + printableName(member) + " (left out: " + printableName(path) +
                        ")");
            return true;
        }
        result.files.push_back({path, member, st});
        return true;
    }

    bool descend(const std::string &dir, const std::string &member)
    {
        std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir.c_str()), closedir);
        if (!d)
            return fail(UNLHA_ERROR_FILE_READ, dir + ": " + std::strerror(errno));
        std::vector<std::string> entries;
        errno = 0;
        while (dirent *e = readdir(d.get())) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                entries.emplace_back(e->d_name);
            errno = 0;
        }
        if (errno != 0)
            return fail(UNLHA_ERROR_FILE_READ, dir + ": " + std::strerror(errno));
        if (entries.empty() && o.keepPaths && !member.empty()) {
            // No file will carry this folder into the archive: a folder entry (-lhd-) does.
            struct stat st;
            if (stat(dir.c_str(), &st) != 0)
                return fail(UNLHA_ERROR_FILE_READ, dir + ": " + std::strerror(errno));
            if (names.insert(member + "/").second)
                result.files.push_back({dir, member, st});
            return true;
        }
        std::sort(entries.begin(), entries.end()); // the same archive on every file system
        const std::string prefix = dir.back() == '/' ? dir : dir + "/";
        for (const std::string &name : entries) {
            const std::string path = prefix + name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) {
                if (errno == ENOENT)
                    continue; // gone since the listing
                return fail(UNLHA_ERROR_FILE_READ, path + ": " + std::strerror(errno));
            }
            if (S_ISLNK(st.st_mode)) {
                // Links to files are stored as the file; links to folders are not followed,
                // which keeps loops out.
                if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
                    out.warning("link not followed: " + printableName(path));
                    continue;
                }
            }
            std::string child = fileNameToUtf8(name);
            if (o.keepPaths && !member.empty())
                child = member + "/" + child;
            if (!take(path, child, st, false))
                return false;
        }
        return true;
    }
};

} // namespace

std::string memberNameFor(const std::string &path, bool keepPaths)
{
    if (!keepPaths) {
        std::string base = lastComponent(path);
        return base == "." || base == ".." || base == "/" ? std::string() : fileNameToUtf8(base);
    }
    std::string name;
    for (const std::string &part : splitPlainPath(path, "/")) {
        if (part == "." || part == "..")
            continue;
        if (!name.empty())
            name += '/';
        name += fileNameToUtf8(part);
    }
    return name;
}

FileSelection selectFiles(const Options &o, const struct stat *archive, Output &out)
{
    Selector s{o, archive, out, {}, {}};
    for (const std::string &path : o.files) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            int err = errno;
            s.fail(err == ENOENT || err == ENOTDIR ? UNLHA_ERROR_FILE_NOT_FOUND : UNLHA_ERROR_FILE_READ,
                   path + ": " + std::strerror(err));
            break;
        }
        if (!s.take(path, memberNameFor(path, o.keepPaths), st, true))
            break;
    }
    // The count is a result code: 32768 and above would read as errors.
    s.result.leftOut = std::min(s.result.leftOut, 32767);
    return std::move(s.result);
}

} // namespace unlha
