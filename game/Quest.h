#pragma once
// One quest of a run: a statistic to count up to a target.

#include <string>

struct Quest {
    std::string type;       // "high_jump", "far_jump", "distance", "fireflies", "lifes", "berries",
                            // "obstacles"; empty: no quest
    int amount = 0;         // the target
    int progress = 0;       // the current value; never above amount once completed
    bool completed = false; // set when progress reaches amount

    bool isNone() const { return type.empty(); }
};
