// The current row of the job queue and the run log: one rule for both lists.
#pragma once

namespace renzoku::queue {

// Makes `current` the row `index` of a list of `count` rows; an index outside the list
// means none (-1). Returns whether it changed, so that the list tells its views only then.
inline bool setCurrentRow(int &current, int index, int count)
{
    if (index < -1 || index >= count)
        index = -1;
    if (current == index)
        return false;
    current = index;
    return true;
}

} // namespace renzoku::queue
