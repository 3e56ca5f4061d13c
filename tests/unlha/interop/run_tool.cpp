#include "run_tool.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace unlha::test {

ToolResult runTool(const std::vector<std::string> &argv, const std::string &cwd)
{
    ToolResult r;
    std::string logName = (std::filesystem::temp_directory_path() / "unlha-tool-XXXXXX").string();
    int log = mkstemp(logName.data());
    if (log < 0)
        return r;
    unlink(logName.c_str());
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        dup2(log, 1);
        dup2(log, 2);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        setenv("LC_ALL", "C.UTF-8", 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {}
        if (WIFEXITED(status))
            r.exitCode = WEXITSTATUS(status);
    }
    lseek(log, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(log, buf, sizeof buf)) > 0)
        r.output.append(buf, static_cast<std::size_t>(n));
    close(log);
    return r;
}

bool toolAvailable(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace unlha::test
