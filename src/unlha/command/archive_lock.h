// The writers' lock: one writer at a time per archive.
//
// A writer holds flock(LOCK_EX) on the archive file itself for its whole command. Because a
// rewrite replaces the archive by rename(), a waiting writer may end up holding the lock on
// a file that is no longer the archive; it then compares the locked file with what the path
// names now and starts over. Writers also lock the file they rename into place before the
// rename, so the new archive is never unlocked while its writer is still at work.
// Readers take no lock: every state a writer leaves reads as a whole archive.
#pragma once

#include <string>

#include "format/file_io.h"

namespace unlha {

struct LockedArchive {
    enum Status { Locked, Missing, Busy, NotFile, Failed }; // NotFile: a folder, a device...
    Status status = Failed;
    int err = 0;     // errno when Failed
    FileHandle file; // open read-write and locked when Locked
};

// Opens an existing archive read-write and waits up to waitMs for the exclusive lock.
// Missing: there is no file at path (the caller may create it).
LockedArchive lockArchive(const std::string &path, int waitMs);

// Takes the exclusive lock on an open file that nobody else can know yet (a new file
// about to be renamed into place); throws IoError if the system refuses.
void lockNewFile(int fd);

} // namespace unlha
