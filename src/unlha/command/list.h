// The l and v commands: short and long listings of an archive's members.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/options.h"
#include "format/member_header.h"

namespace unlha {

// Lists the members matching Options::files (all when empty) of Options::archive; 'v' adds
// method, CRC, mode, header level and OS. Returns 0, or a code of unlha_errors.h (the members
// before a damage are listed, then UNLHA_ERROR_DAMAGED).
int runList(const Options &o, Output &out);

// Whether a member is selected by the patterns (wildcards * and ?, ASCII case ignored):
// a pattern matches the whole member path, or, without a '/', its last component.
bool memberSelected(const std::vector<std::string> &patterns, const MemberHeader &h);

// Whether -jx leaves a member out: a pattern matches its path or its last component.
bool memberExcluded(const std::vector<std::string> &excludes, const MemberHeader &h);

// The member path made safe to print: control characters (C0, DEL and C1) become '?'.
std::string printableName(std::string_view path);
// printableName of the path, with "/" after a folder and " -> target" after a link.
std::string displayName(const MemberHeader &h);

} // namespace unlha
