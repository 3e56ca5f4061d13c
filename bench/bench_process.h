// What the benchmarks that time whole processes share: running one and the machine's load.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace bench {

// For a benchmark whose options all take a value (--name VALUE), at argv[i]: -1 when it is
// one to read; else the usage is printed and the exit status returned, 0 for --help (to
// stdout), 2 for an option without its value (to stderr).
inline int helpOrMissingValue(int argc, char **argv, int i, const char *usage)
{
    const std::string o = argv[i];
    if (o == "--help" || o == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (i + 1 == argc) {
        std::fputs(usage, stderr);
        return 2;
    }
    return -1;
}

// The load average over 1 and 5 minutes: how busy the machine was around a measurement.
inline std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string one, five;
    f >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

// Runs args[0] (looked up in PATH) with its stdout thrown away; true on exit status 0.
inline bool runQuietly(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace bench
