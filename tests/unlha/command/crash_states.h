// The states a crash can leave on disk after any part of a recorded command, under the
// ordering POSIX promises and no more:
// - the crash comes after any number of the recorded calls (every prefix);
// - a file's writes and truncations since its last fdatasync/fsync may each be on disk or
//   not, independently, and each write in pieces of 512-byte sectors (a torn write);
// - a create, rename, link or unlink is durable only once its folder was synced: until then
//   each may be there or not (the old name, the new one, or both).
// Where a file has more than kAllSubsetsUpTo such pending pieces, not every subset is taken:
// none and all of them, each one alone, all but each one, every run from the first and every
// run to the last (in the order written), and kRandomSubsets random subsets (fixed seed).
// Where several files and the names have pending work at once, their choices combine in
// full up to kMaxCombined states; beyond that one varies while the others are each wholly
// on disk or wholly lost.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recorded_file_calls.h"

namespace unlha::test {

constexpr std::size_t kSector = 512;
constexpr std::size_t kAllSubsetsUpTo = 10;
constexpr std::size_t kRandomSubsets = 32;
constexpr std::size_t kMaxCombined = 4096;

// name (relative to the recorded folder) -> content
using DiskState = std::map<std::string, std::string>;

// Calls visit(state, finished) once for every distinct state; finished: the crash came after
// the last recorded call (the command had returned). Returns the number of states visited.
std::size_t forEachCrashState(const std::map<std::string, int> &initialNames,
                              const std::map<int, std::string> &initialContents, const std::vector<FileOp> &ops,
                              const std::function<void(const DiskState &, bool finished)> &visit);

} // namespace unlha::test
