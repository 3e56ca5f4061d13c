// Running estimate of what literals and matches cost, for the greedy, lazy and near-optimal
// parsers.
#pragma once

#include "block_writer.h"
#include "lh_params.h"

#include <cstdint>

namespace unlha::lh {

// Estimated bit costs (in 1/16 bit) of literals and matches, from running statistics of the
// symbols chosen so far; the greedy and lazy parsers weigh length against distance with it.
struct CostEstimate {
    std::int32_t lit[256];
    std::int32_t len[kMaxMatch + 1];
    std::int32_t slot[kMaxNP];
    std::int32_t avgLit;

    void initial(unsigned np);
    void from(const Histogram &h, unsigned np);
    std::int32_t match(unsigned length, unsigned dist) const { return len[length] + slot[positionSlot(dist)]; }
    // What a match saves over sending its bytes as literals.
    std::int32_t gain(unsigned length, unsigned dist) const
    {
        return static_cast<std::int32_t>(length) * avgLit - match(length, dist);
    }
};

} // namespace unlha::lh
