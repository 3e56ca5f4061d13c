// The temporary file a writer builds an archive in, named so that what a killed writer left
// is found by its name, never by listing the folder.
//
// A new archive is built in `.<archive name>.<device>.<inode>.new.tmp` (its folder's
// device and inode, hex), which the writers creating that archive take turns on through its
// lock, and only they: x.lzh in another folder has another name; a leftover of a killed writer is taken over by the
// next, and the file is put in place only if the archive's name is still free.
//
// A rewrite (a member replaced or deleted) of an archive, done under the archive's lock,
// builds in `.<archive name>.<inode of the archive, hex>.tmp`: one name per archive, known
// to the lock holder, so a leftover of a killed rewrite is found (and removed) without
// listing the folder.
#pragma once

#include <string>
#include <sys/types.h>

#include "command/temp_registry.h"
#include "format/file_io.h"

namespace unlha {

struct TempFile {
    std::string path; // empty while the file has no name
    FileHandle file;
    TempRegistration registered; // removed on SIGINT, SIGTERM, SIGHUP (command/temp_registry.h)
};

// Removes the file's name, if it has one, and closes it.
void discard(TempFile &t);

std::string rewriteTempPath(const std::string &dir, const std::string &archive, ino_t archiveInode);
std::string newTempPath(const std::string &dir, const std::string &archive);

// For a rewrite of the locked archive: removes a leftover of the same name and creates it.
TempFile createRewriteTemp(const std::string &dir, const std::string &archive, ino_t archiveInode);
// For a new archive: the named file, locked and emptied; throws IoError(EWOULDBLOCK) when
// another writer holds it longer than waitMs.
TempFile createNamedNewTemp(const std::string &dir, const std::string &archive, int waitMs);

// Gives the new archive its name without replacing a file that has it meanwhile: false
// then, the temporary file discarded. Throws IoError (EXDEV: another mount).
// (Every change goes through format/file_calls.h.)
bool linkNewArchive(TempFile &t, const std::string &archive);

} // namespace unlha
