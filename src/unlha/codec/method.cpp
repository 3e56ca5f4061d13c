// Method ids as they appear in member headers.
#include "codec.h"

#include <array>
#include <utility>

namespace unlha {
namespace {

constexpr std::array<std::pair<Method, std::string_view>, 11> kIds{{
    {Method::Lh0, "-lh0-"},
    {Method::Lhd, "-lhd-"},
    {Method::Lh1, "-lh1-"},
    {Method::Lh4, "-lh4-"},
    {Method::Lh5, "-lh5-"},
    {Method::Lh6, "-lh6-"},
    {Method::Lh7, "-lh7-"},
    {Method::Lzs, "-lzs-"},
    {Method::Lz5, "-lz5-"},
    {Method::Lz4, "-lz4-"},
    {Method::Pm0, "-pm0-"},
}};

} // namespace

std::optional<Method> methodFromId(std::string_view id)
{
    for (const auto &[m, s] : kIds)
        if (s == id)
            return m;
    return std::nullopt;
}

std::string_view methodId(Method m)
{
    for (const auto &[mm, s] : kIds)
        if (mm == m)
            return s;
    return {};
}

bool canEncode(Method m)
{
    return m == Method::Lh0 || m == Method::Lh5 || m == Method::Lh6 || m == Method::Lh7;
}

bool canDecode(Method m)
{
    switch (m) {
    case Method::Lh0:
    case Method::Lhd:
    case Method::Lh4:
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7:
    case Method::Lzs:
    case Method::Lz5:
    case Method::Lh1:
    case Method::Lz4:
    case Method::Pm0: return true;
    default: return false;
    }
}

} // namespace unlha
