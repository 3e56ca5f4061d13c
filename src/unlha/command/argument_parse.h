// The unlha command line: one parser for the unlha command and for Unlha().
//
// Unlha() receives one string, built by its callers by joining parts with single blanks,
// so it is split on blanks. A caller that must pass a blank inside an argument may enclose
// it in double quotes ("my file.txt"); the quotes are removed. Inside quotes a doubled
// quote stands for one ("say ""hi"".txt" is say "hi".txt), so every name can pass. The
// unlha command gets its arguments already split by the shell and parses them the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/options.h"

namespace unlha {

struct ParsedCommandLine {
    int code = 0;        // 0, or UNLHA_ERROR_COMMAND
    std::string message; // why the line was refused
    Options options;
};

// Splits at runs of blanks (space, tab); double quotes group blanks into one argument, and
// "" inside them is a literal quote. Returns false for an unterminated quote.
bool splitCommandLine(std::string_view line, std::vector<std::string> &args);

// COMMAND, then switches and paths in any order: the first path is the archive, the others
// are files (or member patterns). After "--" every argument is a path.
ParsedCommandLine parseArguments(const std::vector<std::string> &args);

// splitCommandLine + parseArguments.
ParsedCommandLine parseCommandLine(std::string_view line);

} // namespace unlha
