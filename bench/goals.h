#pragma once

#include <cstdio>
#include <string>

namespace bench {

// The speed goals, each a ratio measured within one benchmark run: module against memory copy,
// approximation against the library, module against its own recurrence written in locals.
enum class Bound {
    atMost,   // met when the ratio is at most the limit (a cost against a reference)
    atLeast,  // met when the ratio is at least the limit (a speed-up)
};

// Records a goal's latest ratio (a benchmark runs several times while it sizes its loop; the last
// run, the longest, stands).
void recordGoal(const std::string& group, const std::string& name, double ratio, double limit,
                Bound bound);

// One line per recorded goal, grouped, with met or missed; then how many of each.
void printGoals(std::FILE* out);

}  // namespace bench
