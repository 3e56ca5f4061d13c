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
    // Opened with the walk left to the reader: the members after those in scan (whose
    // status, error and end then come from rest->result() once it has ended); else null.
    std::unique_ptr<ArchiveScanner> rest;
    // The code and message of a read failure while opening or walking the archive.
    void failed(const IoError &e);
};

// A damaged archive gives code 0 with scan.status == Damaged: its first members are usable.
// A path that is not a regular file (FIFO, device, folder) gives UNLHA_ERROR_NOT_ARCHIVE.
// With fromStdin the archive is standard input, copied first to an unnamed temporary file
// when it is a pipe or a terminal (the reader needs random access).
// With firstMemberOnly the walk stops after the first member (a search for a self-extractor's
// archive included) and `rest` goes on with it, unless it ended there.
OpenedArchive openArchive(const std::string &path, bool fromStdin = false, bool firstMemberOnly = false);

} // namespace unlha
