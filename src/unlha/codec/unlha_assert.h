// UNLHA_ASSERT(condition): a precondition stated as code. Builds configured with
// RENZOKU_ASSERTIONS (the test and sanitizer builds of scripts/test, and Debug) check it and
// end the program with the condition and its place when it fails; other builds (release,
// the packages) compile it out without evaluating the condition, so that it costs nothing
// in the hot loops where it stands.
#pragma once

#if UNLHA_ASSERTIONS
#include <cstdio>
#include <cstdlib>

namespace unlha {
[[noreturn]] inline void assertionFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}
} // namespace unlha

#define UNLHA_ASSERT(condition)                                                                                        \
    ((condition) ? static_cast<void>(0) : ::unlha::assertionFailed(#condition, __FILE__, __LINE__))
#else
#define UNLHA_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
