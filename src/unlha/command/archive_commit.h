// The ways a writer changes an archive on disk, each one safe against failure and crash.
//
// Append in place (new members only): the new members and a new end mark are written after
// the archive's end mark while the first two bytes of the first new header are held back as
// zeros, so that every reader still stops at the old end (7-Zip takes `00 xx`, xx != 0, for
// the size of a level-2 header, hence two bytes and not one). After fdatasync, one two-byte
// write puts the held bytes in place: that write is the commit, followed by another
// fdatasync. A failure puts the bytes from the old end mark on back and cuts the file to its
// old length.
//
// Rewrite (a member replaced or deleted): a complete new archive goes to a temporary file,
// is synced and renamed over the old one. A new archive is made the same way but linked in
// without replacing: if another writer created the archive meanwhile, the caller starts over
// and appends to it.
//
// Every function throws CommandError carrying the result code.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "command/file_selection.h"
#include "command/options.h"
#include "format/archive_reader.h"
#include "format/file_io.h"
#include "format/member_writer.h"

namespace unlha {

struct CommandError : std::runtime_error {
    CommandError(int c, const std::string &message)
        : std::runtime_error(message),
          code(c)
    {}
    int code;
};

// One member of an archive being written: a raw copy of an old member, or a file to store.
struct Piece {
    const MemberHeader *old = nullptr;
    const SourceFile *file = nullptr;
};

// A stored file as it was read: fstat() of the descriptor after its last read, and the
// bytes the member holds. `m` deletes the file only while its path still names that.
struct ReadSource {
    struct stat st {};
    std::uint64_t storedBytes = 0;
};
using ReadSources = std::map<const SourceFile *, ReadSource>;

struct WriteContext {
    MemberWriteOptions member;
    std::string workDir; // -w; empty = beside the archive
    Output &out;
    int lockWaitMs = 2000;       // how long to wait for another writer of the same new archive
    ReadSources *read = nullptr; // when set, gets every file stored
};

// Whether the archive `scan` describes can take an append in place: the commit's two bytes
// must lie in one 512-byte sector, the least a disk writes whole, or a power cut could store
// one of them without the other. (Where they would not, the caller rewrites the archive.)
bool canAppendInPlace(const ArchiveScan &scan);

// Appends `files` to the open, locked archive `fd` that `scan` describes.
void appendInPlace(int fd, const ArchiveScan &scan, const std::vector<const SourceFile *> &files, WriteContext &ctx);

// Writes `pieces` to a temporary file and renames it over `archive`. `old` reads the current
// archive. The new file is locked before the rename; its handle is kept in `newFile` so that
// the lock lasts until the command ends.
void rewriteArchive(const std::string &archive, ArchiveSource &old, const struct stat &oldStat,
                    const std::vector<Piece> &pieces, WriteContext &ctx, FileHandle &newFile);

// Creates `archive` holding `files`. Returns false, leaving nothing behind, when a file of
// that name appeared meanwhile.
bool createArchive(const std::string &archive, const std::vector<const SourceFile *> &files, WriteContext &ctx,
                   FileHandle &newFile);

// Removes the archive (its last member was deleted).
void removeArchive(const std::string &archive);

} // namespace unlha
