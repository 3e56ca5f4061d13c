// Which files a/u/m store, and under which member names.
//
// Member names are the file's own name unless -x keeps the relative folders; -r descends
// into named folders; -a0 leaves hidden (dot) files and folders out and -jx leaves out
// names matching a wildcard. What is left out that way is counted: the count is the
// command's result when nothing fails.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include "command/options.h"

namespace unlha {

struct SourceFile {
    std::string path;       // to open
    std::string memberName; // UTF-8, folders separated by '/'
    struct stat st {};
};

struct FileSelection {
    std::vector<SourceFile> files;
    int leftOut = 0; // left out by -jx or -a0 (at most 32767)
    int code = 0;    // UNLHA_ERROR_FILE_NOT_FOUND / _FILE_READ, or 0
    std::string message;
};

// `archive` (may be null) is the archive's own stat: it is never stored in itself.
FileSelection selectFiles(const Options &o, const struct stat *archive, Output &out);

// The member name for `path` with -x: the path without leading '/', "." and ".."
// components; without -x only its last component.
std::string memberNameFor(const std::string &path, bool keepPaths);

} // namespace unlha
