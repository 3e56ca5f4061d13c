// The commands that change an archive: a (add or replace), u (add what is new or newer),
// m (add, then delete the files stored) and d (delete members).
#pragma once

#include "command/options.h"

namespace unlha {

// Holds the archive's writer lock for the whole command. Returns 0, the count of files
// left out by -jx or -a0, or an error code; on an error the archive is as it was.
int runWriter(const Options &o, Output &out);

} // namespace unlha
