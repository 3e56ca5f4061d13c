// Writes one member (header and data) for a file or folder into an archive being written.
#pragma once

#include <string>
#include <sys/stat.h>

#include "codec/codec.h"
#include "format/file_io.h"
#include "format/member_header.h"

namespace unlha {

struct MemberWriteOptions {
    Method method = Method::Lh5;
    // Keep `method` even when the data does not get smaller (otherwise such data is stored
    // as -lh0-, as every LHA archiver does).
    bool forceMethod = false;
    int headerLevel = 2;
    bool utf8Names = false;   // -jU
    int compressionLevel = 5; // -l1 .. -l9
    unsigned threads = 0;     // compressing threads, 0 = one per core (-T)
    ProgressFn progress;      // bytes of the source read so far
    // When set, gets fstat() of the source's descriptor taken after its last read: what
    // `m` compares the path with before it deletes the file.
    struct stat *readAs = nullptr;
    std::string legacyPath; // MemberHeader::legacyPath of the member written
};

// Writes the member for sourcePath (a regular file, or a folder as -lhd-) under the name
// memberPath (UTF-8, '/' between folders) at out.position(), and leaves `out` positioned after
// its data, flushed. The header is reserved first and written in place once the data is done.
// An empty file, and a file of 1 to 3 bytes (one libarchive cannot read compressed), is stored
// as -lh0-. Bytes past the returned member's end may be left over from a compression attempt
// that was abandoned: the caller writes the end mark there and truncates (FileWriter::
// truncateHere). Throws IoError (errno of the source or of the archive; the message says
// which), HeaderError, CodecError.
MemberHeader writeMember(FileWriter &out, const std::string &sourcePath, const std::string &memberPath,
                         const MemberWriteOptions &opt);

// Whether an IoError thrown by writeMember came from reading the source (not the archive).
bool isSourceError(const IoError &e);

} // namespace unlha
