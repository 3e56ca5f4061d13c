// Runs an external program (fork + exec, no shell), in a given folder, with its output
// collected, so that no file name is ever parsed by a shell.
#pragma once

#include <string>
#include <vector>

namespace unlha::test {

struct ToolResult {
    int exitCode = -1;  // -1 when it could not be started or died by a signal
    std::string output; // stdout and stderr together
};

// argv[0] is looked up in PATH. The child runs in `cwd` with LC_ALL=C.UTF-8.
ToolResult runTool(const std::vector<std::string> &argv, const std::string &cwd);

bool toolAvailable(const std::string &name);

} // namespace unlha::test
