// Opening an archive for reading: the file, its member list, and the result code for a file
// that is missing, unreadable or not an archive.
#pragma once

#include <memory>
#include <string>

#include "format/archive_reader.h"
#include "format/file_io.h"

namespace unlha {

struct OpenedArchive {
    FileHandle file;
    std::unique_ptr<FileSource> source;
    ArchiveScan scan;
    int code = 0;        // 0, UNLHA_ERROR_NO_ARCHIVE, _ARCHIVE_READ or _NOT_ARCHIVE
    std::string message; // why, when code != 0
};

// A damaged archive gives code 0 with scan.status == Damaged: its first members are usable.
// A path that is not a regular file (FIFO, device, folder) gives UNLHA_ERROR_NOT_ARCHIVE.
// With fromStdin the archive is standard input, copied first to an unnamed temporary file
// when it is a pipe or a terminal (the reader needs random access).
OpenedArchive openArchive(const std::string &path, bool fromStdin = false);

} // namespace unlha
