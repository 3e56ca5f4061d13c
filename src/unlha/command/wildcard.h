// Wildcards of -jx exclusions and of member names given to d: '*' matches any run of
// characters, '?' one character; ASCII letters match in either case.
#pragma once

#include <string_view>

namespace unlha {

// '?' steps over a whole UTF-8 character, so "?.TXT" matches "表.TXT".
bool wildcardMatch(std::string_view pattern, std::string_view text);

} // namespace unlha
