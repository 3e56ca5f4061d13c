// Test input shaped like a black-and-white image as a fax sends it: rows of long runs of
// zero bytes with short patterns between them, each row much like the one above.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace unlha::test {

inline std::vector<std::uint8_t> faxRows(std::size_t n, unsigned seed)
{
    constexpr std::size_t kWidth = 216; // bytes of a 1728-dot row
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> row(kWidth, 0);
    std::vector<std::uint8_t> out;
    out.reserve(n + kWidth);
    while (out.size() < n) {
        const unsigned what = rng() % 16;
        const std::size_t at = rng() % kWidth;
        if (what == 0) {
            std::fill(row.begin(), row.end(), 0); // a blank row
        } else if (what < 6) {
            // A stroke begins or changes.
            const std::size_t to = std::min(kWidth, at + 1 + rng() % 12);
            for (std::size_t k = at; k < to; ++k)
                row[k] = static_cast<std::uint8_t>(rng());
        } else if (what < 9) {
            // A stroke ends.
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(at),
                      row.begin() + static_cast<std::ptrdiff_t>(std::min(kWidth, at + 1 + rng() % 24)), 0);
        }
        // Otherwise the row above again.
        out.insert(out.end(), row.begin(), row.end());
    }
    out.resize(n);
    return out;
}

} // namespace unlha::test
