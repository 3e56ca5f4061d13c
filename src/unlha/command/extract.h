// The t, x and e commands: test every member's data, extract with stored folders, extract
// into one folder.
#pragma once

#include "command/options.h"

namespace unlha {

// t: decodes the members matching Options::files (all when empty) and checks every CRC.
// p: writes their data to Output::data(), one after the other.
// x: extracts them below Options::targetDir with their stored folders; e: into targetDir itself.
// A member whose name is absolute, contains "..", or leads through a symbolic link below the
// target folder is refused (UNLHA_ERROR_UNSAFE_PATH) and nothing is written for it; the other
// members are still extracted; so is a symbolic link stored by a Unix archiver. Files get their stored mtime and permission bits (without
// set-user-ID, set-group-ID and sticky bits). A file is written under a temporary name and
// renamed into place only when its CRC is right, so a bad member never leaves a file behind.
// With Options::threads other than 1 and more than one member to decode (an archive that is
// not standard input), members are decoded side by side; messages, questions, progress and
// the data of p still come in member order, as one thread gives them.
// Returns 0 or the first failure's code from unlha_errors.h.
int runExtract(const Options &o, Output &out);

} // namespace unlha
