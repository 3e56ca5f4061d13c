// Tests that need a tmpfs of their own (a full disk, a read-only file system) mount one as
// root. An ordinary user gets the same in a user and mount namespace of its own: the test
// runs again there, in a child made its root (unshare --user --map-root-user --mount), and
// the child's result is this test's result. Where the kernel refuses such a namespace the
// test is skipped, and says why.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace renzoku::testing {

inline void skipTest(const std::string &why)
{
    GTEST_SKIP() << why;
}

// Call where a test finds it cannot mount because it is not root. Returns true when the test
// has been dealt with: run in the namespace (passed, or failed with the child's output) or
// skipped with the reason; the caller then returns at once. Returns false inside the child,
// or for root, where the caller goes on (and skips if it still cannot mount).
inline bool rerunInUserNamespace()
{
    if (geteuid() == 0 || std::getenv("RENZOKU_IN_USER_NAMESPACE"))
        return false;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        skipTest("needs root to mount a tmpfs (cannot find this test program to run it in a namespace)");
        return true;
    }
    self[n] = '\0';
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(t->test_suite_name()) + "." + t->name();
    const std::string command = "RENZOKU_IN_USER_NAMESPACE=1 unshare --user --map-root-user --mount '" +
                                std::string(self) + "' '--gtest_filter=" + name + "' 2>&1";
    std::string output;
    if (std::FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
            output.append(buf, got);
        const int status = pclose(p);
        const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (output.rfind("unshare:", 0) == 0) {
            skipTest("needs root to mount a tmpfs, and a user namespace is refused here: " +
                     output.substr(0, output.find('\n')));
            return true;
        }
        if (passed && output.find("[  SKIPPED ]") != std::string::npos) {
            skipTest("skipped in a user namespace too:\n" + output);
            return true;
        }
        if (!passed || output.find("[  PASSED  ] 1 test") == std::string::npos) {
            ADD_FAILURE() << "in a user and mount namespace:\n" << output;
            return true;
        }
        std::printf("ran as root of a user and mount namespace: passed\n");
        return true;
    }
    skipTest("needs root to mount a tmpfs (cannot start unshare)");
    return true;
}

} // namespace renzoku::testing
