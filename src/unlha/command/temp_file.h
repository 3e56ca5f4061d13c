// The temporary file a writer builds a new archive in, and how it is linked into place.
//
// A new archive is built in an unnamed file (O_TMPFILE), so a writer killed meanwhile leaves
// nothing behind, and is linked in under the archive's name only if that name is still free.
// Where the file system has no unnamed files, it is built in `.<archive name>.new.tmp`,
// which writers take turns on through its lock; a leftover of a killed writer is simply
// taken over by the next.
//
// A rewrite (a member replaced or deleted) of an archive, done under the archive's lock,
// builds in `.<archive name>.<inode of the archive, hex>.tmp`: one name per archive, known
// to the lock holder, so a leftover of a killed rewrite is found (and removed) without
// listing the folder.
#pragma once

#include <string>
#include <sys/types.h>

#include "format/file_io.h"

namespace unlha {

struct TempFile {
    std::string path;   // empty while the file has no name
    FileHandle file;
};

// Closes the file and removes its name, if it has one.
void discard(TempFile &t);

std::string rewriteTempPath(const std::string &dir, const std::string &archive, ino_t archiveInode);
std::string newTempPath(const std::string &dir, const std::string &archive);

// For a rewrite of the locked archive: removes a leftover of the same name and creates it.
TempFile createRewriteTemp(const std::string &dir, const std::string &archive, ino_t archiveInode);
// For a new archive: an unnamed file in `dir`, else the named file under its lock.
TempFile createNewTemp(const std::string &dir, const std::string &archive, int waitMs);
// The named form alone; throws IoError(EWOULDBLOCK) when another writer holds it longer
// than waitMs.
TempFile createNamedNewTemp(const std::string &dir, const std::string &archive, int waitMs);

// Gives the new archive its name without replacing a file that has it meanwhile: false
// then, the temporary file discarded. Throws IoError (EXDEV: another mount).
bool linkNewArchive(TempFile &t, const std::string &archive);

} // namespace unlha
