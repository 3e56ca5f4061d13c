// Runs one parsed command line: the executor behind the unlha command and Unlha().
#pragma once

#include <string_view>

#include "command/options.h"

namespace unlha {

// l/v go to runList, t/x/e to runExtract, a/u/m/d to the archive writer. Returns the
// result code (unlha_errors.h). IoError and CodecError are turned into codes here; other
// exceptions (bad_alloc) reach the caller.
int runCommand(const Options &options, Output &out);

// Parses the line (argument_parse.h) and runs it; a line that does not parse gives
// UNLHA_ERROR_COMMAND with the reason on out.error().
int runCommandLine(std::string_view line, Output &out);

// The result code for a failed system call, by its errno: ENOSPC and EDQUOT give
// UNLHA_ERROR_DISK_FULL, EACCES, EPERM, EROFS, ENOENT and ENOTDIR UNLHA_ERROR_CANNOT_WRITE.
int writeErrorCode(int err);

} // namespace unlha
